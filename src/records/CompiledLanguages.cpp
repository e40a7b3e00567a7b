#include "records/LanguageRegistry.h"

#include <QorLanguages.h>

#include <algorithm>

void LanguageRegistry::registerLanguages()
{
    // The files are named with their registration order first ("01-en-US.json"),
    // so sorting the original names gives the order; English is first.
    std::vector<int> order;
    for (int i = 0; i < QorLanguages::namedResourceListSize; ++i)
        order.push_back (i);

    std::sort (order.begin(), order.end(), [] (int a, int b)
    {
        return juce::String (QorLanguages::originalFilenames[a]) < juce::String (QorLanguages::originalFilenames[b]);
    });

    bool first = true;
    for (auto index : order)
    {
        int size = 0;
        const auto* data = QorLanguages::getNamedResource (QorLanguages::namedResourceList[index], size);
        loadLanguage (juce::String::fromUTF8 (data, size), first);
        first = false;
    }
}

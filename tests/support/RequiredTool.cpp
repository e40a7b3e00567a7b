/*
 * Reports, as a googletest assertion, whether a program exists as an executable file in one of the
 * PATH folders, and names the package to install when it does not.
 */
#include "support/RequiredTool.h"

#include <unistd.h>

namespace qortest
{

::testing::AssertionResult installed (const juce::String& program, const juce::String& package)
{
    for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        // Relative PATH entries become an invalid File and so are passed over; only absolute
        // folders are searched.
        const auto file = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (program) : juce::File();
        if (file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0)
            return ::testing::AssertionSuccess();
    }

    return ::testing::AssertionFailure() << program << " is missing: install the package " << package
                                         << " (scripts/setup.sh installs it)";
}

} // namespace qortest

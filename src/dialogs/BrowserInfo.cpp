/*
 * Lays out one browser panel: a mark drawn from SVG data in a band at the top, and a button along
 * the bottom that opens the stored address. setBrowser may be called after construction, because
 * it replaces the mark and re-runs the layout itself.
 */
#include "dialogs/BrowserInfo.h"

#include "platform/DesktopOpener.h"

BrowserInfo::BrowserInfo()
{
    addAndMakeVisible (button);
    button.addListener (this);
}

BrowserInfo::~BrowserInfo()
{
    button.removeListener (this);
}

void BrowserInfo::setBrowser (const juce::String& name, const juce::String& url, const char* svgData, int svgSize)
{
    logo = juce::Drawable::createFromImageData (svgData, (size_t) svgSize);
    // When the data does not parse there is no mark, e stays 0 in resized, and the button sits at
    // the bottom of the whole panel.
    if (logo != nullptr)
        addAndMakeVisible (*logo);

    button.setButtonText (name);
    storeUrl = url;
    button.setEnabled (storeUrl.isNotEmpty());
    resized();
}

void BrowserInfo::resized()
{
    const int w = getWidth(), h = getHeight();
    const int d = juce::jmax (0, w - 40);

    int e = 0;
    if (logo != nullptr)
    {
        e = juce::jmin (h, 150);
        logo->setTransformToFit (juce::Rectangle<int> (25, 5, juce::jmax (0, d - 10), juce::jmax (0, e - 10)).toFloat(),
                                 juce::RectanglePlacement::centred);
    }

    // For a panel 200 high with a mark, e is 150 and c is 50 - 10 = 40. The button is 35 high and
    // sits from 155 to 190, leaving 10 below.
    const int c = (h - e) - juce::jmin (h - e, 10);
    const int buttonHeight = juce::jmin (c, 35);
    button.setBounds (20, e + c - buttonHeight, d, buttonHeight);
}

void BrowserInfo::buttonClicked (juce::Button*)
{
    // The address is a setting, text from the database: it goes to the
    // opener as one argument and only as a web address.
    if (storeUrl.isNotEmpty())
        DesktopOpener::openUrl (juce::URL (storeUrl));
}

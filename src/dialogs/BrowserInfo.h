#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One browser's panel of the add-ons dialog: its mark above a button that
    opens the extension's store page in the default web browser. Without an
    address the button stays disabled. Message thread only. */
class BrowserInfo  : public juce::Component,
                     public juce::Button::Listener
{
public:
    BrowserInfo();
    ~BrowserInfo() override;

    /** Sets the caption, the address and the mark (SVG text), then lays the
        panel out. */
    void setBrowser (const juce::String& name, const juce::String& storeUrl, const char* svgData, int svgSize);

    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::TextButton button;
    std::unique_ptr<juce::Drawable> logo;
    juce::String storeUrl;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserInfo)
};

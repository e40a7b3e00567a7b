#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QORWindow;

/** The content of the main window. It sizes itself from the settings
    window_width and window_height and keeps them up to date. */
class QorComponent  : public juce::Component
{
public:
    explicit QorComponent (QORWindow* owner);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    QORWindow* owner;
    bool sized = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorComponent)
};

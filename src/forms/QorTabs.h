#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Tabs along the top; the current tab is filled with the accent colour,
    the others are transparent. */
class QorTabs  : public juce::TabbedComponent
{
public:
    QorTabs();

    void updateTabColours();
    void currentTabChanged (int newIndex, const juce::String& name) override;

    static juce::Colour accentColour()      { return juce::Colour (0xff0079d4); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorTabs)
};

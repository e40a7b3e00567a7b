/*
 * Fills the current tab with the accent colour and makes every other tab transparent, again on
 * each tab change.
 */
#include "forms/QorTabs.h"

QorTabs::QorTabs()
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
}

void QorTabs::updateTabColours()
{
    const int current = getCurrentTabIndex();

    for (int i = 0; i < getNumTabs(); ++i)
        setTabBackgroundColour (i, i == current ? accentColour() : juce::Colour (0x00000000));
}

void QorTabs::currentTabChanged (int, const juce::String&)
{
    updateTabColours();
}

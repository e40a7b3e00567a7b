#include "app/QorComponent.h"
#include "records/Settings.h"

QorComponent::QorComponent (QORWindow* ownerWindow)
    : owner (ownerWindow)
{
    setSize (juce::jmax (1, getSettingInt ("window_width")), juce::jmax (1, getSettingInt ("window_height")));
    sized = true;
}

void QorComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}

void QorComponent::resized()
{
    if (! sized)
        return;

    // Only a change is written: resizes come in bursts while dragging.
    if (getSettingInt ("window_width") != getWidth())
        setSettingInt ("window_width", getWidth());
    if (getSettingInt ("window_height") != getHeight())
        setSettingInt ("window_height", getHeight());
}

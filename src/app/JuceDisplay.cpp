// JUCE's connection is reached only through its X window system class,
// declared with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/JuceDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

void* getJuceDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

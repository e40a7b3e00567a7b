#include "platform/GraphicalDisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>

bool canConnectToDisplay (juce::String& reason)
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
    {
        reason = "DISPLAY is not set";
        return false;
    }

    Display* display = ::XOpenDisplay (name);
    if (display == nullptr)
    {
        reason = "the display " + juce::String::fromUTF8 (name).quoted() + " does not accept a connection";
        return false;
    }

    ::XCloseDisplay (display);
    return true;
}

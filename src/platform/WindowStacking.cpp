#include "platform/WindowStacking.h"

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>

bool raiseWindowsInOrder (const std::vector<void*>& bottomFirst)
{
    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    for (auto* handle : bottomFirst)
        if (handle != nullptr)
            ::XRaiseWindow (display, (Window) (juce::pointer_sized_uint) handle);

    ::XCloseDisplay (display);   // flushes the requests
    return true;
}

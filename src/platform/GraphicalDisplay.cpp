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

    // Before the first connection: the toolkit, which would call it, opens
    // its display as a plug-in does (see QorApplication).
    ::XInitThreads();

    // A server that ends during the check refuses the start as no server
    // does. Xlib's default handler for a broken connection, and the exit
    // after any handler that returns, would end the process instead.
    const auto previousHandler = ::XSetIOErrorHandler ([] (Display*) { return 0; });
    bool lost = false;
    if (Display* display = ::XOpenDisplay (name))
    {
        ::XSetIOErrorExitHandler (display, [] (Display*, void* flag) { *static_cast<bool*> (flag) = true; }, &lost);
        ::XCloseDisplay (display);
    }
    else
    {
        lost = true;
    }
    ::XSetIOErrorHandler (previousHandler);

    if (lost)
    {
        reason = describeUnansweringDisplay();
        return false;
    }
    return true;
}

juce::String describeUnansweringDisplay()
{
    return "the display " + juce::String::fromUTF8 (std::getenv ("DISPLAY")).quoted() + " does not accept a connection";
}

juce::String getNoDisplayMessage (const juce::String& reason)
{
    return "qor: a graphical display is needed for the window and the tray icon, but " + reason + ".\n";
}

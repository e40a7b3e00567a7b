#include "platform/SystemTray.h"

#include <X11/Xlib.h>

bool isSystemTrayAvailable()
{
    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto selectionName = "_NET_SYSTEM_TRAY_S" + juce::String (DefaultScreen (display));
    const Atom selection = ::XInternAtom (display, selectionName.toRawUTF8(), True);

    // An atom nobody has made yet has no owner either.
    const bool owned = selection != None && ::XGetSelectionOwner (display, selection) != None;

    ::XCloseDisplay (display);
    return owned;
}

#include "platform/SystemTray.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

bool requestTrayIconSize (void* windowHandle, int side)
{
    if (windowHandle == nullptr || side <= 0)
        return false;

    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto window = (Window) (juce::pointer_sized_uint) windowHandle;

    XSizeHints hints {};
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.base_width = side;
    hints.min_height = hints.base_height = side;
    ::XSetWMNormalHints (display, window, &hints);

    // JUCE maps the icon window itself; an XEmbed tray that sees its client
    // map (or unmap) on its own counts it as unmapped and gives it 1 x 1
    // from then on. Announcing "mapped" again through _XEMBED_INFO (version
    // 0, flag XEMBED_MAPPED) makes the tray map it and read the hints anew.
    const Atom xembedInfo = ::XInternAtom (display, "_XEMBED_INFO", False);
    const long info[2] = { 0, 1 };
    ::XChangeProperty (display, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*> (info), 2);

    ::XCloseDisplay (display);   // flushes the requests
    return true;
}

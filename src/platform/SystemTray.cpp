#include "platform/SystemTray.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>

namespace
{
    std::atomic<int> connectionsOpened { 0 };

    Display* openDisplay()
    {
        auto* display = ::XOpenDisplay (nullptr);
        if (display != nullptr)
            ++connectionsOpened;
        return display;
    }

    Window trayOwner (Display* display)
    {
        const auto selectionName = "_NET_SYSTEM_TRAY_S" + juce::String (DefaultScreen (display));
        const Atom selection = ::XInternAtom (display, selectionName.toRawUTF8(), True);

        // An atom nobody has made yet has no owner either.
        return selection != None ? ::XGetSelectionOwner (display, selection) : None;
    }
}

bool isSystemTrayAvailable()
{
    Display* display = openDisplay();
    if (display == nullptr)
        return false;

    const bool owned = trayOwner (display) != None;
    ::XCloseDisplay (display);
    return owned;
}

bool isTrayIconDocked (void* windowHandle)
{
    if (windowHandle == nullptr)
        return false;

    // Asked every few seconds for the program's life: one connection kept
    // for it, not a handshake with the server on every check.
    static std::mutex keptLock;
    const std::lock_guard<std::mutex> guard (keptLock);
    static Display* const display = openDisplay();
    if (display == nullptr)
        return false;

    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    const auto ok = ::XQueryTree (display, (Window) (juce::pointer_sized_uint) windowHandle,
                                  &root, &parent, &children, &count);
    if (children != nullptr)
        ::XFree (children);

    return ok != 0 && parent != None && parent != root;
}

bool requestTrayDock (void* windowHandle)
{
    if (windowHandle == nullptr)
        return false;

    Display* display = openDisplay();
    if (display == nullptr)
        return false;

    const Window owner = trayOwner (display);
    if (owner != None)
    {
        XEvent ev {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = owner;
        ev.xclient.message_type = ::XInternAtom (display, "_NET_SYSTEM_TRAY_OPCODE", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = 0;   // SYSTEM_TRAY_REQUEST_DOCK
        ev.xclient.data.l[2] = (long) (juce::pointer_sized_uint) windowHandle;
        ::XSendEvent (display, owner, False, NoEventMask, &ev);
    }

    ::XCloseDisplay (display);   // flushes the request
    return owner != None;
}

bool requestTrayIconSize (void* windowHandle, int side)
{
    if (windowHandle == nullptr || side <= 0)
        return false;

    Display* display = openDisplay();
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

int getTrayConnectionCount()   { return connectionsOpened; }

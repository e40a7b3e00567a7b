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

    /** Whether a window manager holds the window as a top-level window of
        its own: it marks those with WM_STATE, normal or iconic, and takes
        the mark away when the window leaves it (a tray embedding it). */
    bool managedAsTopLevel (Display* display, Window window)
    {
        const Atom wmState = ::XInternAtom (display, "WM_STATE", True);
        if (wmState == None)
            return false;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const auto status = ::XGetWindowProperty (display, window, wmState, 0, 1, False, wmState,
                                                  &type, &format, &count, &after, &data);
        long state = WithdrawnState;
        if (status == Success && data != nullptr && format == 32 && count == 1)
            state = *reinterpret_cast<long*> (data);
        if (data != nullptr)
            ::XFree (data);

        return state == NormalState || state == IconicState;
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

    // Under a window manager, an icon the tray let go sits in the manager's
    // frame: inside another window, yet no more docked than on the root.
    return ok != 0 && parent != None && parent != root
           && ! managedAsTopLevel (display, (Window) (juce::pointer_sized_uint) windowHandle);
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

#include "platform/SystemTray.h"
#include "platform/X11Connection.h"
#include "platform/X11Windows.h"

#include <X11/Xlibint.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>

namespace
{
    std::atomic<int> connectionsOpened { 0 };

    Display* openDisplay()
    {
        auto* display = x11::openDisplay();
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
        const auto state = x11::longsProperty (display, window, "WM_STATE", 1);
        return ! state.empty() && (state[0] == NormalState || state[0] == IconicState);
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

namespace
{
    std::mutex keptLock;

    /** The connection kept for the checks made every few seconds for the
        program's life; call with keptLock held. */
    Display* keptDisplay()
    {
        static Display* const display = openDisplay();
        return display;
    }

    /** Runs fn (display, icon) on the kept connection under its lock;
        fallback when there is no window or no display. */
    template <typename Result, typename Fn>
    Result withIcon (void* windowHandle, Result fallback, Fn&& fn)
    {
        if (windowHandle == nullptr)
            return fallback;

        const std::lock_guard<std::mutex> guard (keptLock);
        auto* display = keptDisplay();
        return display != nullptr ? fn (display, (Window) (juce::pointer_sized_uint) windowHandle) : fallback;
    }

    /** Whether a window manager holds the icon as a window of its own. A
        manager that names itself does so in a frame it made itself: the
        server gives each client its own range of ids. A tray's socket
        belongs to the tray, and some managers (xfwm4) leave WM_STATE Normal
        on an icon the tray took, so the mark alone cannot tell. A manager
        that runs the tray itself (fluxbox, icewm) makes the sockets too:
        there the icon is its window only while it lists it as a client. */
    bool heldByWindowManager (Display* display, Window icon, Window parent)
    {
        const Window check = x11::windowManagerCheck (display);
        if (check == None)
            return managedAsTopLevel (display, icon);

        const XID clientBits = ~display->resource_mask;
        auto sameClient = [clientBits] (Window a, Window b) { return (a & clientBits) == (b & clientBits); };
        if (! sameClient (parent, check))
            return false;

        const Window owner = trayOwner (display);
        return owner == None || ! sameClient (owner, check)
               || x11::listHolds (display, DefaultRootWindow (display), "_NET_CLIENT_LIST", icon);
    }
}

bool isTrayIconDocked (void* windowHandle)
{
    return withIcon (windowHandle, false, [] (Display* display, Window icon)
    {
        const Window parent = x11::parentOf (display, icon);
        return parent != None && ! heldByWindowManager (display, icon, parent);
    });
}

bool isTrayIconHeldByWindowManager (void* windowHandle)
{
    return withIcon (windowHandle, false, [] (Display* display, Window icon)
    {
        const Window parent = x11::parentOf (display, icon);
        return parent != None && heldByWindowManager (display, icon, parent);
    });
}

bool mapDockedTrayIcon (void* windowHandle)
{
    return withIcon (windowHandle, false, [] (Display* display, Window icon)
    {
        XWindowAttributes attributes {};
        const Window parent = x11::parentOf (display, icon);
        if (parent == None || heldByWindowManager (display, icon, parent)
            || ! ::XGetWindowAttributes (display, icon, &attributes) || attributes.map_state != IsUnmapped)
            return false;

        ::XMapWindow (display, icon);
        ::XSync (display, False);
        return true;
    });
}

bool withdrawTrayIcon (void* windowHandle)
{
    return withIcon (windowHandle, false, [] (Display* display, Window icon)
    {
        // Unmapped, and the manager told so (the synthetic UnmapNotify): it
        // lets the window go back to the root, where a tray can take it.
        ::XWithdrawWindow (display, icon, DefaultScreen (display));
        ::XSync (display, False);
        return true;
    });
}

int getTrayVisualDepth()
{
    const std::lock_guard<std::mutex> guard (keptLock);
    auto* display = keptDisplay();
    const Window owner = display != nullptr ? trayOwner (display) : None;
    if (owner == None)
        return 0;

    XVisualInfo wanted {};
    wanted.visualid = (VisualID) x11::windowProperty (display, owner, "_NET_SYSTEM_TRAY_VISUAL");
    if (wanted.visualid == 0)
        return 0;

    int count = 0;
    auto* found = ::XGetVisualInfo (display, VisualIDMask, &wanted, &count);
    const int depth = found != nullptr && count > 0 ? found->depth : 0;
    if (found != nullptr)
        ::XFree (found);
    return depth;
}

bool readTrayBackground (void* windowHandle, int width, int height, std::vector<juce::uint32>& rgb)
{
    rgb.clear();
    if (width <= 0 || height <= 0)
        return false;

    return withIcon (windowHandle, false, [&] (Display* display, Window icon)
    {
        const Window parent = x11::parentOf (display, icon);
        XWindowAttributes own {}, held {};
        if (parent == None || ! ::XGetWindowAttributes (display, icon, &own)
            || ! ::XGetWindowAttributes (display, parent, &held) || own.depth != held.depth
            || own.map_state != IsViewable)
            return false;

        // The window shows its parent's background where it is cleared: that
        // is what the tray draws behind its icons.
        ::XSetWindowBackgroundPixmap (display, icon, ParentRelative);
        ::XClearWindow (display, icon);
        ::XSync (display, False);

        const int w = juce::jmin (width, own.width), h = juce::jmin (height, own.height);
        auto* image = ::XGetImage (display, icon, 0, 0, (unsigned int) w, (unsigned int) h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;

        rgb.resize ((size_t) (width * height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgb[(size_t) (y * width + x)] = (juce::uint32) XGetPixel (image, juce::jmin (x, w - 1), juce::jmin (y, h - 1)) & 0xffffffu;
        XDestroyImage (image);
        return true;
    });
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

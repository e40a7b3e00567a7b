#include "platform/SystemTray.h"
#include "platform/SharedX11Connection.h"
#include "platform/X11Windows.h"

#include <X11/Xlibint.h>
#include <X11/Xutil.h>

#include <atomic>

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
    /** Runs fn (display, icon) on the program's shared connection;
        fallback when there is no window or no display now. */
    template <typename Result, typename Fn>
    Result withIcon (void* windowHandle, Result fallback, Fn&& fn)
    {
        if (windowHandle == nullptr)
            return fallback;

        return SharedX11Connection::forProgram().withDisplay (fallback, [&] (Display* display)
        {
            return fn (display, (Window) (juce::pointer_sized_uint) windowHandle);
        });
    }

    /** Whether two windows were made by one client: the server gives each
        client its own range of ids. */
    bool sameClient (Display* display, Window a, Window b)
    {
        const XID clientBits = ~display->resource_mask;
        return (a & clientBits) == (b & clientBits);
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

        if (! sameClient (display, parent, check))
            return false;

        const Window owner = trayOwner (display);
        return owner == None || ! sameClient (display, owner, check)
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

bool isTrayIconHeldByTray (void* windowHandle, juce::uint64 tray)
{
    return withIcon (windowHandle, false, [tray] (Display* display, Window icon)
    {
        Window holder = x11::parentOf (display, icon);
        if (tray == 0 || holder == None || heldByWindowManager (display, icon, holder))
            return false;

        // A tray embeds its icons in sockets of its own, or in its panel.
        for (; holder != None; holder = x11::parentOf (display, holder))
            if (sameClient (display, holder, (Window) tray))
                return true;
        return false;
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

bool isTrayIconShown (void* windowHandle)
{
    return withIcon (windowHandle, false, [] (Display* display, Window icon)
    {
        XWindowAttributes attributes {};
        if (! ::XGetWindowAttributes (display, icon, &attributes) || attributes.map_state != IsViewable
            || attributes.width <= 1 || attributes.height <= 1)
            return false;

        int x = 0, y = 0;
        Window child = None;
        if (! ::XTranslateCoordinates (display, icon, attributes.root, 0, 0, &x, &y, &child))
            return false;

        return x + attributes.width > 0 && y + attributes.height > 0
               && x < WidthOfScreen (attributes.screen) && y < HeightOfScreen (attributes.screen);
    });
}

juce::uint64 getTrayManager()
{
    return SharedX11Connection::forProgram().withDisplay ((juce::uint64) 0, [] (Display* display)
    {
        return (juce::uint64) trayOwner (display);
    });
}

int getTrayVisualDepth()
{
    return SharedX11Connection::forProgram().withDisplay (0, [] (Display* display)
    {
        const Window owner = trayOwner (display);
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
    });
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

bool requestTrayDock (void* displayHandle, void* windowHandle, juce::uint64 tray)
{
    auto* display = static_cast<Display*> (displayHandle);
    if (display == nullptr || windowHandle == nullptr || tray == 0)
        return false;

    XEvent ev {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = (Window) tray;
    ev.xclient.message_type = ::XInternAtom (display, "_NET_SYSTEM_TRAY_OPCODE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = 0;   // SYSTEM_TRAY_REQUEST_DOCK
    ev.xclient.data.l[2] = (long) (juce::pointer_sized_uint) windowHandle;
    // A tray gone meanwhile makes this a BadWindow, which the connection's
    // error handler drops; the next look finds no tray.
    ::XSendEvent (display, (Window) tray, False, NoEventMask, &ev);
    ::XFlush (display);
    return true;
}

bool requestTrayIconSize (void* displayHandle, void* windowHandle, int side)
{
    auto* display = static_cast<Display*> (displayHandle);
    if (display == nullptr || windowHandle == nullptr || side <= 0)
        return false;

    const auto window = (Window) (juce::pointer_sized_uint) windowHandle;

    XSizeHints hints {};
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.base_width = side;
    hints.min_height = hints.base_height = side;
    ::XSetWMNormalHints (display, window, &hints);

    // An embedder maps its client when _XEMBED_INFO (version 0, flag
    // XEMBED_MAPPED) says so, and reads the hints anew when it changes: a
    // tray that saw the client map or unmap itself may count it as unmapped
    // and give it 1 x 1.
    const Atom xembedInfo = ::XInternAtom (display, "_XEMBED_INFO", False);
    const long info[2] = { 0, 1 };
    ::XChangeProperty (display, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*> (info), 2);
    ::XFlush (display);
    return true;
}

int getTrayConnectionCount()
{
    return connectionsOpened + SharedX11Connection::forProgram().getOpenCount();
}

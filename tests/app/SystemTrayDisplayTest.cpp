#include "platform/SystemTray.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// A tray host is whoever owns _NET_SYSTEM_TRAY_S<screen>; this test plays
// that part itself with a window of its own.
TEST (SystemTrayOnDisplay, FoundOnlyWhileTheTraySelectionHasAnOwner)
{
    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "needs an X display";

    const int screen = DefaultScreen (display);
    const auto name = "_NET_SYSTEM_TRAY_S" + juce::String (screen);
    const Atom selection = ::XInternAtom (display, name.toRawUTF8(), False);

    if (::XGetSelectionOwner (display, selection) != None)
    {
        ::XCloseDisplay (display);
        GTEST_SKIP() << "a tray is running on this display already";
    }

    EXPECT_FALSE (isSystemTrayAvailable());

    const Window host = ::XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 1, 1, 0, 0, 0);
    ::XSetSelectionOwner (display, selection, host, CurrentTime);
    ::XSync (display, False);
    ASSERT_EQ (::XGetSelectionOwner (display, selection), host);

    EXPECT_TRUE (isSystemTrayAvailable());

    ::XDestroyWindow (display, host);   // the selection goes with its owner window
    ::XSync (display, False);
    EXPECT_FALSE (isSystemTrayAvailable());

    ::XCloseDisplay (display);
}

namespace
{
    // An icon window and a window that can hold it, as a tray's socket or
    // a window manager's frame does, on a connection of the test's own.
    class TrayDockCheck  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            display = ::XOpenDisplay (nullptr);
            if (display == nullptr)
                GTEST_SKIP() << "needs an X display";

            const Window root = RootWindow (display, DefaultScreen (display));
            icon = ::XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
            holder = ::XCreateSimpleWindow (display, root, 0, 0, 8, 8, 0, 0, 0);
            ::XSync (display, False);
            handle = (void*) (juce::pointer_sized_uint) icon;
        }

        void TearDown() override
        {
            if (display != nullptr)
                ::XCloseDisplay (display);
        }

        void putIconInHolder()
        {
            ::XReparentWindow (display, icon, holder, 0, 0);
            ::XSync (display, False);
        }

        Display* display = nullptr;
        Window icon = None, holder = None;
        void* handle = nullptr;
    };
}

// The tray icon asks every few seconds whether it is still docked, for as
// long as the program runs: those checks share one connection.
TEST_F (TrayDockCheck, ChecksShareOneConnection)
{
    EXPECT_FALSE (isTrayIconDocked (handle)) << "on the root";
    const int opened = getTrayConnectionCount();
    EXPECT_FALSE (isTrayIconDocked (handle)) << "on the root";

    putIconInHolder();
    EXPECT_TRUE (isTrayIconDocked (handle)) << "inside another window";
    EXPECT_TRUE (isTrayIconDocked (handle)) << "inside another window";
    EXPECT_EQ (getTrayConnectionCount(), opened);
}

// A window manager puts a top-level window it manages into a frame of its
// own and marks it with WM_STATE: an icon the tray let go and the manager
// took up is inside another window, yet not in the tray.
TEST_F (TrayDockCheck, AnIconInAWindowManagersFrameIsNotDocked)
{
    putIconInHolder();

    const Atom wmState = ::XInternAtom (display, "WM_STATE", False);
    auto setState = [&] (long state)
    {
        const long value[2] = { state, None };
        ::XChangeProperty (display, icon, wmState, wmState, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*> (value), 2);
        ::XSync (display, False);
    };

    setState (NormalState);
    EXPECT_FALSE (isTrayIconDocked (handle)) << "managed, shown";
    setState (IconicState);
    EXPECT_FALSE (isTrayIconDocked (handle)) << "managed, minimised";
    setState (WithdrawnState);
    EXPECT_TRUE (isTrayIconDocked (handle)) << "let go by the manager, inside a socket";
    ::XDeleteProperty (display, icon, wmState);
    ::XSync (display, False);
    EXPECT_TRUE (isTrayIconDocked (handle)) << "never managed, inside a socket";
}

namespace
{
    /** A window manager that names itself and the windows it and a panel
        make, each client on a connection of its own, as on a desktop. */
    class TrayDockBesideAWindowManager  : public TrayDockCheck
    {
    protected:
        void SetUp() override
        {
            TrayDockCheck::SetUp();
            if (display == nullptr)
                return;

            wm = ::XOpenDisplay (nullptr);
            panelClient = ::XOpenDisplay (nullptr);
            ASSERT_NE (wm, nullptr);
            ASSERT_NE (panelClient, nullptr);

            const Window wmRoot = DefaultRootWindow (wm);
            check = ::XCreateSimpleWindow (wm, wmRoot, -10, -10, 1, 1, 0, 0, 0);
            const Atom checkAtom = ::XInternAtom (wm, "_NET_SUPPORTING_WM_CHECK", False);
            for (auto w : { wmRoot, check })
                ::XChangeProperty (wm, w, checkAtom, XA_WINDOW, 32, PropModeReplace,
                                   reinterpret_cast<const unsigned char*> (&check), 1);
            frame = ::XCreateSimpleWindow (wm, wmRoot, 0, 0, 40, 40, 0, 0, 0);
            ::XSync (wm, False);

            const Window panelRoot = DefaultRootWindow (panelClient);
            panel = ::XCreateSimpleWindow (panelClient, panelRoot, 0, 0, 100, 32, 0, 0, 0);
            socket = ::XCreateSimpleWindow (panelClient, panel, 0, 0, 32, 32, 0, 0, 0);
            ::XSync (panelClient, False);
        }

        void TearDown() override
        {
            if (wm != nullptr)
            {
                ::XDeleteProperty (wm, DefaultRootWindow (wm), ::XInternAtom (wm, "_NET_SUPPORTING_WM_CHECK", False));
                ::XCloseDisplay (wm);
            }
            if (panelClient != nullptr)
                ::XCloseDisplay (panelClient);
            TrayDockCheck::TearDown();
        }

        void putIconIn (Window w)
        {
            ::XReparentWindow (display, icon, w, 0, 0);
            ::XSync (display, False);
        }

        void setState (long state)
        {
            const Atom wmState = ::XInternAtom (display, "WM_STATE", False);
            const long value[2] = { state, None };
            ::XChangeProperty (display, icon, wmState, wmState, 32, PropModeReplace,
                               reinterpret_cast<const unsigned char*> (value), 2);
            ::XSync (display, False);
        }

        Display* wm = nullptr;
        Display* panelClient = nullptr;
        Window check = None, frame = None, panel = None, socket = None;
    };
}

// xfwm4 leaves WM_STATE Normal on an icon the tray took: what holds the icon
// tells, not the mark. Taken for undocked, the icon asked the tray again
// every 8 s for the program's life, and trayer moved it to a new slot each
// time.
TEST_F (TrayDockBesideAWindowManager, TheWindowThatHoldsTheIconTellsWhetherItIsDocked)
{
    struct Case { const char* where; Window holder; long state; bool docked; };
    for (auto c : { Case { "in a panel's socket, marked Normal", socket, NormalState, true },
                    Case { "in a panel's socket, unmarked", socket, -1, true },
                    Case { "in the manager's frame, marked Normal", frame, NormalState, false },
                    Case { "in the manager's frame, unmarked", frame, -1, false } })
    {
        putIconIn (c.holder);
        if (c.state >= 0)
            setState (c.state);
        else
        {
            ::XDeleteProperty (display, icon, ::XInternAtom (display, "WM_STATE", False));
            ::XSync (display, False);
        }

        EXPECT_EQ (isTrayIconDocked (handle), c.docked) << c.where;
        EXPECT_EQ (isTrayIconHeldByWindowManager (handle), ! c.docked) << c.where;
    }

    putIconIn (DefaultRootWindow (display));
    EXPECT_FALSE (isTrayIconDocked (handle)) << "on the root";
    EXPECT_FALSE (isTrayIconHeldByWindowManager (handle)) << "on the root";
}

// Docked means shown too: xfce4-panel keeps an icon it gives no cell at
// (-9999,-9999), inside its socket.
TEST_F (TrayDockBesideAWindowManager, AnIconIsShownOnlyViewableOnScreenAndLargerThanOnePixel)
{
    ::XMapWindow (panelClient, panel);
    ::XMapWindow (panelClient, socket);
    ::XSync (panelClient, False);
    putIconIn (socket);

    struct Case { const char* what; bool mapped; int x, y, side; bool shown; };
    for (auto c : { Case { "mapped in a shown socket", true, 0, 0, 22, true },
                    Case { "partly on the screen", true, -10, 0, 22, true },
                    Case { "unmapped", false, 0, 0, 22, false },
                    Case { "moved off-screen", true, -9999, -9999, 22, false },
                    Case { "1 x 1", true, 0, 0, 1, false } })
    {
        ::XMoveResizeWindow (display, icon, c.x, c.y, (unsigned int) c.side, (unsigned int) c.side);
        if (c.mapped)
            ::XMapWindow (display, icon);
        else
            ::XUnmapWindow (display, icon);
        ::XSync (display, False);

        EXPECT_EQ (isTrayIconShown (handle), c.shown) << c.what;
        EXPECT_TRUE (isTrayIconDocked (handle)) << c.what;
    }

    ::XUnmapWindow (panelClient, socket);
    ::XSync (panelClient, False);
    EXPECT_FALSE (isTrayIconShown (handle)) << "in an unmapped socket";
}

// fluxbox and icewm run the tray themselves: their sockets are the
// manager's windows too. Taken for frames, the icon in such a tray was
// withdrawn again and again, out of sight.
TEST_F (TrayDockBesideAWindowManager, AManagerThatRunsTheTrayHoldsOnlyTheIconsItListsAsClients)
{
    const Window wmRoot = DefaultRootWindow (wm);
    const Atom selection = ::XInternAtom (wm, ("_NET_SYSTEM_TRAY_S" + juce::String (DefaultScreen (wm))).toRawUTF8(), False);
    const Window trayOfTheManager = ::XCreateSimpleWindow (wm, wmRoot, 0, 0, 100, 20, 0, 0, 0);
    const Window slot = ::XCreateSimpleWindow (wm, trayOfTheManager, 0, 0, 20, 20, 0, 0, 0);
    ::XSetSelectionOwner (wm, selection, trayOfTheManager, CurrentTime);
    const Atom clientList = ::XInternAtom (wm, "_NET_CLIENT_LIST", False);
    auto listIcon = [&] (bool listed)
    {
        const Window clients[2] = { panel, icon };
        ::XChangeProperty (wm, wmRoot, clientList, XA_WINDOW, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*> (clients), listed ? 2 : 1);
        ::XSync (wm, False);
    };

    struct Case { const char* where; Window holder; bool listed; bool docked; };
    for (auto c : { Case { "in the manager's own tray", slot, false, true },
                    Case { "in the manager's frame, listed as its client", frame, true, false },
                    Case { "in a panel's socket", socket, false, true } })
    {
        listIcon (c.listed);
        putIconIn (c.holder);
        setState (NormalState);
        EXPECT_EQ (isTrayIconDocked (handle), c.docked) << c.where;
        EXPECT_EQ (isTrayIconHeldByWindowManager (handle), ! c.docked) << c.where;
    }
}

// A panel that hides itself keeps the icon in its socket out of sight: the
// icon is held by the tray while it sits in a window of the client that
// owns the tray selection, however deep, and not in a window manager's
// frame or in another client's window.
TEST_F (TrayDockBesideAWindowManager, AnIconIsHeldByTheTrayWhoseClientMadeItsSocket)
{
    const Atom selection = ::XInternAtom (panelClient, ("_NET_SYSTEM_TRAY_S" + juce::String (DefaultScreen (panelClient))).toRawUTF8(), False);
    const Window tray = ::XCreateSimpleWindow (panelClient, DefaultRootWindow (panelClient), 0, 0, 1, 1, 0, 0, 0);
    ::XSetSelectionOwner (panelClient, selection, tray, CurrentTime);
    ::XSync (panelClient, False);
    const Window otherClients = ::XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 40, 40, 0, 0, 0);

    struct Case { const char* where; Window holder; juce::uint64 tray; bool held; };
    for (auto c : { Case { "in the tray's socket, unmapped", socket, tray, true },
                    Case { "in the tray's panel", panel, tray, true },
                    Case { "in the tray's socket, asked about another tray", socket, frame, false },
                    Case { "in the tray's socket, no tray", socket, 0, false },
                    Case { "in the manager's frame", frame, tray, false },
                    Case { "in another client's window", otherClients, tray, false },
                    Case { "on the root", DefaultRootWindow (display), tray, false } })
    {
        putIconIn (c.holder);
        EXPECT_EQ (isTrayIconHeldByTray (handle, c.tray), c.held) << c.where;
    }
}

// tint2 without a compositor embeds only icons of the default depth; a tray
// names the visual it takes on its manager window.
TEST_F (TrayDockBesideAWindowManager, TheTrayVisualsDepthIsReadFromTheTray)
{
    const Atom selection = ::XInternAtom (panelClient, ("_NET_SYSTEM_TRAY_S" + juce::String (DefaultScreen (panelClient))).toRawUTF8(), False);
    EXPECT_EQ (getTrayVisualDepth(), 0) << "no tray";

    ::XSetSelectionOwner (panelClient, selection, panel, CurrentTime);
    ::XSync (panelClient, False);
    EXPECT_EQ (getTrayVisualDepth(), 0) << "a tray that names no visual";

    XVisualInfo wanted {};
    wanted.screen = DefaultScreen (panelClient);
    for (int depth : { 24, 32 })
    {
        wanted.depth = depth;
        int count = 0;
        auto* infos = ::XGetVisualInfo (panelClient, VisualScreenMask | VisualDepthMask, &wanted, &count);
        if (infos == nullptr)
            continue;   // Xvfb offers 32-bit visuals; a server without one skips that case
        const long id = (long) infos[0].visualid;
        ::XFree (infos);
        ::XChangeProperty (panelClient, panel, ::XInternAtom (panelClient, "_NET_SYSTEM_TRAY_VISUAL", False),
                           XA_VISUALID, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&id), 1);
        ::XSync (panelClient, False);
        EXPECT_EQ (getTrayVisualDepth(), depth);
    }
}

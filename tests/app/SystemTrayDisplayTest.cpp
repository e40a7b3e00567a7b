#include "platform/SystemTray.h"

#include <gtest/gtest.h>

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

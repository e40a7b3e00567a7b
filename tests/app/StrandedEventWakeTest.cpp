#include <gtest/gtest.h>

// JUCE's display connection is reached through its X window system class,
// declared only with the X headers (after gtest, whose names they would take).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/StrandedEventWake.h"
#include "support/MessageLoop.h"

namespace
{
    struct ClickCounter  : public juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override   { ++downs; }
        void mouseUp (const juce::MouseEvent&) override     { ++ups; }
        void paint (juce::Graphics& g) override             { g.fillAll (juce::Colours::black); }
        int downs = 0, ups = 0;
    };

    /** Sends a button press and release to the window from a connection of
        its own, and waits until the server has passed them on. */
    void clickFromAnotherClient (::Window window)
    {
        auto* other = ::XOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr);
        for (const int type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.window = window;
            event.xbutton.root = DefaultRootWindow (other);
            event.xbutton.x = event.xbutton.y = 20;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.same_screen = True;
            ::XSendEvent (other, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        ::XSync (other, False);
        ::XCloseDisplay (other);
    }
}

// Events Xlib pulled in during a round trip outside JUCE's reader wait there
// until the server sends something more; here nothing more comes.
TEST (StrandedEventWake, AClickQueuedByARoundTripOutsideTheReaderIsHandled)
{
    ClickCounter window;
    window.setBounds (100, 100, 200, 150);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    StrandedEventWake wake (window);
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return StrandedEventWake::eventsWaiting() == 0; }));
    qortest::runMessagesFor (300);   // mapped and painted: the window is quiet

    clickFromAnotherClient ((::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ::XSync (display, False);   // reads the click into Xlib's queue, as a blit's round trip does
    ASSERT_GE (StrandedEventWake::eventsWaiting(), 2);

    const int wakesBefore = StrandedEventWake::getWakeCount();
    EXPECT_TRUE (qortest::runMessagesUntil ([&] { return window.ups == 1; }, 3000));
    EXPECT_EQ (window.downs, 1);
    EXPECT_GT (StrandedEventWake::getWakeCount(), wakesBefore);
}

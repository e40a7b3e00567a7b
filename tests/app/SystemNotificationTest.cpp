/*
 * Tests SystemNotification popups: the layout arithmetic of their opening and shown bounds, the
 * icon child and the painted pixels, and, on a real display, the slide, the timed close, click
 * handling, listeners and closeAll. A headless run is checked by starting this binary again
 * without a display. The fixture skips itself when there is no display, puts a small release pad
 * window on the desktop, and closes every popup in TearDown. Popups are held through SafePointer,
 * so a deleted popup reads as null. click feeds a press and a release straight to the peers, and
 * showAndSettle pumps messages until the slide has ended.
 */
#include "app/SystemNotification.h"
#include "support/MessageLoop.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>

using qortest::runMessagesUntil;
using qortest::runMessagesFor;

namespace
{
    using Popup = juce::Component::SafePointer<SystemNotification>;

    juce::Rectangle<int> primaryUserArea()
    {
        // Assumes a primary display; callers reach it only after hasDisplay has passed.
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // Appends "name:title" for each click it hears, with " (on desktop)" if the popup is still on
    // the desktop, then runs the optional extra action.
    struct RecordingListener  : SystemNotification::Listener
    {
        // calls is held by reference and must outlive the listener.
        RecordingListener (juce::StringArray& calls, juce::String listenerName, std::function<void()> also = {})
            : log (calls), name (std::move (listenerName)), extra (std::move (also)) {}

        void notificationClicked (SystemNotification* popup) override
        {
            // The popup is still readable here, and already off the desktop.
            log.add (name + ":" + popup->getTitle() + (popup->isOnDesktop() ? " (on desktop)" : ""));
            // Lets a listener act during the notification itself, as the closeAll test does.
            if (extra)
                extra();
        }

        juce::StringArray& log;
        juce::String name;
        std::function<void()> extra;
    };

    /** Shows popups on the test display and sends them mouse clicks. A
        second desktop window takes the mouse-up of a click whose popup has
        gone, so the next click starts from a released button. */
    class SystemNotificationTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! hasDisplay())
                GTEST_SKIP() << "needs a display";

            // A 10 by 10 window at the origin that exists only to receive releases.
            releasePad.setBounds (0, 0, 10, 10);
            releasePad.addToDesktop (0);
        }

        void TearDown() override
        {
            // Nothing shown by one test is left open for the next.
            SystemNotification::closeAll();
        }

        // Sends the press and, 20 ms later, the release at the same point. A failed ASSERT only
        // returns from this helper.
        void click (Popup& popup, juce::Point<float> at)
        {
            ASSERT_NE (popup.getComponent(), nullptr);
            auto* peer = popup->getPeer();
            ASSERT_NE (peer, nullptr);

            const auto time = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);

            // Checked after the press: if the popup or its peer has gone, the release pad takes
            // the release, so the mouse source is not left with a held button.
            auto* upPeer = popup != nullptr && popup->getPeer() != nullptr ? popup->getPeer() : releasePad.getPeer();
            upPeer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 20);
        }

        // The default 60 s close time keeps the popup open through the test. The result may be
        // null if the popup closed while settling, so callers assert on it.
        Popup showAndSettle (const juce::String& title, int closeAfterMs = 60000)
        {
            Popup popup (SystemNotification::show (title, "message", SystemNotification::checkIcon, closeAfterMs));
            const auto shown = SystemNotification::shownBounds (primaryUserArea());
            // The wait's result is ignored; the caller checks what came back.
            runMessagesUntil ([&] { return popup == nullptr || popup->getBounds() == shown; });
            return popup;
        }

        juce::Component releasePad;
        juce::StringArray calls;
    };
}

// Opening is 100 by 60 and shown is 325 wide, both 10 in from the area's right edge and 10 below
// its top. For an area of 0,0,1920,1080: 1920 - 10 - 100 = 1810 and 1920 - 10 - 325 = 1585, with y
// = 0 + 10.
TEST (SystemNotificationLayout, SlidesFromTheTopRightCornerOfTheUserArea)
{
    struct Case { juce::Rectangle<int> area, opening, shown; };
    for (auto c : { Case { { 0, 0, 1920, 1080 },  { 1810, 10, 100, 60 }, { 1585, 10, 325, 60 } },
                    Case { { 100, 50, 800, 600 }, { 790, 60, 100, 60 },  { 565, 60, 325, 60 } },     // panel at top and left
                    Case { { -1280, 0, 1280, 1024 }, { -110, 10, 100, 60 }, { -335, 10, 325, 60 } } })
    {
        EXPECT_EQ (SystemNotification::openingBounds (c.area), c.opening) << c.area.toString();
        EXPECT_EQ (SystemNotification::shownBounds (c.area), c.shown) << c.area.toString();
    }
}

TEST (SystemNotificationLayout, IconButtonAndPaint)
{
    struct Size { int w, h; juce::Rectangle<int> icon; };
    // The cases fit an icon at 10,5 whose width is w - 20 and height is h - 10, capped at 40 and
    // 50 and never below zero. So 30 by 8 gives 10 by 0.
    for (auto s : { Size { 325, 60, { 10, 5, 40, 50 } },
                    Size { 100, 60, { 10, 5, 40, 50 } },
                    Size { 30, 8,   { 10, 5, 10, 0 } },
                    Size { 5, 3,    { 10, 5, 0, 0 } } })
    {
        SystemNotification popup ("Title", "Message", SystemNotification::checkIcon);
        popup.setSize (s.w, s.h);
        ASSERT_EQ (popup.getNumChildComponents(), 1);
        EXPECT_EQ (popup.getChildComponent (0)->getName(), juce::String ("Icon"));
        EXPECT_EQ (popup.getChildComponent (0)->getBounds(), s.icon) << s.w << "x" << s.h;
    }

    // Counts the pixels in the area that the predicate accepts.
    auto countPixels = [] (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> match)
    {
        int n = 0;
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                n += match (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };
    auto isGreen = [] (juce::Colour p) { return p.getGreen() > 150 && p.getRed() < 140 && p.getBlue() < 120; };
    auto isRed   = [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() < 80; };
    auto isWhite = [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200; };

    // iconArea is the icon button's bounds at 325 by 60; titleRow is the band the title is drawn
    // in.
    const juce::Rectangle<int> iconArea (10, 5, 40, 50), titleRow (55, 15, 270, 18);

    struct Icon { int type; int green, red; };
    // Type 0 must paint green, type 1 red, and types 2 and -1 neither.
    for (auto c : { Icon { 0, 1, 0 }, Icon { 1, 0, 1 }, Icon { 2, 0, 0 }, Icon { -1, 0, 0 } })
    {
        // The title is too long on purpose, to check that it is cut.
        SystemNotification popup ("A title that is much too long to fit into the popup's text width", "Message", c.type);
        popup.setSize (325, 60);
        const auto image = popup.createComponentSnapshot (popup.getLocalBounds());

        // A panel pixel below the text; the same value is expected around the icon disc.
        EXPECT_EQ (image.getPixelAt (200, 55).toDisplayString (true), juce::String ("FF282829"));

        // Around the disc the icon button shows the panel, no square of its own.
        for (auto p : { juce::Point<int> (11, 6), juce::Point<int> (30, 6), juce::Point<int> (48, 53), juce::Point<int> (12, 52) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).toDisplayString (true), juce::String ("FF282829")) << c.type << " at " << p.toString();
        // The corner pixel is partly transparent.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255) << "rounded corners";
        EXPECT_EQ (countPixels (image, iconArea, isGreen) > 20, c.green == 1) << c.type;
        EXPECT_EQ (countPixels (image, iconArea, isRed) > 20, c.red == 1) << c.type;

        // The bold title is drawn and cut before the text area's right edge.
        EXPECT_GT (countPixels (image, titleRow.withWidth (100), isWhite), 10);
        // The last 9 columns of the title row, from 316 to 325, hold no bright pixel.
        EXPECT_EQ (countPixels (image, { 316, 15, 9, 18 }, [] (juce::Colour p) { return p.getBrightness() > 0.3f; }), 0);
    }
}

TEST_F (SystemNotificationTest, OpensOnTopAtTheCornerAndClosesByItselfWithoutTellingListeners)
{
    Popup popup (SystemNotification::show ("Finished", "file.zip", SystemNotification::checkIcon, 300));
    ASSERT_NE (popup.getComponent(), nullptr);
    EXPECT_TRUE (popup->isOnDesktop());
    EXPECT_TRUE (popup->isAlwaysOnTop());
    // 100 is the width of openingBounds.
    EXPECT_EQ (popup->getWidth(), 100) << "starts narrow";

    RecordingListener listener (calls, "a");
    popup->addListener (&listener);

    // The 300 ms timer closes it, and the listener is not called.
    EXPECT_TRUE (runMessagesUntil ([&] { return popup == nullptr; }));
    EXPECT_TRUE (calls.isEmpty());

    // Full size at the corner once the slide is over.
    auto settled = showAndSettle ("Finished");
    ASSERT_NE (settled.getComponent(), nullptr);
    EXPECT_EQ (settled->getBounds(), SystemNotification::shownBounds (primaryUserArea()));
    EXPECT_FLOAT_EQ (settled->getAlpha(), 1.0f);
}

TEST_F (SystemNotificationTest, AClickTellsEveryListenerOnceInOrderThenCloses)
{
    auto popup = showAndSettle ("Done");
    RecordingListener first (calls, "first"), second (calls, "second");
    popup->addListener (&first);
    popup->addListener (&second);

    // x = 200 is past the icon, so the click reaches the popup itself.
    click (popup, { 200.0f, 30.0f });

    EXPECT_EQ (popup.getComponent(), nullptr);
    EXPECT_EQ (calls, juce::StringArray ({ "first:Done", "second:Done" }));
}

TEST_F (SystemNotificationTest, ThePressKeepsThePopupOpenUntilTheRelease)
{
    // Gone at the press, its window would lose the release, and the next
    // click into the program would arrive as a drag of a held button.
    auto popup = showAndSettle ("Held", 400);
    ASSERT_NE (popup.getComponent(), nullptr);
    RecordingListener listener (calls, "a");
    popup->addListener (&listener);
    auto* peer = popup->getPeer();
    const auto time = juce::Time::currentTimeMillis();

    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 200.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    // The condition is never true, so this just pumps messages for 500 ms, beyond the 400 ms close
    // time.
    runMessagesUntil ([] { return false; }, 500);   // past the close time
    ASSERT_NE (popup.getComponent(), nullptr);
    EXPECT_TRUE (calls.isEmpty());

    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 200.0f, 30.0f }, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 600);
    EXPECT_EQ (popup.getComponent(), nullptr);
    EXPECT_EQ (calls, juce::StringArray ({ "a:Held" }));
    // The release reached the popup, so the mouse is not left dragging.
    EXPECT_FALSE (juce::Desktop::getInstance().getMainMouseSource().isDragging());
}

TEST_F (SystemNotificationTest, ClicksThatDoNotClose)
{
    // The icon takes its own clicks.
    auto popup = showAndSettle ("Icon");
    RecordingListener listener (calls, "a");
    popup->addListener (&listener);
    // x = 30 is inside the icon's 10 to 50 span.
    click (popup, { 30.0f, 30.0f });
    runMessagesUntil ([] { return false; }, 100);
    EXPECT_NE (popup.getComponent(), nullptr);
    EXPECT_TRUE (calls.isEmpty());

    // Without listeners a click does nothing; the timer still closes it.
    Popup quiet (SystemNotification::show ("Quiet", "message", SystemNotification::crossIcon, 400));
    // Waits for the full 325 width, or for the popup's deletion.
    runMessagesUntil ([&] { return quiet == nullptr || quiet->getWidth() == 325; });
    click (quiet, { 200.0f, 30.0f });
    EXPECT_NE (quiet.getComponent(), nullptr);
    EXPECT_TRUE (runMessagesUntil ([&] { return quiet == nullptr; }));
}

TEST_F (SystemNotificationTest, AClickWhileStillSlidingClosesTheSameWay)
{
    Popup popup (SystemNotification::show ("Early", "message", SystemNotification::checkIcon));
    RecordingListener listener (calls, "a");
    popup->addListener (&listener);

    // Sent while the popup is still narrow; x = 80 is inside its 100 width and past the icon.
    click (popup, { 80.0f, 30.0f });

    EXPECT_EQ (popup.getComponent(), nullptr);
    EXPECT_EQ (calls, juce::StringArray ({ "a:Early" }));
}

TEST_F (SystemNotificationTest, CloseAllEndsEveryPopupAlsoFromInsideAClick)
{
    Popup a (SystemNotification::show ("a", "", 0)), b (SystemNotification::show ("b", "", 1)), c (SystemNotification::show ("c", "", 2));
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);

    // closeAll deletes them before it returns.
    SystemNotification::closeAll();
    EXPECT_TRUE (a == nullptr && b == nullptr && c == nullptr);

    // A listener that quits the program closes all popups, its own included:
    // nothing is deleted twice and no later listener sees a dead popup.
    auto popup = showAndSettle ("quit");
    Popup other (SystemNotification::show ("other", "", 0));
    // This listener's extra action closes every popup during the notification, so the later
    // listener is never called.
    RecordingListener quitting (calls, "quitting", [] { SystemNotification::closeAll(); });
    RecordingListener later (calls, "later");
    popup->addListener (&quitting);
    popup->addListener (&later);

    click (popup, { 200.0f, 30.0f });

    EXPECT_EQ (popup.getComponent(), nullptr);
    EXPECT_EQ (other.getComponent(), nullptr);
    EXPECT_EQ (calls, juce::StringArray ({ "quitting:quit" }));
}

TEST (SystemNotificationHeadless, NoDisplayShowsNothing)
{
    if (hasDisplay())
    {
        // This process has a display: ask a copy of it that has none.
        juce::ChildProcess child;
        // env with -u drops DISPLAY and WAYLAND_DISPLAY for the child, which runs only this suite.
        ASSERT_TRUE (child.start (juce::StringArray {
            "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
            "--gtest_filter=SystemNotificationHeadless.*", "--gtest_color=no" }));
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (30000));
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        // Asking for one passed test shows the child really ran the headless branch.
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    qortest::CapturingLogger log;
    // Without a display, show returns null and only logs.
    EXPECT_EQ (SystemNotification::show ("Title", "Message", 0), nullptr);
    EXPECT_TRUE (log.contains ("Notification not shown: there is no display"));
    // Nothing is open, so closeAll has nothing to do.
    SystemNotification::closeAll();   // nothing open: nothing happens
}

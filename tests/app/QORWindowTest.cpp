#include "app/QORWindow.h"
#include "app/JuceDisplay.h"
#include "app/QorIcon.h"
#include "app/QorTaskbarComponent.h"
#include "platform/SystemTray.h"
#include "platform/WindowStacking.h"
#include "records/Settings.h"
#include "support/AssertionWatch.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
    /** Counts writes of one key on top of the in-memory settings. */
    class CountingStore  : public SettingsStore
    {
    public:
        explicit CountingStore (juce::String keyToCount) : key (std::move (keyToCount)) { setSettingsStore (this); }
        ~CountingStore() override  { setSettingsStore (nullptr); }

        juce::String getValue (const juce::String& k, const juce::String& d, bool) override
        {
            auto found = values.find (k);
            return found != values.end() ? found->second : d;
        }

        bool setValue (const juce::String& k, const juce::String& v, bool) override
        {
            values[k] = v;
            if (k == key)
                ++writes;
            return true;
        }

        juce::String key;
        int writes = 0;
        std::map<juce::String, juce::String> values;
    };

    void pump (int ms = 50)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
}

TEST (QORWindow, FirstStartIsCentredAtTheDefaultContentSize)
{
    CountingStore store ("window_state");
    QORWindow window ("qor", false);
    pump();

    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getContentComponent()->getWidth(), 400);
    EXPECT_EQ (window.getContentComponent()->getHeight(), 600);
    EXPECT_EQ (window.getTitleBarHeight(), 25);
    EXPECT_EQ (window.getBorderThickness(), juce::BorderSize<int> (5));
    ASSERT_NE (window.getTrayIcon(), nullptr) << "made without a tray too, for one that starts later";
    EXPECT_FALSE (window.getTrayIcon()->isShownInTray());
}

TEST (QORWindow, StoresItsStateOnlyWhenVisibleAndChanged)
{
    CountingStore store ("window_state");
    {
        QORWindow window ("qor", false);
        pump();
        const int afterStart = store.writes;

        window.setBounds (100, 120, 500, 400);
        pump (QORWindow::stateSaveDelayMs + 300);
        EXPECT_GT (store.writes, afterStart);
        const auto saved = store.values["window_state"];
        EXPECT_FALSE (saved.isEmpty());

        // The same bounds again: nothing new is written.
        const int before = store.writes;
        window.setBounds (100, 120, 500, 400);
        pump (QORWindow::stateSaveDelayMs + 300);
        EXPECT_EQ (store.writes, before);

        // Moved while hidden: nothing is written.
        window.setVisible (false);
        window.setBounds (300, 300, 500, 400);
        pump (QORWindow::stateSaveDelayMs + 300);
        EXPECT_EQ (store.values["window_state"], saved);
    }

    // The next window comes back where the last visible one was.
    QORWindow again ("qor", false);
    pump();
    EXPECT_EQ (again.getWindowStateAsString(), store.values["window_state"]);
}

TEST (QORWindow, ADragIsWrittenOnceItSettlesOrWhenTheWindowGoes)
{
    CountingStore store ("window_state");
    juce::String lastState;
    {
        QORWindow window ("qor", false);
        pump();
        const int afterStart = store.writes;

        // A drag: a move or resize every few milliseconds.
        for (int i = 1; i <= 20; ++i)
        {
            if (i % 2 == 0)
                window.setBounds (100 + i * 5, 100 + i * 3, 500 + i, 400);
            else
                window.setTopLeftPosition (100 + i * 5, 100 + i * 3);
            pump (10);
        }

        // Not one write per event (one only if the machine stalled mid-drag).
        EXPECT_LE (store.writes - afterStart, 1);

        pump (QORWindow::stateSaveDelayMs + 300);
        lastState = window.getWindowStateAsString();
        EXPECT_EQ (store.values["window_state"], lastState);
        EXPECT_LE (store.writes - afterStart, 2);

        // Moved just before the window goes: written by its destruction.
        const int beforeLastMove = store.writes;
        window.setTopLeftPosition (40, 50);
        pump (10);
        EXPECT_EQ (store.writes, beforeLastMove);
        lastState = window.getWindowStateAsString();
        EXPECT_NE (store.values["window_state"], lastState);
    }
    EXPECT_EQ (store.values["window_state"], lastState);
}

TEST (QORWindow, DesktopSeesOurMarkAsTheWindowIcon)
{
    CountingStore store ("window_state");
    QORWindow window ("qor", false);
    pump();

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // Read back as the desktop does, over a connection of our own.
    Display* display = ::XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const auto status = ::XGetWindowProperty (display, (::Window) peer->getNativeHandle(),
                                              ::XInternAtom (display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                                              XA_CARDINAL, &type, &format, &count, &after, &data);

    std::vector<unsigned long> values;
    if (status == Success && data != nullptr)
        values.assign (reinterpret_cast<unsigned long*> (data), reinterpret_cast<unsigned long*> (data) + count);
    if (data != nullptr)
        ::XFree (data);
    ::XCloseDisplay (display);

    ASSERT_EQ (values.size(), 2u + 64 * 64);
    EXPECT_EQ (values[0], 64u);
    EXPECT_EQ (values[1], 64u);

    const auto mark = createQorIcon (64);
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            differing += (values[(size_t) (2 + y * 64 + x)] & 0xffffffffu) != mark.getPixelAt (x, y).getARGB() ? 1 : 0;
    EXPECT_EQ (differing, 0);
    EXPECT_EQ (mark.getPixelAt (0, 0).getAlpha(), 0) << "transparent corner";
    EXPECT_EQ (mark.getPixelAt (32, 32).getAlpha(), 255) << "drawn body";
}

TEST (QORWindow, CloseHidesWithATrayAndMinimisesWithout)
{
    CountingStore store ("window_state");
    QORWindow window ("qor", false);
    pump();
    window.closeButtonPressed();
    pump();
    EXPECT_TRUE (window.isVisible()) << "without a tray the window must stay reachable";

    window.showAndRaise();
    pump();
    EXPECT_TRUE (window.isVisible());
    EXPECT_FALSE (window.isMinimised());
}

TEST (QORWindow, StartsHiddenOnlyWhenThereIsATray)
{
    CountingStore store ("window_state");
    store.values["hide_main_window_on_startup"] = "1";
    QORWindow window ("qor", false);
    EXPECT_TRUE (window.isVisible());
}

TEST (QorTaskbarComponent, MenuItemsInOrder)
{
    const auto menu = QorTaskbarComponent::createMenu();
    std::vector<int> ids;
    std::vector<bool> separators;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        ids.push_back (it.getItem().itemID);
        separators.push_back (it.getItem().isSeparator);
        if (! it.getItem().isSeparator)
        {
            EXPECT_TRUE (it.getItem().isEnabled);
        }
    }
    EXPECT_EQ (ids, (std::vector<int> { 1, 3, 0, 2 }));
    EXPECT_EQ (separators, (std::vector<bool> { false, false, true, false }));
}

TEST (QorTaskbarComponent, TrayImageIsOur32PixelMark)
{
    const auto image = QorTaskbarComponent::createTrayImage();
    EXPECT_EQ (image.getWidth(), 32);
    EXPECT_EQ (image.getHeight(), 32);
    EXPECT_TRUE (image.hasAlphaChannel());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "transparent corner";
    EXPECT_GT (image.getPixelAt (16, 4).getAlpha(), 200) << "drawn body";
}

namespace
{
    /** Plays an XEmbed tray on a connection of its own: owns the tray
        selection through a shown window, embeds and maps a window when
        asked, but lets the first requests go unanswered, as a dock request
        lost in a race with the tray would. */
    struct FakeTray
    {
        explicit FakeTray (int requestsToIgnore, bool mapsWhatItEmbeds = true)
            : ignore (requestsToIgnore), mapsIcons (mapsWhatItEmbeds)
        {
            display = ::XOpenDisplay (nullptr);
            if (display == nullptr)
                return;
            const int screen = DefaultScreen (display);
            const auto name = "_NET_SYSTEM_TRAY_S" + juce::String (screen);
            const Atom selection = ::XInternAtom (display, name.toRawUTF8(), False);
            opcode = ::XInternAtom (display, "_NET_SYSTEM_TRAY_OPCODE", False);
            root = RootWindow (display, screen);
            host = ::XCreateSimpleWindow (display, root, 0, 0, 64, 64, 0, 0, 0);
            ::XMapWindow (display, host);
            // Maps on the root are seen as they happen: a window mapped
            // there and destroyed before the tray reads its request leaves
            // no trace on the window itself.
            ::XSelectInput (display, root, SubstructureNotifyMask);
            ::XSetSelectionOwner (display, selection, host, CurrentTime);
            ::XSync (display, False);
        }

        ~FakeTray()
        {
            if (display == nullptr)
                return;
            ::XDestroyWindow (display, host);
            ::XCloseDisplay (display);
        }

        void answerRequests()
        {
            while (::XPending (display) > 0)
            {
                XEvent ev;
                ::XNextEvent (display, &ev);
                if (ev.type == ReparentNotify && ev.xreparent.parent != root)
                    embedded.insert (ev.xreparent.window);
                if (ev.type == MapNotify && ev.xmap.event == root && embedded.count (ev.xmap.window) == 0)
                    mappedOnRoot.insert (ev.xmap.window);
                if (ev.type != ClientMessage || ev.xclient.message_type != opcode || ev.xclient.data.l[1] != 0)
                    continue;

                const auto icon = (Window) ev.xclient.data.l[2];
                asked.push_back (icon);

                if (++requests > ignore)
                {
                    if (keepsIconsWhenItDies)
                        ::XAddToSaveSet (display, icon);
                    ::XReparentWindow (display, icon, host, iconX, 0);
                    ::XResizeWindow (display, icon, 22, 22);
                    if (mapsIcons)
                        ::XMapWindow (display, icon);
                }
            }
            ::XSync (display, False);
        }

        /** How many windows the program asked the tray to take had been
            mapped on the root before a tray embedded them. The window must
            wait unshown on the root for its tray: a window manager would
            frame a window mapped there. */
        int mappedBeforeEmbedding() const
        {
            int mapped = 0;
            for (auto w : asked)
                mapped += mappedOnRoot.count (w) > 0 ? 1 : 0;
            return mapped;
        }

        /** Shows or hides the tray's window with the icons in it, as a
            panel that hides itself does. */
        void showPanel (bool shown)
        {
            if (shown)
                ::XMapWindow (display, host);
            else
                ::XUnmapWindow (display, host);
            ::XSync (display, False);
        }

        /** Drops the icon back onto the root, as a tray that lets its
            icons go does. */
        void giveUp (Window icon)
        {
            ::XReparentWindow (display, icon, DefaultRootWindow (display), 0, 0);
            ::XSync (display, False);
        }

        Display* display = nullptr;
        Window root = None, host = None;
        Atom opcode = None;
        int ignore = 0, requests = 0;
        int iconX = 0;                       // where in the tray's window it puts icons
        bool mapsIcons = true;
        bool keepsIconsWhenItDies = false;   // on the root, as trays with a save set do
        std::vector<Window> asked;
        std::set<Window> embedded, mappedOnRoot;
    };

    /** The program's window with its icon beside a fake tray. */
    class TrayDocking  : public ::testing::Test
    {
    protected:
        /** The tray first (leaving the given number of dock requests
            unanswered), then the window; false when there is no display. */
        bool start (int requestsToIgnore, bool trayMapsIcons = true)
        {
            if (! startTray (requestsToIgnore, trayMapsIcons))
                return false;
            makeWindow();
            return true;
        }

        void makeWindow()
        {
            window = std::make_unique<QORWindow> ("qor", tray != nullptr);
            icon = window->getTrayIcon();
        }

        bool startTray (int requestsToIgnore = 0, bool trayMapsIcons = true)
        {
            tray = std::make_unique<FakeTray> (requestsToIgnore, trayMapsIcons);
            return tray->display != nullptr;
        }

        Window iconWindow() const   { return (Window) (juce::pointer_sized_uint) icon->getWindowHandle(); }

        /** Plays the tray (when there is one) until done() or the time is
            up; done()'s last answer. */
        template <typename Condition>
        bool playTrayUntil (Condition done, int ms)
        {
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
            while (! done() && juce::Time::getMillisecondCounter() < until)
            {
                if (tray != nullptr)
                    tray->answerRequests();
                pump (50);
            }
            return done();
        }

        /** Until the icon is shown in the tray. */
        bool dockedWithin (int ms)   { return playTrayUntil ([this] { return icon->isShownInTray(); }, ms); }

        /** Until the tray holds the icon, shown or out of sight. */
        bool heldWithin (int ms)     { return playTrayUntil ([this] { return icon->isInTray(); }, ms); }

        /** With no tray running: closing leaves the window in reach, and
            the next tray gets the icon in a window other than the last. */
        void expectTheNextTrayGetsTheIcon (Window last)
        {
            window->closeButtonPressed();
            pump();
            EXPECT_TRUE (window->isVisible()) << "hidden while the icon is in no tray";

            ASSERT_TRUE (startTray());
            EXPECT_TRUE (dockedWithin (5000)) << "the icon did not come back in the next tray";
            EXPECT_NE (iconWindow(), last);
        }

        /** Plays the tray for the given time; false if the icon left it. */
        bool stayedDockedFor (int ms)
        {
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
            while (juce::Time::getMillisecondCounter() < until)
            {
                tray->answerRequests();
                pump (50);
                if (! icon->isShownInTray())
                    return false;
            }
            return true;
        }

        CountingStore store { "window_state" };
        std::unique_ptr<FakeTray> tray;
        std::unique_ptr<QORWindow> window;
        QorTaskbarComponent* icon = nullptr;
    };
}

// A lost dock request leaves the icon out of the tray; the icon asks the
// tray again until it is embedded, and then stops asking. Each request
// names a window no tray has seen (lxpanel ignores one it has), never
// shown on the root (a window manager would frame it before the tray
// embeds it).
TEST_F (TrayDocking, AsksTheTrayAgainInANewWindowUntilItIsDocked)
{
    if (! start (1))
        GTEST_SKIP() << "needs an X display";
    const int connections = getTrayConnectionCount();

    EXPECT_TRUE (dockedWithin (10000));
    EXPECT_EQ (getTrayConnectionCount(), connections) << "an offer opened a display connection";
    EXPECT_EQ (tray->requests, 2) << "the first request went unanswered, the second docked it";
    ASSERT_EQ (tray->asked.size(), 2u);
    EXPECT_NE (tray->asked[0], tray->asked[1]) << "the refused window was offered again";
    EXPECT_EQ (tray->asked[1], iconWindow());
    tray->answerRequests();
    EXPECT_EQ (tray->mappedBeforeEmbedding(), 0) << "the icon's window was shown on the root";

    // Docked: no further requests while the icon stays in the tray.
    pump (2500);
    tray->answerRequests();
    EXPECT_EQ (tray->requests, 2);
}

// A tray that lets the icon go asks its window to close: the icon stays,
// raises no assertion, and is docked again soon. Once docked the watch looks
// only every 2 s and asks the tray only at its second look: without the
// close request heard, the icon would stay out of the tray 2 s or more.
TEST_F (TrayDocking, ACloseRequestFromTheTrayKeepsTheIcon)
{
    if (! start (0))
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (dockedWithin (10000));
    // The watch looks quickly while it docks: the request must come after
    // it settled, or the quick looks would dock the icon again anyway.
    ASSERT_TRUE (stayedDockedFor (2500));

    qortest::ExpectedAssertions assertions;
    tray->giveUp (iconWindow());
    // The tray's close request (WM_DELETE_WINDOW), as the peer passes it on.
    icon->getPeer()->handleUserClosingWindow();
    EXPECT_TRUE (dockedWithin (1500)) << "the close request was not taken as a sign to look again";
    EXPECT_TRUE (icon->isOnDesktop());
    EXPECT_EQ (assertions.count(), 0);
}

// A tray that starts after the program (an autostart beside the panel)
// gets the icon within a few seconds; until then closing the window
// minimises it, as a window hidden to no tray could not come back.
TEST_F (TrayDocking, ATrayThatStartsLaterGetsTheIcon)
{
    makeWindow();
    pump();
    ASSERT_NE (icon, nullptr);
    EXPECT_EQ (icon->getWindowHandle(), nullptr) << "an icon window with no tray to take it";
    window->closeButtonPressed();
    pump();
    EXPECT_TRUE (window->isVisible()) << "hidden with no tray to come back from";
    window->showAndRaise();
    const int connections = getTrayConnectionCount();

    if (! startTray())
        GTEST_SKIP() << "needs an X display";
    EXPECT_TRUE (dockedWithin (5000)) << "the tray that started later did not get the icon";
    EXPECT_EQ (getTrayConnectionCount(), connections) << "the offer opened a display connection";
    window->closeButtonPressed();
    pump();
    EXPECT_FALSE (window->isVisible()) << "closing did not hide the window to the tray";
}

// tint2 destroys its icons' windows when it dies. The icon then needs a
// new window, and the next tray gets it; meanwhile closing minimises.
TEST_F (TrayDocking, ATrayThatDiesWithTheIconWindowGetsANewOneInTheNextTray)
{
    if (! start (0))
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (dockedWithin (10000));
    const auto first = iconWindow();

    ::XDestroyWindow (tray->display, tray->host);   // the icon goes with it
    ::XSync (tray->display, False);
    tray = nullptr;
    pump (500);
    EXPECT_FALSE (icon->isShownInTray());
    expectTheNextTrayGetsTheIcon (first);
}

// A tray may leave the icon unmapped in its slot (tint2 maps it once; a
// window manager may unmap it after): the icon maps itself there, both
// when the tray never mapped it and when it was unmapped later.
TEST_F (TrayDocking, AnIconLeftUnmappedInItsSlotIsShown)
{
    if (! start (0, false))
        GTEST_SKIP() << "needs an X display";
    EXPECT_TRUE (dockedWithin (5000)) << "the icon stayed unmapped in the slot it was embedded in";
    ASSERT_TRUE (stayedDockedFor (2500));

    const auto docked = iconWindow();
    ::XUnmapWindow (tray->display, docked);
    ::XSync (tray->display, False);
    EXPECT_TRUE (dockedWithin (5000)) << "the icon unmapped in its slot stayed hidden";
    EXPECT_EQ (iconWindow(), docked) << "shown again only by offering the tray a new window";
}

// A panel that hides itself takes the icon out of sight with it: the icon
// it has shown stays in its slot, rather than being offered anew every few
// seconds, and is in sight again with the panel.
TEST_F (TrayDocking, AnIconStaysInAPanelThatHidesItself)
{
    if (! start (0))
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (dockedWithin (5000));
    ASSERT_TRUE (stayedDockedFor (2500));
    const auto docked = iconWindow();
    const auto requests = tray->requests;

    ::XUnmapWindow (tray->display, tray->host);
    ::XSync (tray->display, False);
    for (int i = 0; i < 120; ++i)   // 6 s
    {
        tray->answerRequests();
        pump (50);
    }
    EXPECT_EQ (tray->requests, requests) << "the icon was offered anew while the panel was hidden";

    ::XMapWindow (tray->display, tray->host);
    ::XSync (tray->display, False);
    EXPECT_TRUE (dockedWithin (3000));
    EXPECT_EQ (iconWindow(), docked);
}

// A tray that holds the icon out of sight from the start (a panel hidden
// while the program starts, an icon kept off the screen) has taken it: the
// icon stays in its slot however long it waits there, rather than being
// offered anew in a new window every few seconds, and closing the main
// window hides it, as the icon is in reach once the panel shows.
TEST_F (TrayDocking, AnIconTheRunningTrayHoldsOutOfSightStaysInItsSlot)
{
    enum How { hiddenPanel, offScreen };
    for (auto how : { hiddenPanel, offScreen })
    {
        SCOPED_TRACE (how == hiddenPanel ? "a hidden panel" : "off the screen");
        if (! startTray())
            GTEST_SKIP() << "needs an X display";
        if (how == hiddenPanel)
            tray->showPanel (false);
        else
            tray->iconX = -9999;
        makeWindow();

        ASSERT_TRUE (heldWithin (10000));
        EXPECT_FALSE (icon->isShownInTray());
        const auto held = iconWindow();
        const auto requests = tray->requests;

        for (int i = 0; i < 100; ++i)   // 5 s
        {
            tray->answerRequests();
            pump (50);
        }
        EXPECT_EQ (tray->requests, requests) << "the icon was offered anew while the tray held it";
        EXPECT_EQ (iconWindow(), held);

        window->closeButtonPressed();
        pump();
        EXPECT_FALSE (window->isVisible()) << "closed with the icon in the tray, the window was not hidden";

        if (how == hiddenPanel)
            tray->showPanel (true);
        else
            ::XMoveWindow (tray->display, held, 0, 0);
        ::XSync (tray->display, False);
        EXPECT_TRUE (dockedWithin (3000));
        EXPECT_EQ (iconWindow(), held);

        window = nullptr;
        tray = nullptr;
    }
}

// Out of sight in a tray that no longer runs as the tray, the icon is not
// held: a tray that takes the selection from a live one gets it, and once
// that one dies (leaving its icons on the root, as trays with a save set
// do), the next one does.
TEST_F (TrayDocking, AnIconOutOfSightGoesToTheTrayThatRunsNow)
{
    if (! startTray())
        GTEST_SKIP() << "needs an X display";
    tray->showPanel (false);
    makeWindow();
    ASSERT_TRUE (heldWithin (10000));
    const auto first = iconWindow();

    auto hiding = std::move (tray);   // still runs, holding the icon in its hidden panel
    ASSERT_TRUE (startTray());
    tray->keepsIconsWhenItDies = true;
    EXPECT_TRUE (dockedWithin (5000)) << "the icon stayed with the tray that gave up the selection";
    EXPECT_NE (iconWindow(), first);
    const auto second = iconWindow();

    ::XCloseDisplay (std::exchange (tray->display, nullptr));
    tray = nullptr;
    pump (500);
    expectTheNextTrayGetsTheIcon (second);
}

// JUCE rewrites the window's size hints without the minimum size when it
// paints after 3 s without painting; xfce4-panel then gives the icon no
// cell and moves it off-screen. After such a pause the icon's next paint
// (here the tray redrawing it) must leave the minimum size in place.
TEST_F (TrayDocking, TheIconKeepsItsMinimumSizeHintAfterAPause)
{
    if (! start (0))
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (dockedWithin (5000));
    ASSERT_TRUE (stayedDockedFor (4000));
    const int connections = getTrayConnectionCount();

    ::XClearArea (tray->display, iconWindow(), 0, 0, 0, 0, True);   // an expose
    ::XSync (tray->display, False);
    ASSERT_TRUE (stayedDockedFor (1000));
    // Written on the toolkit's connection, after its own writes.
    EXPECT_EQ (getTrayConnectionCount(), connections) << "the size request opened a display connection";

    XSizeHints hints {};
    long supplied = 0;
    ASSERT_TRUE (::XGetWMNormalHints (tray->display, iconWindow(), &hints, &supplied));
    EXPECT_NE (hints.flags & PMinSize, 0) << "the size hints lost the minimum size";
    EXPECT_EQ (hints.min_width, 22);
    EXPECT_EQ (hints.min_height, 22);
}

// On a server at its client limit the program's own connection beside the
// toolkit's cannot be opened at first. It is tried again: once the server
// takes clients, the icon goes to the tray and the window gets the name
// task bars read.
TEST_F (TrayDocking, TheIconAndTheWindowNameComeOnceTheServerTakesClientsAgain)
{
    if (getStackingConnectionCount() > 0)
        GTEST_SKIP() << "the program's own connection is open already in this process";
    // The toolkit's own connection comes first, as in the program.
    juce::Desktop::getInstance();
    Display* probe = ::XOpenDisplay (nullptr);
    if (probe == nullptr || getJuceDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    std::vector<Display*> held;   // every connection the server still takes
    while (held.size() < 4096)
    {
        auto* d = ::XOpenDisplay (nullptr);
        if (d == nullptr)
            break;
        held.push_back (d);
    }
    auto release = [&held] (size_t count)
    {
        for (; count > 0 && ! held.empty(); --count, held.pop_back())
            ::XCloseDisplay (held.back());
    };

    makeWindow();
    pump (3000);   // the program's own connection tried and refused
    EXPECT_EQ (getStackingConnectionCount(), 0) << "the server was not full";

    release (20);
    ASSERT_TRUE (startTray());
    EXPECT_TRUE (dockedWithin (10000)) << "the icon never went to the tray";

    const auto main = (Window) (juce::pointer_sized_uint) window->getWindowHandle();
    auto nameHint = [&]
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (::XGetWindowProperty (probe, main, ::XInternAtom (probe, "_NET_WM_NAME", False), 0, 64, False,
                                  AnyPropertyType, &type, &format, &count, &after, &data) == Success && data != nullptr)
            name.assign (reinterpret_cast<const char*> (data), count);
        if (data != nullptr)
            ::XFree (data);
        return name;
    };
    for (int i = 0; i < 200 && nameHint().empty(); ++i)
        pump (50);
    EXPECT_EQ (nameHint(), "qor") << "the window never got _NET_WM_NAME";

    window = nullptr;
    tray = nullptr;
    release (held.size());
    ::XCloseDisplay (probe);
}

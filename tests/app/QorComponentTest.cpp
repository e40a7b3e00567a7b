/*
 * Exercises the main component: its layout at every size, the toolbar's enabled state and
 * commands, the tooltip window's lifetime, clipboard watching, browser messages, dropped text and
 * finished downloads. The fixture wires QorComponent to the test's Manager and Storage, a
 * clipboard the test sets, and a notifier that both keeps each SystemNotification it makes and
 * records its title, message and icon in shown. Keeping the objects lets a test hand one back to
 * notificationClicked later. Helpers find rows by download id in whichever view is current, select
 * them and read toolbar buttons, and tests call timerCallback themselves to run the periodic work
 * at a chosen moment.
 */
#include "app/QorComponent.h"
#include "forms/DialogComponent.h"
#include "forms/QorLogger.h"
#include "platform/ClipboardReader.h"
#include "service/AddDownloadMessage.h"
#include "views/ViewTestFixture.h"

#include <memory>
#include <vector>

using namespace qortest;

namespace
{
    /** The main component over the test's Manager, with a clipboard the test
        sets and notifications that are recorded, never shown. */
    class QorComponentTest  : public ViewTestFixture
    {
    protected:
        void SetUp() override
        {
            ViewTestFixture::SetUp();
            // Both settings are in place before the component is constructed, so records land in
            // downloads() and the main queue by default.
            setSetting ("download_location", downloads().getFullPathName());
            setSettingInt ("default_queue", QueueInfo::mainQueueId);
            // The clipboard already holds a link when the component is built.
            // ClipboardLinksAreAnnouncedOnce expects exactly that link never to be announced.
            clipboard.setText ("http://start.test/already-there.bin");
            component = std::make_unique<QorComponent> (nullptr, QorComponent::Services {
                *manager, *storage, nullptr, &clipboard,
                [this] (const juce::String& title, const juce::String& message, int icon) -> SystemNotification*
                {
                    // The fixture owns each notification, and the pointer handed to the component
                    // stays valid until TearDown. TearDown clears the vector only after the
                    // component is gone.
                    notifications.push_back (std::make_unique<SystemNotification> (title, message, icon));
                    shown.push_back ({ title, message, icon });
                    return notifications.back().get();
                },
                {} });
        }

        void TearDown() override
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            component.reset();
            notifications.clear();
            // The logger is detached only if this test installed it, so a logger set by something
            // else is left alone.
            if (juce::Logger::getCurrentLogger() == &logger)
                juce::Logger::setCurrentLogger (nullptr);
            ViewTestFixture::TearDown();
        }

        struct Shown
        {
            juce::String title, message;
            int icon;
            // Lets EXPECT_EQ compare whole vectors of shown notifications, field by field.
            bool operator== (const Shown& o) const { return title == o.title && message == o.message && icon == o.icon; }
        };

        static juce::Component* modalWindow()
        {
            // Null when no modal component is up; tests read the name of whichever dialog is on
            // top.
            return juce::Component::getCurrentlyModalComponent();
        }

        // Scans every top-level window by name. This is used for the Log Viewer, which is checked
        // as a desktop window rather than as the modal component.
        static bool desktopHasWindow (const juce::String& name)
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (desktop.getComponent (i)->getName() == name)
                    return true;
            return false;
        }

        // The view is refreshed first, so downloads added or changed since its last update have
        // rows. Returns -1 when the id is not shown.
        int rowOf (const juce::String& id)
        {
            auto* view = component->getCurrentView();
            view->refresh();
            for (int r = 0; r < view->getNumFilteredRows(); ++r)
                if (view->getRowState (r).info.id == id)
                    return r;
            return -1;
        }

        // Clears the selection, then adds each id's row to it. An empty list leaves nothing
        // selected.
        void select (const juce::StringArray& ids)
        {
            auto* view = component->getCurrentView();
            view->clearSelection();
            for (auto& id : ids)
                view->selectRow (rowOf (id), true, false);
        }

        bool buttonEnabled (int commandId)
        {
            return component->getToolbar().getButton (commandId)->isEnabled();
        }

        std::vector<DownloadState> all()    { return manager->getAllDownloadStates(); }

        juce::TooltipWindow* tooltipWindow()
        {
            for (auto* child : component->getChildren())
                if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child))
                    return tip;
            return nullptr;
        }

        /** Moves the pointer to a point of one component (or of the main
            component when null) as the window's peer reports a move: JUCE
            then sends the crossings to the components under the pointer,
            and to whoever listens to them. */
        void movePointerTo (juce::Component* c, juce::Point<int> p)
        {
            // The peer exists only once the component is on the desktop. The ASSERT ends only this
            // helper, so the calling test carries on after a failure.
            auto* peer = component->getPeer();
            ASSERT_NE (peer, nullptr);
            // A point in c's coordinates becomes one in the component's coordinates, which are the
            // coordinates the peer uses for the event.
            const auto pos = c != nullptr ? component->getLocalPoint (c, p) : p;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos.toFloat(), {}, 0.0f, 0.0f,
                                    juce::Time::currentTimeMillis());
        }

        QorLogger logger;   // outlives the component's log viewer
        SettableClipboardReader clipboard;
        std::vector<std::unique_ptr<SystemNotification>> notifications;
        std::vector<Shown> shown;
        std::unique_ptr<QorComponent> component;
    };

    // Leaving fileName empty leaves the component to derive the name from the URL.
    DownloadLink linkTo (const juce::String& url, const juce::String& fileName = {})
    {
        DownloadLink l;
        l.url = url;
        l.filename = fileName;
        return l;
    }

    AddDownloadInfo infoWith (std::initializer_list<DownloadLink> links)
    {
        AddDownloadInfo info;
        for (auto& l : links)
            info.links.add (l);
        return info;
    }
}

//==============================================================================
TEST_F (QorComponentTest, LayoutStaysInsideDownToNothing)
{
    auto& search = component->getSearchBox();
    auto& footer = component->getFooter();
    auto& toolbar = component->getToolbar();

    // Both modes are checked. In grid mode the search box is not part of the vertical stack.
    for (bool grid : { false, true })
    {
        component->setGridMode (grid);
        auto& view = grid ? static_cast<juce::Component&> (component->getTable())
                          : static_cast<juce::Component&> (component->getListView());

        // Sizes run from nothing through cramped to usable. At each size every box must have a
        // non-negative size, lie inside the component or be empty, start below the previous box,
        // and the footer must end exactly at the bottom.
        for (auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 10, 10 }, { 11, 49 }, { 30, 75 },
                           { 200, 101 }, { 200, 134 }, { 400, 600 } })
        {
            component->setSize (size.x, size.y);
            const auto where = juce::String (grid ? "grid " : "list ") + size.toString();

            std::vector<juce::Component*> stack { &toolbar };
            if (! grid)
                stack.push_back (&search);
            stack.push_back (&view);
            stack.push_back (&footer);

            for (size_t i = 0; i < stack.size(); ++i)
            {
                const auto b = stack[i]->getBounds();
                EXPECT_GE (b.getWidth(), 0) << where;
                EXPECT_GE (b.getHeight(), 0) << where;
                // A box squeezed to nothing may sit past the edge; it draws nothing.
            EXPECT_TRUE (b.isEmpty() || component->getLocalBounds().contains (b)) << where << " " << b.toString();
                if (i > 0)
                {
                    // Boxes may touch but never overlap from top to bottom.
                    EXPECT_LE (stack[i - 1]->getBottom(), b.getY()) << where << " child " << (int) i;
                }
            }

            // Nothing lost: the pieces fill the height exactly, gaps included.
            EXPECT_EQ (footer.getBottom(), size.y) << where;
        }
    }

    // At a usable size, the layout of the list mode and of the grid mode.
    component->setGridMode (false);
    // Worked layout at 400x600: the toolbar takes 0–50 and a 10 px gap follows. The search box is
    // 32 tall at y 60, inset 5 px each side (390 = 400 − 2×5). After another 10 px gap the list
    // runs from 102 to 568 (466 tall), and the 32 px footer fills 568–600.
    component->setSize (400, 600);
    EXPECT_EQ (toolbar.getBounds(), juce::Rectangle<int> (0, 0, 400, 50));
    EXPECT_EQ (search.getBounds(), juce::Rectangle<int> (5, 60, 390, 32));
    EXPECT_EQ (component->getListView().getBounds(), juce::Rectangle<int> (0, 102, 400, 466));
    EXPECT_EQ (footer.getBounds(), juce::Rectangle<int> (0, 568, 400, 32));

    component->setGridMode (true);
    // In grid mode the table starts straight under the toolbar at 50 and takes the search box's
    // space as well: 568 − 50 = 518.
    EXPECT_EQ (component->getTable().getBounds(), juce::Rectangle<int> (0, 50, 400, 518));
    EXPECT_TRUE (component->getTable().isVisible());
    EXPECT_FALSE (component->getListView().isVisible());
}

TEST_F (QorComponentTest, ToolbarFollowsTheSelection)
{
    // One download in each state: waiting, paused and finished.
    const auto waitingId = add ("w.bin");
    const auto pausedId = add ("p.bin", paused);
    const auto finishedId = add ("f.bin", finished);

    struct Case { const char* name; juce::StringArray selection; bool pause, resume, rest; };

    for (bool grid : { false, true })
    {
        component->setGridMode (grid);

        // Pause needs a waiting download in the selection and resume needs a paused one. A
        // finished one alone enables neither but, like any selection, enables schedule and the
        // moves. Add, settings and log are always on, and the button for the mode already shown is
        // off.
        for (auto& c : { Case { "nothing", {}, false, false, false },
                         Case { "waiting", { waitingId }, true, false, true },
                         Case { "paused", { pausedId }, false, true, true },
                         Case { "finished", { finishedId }, false, false, true },
                         Case { "finished and paused", { finishedId, pausedId }, false, true, true },
                         Case { "all", { waitingId, pausedId, finishedId }, true, true, true } })
        {
            select (c.selection);
            // Called by hand so the buttons reflect the selection at this exact point.
            component->timerCallback();
            const auto where = juce::String (grid ? "grid, " : "list, ") + c.name;

            EXPECT_EQ (buttonEnabled (QorToolbar::pauseDownloads), c.pause) << where;
            EXPECT_EQ (buttonEnabled (QorToolbar::resumeDownloads), c.resume) << where;
            for (int id : { (int) QorToolbar::scheduleDownloads, (int) QorToolbar::moveUp, (int) QorToolbar::moveDown })
                EXPECT_EQ (buttonEnabled (id), c.rest) << where << " button " << id;
            for (int id : { (int) QorToolbar::addDownload, (int) QorToolbar::settings, (int) QorToolbar::showLog })
                EXPECT_TRUE (buttonEnabled (id)) << where << " button " << id;
            EXPECT_EQ (buttonEnabled (QorToolbar::gridMode), ! grid) << where;
            EXPECT_EQ (buttonEnabled (QorToolbar::listMode), grid) << where;
        }
    }

    // A selection made in the list updates the buttons without waiting for the timer.
    component->setGridMode (false);
    select ({});
    component->timerCallback();
    // Selecting directly in the list must update the buttons on its own; no timer tick follows.
    component->getListView().selectRow (rowOf (pausedId), true, true);
    EXPECT_TRUE (buttonEnabled (QorToolbar::resumeDownloads));
}

TEST_F (QorComponentTest, ToolbarCommandsReachTheManagerAndTheViews)
{
    // This test installs the fixture's logger as the current one, and TearDown removes it again.
    juce::Logger::setCurrentLogger (&logger);

    const auto firstId = add ("first.bin");
    const auto pausedId = add ("second.bin", paused);

    // Pause and resume act on the selection of the view that shows.
    for (bool grid : { false, true })
    {
        // Switching mode changes the current view and stores the choice in "grid_mode".
        component->toolbarButtonClicked (grid ? QorToolbar::gridMode : QorToolbar::listMode);
        ASSERT_EQ (component->isGridMode(), grid);
        EXPECT_EQ (component->getCurrentView(), grid ? static_cast<BaseDownloadList*> (&component->getTable())
                                                     : static_cast<BaseDownloadList*> (&component->getListView()));
        EXPECT_EQ (getSettingInt ("grid_mode"), grid ? 1 : 0);

        select ({ firstId });
        // Pause reaches the Manager for the selected download only, and the resume button is
        // enabled at once, without a timer tick.
        component->toolbarButtonClicked (QorToolbar::pauseDownloads);
        EXPECT_TRUE (manager->getDownloadState (firstId)->info.paused);
        // The buttons are brought up to date at once.
        EXPECT_TRUE (buttonEnabled (QorToolbar::resumeDownloads));

        component->toolbarButtonClicked (QorToolbar::resumeDownloads);
        EXPECT_FALSE (manager->getDownloadState (firstId)->info.paused);
        // Resume likewise acts on the selection alone, so the download that was paused from the
        // start stays paused.
        EXPECT_TRUE (manager->getDownloadState (pausedId)->info.paused);
    }

    // Moves: the selected download goes down, then up again, and stays selected.
    select ({ firstId });
    component->toolbarButtonClicked (QorToolbar::moveDown);
    EXPECT_EQ (fileNamesInOrder(), juce::StringArray ({ "second.bin", "first.bin" }));
    component->toolbarButtonClicked (QorToolbar::moveUp);
    EXPECT_EQ (fileNamesInOrder(), juce::StringArray ({ "first.bin", "second.bin" }));

    // Unknown commands change nothing.
    for (int id : { 0, 2, 5, 6, 14, -1 })
        component->toolbarButtonClicked (id);
    EXPECT_TRUE (component->isGridMode());
    EXPECT_EQ (modalWindow(), nullptr);

    // The dialogs, each its own.
    component->toolbarButtonClicked (QorToolbar::scheduleDownloads);
    EXPECT_NE (component->getViewDialogs().getScheduleDialog(), nullptr);
    ASSERT_NE (modalWindow(), nullptr);
    EXPECT_EQ (modalWindow()->getName(), juce::String ("Schedule Downloads"));

    component->toolbarButtonClicked (QorToolbar::settings);
    ASSERT_NE (modalWindow(), nullptr);
    EXPECT_EQ (modalWindow()->getName(), juce::String ("Settings"));

    component->toolbarButtonClicked (QorToolbar::addDownload);
    ASSERT_NE (component->getAddDownloadDialog(), nullptr);
    EXPECT_EQ (modalWindow()->getName(), juce::String ("Add Download"));

    // The log viewer is a desktop window, not a modal one.
    component->toolbarButtonClicked (QorToolbar::showLog);
    EXPECT_TRUE (desktopHasWindow ("Log Viewer"));
}

// The tooltip window asks X for the pointer ten times a second while it
// exists: only while the pointer is over the window. The pointer comes in
// over a child, which the component hears of only as a listener to it.
TEST_F (QorComponentTest, TooltipWindowOnlyWhileThePointerIsInside)
{
    component->setBounds (0, 0, 400, 600);
    // Putting the component on the desktop gives it the peer that movePointerTo sends events
    // through.
    component->addToDesktop (0);
    component->setVisible (true);
    auto& toolbar = component->getToolbar();
    auto& footer = component->getFooter();
    // No tooltip window exists until the pointer has come in.
    EXPECT_EQ (tooltipWindow(), nullptr);

    movePointerTo (&toolbar, { 5, 5 });
    auto* tip = tooltipWindow();
    ASSERT_NE (tip, nullptr);
    EXPECT_EQ (tip->getName(), juce::String ("tooltip"));

    // From the toolbar to the footer: still inside, the same window.
    movePointerTo (&footer, { 5, 5 });
    EXPECT_EQ (tooltipWindow(), tip);

    // A point 40 px below the component's bottom is outside it, so the window goes away.
    movePointerTo (nullptr, { 5, component->getHeight() + 40 });
    EXPECT_EQ (tooltipWindow(), nullptr);
}

//==============================================================================
TEST_F (QorComponentTest, ClipboardLinksAreAnnouncedOnce)
{
    // Each step sets the watch setting and the clipboard text, runs one timer tick, and says
    // whether exactly one notification must follow.
    struct Step { const char* text; bool monitor; bool announced; };

    // A link that was there at the start is never announced.
    for (auto s : { Step { "http://start.test/already-there.bin", true, false },
                    Step { "http://a.test/one.zip", true, true },
                    Step { "http://a.test/one.zip", true, false },       // the same link again
                    Step { "some words", true, false },                  // no link
                    Step { "http://a.test/one.zip", true, false },       // back after plain text
                    Step { "ftp://b.test/two.zip", true, true },         // a different link
                    Step { "http://c.test/three.zip", false, false },    // watch off
                    Step { "http://c.test/three.zip", true, true } })    // watch on: news to it
    {
        setSettingInt ("monitor_clipboard_for_links", s.monitor ? 1 : 0);
        clipboard.setText (s.text);
        const auto before = shown.size();
        component->timerCallback();

        // ASSERT stops at the first miscounted step, since later steps depend on what was
        // remembered before.
        ASSERT_EQ (shown.size(), before + (s.announced ? 1 : 0)) << s.text;
        if (s.announced)
        {
            EXPECT_EQ (shown.back(), (Shown { "New download detected", "Click here to download with QOR", SystemNotification::checkIcon })) << s.text;
        }
    }
}

TEST_F (QorComponentTest, NotificationClicksOpenAddOnlyForTheClipboardOne)
{
    setSettingInt ("monitor_clipboard_for_links", 1);
    clipboard.setText ("http://a.test/one.zip");
    component->timerCallback();
    // The clipboard tick produced the only notification so far; its object is kept to click later.
    ASSERT_EQ (notifications.size(), 1u);
    auto* fromClipboard = notifications.back().get();

    const auto id = add ("done.bin");
    auto state = *manager->getDownloadState (id);
    state.state = stateFinished;
    // A finished download produces a second notification, which is not the clipboard one.
    component->downloadFinished (state);
    ASSERT_EQ (notifications.size(), 2u);

    // Another notification opens nothing (there is no window to raise here).
    component->notificationClicked (notifications.back().get());
    EXPECT_EQ (component->getAddDownloadDialog(), nullptr);

    // Only the clipboard notification's click opens Add Download as a modal dialog.
    component->notificationClicked (fromClipboard);
    ASSERT_NE (component->getAddDownloadDialog(), nullptr);
    EXPECT_EQ (modalWindow()->getName(), juce::String ("Add Download"));

    // Once the clipboard popup has closed, no later popup is taken for it.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // SafePointer reads null if the closed dialog has been deleted. The check below therefore
    // holds whether the dialog was kept or freed, as long as no new one is made.
    juce::Component::SafePointer<DialogComponent> opened (component->getAddDownloadDialog());
    // Destroying the clipboard notification leaves no object for a later click to match.
    notifications.front().reset();
    component->notificationClicked (nullptr);
    component->notificationClicked (notifications.back().get());
    EXPECT_EQ (component->getAddDownloadDialog(), opened.getComponent());
}

//==============================================================================
TEST_F (QorComponentTest, BrowserLinkWithDefaultsBecomesOneDownload)
{
    setSettingInt ("add_downloads_using_defaults", 1);
    ASSERT_TRUE (storage->saveLogin ("files.test", "ann", "secret"));
    // The name the second link asks for is already taken, so its record becomes named_1.iso.
    downloads().getChildFile ("named.iso").replaceWithText ("taken");

    auto withExtras = linkTo ("http://files.test/get?id=7", "named.iso");
    withExtras.referer = "http://files.test/page";
    setHeader (withExtras.headers, "Cookie", "k=v");

    struct Case { const char* name; DownloadLink link; const char* fileName; const char* user; };

    // The first case takes its name from the last URL segment, and plain.test has no saved login.
    // The second keeps its own name made unique, with login, referer and headers.
    for (auto& c : { Case { "name from the URL", linkTo ("http://plain.test/dir/file.tar.gz"), "file.tar.gz", "" },
                     Case { "its own name, made unique, login, referer, headers", withExtras, "named_1.iso", "ann" } })
    {
        const auto before = all().size();
        component->postMessage (new AddDownloadMessage (infoWith ({ c.link })));
        // Runs the loop until exactly one new record appears; a timeout fails that case.
        ASSERT_TRUE (runMessagesUntil ([&] { return all().size() == before + 1; })) << c.name;

        const auto record = all().back().info;
        EXPECT_EQ (record.source, c.link.url) << c.name;
        EXPECT_EQ (record.destination, downloads().getChildFile (c.fileName).getFullPathName()) << c.name;
        EXPECT_EQ (record.queueId, getSettingInt ("default_queue")) << c.name;
        EXPECT_EQ (record.username, juce::String (c.user)) << c.name;
        EXPECT_EQ (record.referer, c.link.referer) << c.name;
        // Headers are compared as text, in the form headerMapToText produces.
        EXPECT_EQ (headerMapToText (record.headers), headerMapToText (c.link.headers)) << c.name;
        // The notification's message is the final file name, named_1.iso in the second case.
        EXPECT_EQ (shown.back(), (Shown { "Download Added to QOR", c.fileName, SystemNotification::checkIcon })) << c.name;
    }
}

TEST_F (QorComponentTest, BrowserMessagesThatAddNothing)
{
    setSettingInt ("add_downloads_using_defaults", 1);

    struct Case { const char* name; juce::Message* message; };
    // Two links, a QorMessage of another type, a plain juce::Message, and a link that is no URL:
    // none of these may add a record.
    for (auto& c : { Case { "two links", new AddDownloadMessage (infoWith ({ linkTo ("http://a.test/1"), linkTo ("http://a.test/2") })) },
                     Case { "another message type", new QorMessage (7) },
                     Case { "not ours", new juce::Message() },
                     Case { "no usable link", new AddDownloadMessage (infoWith ({ linkTo ("not a link") })) } })
    {
        const auto before = all().size();
        component->postMessage (c.message);
        // A one-link message after it is the barrier: once it is in, the first was handled.
        component->postMessage (new AddDownloadMessage (infoWith ({ linkTo ("http://barrier.test/b.bin") })));
        // The wait ends on the first new record. It must then be the only one, and it must be the
        // barrier's, which proves the first message added nothing.
        ASSERT_TRUE (runMessagesUntil ([&] { return all().size() > before; })) << c.name;
        EXPECT_EQ (all().size(), before + 1) << c.name;
        EXPECT_EQ (all().back().info.source, juce::String ("http://barrier.test/b.bin")) << c.name;
        EXPECT_EQ (component->getAddDownloadDialog(), nullptr) << c.name;
    }
}

TEST_F (QorComponentTest, BrowserLinkWithoutDefaultsOpensTheAddDialog)
{
    setSettingInt ("add_downloads_using_defaults", 0);
    // Handled synchronously with no loop run, so the dialog is open right after the call, with no
    // record and no notification.
    component->handleMessage (AddDownloadMessage (infoWith ({ linkTo ("http://a.test/one.zip") })));

    ASSERT_NE (component->getAddDownloadDialog(), nullptr);
    EXPECT_EQ (modalWindow()->getName(), juce::String ("Add Download"));
    EXPECT_TRUE (all().empty());
    EXPECT_TRUE (shown.empty());
}

TEST_F (QorComponentTest, DroppedLinesBecomeDownloadsInOrder)
{
    // The non-link line is skipped and order is kept. All three records go to the main queue and
    // the download folder, and no notification is shown.
    component->textDropped ("http://a.test/1.bin\nhttp://a.test/2.bin\nnot a link\nhttp://a.test/3.bin\n", 0, 0);

    juce::StringArray sources;
    for (auto& s : all())
    {
        sources.add (s.info.source);
        EXPECT_EQ (s.info.queueId, QueueInfo::mainQueueId);
        EXPECT_EQ (juce::File (s.info.destination).getParentDirectory(), downloads());
    }
    EXPECT_EQ (sources, juce::StringArray ({ "http://a.test/1.bin", "http://a.test/2.bin", "http://a.test/3.bin" }));
    EXPECT_TRUE (shown.empty());
    // The component accepts a text drag whatever the text is.
    EXPECT_TRUE (component->isInterestedInTextDrag ("anything"));
}

//==============================================================================
TEST_F (QorComponentTest, FinishedDownloadsNotifyClearAndRetry)
{
    struct Case
    {
        const char* name;
        bool alerts, autoClear;
        int state, error, http;
        // The shown field holds the notifications expected. removed means the record is gone,
        // retried that it now carries the saved login with needsInfo set, and asked that the Auth
        // Required dialog is up.
        const char* savedUser;      // nullptr: no saved login
        std::vector<Shown> shown;
        bool removed, retried, asked;
    };

    const Shown complete { "Download Complete", "x.bin", SystemNotification::checkIcon };
    const Shown failedNote { "Download Failed", "x.bin", SystemNotification::crossIcon };

    int n = 0;
    // A 401 with a saved login for another user ("ann") is retried silently with that login. With
    // the same user "old" saved, or nothing saved, the user is asked instead. Other failures
    // notify without being cleared, and a stopped download does nothing.
    for (auto& c : { Case { "finished", true, false, stateFinished, noError, 0, nullptr, { complete }, false, false, false },
                     Case { "finished, auto-clear", true, true, stateFinished, noError, 0, nullptr, { complete }, true, false, false },
                     Case { "finished, alerts off", false, true, stateFinished, noError, 0, nullptr, {}, false, false, false },
                     Case { "failed", true, true, stateFailed, httpError, 500, "ann", { failedNote }, false, false, false },
                     Case { "401, another saved login", true, false, stateFailed, httpError, 401, "ann", {}, false, true, false },
                     Case { "401, the same user saved", true, false, stateFailed, httpError, 401, "old", {}, false, false, true },
                     Case { "401, nothing saved", true, false, stateFailed, httpError, 401, nullptr, {}, false, false, true },
                     Case { "401, alerts off", false, false, stateFailed, httpError, 401, "ann", {}, false, false, false },
                     Case { "stopped", true, true, statePaused, noError, 0, "ann", {}, false, false, false } })
    {
        // A dialog left by the previous case is cancelled, so asked reflects this case alone.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        setSettingInt ("show_alert_when_download_finishes", c.alerts ? 1 : 0);
        setSettingInt ("auto_clear_finished_downloads", c.autoClear ? 1 : 0);

        // Each case on a host and in a folder of its own.
        const auto host = "case" + juce::String (++n) + ".test";
        if (c.savedUser != nullptr)
        {
            ASSERT_TRUE (storage->saveLogin (host, c.savedUser, "new-password"));
        }

        const auto id = add ("case" + juce::String (n) + "/x.bin", waiting, QueueInfo::mainQueueId, "http://" + host + "/x.bin");
        auto record = manager->getDownloadState (id)->info;
        // The record starts with "old" credentials, so a retry shows up as a change to the saved
        // ones.
        record.username = "old";
        record.password = "old-password";
        manager->updateDownload (record);

        // Only this copy is marked finished or failed. The record in the Manager stays waiting
        // until the component acts on it.
        auto state = *manager->getDownloadState (id);
        state.state = c.state;
        state.info.error = c.error;
        state.info.httpErrorCode = c.http;

        shown.clear();
        component->downloadFinished (state);
        // The Manager is read only after applyPending, so any change the component left pending is
        // in place.
        applyPending();

        EXPECT_EQ (shown, c.shown) << c.name;
        const auto after = manager->getDownloadState (id);
        EXPECT_EQ (! after.has_value(), c.removed) << c.name;
        if (after.has_value())
        {
            EXPECT_EQ (after->info.username, c.retried ? juce::String (c.savedUser) : juce::String ("old")) << c.name;
            EXPECT_EQ (after->info.password, juce::String (c.retried ? "new-password" : "old-password")) << c.name;
            if (c.retried)
            {
                EXPECT_TRUE (after->info.needsInfo) << c.name;
            }
        }

        // asked requires both that the modal window is named Auth Required and that its content is
        // the component's auth dialog.
        const bool asked = modalWindow() != nullptr && modalWindow()->getName() == "Auth Required";
        EXPECT_EQ (asked, c.asked) << c.name;
        if (asked)
        {
            EXPECT_EQ (dynamic_cast<juce::DialogWindow*> (modalWindow())->getContentComponent(), component->getAuthDialog()) << c.name;
        }
    }
}

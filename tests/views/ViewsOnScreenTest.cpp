// The views in a real window on the X display, driven with xdotool like a
// person would. Screenshots go to $ARTEFACTS (default: artefacts beside the
// test program).
#include "views/DownloadList.h"
#include "views/DownloadListItem.h"
#include "views/DownloadTable.h"
#include "views/FooterComponent.h"
#include "views/QorToolbar.h"
#include "app/DarkLookAndFeel.h"
#include "app/StrandedEventWake.h"
#include "records/TextHelpers.h"
#include "support/RequiredTool.h"
#include "support/TestHttpServer.h"
#include "ViewTestFixture.h"

#include <cmath>
#include <cstdlib>

namespace
{
    using qortest::runMessagesUntil;
    using qortest::runMessagesFor;

    /** Runs a tool to its end while the message loop keeps turning, so the
        window answers the events the tool sends. False when it failed, or
        did not end within 20 s (it is killed then). */
    bool run (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        if (! process.start (args, 0))
            return false;
        if (! runMessagesUntil ([&] { return ! process.isRunning(); }, 20000))
        {
            process.kill();
            ADD_FAILURE() << args.joinIntoString (" ") << ": no end within 20 s";
            return false;
        }
        runMessagesFor (150);
        return process.getExitCode() == 0;
    }

    bool xdotool (const juce::String& command)
    {
        return run (juce::StringArray::fromTokens ("xdotool " + command, false));
    }

    juce::File artefacts()
    {
        const juce::String dir (std::getenv ("ARTEFACTS") != nullptr ? std::getenv ("ARTEFACTS") : "");
        auto folder = dir.isNotEmpty() ? juce::File (dir)
                                       : juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("artefacts");
        folder.createDirectory();
        return folder;
    }

    void screenshot (const juce::String& name)
    {
        run ({ "import", "-window", "root", artefacts().getChildFile (name).getFullPathName() });
    }

    juce::String at (juce::Point<int> p)    { return juce::String (p.x) + " " + juce::String (p.y); }

    /** The on-screen component whose accessible title is this text (a menu item). */
    juce::Component* findByTitle (juce::Component& c, const juce::String& title)
    {
        if (auto* h = c.getAccessibilityHandler(); h != nullptr && h->getTitle() == title && c.isShowing())
            return &c;
        for (auto* child : c.getChildren())
            if (auto* found = findByTitle (*child, title))
                return found;
        return nullptr;
    }

    juce::Component* findOnDesktop (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* found = findByTitle (*desktop.getComponent (i), title))
                return found;
        return nullptr;
    }

    /** The main window's pieces: toolbar, a view and the footer. */
    class Window  : public juce::Component
    {
    public:
        Window (Manager& manager, std::unique_ptr<juce::Component> viewToShow)
            : view (std::move (viewToShow)), footer (manager)
        {
            setLookAndFeel (&lookAndFeel);
            addAndMakeVisible (toolbar);
            addAndMakeVisible (*view);
            addAndMakeVisible (footer);
            setBounds (100, 100, 800, 600);
            setOpaque (true);
            addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            setVisible (true);
        }

        ~Window() override
        {
            removeFromDesktop();
            setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colour (0xff202020)); }

        void resized() override
        {
            auto area = getLocalBounds();
            toolbar.setBounds (area.removeFromTop (50));
            footer.setBounds (area.removeFromBottom (32));
            view->setBounds (area);
        }

        DarkLookAndFeel lookAndFeel;
        QorToolbar toolbar;
        std::unique_ptr<juce::Component> view;
        FooterComponent footer;
        // As in the program: a click that a pointer query pulled into Xlib's
        // queue would otherwise wait there for the next pointer movement.
        StrandedEventWake eventWake { *this };
    };

    class ViewsOnScreenTest  : public qortest::ViewTestFixture
    {
    protected:
        void SetUp() override
        {
            ViewTestFixture::SetUp();
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
                GTEST_SKIP() << "needs an X display";
            ASSERT_TRUE (qortest::installed ("xdotool", "xdotool"));
            ASSERT_TRUE (server.start());
        }

        void TearDown() override
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            juce::PopupMenu::dismissAllActiveMenus();
            runMessagesFor (50);
            ViewTestFixture::TearDown();
            server.stop();
        }

        juce::String addServed (const juce::String& name, Kind kind = waiting)
        {
            server.setResource ("/" + name.toStdString(), qortest::TestResource::generated (100, 1));
            return add (name, kind, QueueInfo::mainQueueId, server.url ("/" + name.toStdString()));
        }

        qortest::TestHttpServer server;
    };
}

TEST_F (ViewsOnScreenTest, TableMenuHeaderToolbarAndFooter)
{
    addServed ("first.bin");
    addServed ("second.bin");
    downloads().getChildFile ("first.bin").replaceWithText ("kept");

    auto* table = new DownloadTable (*manager);
    Window window (*manager, std::unique_ptr<juce::Component> (table));
    table->refresh();
    ASSERT_TRUE (runMessagesUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    runMessagesFor (300);

    // Right-click the first row: the menu comes up; pick Remove.
    const auto firstRow = table->localPointToGlobal (juce::Point<int> (100, 28 + 11));
    ASSERT_TRUE (xdotool ("mousemove " + at (firstRow) + " click 3"));
    ASSERT_TRUE (runMessagesUntil ([] { return findOnDesktop ("Remove") != nullptr; }));
    runMessagesFor (300);
    screenshot ("views-context-menu.png");
    auto* remove = findOnDesktop ("Remove");
    ASSERT_NE (remove, nullptr);
    ASSERT_TRUE (xdotool ("mousemove " + at (remove->getScreenBounds().getCentre()) + " click 1"));
    // The click reaches the menu after a while on a busy machine.
    EXPECT_TRUE (runMessagesUntil ([&]
    {
        applyPending();
        return fileNamesInOrder().size() == 1;
    }));
    table->refresh();
    EXPECT_EQ (fileNamesInOrder().joinIntoString (","), juce::String ("second.bin"));
    EXPECT_EQ (table->getNumRows(), 1);
    EXPECT_EQ (downloads().getChildFile ("first.bin").loadFileAsString(), juce::String ("kept"));

    // Drag the Filename column's right edge 60 pixels to the right.
    const auto edge = table->localPointToGlobal (juce::Point<int> (350, 14));
    ASSERT_TRUE (xdotool ("mousemove " + at (edge) + " mousedown 1 mousemove " + at (edge + juce::Point<int> (30, 0))
                          + " mousemove " + at (edge + juce::Point<int> (60, 0)) + " mouseup 1"));
    // The drag reaches the window after a while on a busy machine; the
    // setting follows the widened column.
    runMessagesUntil ([&]
    {
        const auto width = table->getHeader().getColumnWidth (1);
        return width > 350 && juce::StringArray::fromTokens (getSetting ("table_column_widths"), ",", {})[1] == juce::String (width);
    });
    const auto tokens = juce::StringArray::fromTokens (getSetting ("table_column_widths"), ",", {});
    EXPECT_EQ (tokens.size(), 10);
    EXPECT_EQ (tokens[0], juce::String ("-1"));
    EXPECT_EQ (tokens[6], juce::String ("-1"));
    const int widened = table->getHeader().getColumnWidth (1);
    EXPECT_GT (widened, 350);
    EXPECT_EQ (tokens[1], juce::String (widened));
    EXPECT_EQ (DownloadTable (*manager).getHeader().getColumnWidth (1), widened);

    // Drag the toolbar's empty area: the window follows, its top stays on screen.
    const auto before = window.getScreenPosition();
    const auto grip = window.toolbar.localPointToGlobal (juce::Point<int> (400, 40));
    ASSERT_TRUE (xdotool ("mousemove " + at (grip) + " mousedown 1 mousemove " + at (grip + juce::Point<int> (20, 0))
                          + " mousemove " + at (grip + juce::Point<int> (50, 0)) + " mouseup 1"));
    EXPECT_EQ (window.getScreenPosition(), before + juce::Point<int> (50, 0));
    ASSERT_TRUE (xdotool ("mousemove " + at (grip + juce::Point<int> (50, 0)) + " mousedown 1 mousemove "
                          + at (grip + juce::Point<int> (50, -60)) + " mousemove " + at (grip + juce::Point<int> (50, -300))
                          + " mouseup 1"));
    EXPECT_EQ (window.getScreenY(), 0);

    // The footer's pause button pauses every queue; the rows say so.
    auto* pause = window.footer.getToolbar().getButton (FooterToolbar::pauseQueue);
    window.footer.updateButtons();
    ASSERT_TRUE (pause->isEnabled());
    ASSERT_TRUE (xdotool ("mousemove " + at (pause->getScreenBounds().getCentre()) + " click 1"));
    EXPECT_TRUE (manager->isQueuePaused (QueueInfo::mainQueueId));
    table->refresh();
    EXPECT_EQ (DownloadTable::getStatusText (table->getRowState (0)), juce::String ("Paused (Q)"));
    runMessagesFor (300);
    screenshot ("views-table-paused-queue.png");
}

TEST_F (ViewsOnScreenTest, ListShowsABarOnlyWhileRunning)
{
    constexpr int rate = 1536 * 1024;   // 1.50 MB/s
    server.setResource ("/big.bin", qortest::TestResource::generated (64 * 1024 * 1024, 3));
    server.setResource ("/small.bin", qortest::TestResource::generated (4096, 4));

    manager = std::make_unique<Manager> (*storage);
    manager->setUpdateChecker ([] { return std::unique_ptr<UpdateInfo>(); });
    ASSERT_TRUE (manager->loadQueues());
    ASSERT_TRUE (manager->loadDownloads());

    auto small = DownloadInfo::createForUrl (server.url ("/small.bin"), downloads().getChildFile ("small.bin").getFullPathName(), 1);
    auto big = DownloadInfo::createForUrl (server.url ("/big.bin"), downloads().getChildFile ("big.bin").getFullPathName(), 1);
    big.maxDownloadRate = rate;
    manager->addDownload (small);
    manager->addDownload (big);
    manager->start();

    auto* list = new DownloadList (*manager);
    Window window (*manager, std::unique_ptr<juce::Component> (list));
    ASSERT_TRUE (runMessagesUntil ([&] { return window.isShowing(); }));

    auto item = [&] (int row) { return dynamic_cast<DownloadListItem*> (list->getComponentForRowNumber (row)); };
    const bool settled = runMessagesUntil ([&]
    {
        return item (0) != nullptr && item (1) != nullptr
            && item (0)->getState().state == stateFinished
            && item (1)->getState().state == stateDownloading && item (1)->getState().speed > 0;
    }, 20000);
    ASSERT_TRUE (settled);
    // The shown speed settles near the limit; how near it comes is no
    // question for a test on a busy machine. The row shows that same speed;
    // the bound reaches below 1 MB/s, where the unit is KB/s.
    EXPECT_TRUE (runMessagesUntil ([&] { return std::abs (item (1)->getState().speed - rate) < rate * 0.5; }, 20000))
        << item (1)->getState().speed;
    const auto shownSpeed = item (1)->getState().speed;
    const auto speedText = item (1)->getStatus().text;
    EXPECT_EQ (speedText, formatSpeed (shownSpeed));
    EXPECT_TRUE (speedText.endsWith (" KB/s") || speedText.endsWith (" MB/s")) << speedText;
    screenshot ("views-list-running.png");

    EXPECT_FALSE (item (0)->isBarShown());
    EXPECT_EQ (item (0)->getStatus().text, juce::String ("Finished"));
    EXPECT_TRUE (item (1)->isBarShown());

    manager.reset();   // stops the running download
}

// Both views exist; only the one on screen polls, the other catches up when
// it is shown.
TEST_F (ViewsOnScreenTest, OnlyTheShownViewPolls)
{
    auto* list = new DownloadList (*manager);
    Window window (*manager, std::unique_ptr<juce::Component> (list));
    ASSERT_TRUE (runMessagesUntil ([&] { return window.isShowing(); }));

    list->setVisible (false);
    add ("late.bin");
    list->timerCallback();
    EXPECT_EQ (list->getNumRows(), 0);

    list->setVisible (true);
    EXPECT_EQ (list->getNumRows(), 1);

    add ("later.bin");
    list->timerCallback();
    EXPECT_EQ (list->getNumRows(), 2);
}

// Whether a window is minimised is a question to the X server: a shown view
// whose downloads did not change since its last look does not ask it.
TEST_F (ViewsOnScreenTest, AnIdleShownViewDoesNotAskWhetherItShows)
{
    add ("a.bin", finished);
    auto* list = new DownloadList (*manager);
    Window window (*manager, std::unique_ptr<juce::Component> (list));
    ASSERT_TRUE (runMessagesUntil ([&] { return window.isShowing(); }));
    list->timerCallback();

    struct Step { const char* name; std::function<void()> change; int checks, rows; };
    for (auto& step : std::vector<Step> {
            { "nothing changed", [] {}, 0, 1 },
            { "a download added", [&] { add ("b.bin", finished); }, 1, 2 },
            { "nothing since", [] {}, 0, 2 } })
    {
        step.change();
        const int before = list->getShowingChecks();
        list->timerCallback();
        EXPECT_EQ (list->getShowingChecks() - before, step.checks) << step.name;
        EXPECT_EQ (list->getNumRows(), step.rows) << step.name;
    }
}

/*
 * Tests the log viewer against a QorLogger, often with lines logged from several threads at once.
 * Each test builds a LogViewer on the fixture's logger and runs the message loop until the viewer
 * has caught up. The helpers measure the list's laid-out content instead of asking the viewer for
 * its row count, so they see only what the viewer has actually taken in. QuietStderr sends fd 2 to
 * /dev/null for the life of a test that logs thousands of lines. The tests cover the opening size
 * and scroll position, how bursts are merged into updates, deleting a viewer mid-burst, the three
 * buttons, and layout.
 */
#include "dialogs/LogViewer.h"
#include "records/LanguageRegistry.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <regex>
#include <thread>
#include <unistd.h>

namespace
{
    /** Every line also goes to stderr: keeps bursts out of the test output. */
    class QuietStderr
    {
    public:
        // Flushes first so anything already buffered goes to the real stderr. dup keeps a second
        // handle on the original stream for the destructor. dup2 then points fd 2 at /dev/null,
        // and the opened descriptor is closed because fd 2 now holds its own reference.
        QuietStderr()
        {
            std::fflush (stderr);
            saved = ::dup (STDERR_FILENO);
            const int fd = ::open ("/dev/null", O_WRONLY);
            ::dup2 (fd, STDERR_FILENO);
            ::close (fd);
        }

        // Flushes again so lines buffered during the test are dropped into /dev/null rather than
        // appearing once the real stderr is restored.
        ~QuietStderr()
        {
            std::fflush (stderr);
            ::dup2 (saved, STDERR_FILENO);
            ::close (saved);
        }

    private:
        // Duplicate of the original stderr descriptor; the destructor restores fd 2 from it and
        // then closes it.
        int saved = -1;
    };

    class LogViewerTest  : public ::testing::Test
    {
    protected:
        // Rebuilds the language registry singleton from scratch, so every test reads translated
        // texts from a registry it built itself.
        void SetUp() override
        {
            LanguageRegistry::deleteInstance();
            LanguageRegistry::getInstance().registerLanguages();
        }

        void TearDown() override
        {
            // Lets work still posted by the test run while the registry exists, and only then
            // deletes the registry.
            qortest::runMessagesFor (1);
            LanguageRegistry::deleteInstance();
        }

        /** The rows the list has taken in (getNumRows reads the logger live). */
        static int shownRows (LogViewer& viewer)
        {
            // Content height divided by row height is the number of rows laid out. For example,
            // 4000 pixels of content with 20-pixel rows counts as 200 rows.
            return viewer.list.getViewport()->getViewedComponent()->getHeight() / viewer.list.getRowHeight();
        }

        /** Whether the list's last row is wholly in view. */
        static bool scrolledToEnd (LogViewer& viewer)
        {
            auto* viewport = viewer.list.getViewport();
            // The last row is in view once the viewport's bottom edge reaches the content's bottom
            // edge. This is also true when the content is shorter than the viewport.
            return viewport->getViewPositionY() + viewport->getViewHeight()
                     >= viewport->getViewedComponent()->getHeight();
        }

        /** Logs count lines from each of threads threads at once. */
        void logFromThreads (int threads, int count)
        {
            // All threads are started before any is joined, so their lines interleave. The caller
            // blocks until threads × count lines have been logged.
            std::vector<std::thread> loggers;
            for (int t = 0; t < threads; ++t)
                loggers.emplace_back ([this, t, count]
                {
                    // t and count are captured by value, so each thread keeps its own index while
                    // the loop moves on.
                    for (int i = 0; i < count; ++i)
                        logger.logMessage ("thread " + juce::String (t) + " line " + juce::String (i));
                });
            for (auto& l : loggers)
                l.join();
        }

        // Shared by every helper and test; each viewer is built on it and reads its lines from it.
        QorLogger logger;
    };
}

TEST_F (LogViewerTest, OpensAtTheEndAndFollowsLinesFromAnyThread)
{
    const QuietStderr quiet;
    // These 200 lines exist before the viewer does, so the viewer must take them in when it is
    // constructed.
    for (int i = 0; i < 200; ++i)
        logger.logMessage ("early " + juce::String (i));

    LogViewer viewer (logger);
    EXPECT_EQ (viewer.getWidth(), 600);
    EXPECT_EQ (viewer.getHeight(), 350);
    EXPECT_EQ (shownRows (viewer), 200);
    EXPECT_TRUE (scrolledToEnd (viewer));
    // Row 0 lies outside the list's bounds, so the list opened scrolled to the bottom rather than
    // the top.
    EXPECT_FALSE (viewer.list.getLocalBounds().contains (viewer.list.getRowPosition (0, true)));

    // The line is logged on another thread and the thread is joined. The viewer still sees it only
    // after the message loop delivers exactly one update.
    std::thread ([this] { logger.logMessage ("from a download thread"); }).join();
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return viewer.getNumUpdates() == 1; }));
    EXPECT_EQ (shownRows (viewer), 201);
    EXPECT_TRUE (scrolledToEnd (viewer));
    // Lines are stored with a prefix that ends in "] ", so only the tail of the line is compared.
    EXPECT_TRUE (logger.getLine (200).endsWith ("] from a download thread"));

    // The rows are the logger's lines, painted from it.
    juce::Image image (juce::Image::ARGB, 600, 350, true);
    {
        // Painting the whole viewer into a 600×350 image paints the rows from the logger's lines.
        // The image's bounds must contain the list.
        juce::Graphics g (image);
        viewer.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (image.getBounds().contains (viewer.list.getBounds()));
}

TEST_F (LogViewerTest, ABurstFromFourThreadsSharesOneUpdate)
{
    const QuietStderr quiet;
    logger.logMessage ("before");
    LogViewer viewer (logger);

    // The message thread is busy here (joining): every line after the first
    // finds an update pending and posts none.
    logFromThreads (4, 2500);
    // While the threads logged, the message loop was blocked in the joins, so all 10000 lines wait
    // behind the first posted update.
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return viewer.getNumUpdates() > 0; }));
    qortest::runMessagesFor (150);   // longer than the gap kept between updates

    EXPECT_EQ (viewer.getNumUpdates(), 1);
    // 1 line logged before the viewer plus 4 × 2500 from the burst gives 10001.
    EXPECT_EQ (shownRows (viewer), 10001);
    EXPECT_TRUE (scrolledToEnd (viewer));

    // With the message loop turning during the burst, updates stay few and
    // the last one reads the whole log.
    std::atomic<bool> done { false };
    // This time the burst runs on its own thread, so the test thread can keep the message loop
    // turning while the lines arrive.
    std::thread burst ([&] { logFromThreads (4, 2500); done = true; });
    qortest::runMessagesUntil ([&] { return done.load(); }, 20000);
    burst.join();
    // 10001 + 4 × 2500 = 20001 rows once the last update has been applied.
    qortest::runMessagesUntil ([&] { return shownRows (viewer) == 20001; });

    // 10000 lines arrived during this burst, and fewer than 1000 updates were delivered for them.
    EXPECT_LT (viewer.getNumUpdates(), 1000);
    EXPECT_EQ (shownRows (viewer), 20001);
    EXPECT_TRUE (scrolledToEnd (viewer));
}

TEST_F (LogViewerTest, DeletingTheViewerMidBurstIsSafe)
{
    const QuietStderr quiet;

    // The logger is never cleared between rounds. In rounds 1 and 2 the count already passes the
    // 4000 and 6000 thresholds, so those viewers are deleted as soon as their burst starts.
    for (int round = 0; round < 3; ++round)
    {
        auto viewer = std::make_unique<LogViewer> (logger);
        std::atomic<bool> done { false };
        std::thread burst ([&] { logFromThreads (4, 2500); done = true; });

        // Waits until more than 2000 × (round + 1) lines exist; in round 0 that is partway through
        // the burst.
        qortest::runMessagesUntil ([&] { return logger.getNumLines() > 2000 * (round + 1); });
        viewer.reset();
        // A new viewer while lines still come: the old one's updates are dropped.
        LogViewer next (logger);
        // Waits until the burst thread sets done before joining it, so the message loop keeps
        // turning until the last line has been logged.
        qortest::runMessagesUntil ([&] { return done.load(); }, 20000);
        burst.join();
        // The new viewer must end up showing every line, including those logged before it existed.
        qortest::runMessagesUntil ([&] { return shownRows (next) == logger.getNumLines(); });

        EXPECT_EQ (shownRows (next), logger.getNumLines());
        EXPECT_TRUE (scrolledToEnd (next));
    }
    // 3 rounds × 4 threads × 2500 lines.
    EXPECT_EQ (logger.getNumLines(), 30000);
}

TEST_F (LogViewerTest, ClearCopyAndClose)
{
    logger.logMessage ("one");
    logger.logMessage ("two");
    LogViewer viewer (logger);
    // Shows the viewer in a non-modal window so the close button has a window to act on.
    viewer.showNonModal ("Log");
    auto* window = viewer.getWindow();
    ASSERT_NE (window, nullptr);

    viewer.copyButton.triggerClick();
    // Lets the click's work run before the clipboard is read.
    qortest::runMessagesFor (5);
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    const auto lines = juce::StringArray::fromLines (copied);
    ASSERT_EQ (lines.size(), 2) << copied;
    for (int i = 0; i < 2; ++i)
    {
        // Each line starts with a bracketed time: the hour has no leading zero and runs 0–23,
        // while minutes and seconds have two digits.
        EXPECT_TRUE (std::regex_search (lines[i].toStdString(), std::regex ("^\\[([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\\] ")))
            << lines[i];
    }
    EXPECT_TRUE (lines[0].endsWith ("] one"));
    EXPECT_TRUE (lines[1].endsWith ("] two"));

    viewer.clearButton.triggerClick();
    qortest::runMessagesFor (5);
    // Clear empties the logger itself, not just the list.
    EXPECT_EQ (logger.getNumLines(), 0);
    EXPECT_EQ (shownRows (viewer), 0);

    logger.logMessage ("after");
    // After a clear, a new line becomes row 0 and reaches the viewer through an update.
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return shownRows (viewer) == 1; }));
    EXPECT_TRUE (logger.getLine (0).endsWith ("] after"));

    // Close only hides: the viewer stays registered and follows the log.
    viewer.closeButton.triggerClick();
    qortest::runMessagesFor (5);
    EXPECT_FALSE (window->isVisible());
    // The same window object is kept rather than destroyed or replaced.
    EXPECT_EQ (viewer.getWindow(), window);
    logger.logMessage ("while hidden");
    EXPECT_TRUE (qortest::runMessagesUntil ([&] { return shownRows (viewer) == 2; }));
}

TEST_F (LogViewerTest, Layout)
{
    LogViewer viewer (logger);

    // Expected bounds are written as "x y w h" strings.
    struct Case { int w, h; const char *close, *clear, *copy, *list; };
    // At 600×350, the 30-high buttons sit at y 320 and the list ends at 315. Close is 100 wide at
    // the left and Clear is 100 wide at the right (x 500). Copy is 150 wide and ends 5 pixels
    // before Clear (345 + 150 = 495). At 250×20 the list has no height and Copy shrinks to 45
    // between the other two. At width 80, Close is cut to 80 and the other two get zero width at x
    // 80.
    for (auto c : { Case { 600, 350, "0 320 100 30", "500 320 100 30", "345 320 150 30", "0 0 600 315" },
                    Case { 250, 20, "0 0 100 20", "150 0 100 20", "100 0 45 20", "0 0 250 0" },
                    Case { 80, 350, "0 320 80 30", "80 320 0 30", "80 320 0 30", "0 0 80 315" } })
    {
        viewer.setSize (c.w, c.h);
        EXPECT_EQ (viewer.closeButton.getBounds().toString(), juce::String (c.close)) << c.w;
        EXPECT_EQ (viewer.clearButton.getBounds().toString(), juce::String (c.clear)) << c.w;
        EXPECT_EQ (viewer.copyButton.getBounds().toString(), juce::String (c.copy)) << c.w;
        EXPECT_EQ (viewer.list.getBounds().toString(), juce::String (c.list)) << c.w;
    }

    // The labels as read through the registry that SetUp rebuilt.
    EXPECT_EQ (viewer.closeButton.getButtonText(), juce::String ("Close"));
    EXPECT_EQ (viewer.clearButton.getButtonText(), juce::String ("Clear"));
    EXPECT_EQ (viewer.copyButton.getButtonText(), juce::String ("Copy to clipboard"));
}

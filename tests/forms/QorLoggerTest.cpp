/*
 * Tests QorLogger's H:MM:SS time text and its stored lines with a bracketed prefix. They also
 * cover its registration as JUCE's current logger, its copy of each line to stderr, listeners
 * under concurrent logging, and copying to the clipboard. StderrCapture swaps file descriptor 2
 * for a temporary file so the stderr copy can be read back, and RecordingListener collects what
 * listeners are sent. Each test builds its own logger.
 */
#include "forms/QorLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Listeners get the text without the time prefix; the concurrent test compares these against
    // stored lines with everything up to "] " removed.
    struct RecordingListener  : QorLogger::Listener
    {
        void messageLogged (const juce::String& m) override  { messages.add (m); }
        juce::StringArray messages;
    };

    /** Redirects stderr into a temp file while alive. */
    class StderrCapture
    {
    public:
        // stderr is flushed first so older buffered output does not land in the file. saved keeps
        // the real descriptor, and once dup2 has pointed fd 2 at the truncated file, the file's
        // own descriptor can be closed.
        StderrCapture()
        {
            std::fflush (stderr);
            saved = ::dup (STDERR_FILENO);
            const int fd = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2 (fd, STDERR_FILENO);
            ::close (fd);
        }

        ~StderrCapture()  { restore(); }

        // Restores before reading so later writes go to the real stderr. Because restore sets
        // saved to -1, the destructor does nothing after finish.
        juce::String finish()
        {
            restore();
            return file.getFile().loadFileAsString();
        }

    private:
        void restore()
        {
            if (saved >= 0)
            {
                ::dup2 (saved, STDERR_FILENO);
                ::close (saved);
                saved = -1;
            }
        }

        juce::TemporaryFile file;
        int saved = -1;
    };
}

// Hours have no zero padding, while minutes and seconds have two digits: 9, 5, 7 gives "9:05:07".
// The time is built in local time, and only the time of day matters.
TEST (QorLogger, TimeOfDayFormat)
{
    struct Case { int h, m, s; const char* text; };
    for (auto c : { Case { 0, 0, 5, "0:00:05" }, Case { 9, 5, 7, "9:05:07" },
                    Case { 14, 30, 0, "14:30:00" }, Case { 23, 59, 59, "23:59:59" } })
    {
        const juce::Time t (2026, 11, 14, c.h, c.m, c.s, 0, true);
        EXPECT_EQ (QorLogger::formatTime (t.toMilliseconds()), juce::String (c.text));
    }
}

// Each logMessage stores one entry even with an embedded newline. Indexes 2 and -1 are out of
// range and give an empty string, and after clear the next message is index 0 again.
TEST (QorLogger, KeepsLinesInOrderWithTheirTime)
{
    QorLogger logger;
    logger.logMessage ("first");
    logger.logMessage ("two\nlines");

    ASSERT_EQ (logger.getNumLines(), 2);
    EXPECT_TRUE (logger.getLine (0).endsWith ("] first"));
    EXPECT_TRUE (logger.getLine (1).endsWith ("] two\nlines"));
    EXPECT_TRUE (logger.getLine (0).startsWith ("["));
    EXPECT_EQ (logger.getLine (2), juce::String());
    EXPECT_EQ (logger.getLine (-1), juce::String());

    logger.clear();
    EXPECT_EQ (logger.getNumLines(), 0);
    logger.logMessage ("after");
    EXPECT_TRUE (logger.getLine (0).endsWith ("] after"));
}

// The previous logger is saved and put back at the end so later tests see the logger they started
// with.
TEST (QorLogger, ReceivesWriteToLogOnlyWhileCurrent)
{
    auto* previous = juce::Logger::getCurrentLogger();
    {
        QorLogger logger;
        juce::Logger::setCurrentLogger (&logger);
        EXPECT_EQ (QorLogger::getInstance(), &logger);
        juce::Logger::writeToLog ("through JUCE");
        EXPECT_EQ (logger.getNumLines(), 1);
    }
    // The destroyed logger took itself out.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    EXPECT_EQ (QorLogger::getInstance(), nullptr);
    juce::Logger::setCurrentLogger (previous);
}

// The logger is made before the capture, so only the two messages reach the file, each once with a
// single newline: "alpha\nbeta\n".
TEST (QorLogger, CopiesEachLineOnceToStderrWithOneNewline)
{
    QorLogger logger;
    StderrCapture capture;
    logger.logMessage ("alpha");
    logger.logMessage ("beta");
    EXPECT_EQ (capture.finish(), juce::String ("alpha\nbeta\n"));
}

// a is removed before "3" and b is added after "1", so each sees two messages. Then one thread
// keeps adding and removing c while four writers log 500 lines each, which adds 2000 lines.
TEST (QorLogger, ListenersAddedAndRemovedWhileLinesArrive)
{
    QorLogger logger;
    RecordingListener a, b;
    logger.addListener (&a);
    logger.logMessage ("1");
    logger.addListener (&b);
    logger.logMessage ("2");
    logger.removeListener (&a);
    logger.logMessage ("3");

    EXPECT_EQ (a.messages, juce::StringArray ({ "1", "2" }));
    EXPECT_EQ (b.messages, juce::StringArray ({ "2", "3" }));

    // From other threads: listeners come and go while lines are logged.
    std::atomic<bool> done { false };
    std::thread churn ([&]
    {
        RecordingListener c;
        while (! done)
        {
            logger.addListener (&c);
            logger.removeListener (&c);
        }
    });

    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back ([&logger, t]
        {
            for (int i = 0; i < 500; ++i)
                logger.logMessage ("t" + juce::String (t) + " " + juce::String (i));
        });
    for (auto& w : writers)
        w.join();
    done = true;
    churn.join();

    ASSERT_EQ (logger.getNumLines(), 3 + 2000);
    ASSERT_EQ (b.messages.size(), 2 + 2000);

    // Listeners see lines in the order they are stored; each thread's lines stay in order.
    int next[4] = {};
    // Stored lines from index 3 on are the threaded ones, and b's index is one lower because b
    // missed "1". For "t2 17", substring (1, 2) gives thread 2, and 17 must equal that thread's
    // next expected counter.
    for (int i = 3; i < logger.getNumLines(); ++i)
    {
        const auto msg = logger.getLine (i).fromFirstOccurrenceOf ("] ", false, false);
        EXPECT_EQ (b.messages[i - 1], msg);
        const int t = msg.substring (1, 2).getIntValue();
        EXPECT_EQ (msg.fromFirstOccurrenceOf (" ", false, false).getIntValue(), next[t]++);
    }
}

// With no lines the clipboard gets empty text. Two lines are joined by "\n" with their prefixes
// and no trailing newline.
TEST (QorLogger, CopiesAllLinesToTheClipboard)
{
    QorLogger logger;
    logger.copyToClipboard();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), juce::String());

    logger.logMessage ("one");
    logger.logMessage ("two");
    logger.copyToClipboard();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), logger.getLine (0) + "\n" + logger.getLine (1));
}

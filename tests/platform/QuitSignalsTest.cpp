/*
 * Tests QuitSignals, which installs handlers for SIGTERM, SIGHUP and SIGINT. Each raised signal
 * must lead to a "Quit requested by" log line and the callback running on the message thread. The
 * handlers that were there before must come back when the object is destroyed. No callback may run
 * for a signal whose message is only dispatched after the object has gone.
 */
#include "platform/QuitSignals.h"
#include "support/MessageLoop.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <csignal>

using qortest::runMessagesUntil;
using qortest::runMessagesFor;

namespace
{
    using Handler = void (*) (int);

    // Reads the disposition without changing it by passing no new action; sa_handler also holds
    // SIG_IGN and SIG_DFL.
    Handler currentHandler (int signalNumber)
    {
        struct sigaction action {};
        ::sigaction (signalNumber, nullptr, &action);
        return action.sa_handler;
    }
}

TEST (QuitSignals, EachQuitSignalRunsTheCallbackOnTheMessageThread)
{
    qortest::CapturingLogger log;
    int calls = 0;

    QuitSignals signals ([&calls]
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++calls;
    });
    ASSERT_TRUE (signals.isInstalled());

    int expected = 0;
    for (auto [number, name] : { std::pair { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP" }, { SIGINT, "SIGINT" } })
    {
        // raise only delivers the signal; the callback has to arrive through the message loop, so
        // messages are run until the count catches up.
        ASSERT_EQ (::raise (number), 0);
        ++expected;
        EXPECT_TRUE (runMessagesUntil ([&] { return calls == expected; })) << name;
        EXPECT_TRUE (log.contains (juce::String ("Quit requested by ") + name));
    }
}

TEST (QuitSignals, PreviousHandlersComeBackWhenTheObjectGoes)
{
    struct sigaction ignore {}, previousHup {};
    ignore.sa_handler = SIG_IGN;
    // SIGHUP is set to ignored first, so its restoration can be told apart from the default.
    ASSERT_EQ (::sigaction (SIGHUP, &ignore, &previousHup), 0);
    const auto termBefore = currentHandler (SIGTERM);
    const auto intBefore = currentHandler (SIGINT);

    {
        QuitSignals signals ([] {});
        ASSERT_TRUE (signals.isInstalled());
        EXPECT_NE (currentHandler (SIGHUP), SIG_IGN);
        EXPECT_NE (currentHandler (SIGTERM), termBefore);
    }

    EXPECT_EQ (currentHandler (SIGHUP), SIG_IGN);
    EXPECT_EQ (currentHandler (SIGTERM), termBefore);
    EXPECT_EQ (currentHandler (SIGINT), intBefore);
    ::sigaction (SIGHUP, &previousHup, nullptr);

    // Installing again after the first object has gone works.
    int calls = 0;
    QuitSignals again ([&calls] { ++calls; });
    ASSERT_TRUE (again.isInstalled());
    ASSERT_EQ (::raise (SIGTERM), 0);
    EXPECT_TRUE (runMessagesUntil ([&] { return calls == 1; }));
}

TEST (QuitSignals, NoCallbackOnceTheObjectHasGone)
{
    qortest::CapturingLogger log;
    int calls = 0;
    {
        QuitSignals signals ([&calls] { ++calls; });
        ASSERT_EQ (::raise (SIGTERM), 0);

        // Nothing is dispatched meanwhile. The reader logs the signal and
        // then posts before it looks at its stop request, and the object's
        // end waits for the reader: once the line is there, the post is made.
        const juce::String line ("Quit requested by SIGTERM");
        for (int i = 0; i < 1000 && ! log.contains (line); ++i)
            juce::Thread::sleep (5);
        ASSERT_TRUE (log.contains (line));
    }

    // The post made before the object's end is dispatched here, and the callback must not run from
    // it.
    EXPECT_TRUE (qortest::runMessagesPostedSoFar());
    EXPECT_EQ (calls, 0);
}

#include "engine/BandwidthLimiter.h"

#include <gtest/gtest.h>

#include <atomic>

TEST (BandwidthLimiter, ComputesTheWaitForTheExcess)
{
    struct Case { juce::int64 bytes; double elapsed; int rate; int waitMs; };
    for (auto c : { Case { 80000, 0.5, 100000, 300 },
                    Case { 5000, 0.1, 1000, 1000 },         // 4900 ms, capped
                    Case { 100001, 1.0, 100000, 1 },
                    Case { 100000, 1.0, 100000, 0 },        // exactly on budget
                    Case { 49999, 0.5, 100000, 0 },
                    Case { 1000000000, 0.00005, 1000, 0 },  // the window has just started
                    Case { 1000000000, 1.0, 0, 0 },
                    Case { 1000000000, 1.0, -1, 0 },
                    // counts past 2^32 must not wrap
                    Case { 5400000000LL, 2.5, 2000000000, 200 },
                    Case { 3LL << 40, 9.9, 2147483647, 1000 } })
        EXPECT_EQ (BandwidthLimiter::computeWait (c.bytes, c.elapsed, c.rate), c.waitMs)
            << c.bytes << " bytes, " << c.elapsed << " s, " << c.rate << " B/s";
}

TEST (BandwidthLimiter, SameRateKeepsTheWindowNewRateResetsIt)
{
    BandwidthLimiter limiter;
    EXPECT_FALSE (limiter.isLimited());
    EXPECT_EQ (limiter.getLimit(), 0);

    limiter.setLimit (1000);
    limiter.addBytes (500);
    limiter.setLimit (1000);
    EXPECT_EQ (limiter.getBytesInWindow(), 500);
    EXPECT_TRUE (limiter.isLimited());

    limiter.setLimit (2000);
    EXPECT_EQ (limiter.getBytesInWindow(), 0);
    EXPECT_EQ (limiter.getLimit(), 2000);

    limiter.addBytes (3000000000LL);
    limiter.addBytes (3000000000LL);
    EXPECT_EQ (limiter.getBytesInWindow(), 6000000000LL);

    limiter.reset();
    EXPECT_EQ (limiter.getBytesInWindow(), 0);

    limiter.setLimit (-1);
    EXPECT_FALSE (limiter.isLimited());
}

TEST (BandwidthLimiter, UnlimitedNeverSleepsButCounts)
{
    for (int rate : { 0, -1 })
    {
        BandwidthLimiter limiter;
        limiter.setLimit (rate);
        juce::Thread::sleep (5);
        EXPECT_EQ (limiter.throttle (1LL << 40), 0) << rate;
        EXPECT_EQ (limiter.getBytesInWindow(), 1LL << 40);
    }
}

TEST (BandwidthLimiter, SleepsOnAThreadJuceDidNotStart)
{
    BandwidthLimiter limiter;
    limiter.setLimit (100000);
    juce::Thread::sleep (20);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const int wait = limiter.throttle (10000);
    const auto slept = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_GT (wait, 0);
    EXPECT_GE (slept, wait * 0.9);
}

namespace
{
    // Pushes blocks through a shared limiter until told to stop.
    class Pusher  : public juce::Thread
    {
    public:
        Pusher (BandwidthLimiter& l, int blockSize)  : juce::Thread ("pusher"), limiter (l), block (blockSize) {}
        ~Pusher() override  { stopThread (5000); }

        void run() override
        {
            while (! threadShouldExit())
            {
                lastWait = limiter.throttle (block);
                pushed += block;
                ++calls;
            }
        }

        BandwidthLimiter& limiter;
        const int block;
        std::atomic<juce::int64> pushed { 0 };
        std::atomic<int> calls { 0 };
        std::atomic<int> lastWait { 0 };
    };
}

TEST (BandwidthLimiter, HoldsTheRateOverSeconds)
{
    constexpr int rate = 200 * 1024;

    for (int threads : { 1, 3 })
    {
        BandwidthLimiter limiter;
        limiter.setLimit (rate);

        std::vector<std::unique_ptr<Pusher>> pushers;
        for (int i = 0; i < threads; ++i)
            pushers.push_back (std::make_unique<Pusher> (limiter, 4096));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (auto& p : pushers)
            p->startThread();

        juce::Thread::sleep (2500);

        for (auto& p : pushers)
            p->signalThreadShouldExit();
        for (auto& p : pushers)
            ASSERT_TRUE (p->waitForThreadToExit (3000));

        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        juce::int64 total = 0;
        for (auto& p : pushers)
            total += p->pushed;

        const double measured = (double) total / seconds;
        EXPECT_NEAR (measured, rate, rate * 0.15) << threads << " threads, " << total << " bytes in " << seconds << " s";
    }
}

// A download told to stop must not wait out a throttle sleep of up to 1 s.
TEST (BandwidthLimiter, StopInterruptsTheThrottleSleep)
{
    for (bool alsoNotify : { false, true })
    {
        BandwidthLimiter limiter;
        limiter.setLimit (1);
        Pusher pusher (limiter, 1 << 20);
        pusher.startThread();

        // Wait until the first call has returned, so the thread sleeps in a
        // second one whose window is well past its start.
        for (int i = 0; i < 200 && pusher.calls == 0; ++i)
            juce::Thread::sleep (10);
        ASSERT_GT (pusher.calls.load(), 0);
        juce::Thread::sleep (100);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        pusher.signalThreadShouldExit();
        if (alsoNotify)
            pusher.notify();
        ASSERT_TRUE (pusher.waitForThreadToExit (5000));
        const auto stopMs = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_EQ (pusher.lastWait.load(), 1000) << "the thread was not throttled";
        EXPECT_LT (stopMs, 100.0) << (alsoNotify ? "with notify" : "without notify");
    }
}

#include "engine/BandwidthLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST (BandwidthLimiter, ComputesTheWaitForTheExcess)
{
    struct Case { juce::int64 bytes; double elapsed; int rate; int waitMs; };
    for (auto c : { Case { 80000, 0.5, 100000, 300 },
                    Case { 5000, 0.1, 1000, 1000 },         // 4900 ms, capped
                    Case { 100001, 1.0, 100000, 1 },
                    Case { 100000, 1.0, 100000, 0 },        // exactly on budget
                    Case { 49999, 0.5, 100000, 0 },
                    Case { 1000000000, 0.00005, 1000, 1000 },  // a window just started gives no free pass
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

namespace
{
    // A limiter on a driven clock; its sleeper records the deadline and moves
    // the clock there, as a thread woken on time would see it.
    struct FakeTime
    {
        double now = 1000.0;
        std::vector<double> sleptUntil;
        bool advanceOnSleep = true;

        BandwidthLimiter make()
        {
            return BandwidthLimiter ([this] { return now; },
                                     [this] (double until)
                                     {
                                         sleptUntil.push_back (until);
                                         if (advanceOnSleep)
                                             now = juce::jmax (now, until);
                                     });
        }
    };
}

TEST (BandwidthLimiter, UnlimitedNeverSleepsButCounts)
{
    for (int rate : { 0, -1 })
    {
        FakeTime time;
        auto limiter = time.make();
        limiter.setLimit (rate);
        time.now += 5;
        EXPECT_EQ (limiter.throttle (1LL << 40), 0) << rate;
        EXPECT_EQ (limiter.getBytesInWindow(), 1LL << 40);
        EXPECT_TRUE (time.sleptUntil.empty());
    }
}

// Each step moves the clock to atMs (from the window's start), then counts
// bytes with addBytes or throttle; a throttle's wait is checked, and the
// sleeper moves the clock to the end of the sleep.
TEST (BandwidthLimiter, RateRuleWindowAndCapOnADrivenClock)
{
    struct Step { double atMs; juce::int64 bytes; bool throttled; int waitMs; };
    struct Case { const char* name; int rate; std::vector<Step> steps; };

    const std::vector<Case> cases {
        { "half a second in, 80000 counted at 100000 B/s: 300 ms", 100000,
          { { 0, 80000, false, 0 }, { 500, 0, true, 300 } } },
        { "budget left over pays for nothing: the block waits its own time", 100000,
          { { 0, 40000, false, 0 }, { 500, 10000, true, 100 } } },
        { "nothing counted past the budget: no sleep", 100000,
          { { 0, 40000, false, 0 }, { 500, 0, true, 0 } } },
        { "5000 bytes at 1000 B/s: 4900 ms capped at 1000", 1000,
          { { 100, 5000, false, 0 }, { 100, 0, true, 1000 } } },
        { "the first block of a window waits its own time", 100000,
          { { 0, 10000, true, 100 }, { 100, 10000, true, 100 } } },
        { "a debt outlives the 10 s window", 1000,
          { { 0, 15000, false, 0 }, { 10000, 0, true, 1000 } } },
        { "budget unused over a stall is not kept", 100000,
          { { 0, 10000, true, 100 }, { 5000, 10000, true, 100 }, { 5100, 10000, true, 100 } } },
        { "a new window after 10 s steady: one block's time", 100000,
          { { 0, 100000, true, 1000 }, { 10000, 900000, false, 0 }, { 10000, 10000, true, 100 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeTime time;
        const double start = time.now;
        auto limiter = time.make();
        limiter.setLimit (c.rate);

        for (auto& s : c.steps)
        {
            time.now = juce::jmax (time.now, start + s.atMs);
            if (! s.throttled)
            {
                limiter.addBytes (s.bytes);
                continue;
            }
            const auto before = time.now;
            EXPECT_EQ (limiter.throttle (s.bytes), s.waitMs) << "at " << s.atMs << " ms";
            if (s.waitMs > 0)
            {
                EXPECT_EQ (time.now, before + s.waitMs) << "slept to the wrong deadline";
            }
        }
    }
}

// Threads descheduled at random, at times for hundreds of milliseconds, share
// one limiter. Over every stretch of a second, the bytes counted stay within
// the rate plus one block per thread. Before unused budget expired, a thread
// coming back after a stall spent it at once: most calls returned without
// sleeping and a second carried up to twice the rate.
TEST (BandwidthLimiter, HoldsTheRateOverAnySecondWhateverTheScheduler)
{
    constexpr int rate = 200 * 1024;
    constexpr int block = 4096;

    for (int threads : { 1, 3, 8 })
    {
        FakeTime time;
        time.advanceOnSleep = false;   // each simulated thread wakes on its own
        auto limiter = time.make();
        limiter.setLimit (rate);

        juce::Random random (threads);
        std::vector<double> next (threads, time.now);
        std::vector<std::pair<double, juce::int64>> counted;

        while (time.now < 1000.0 + 30000.0)
        {
            const auto t = (size_t) (std::min_element (next.begin(), next.end()) - next.begin());
            time.now = next[t];
            time.sleptUntil.clear();
            limiter.throttle (block);
            counted.emplace_back (time.now, block);

            // Woken at its deadline, then run late by the scheduler: mostly by
            // little, now and then by up to 900 ms.
            const double woken = time.sleptUntil.empty() ? time.now : time.sleptUntil.back();
            const double late = random.nextInt (10) == 0 ? random.nextInt (900) : random.nextDouble() * 5.0;
            next[t] = juce::jmax (time.now, woken) + late;
        }

        juce::int64 inWindow = 0, worst = 0;
        size_t from = 0;
        for (size_t i = 0; i < counted.size(); ++i)
        {
            inWindow += counted[i].second;
            while (counted[i].first - counted[from].first >= 1000.0)
                inWindow -= counted[from++].second;
            worst = std::max (worst, inWindow);
        }

        EXPECT_LE (worst, (juce::int64) rate + (juce::int64) threads * block) << threads << " threads";
        EXPECT_GT (worst, (juce::int64) rate * 3 / 4) << threads << " threads: throttled far below the rate";
    }
}

// A download told to stop must not wait out a throttle sleep.
TEST (BandwidthLimiter, StopInterruptsTheThrottleSleep)
{
    struct Sleeper  : juce::Thread
    {
        Sleeper()  : juce::Thread ("sleeper") {}
        void run() override
        {
            asleep.signal();
            sleepUntilUnlessExiting (BandwidthLimiter::nowMs() + 3600.0 * 1000.0);
        }
        juce::WaitableEvent asleep;
    };

    for (bool alsoNotify : { false, true })
    {
        Sleeper sleeper;
        sleeper.startThread();
        ASSERT_TRUE (sleeper.asleep.wait (10000));

        sleeper.signalThreadShouldExit();
        if (alsoNotify)
            sleeper.notify();
        // Generous: the sleep is an hour long; only the stop can end it.
        EXPECT_TRUE (sleeper.waitForThreadToExit (10000)) << (alsoNotify ? "with notify" : "without notify");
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


#pragma once

#include <juce_core/juce_core.h>

/** A bytes-per-second throttle shared by the transfers it governs.

    The limit is an average over a window of up to 10 s: a burst early in the
    window is paid for by later sleeps. All members may be called from any
    thread; none sleeps while holding the lock. Durations use a monotonic
    clock. */
class BandwidthLimiter
{
public:
    BandwidthLimiter();

    /** Starts a new counting window. */
    void reset();

    /** A changed rate starts a new window; the same rate leaves it running.
        0 or below means no limit. */
    void setLimit (int bytesPerSecond);
    int getLimit() const;
    bool isLimited() const;

    /** Counts bytes without throttling. */
    void addBytes (juce::int64 n);

    /** Counts n bytes and, when the budget is spent, puts the calling thread
        to sleep (at most 1000 ms). A juce::Thread asked to exit stops sleeping
        within a few tens of milliseconds. Returns the milliseconds it meant to
        sleep. */
    int throttle (juce::int64 n);

    /** The sleep, in ms, that b bytes counted over elapsed seconds need at
        rate r: 0 when within budget, never more than 1000. */
    static int computeWait (juce::int64 b, double elapsedSeconds, int r);

    juce::int64 getBytesInWindow() const;

    static double nowMs() noexcept  { return juce::Time::getMillisecondCounterHiRes(); }

private:
    void resetLocked();

    mutable juce::CriticalSection lock;
    juce::int64 bytesInWindow = 0;
    double windowStart = 0;     // monotonic ms
    int limit = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandwidthLimiter)
};

/** Sleeps the calling thread for ms milliseconds, returning early when the
    calling juce::Thread is asked to exit. */
void sleepUnlessExiting (int ms);

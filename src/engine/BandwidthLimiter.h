#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** A bytes-per-second throttle shared by the transfers it governs.

    Every counted byte has a due time on the window's timeline (window start
    plus the count divided by the rate); a caller sleeps until the due time
    of the bytes it counted. Budget left unused while no bytes came is not
    kept: over any stretch of time, no more than the rate times its length
    plus one block per calling thread is counted, however late the threads
    are scheduled. The window restarts every 10 s, carrying unpaid bytes over.

    All members may be called from any thread; none sleeps while holding the
    lock. */
class BandwidthLimiter
{
public:
    /** A monotonic clock in milliseconds, as the Manager's. */
    using Clock = std::function<double()>;

    /** Sleeps the calling thread until the clock reads the given time (ms).
        An absolute deadline: a thread preempted between its decision and its
        sleep still wakes at the due time, not later by the delay. */
    using Sleeper = std::function<void (double untilMs)>;

    /** The real clock and sleepUntilUnlessExiting. */
    BandwidthLimiter();
    /** Tests drive time with their own clock and sleeper. */
    BandwidthLimiter (Clock, Sleeper);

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

    const Clock clock;
    const Sleeper sleeper;

    mutable juce::CriticalSection lock;
    juce::int64 bytesInWindow = 0;
    double windowStart = 0;     // monotonic ms
    int limit = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandwidthLimiter)
};

/** Sleeps the calling thread until BandwidthLimiter::nowMs() reaches
    untilMs, returning early when the calling juce::Thread is asked to exit. */
void sleepUntilUnlessExiting (double untilMs);

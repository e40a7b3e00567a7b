#include "engine/BandwidthLimiter.h"

#include <cmath>

BandwidthLimiter::BandwidthLimiter()
    : BandwidthLimiter (&BandwidthLimiter::nowMs, &sleepUntilUnlessExiting)
{
}

BandwidthLimiter::BandwidthLimiter (Clock c, Sleeper s)
    : clock (std::move (c)), sleeper (std::move (s))
{
    reset();
}

void BandwidthLimiter::resetLocked()
{
    bytesInWindow = 0;
    windowStart = clock();
}

void BandwidthLimiter::reset()
{
    const juce::ScopedLock sl (lock);
    resetLocked();
}

void BandwidthLimiter::setLimit (int bytesPerSecond)
{
    const juce::ScopedLock sl (lock);
    if (bytesPerSecond != limit)
    {
        limit = bytesPerSecond;
        resetLocked();
    }
}

int BandwidthLimiter::getLimit() const
{
    const juce::ScopedLock sl (lock);
    return limit;
}

bool BandwidthLimiter::isLimited() const
{
    return getLimit() > 0;
}

void BandwidthLimiter::addBytes (juce::int64 n)
{
    const juce::ScopedLock sl (lock);
    bytesInWindow += n;
}

juce::int64 BandwidthLimiter::getBytesInWindow() const
{
    const juce::ScopedLock sl (lock);
    return bytesInWindow;
}

int BandwidthLimiter::computeWait (juce::int64 b, double elapsed, int r)
{
    if (r <= 0)
        return 0;

    // The time the bytes beyond the budget take at rate r; a nanosecond of
    // rounding is not worth a millisecond of sleep.
    const double wait = std::ceil (((double) b - (double) r * elapsed) * 1000.0 / r - 1.0e-6);
    return (int) juce::jlimit (0.0, 1000.0, wait);
}

int BandwidthLimiter::throttle (juce::int64 n)
{
    int wait = 0;
    double until = 0;

    {
        const juce::ScopedLock sl (lock);
        const int r = limit;

        if (r <= 0)
        {
            bytesInWindow += n;
            return 0;
        }

        // The clock is read under the lock, so the count and the time agree
        // whichever thread comes first.
        const double now = clock();
        double elapsed = (now - windowStart) * 0.001;

        if (elapsed >= 10.0)
        {
            // Bytes not yet paid for carry over: a new window forgives no debt.
            const auto unpaid = (juce::int64) std::ceil ((double) bytesInWindow - (double) r * elapsed);
            windowStart = now;
            bytesInWindow = juce::jmax ((juce::int64) 0, unpaid);
            elapsed = 0;
        }

        // Budget left over while the threads were stalled or descheduled is
        // dropped; spent later, it let a burst of many times the rate through
        // with no sleep at all.
        if ((double) bytesInWindow < (double) r * elapsed)
        {
            windowStart = now - (double) bytesInWindow * 1000.0 / r;
            elapsed = (now - windowStart) * 0.001;
        }

        bytesInWindow += n;
        wait = computeWait (bytesInWindow, elapsed, r);
        until = now + wait;
    }

    if (wait > 0)
        sleeper (until);
    return wait;
}

void sleepUntilUnlessExiting (double untilMs)
{
    auto* thread = juce::Thread::getCurrentThread();

    for (;;)
    {
        if (thread != nullptr && thread->threadShouldExit())
            return;

        const double remaining = untilMs - BandwidthLimiter::nowMs();
        if (remaining <= 0)
            return;

        // Short slices: a stop that only sets the exit flag, without notify(),
        // is still seen quickly.
        const int slice = (int) std::ceil (juce::jmin (remaining, 20.0));
        if (thread != nullptr)
            thread->wait (slice);
        else
            juce::Thread::sleep (slice);
    }
}

#include "engine/BandwidthLimiter.h"

#include <cmath>

BandwidthLimiter::BandwidthLimiter()
{
    reset();
}

void BandwidthLimiter::resetLocked()
{
    bytesInWindow = 0;
    windowStart = nowMs();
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
    if (r <= 0 || elapsed < 0.0001)
        return 0;

    const double allowed = r * elapsed;
    if ((double) b < allowed)
        return 0;

    // The time the excess bytes take at rate r.
    const double wait = std::ceil (((double) b - allowed) / allowed * elapsed * 1000.0);
    return (int) juce::jmin (1000.0, wait);
}

int BandwidthLimiter::throttle (juce::int64 n)
{
    juce::int64 b;
    int r;
    double elapsed;

    {
        const juce::ScopedLock sl (lock);
        bytesInWindow += n;
        b = bytesInWindow;
        r = limit;
        elapsed = (nowMs() - windowStart) * 0.001;

        if (elapsed >= 10.0)
            resetLocked();
    }

    const int wait = computeWait (b, elapsed, r);
    if (wait > 0)
        sleepUnlessExiting (wait);
    return wait;
}

void sleepUnlessExiting (int ms)
{
    auto* thread = juce::Thread::getCurrentThread();
    const double end = BandwidthLimiter::nowMs() + ms;

    for (;;)
    {
        if (thread != nullptr && thread->threadShouldExit())
            return;

        const double remaining = end - BandwidthLimiter::nowMs();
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

/*
 * Measures throughput in windows of at least one second and keeps up to five window rates in a
 * fixed array, all under one lock, then averages them.
 */
#include "engine/SpeedSampler.h"

#include <algorithm>
#include <numeric>

void SpeedSampler::reset (double nowMs)
{
    const juce::ScopedLock sl (lock);
    bytesInWindow = 0;
    windowStart = nowMs;
    count = 0;
}

void SpeedSampler::addBytes (juce::int64 n, double now)
{
    const juce::ScopedLock sl (lock);
    bytesInWindow += n;

    const double elapsed = (now - windowStart) * 0.001;

    if (elapsed >= 1.0)
    {
        // When the array is full, every rate shifts one slot towards the front and the oldest is
        // dropped, so the new rate always lands in the last used slot.
        if (count == maxSamples)
            std::move (samples.begin() + 1, samples.end(), samples.begin());
        else
            ++count;

        samples[count - 1] = (double) bytesInWindow / elapsed;
        bytesInWindow = 0;
        windowStart = now;
    }
}

double SpeedSampler::average() const
{
    const juce::ScopedLock sl (lock);
    if (count == 0)
        return 0.0;
    return std::accumulate (samples.begin(), samples.begin() + (std::ptrdiff_t) count, 0.0) / (double) count;
}

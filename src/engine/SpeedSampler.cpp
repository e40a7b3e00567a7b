#include "engine/SpeedSampler.h"

#include <numeric>

void SpeedSampler::reset (double nowMs)
{
    const juce::ScopedLock sl (lock);
    bytesInWindow = 0;
    windowStart = nowMs;
    samples.clear();
}

void SpeedSampler::addBytes (juce::int64 n, double now)
{
    const juce::ScopedLock sl (lock);
    bytesInWindow += n;

    const double elapsed = (now - windowStart) * 0.001;

    if (elapsed >= 1.0)
    {
        samples.push_back ((double) bytesInWindow / elapsed);
        while (samples.size() > maxSamples)
            samples.pop_front();
        bytesInWindow = 0;
        windowStart = now;
    }
}

double SpeedSampler::average() const
{
    const juce::ScopedLock sl (lock);
    if (samples.empty())
        return 0.0;
    return std::accumulate (samples.begin(), samples.end(), 0.0) / (double) samples.size();
}

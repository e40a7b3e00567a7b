#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** A download's speed: samples of at least one second, taken when data
    arrives; the current speed is the mean of the last five. Written by the
    download thread, read from any thread. */
class SpeedSampler
{
public:
    SpeedSampler()  { reset(); }

    void reset()                    { reset (juce::Time::getMillisecondCounterHiRes()); }
    void addBytes (juce::int64 n)   { addBytes (n, juce::Time::getMillisecondCounterHiRes()); }

    /** The same at a given monotonic time in ms (tests drive the clock). */
    void reset (double nowMs);
    void addBytes (juce::int64 n, double nowMs);

    /** Mean of the kept samples in bytes per second; 0 with none. */
    double average() const;

    static constexpr size_t maxSamples = 5;

private:
    mutable juce::CriticalSection lock;
    juce::int64 bytesInWindow = 0;
    double windowStart = 0;     // monotonic ms
    std::array<double, maxSamples> samples {};   // oldest first; no allocation per download
    size_t count = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeedSampler)
};

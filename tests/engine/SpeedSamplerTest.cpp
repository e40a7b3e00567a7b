/*
 * Tests SpeedSampler, which closes a bytes-per-second sample once at least a second has passed
 * since the last one and averages up to five samples; times are in milliseconds.
 */
#include "engine/SpeedSampler.h"

#include <gtest/gtest.h>

TEST (SpeedSampler, SamplesOnlyAfterASecond)
{
    SpeedSampler sampler;
    sampler.reset (0);
    EXPECT_EQ (sampler.average(), 0.0);

    sampler.addBytes (500, 500);
    sampler.addBytes (500, 999.9);
    EXPECT_EQ (sampler.average(), 0.0);

    sampler.addBytes (1000, 1000);
    // 500 + 500 + 1000 bytes over the 1000 ms since the reset give 2000 per second.
    EXPECT_DOUBLE_EQ (sampler.average(), 2000.0);

    // A sample after a pause covers the whole pause.
    sampler.addBytes (3000, 4000);
    EXPECT_DOUBLE_EQ (sampler.average(), (2000.0 + 1000.0) / 2);

    // No data, no new sample: the average stays.
    EXPECT_DOUBLE_EQ (sampler.average(), 1500.0);
}

TEST (SpeedSampler, KeepsTheLastFiveSamples)
{
    SpeedSampler sampler;
    sampler.reset (0);

    double now = 0;
    auto addSample = [&] (double bytesPerSecond)
    {
        now += 1000;
        sampler.addBytes ((juce::int64) bytesPerSecond, now);
    };

    // (6000 + 4 × 1000) / 5 = 2000; a sixth sample pushes the 6000 out.
    addSample (6000);
    for (int i = 0; i < 4; ++i)
        addSample (1000);
    EXPECT_DOUBLE_EQ (sampler.average(), 2000.0);

    addSample (1000);
    EXPECT_DOUBLE_EQ (sampler.average(), 1000.0);
}

TEST (SpeedSampler, ResetForgetsSamplesAndCountedBytes)
{
    SpeedSampler sampler;
    sampler.reset (0);
    sampler.addBytes (5000, 1000);
    sampler.addBytes (9000, 1500);
    ASSERT_GT (sampler.average(), 0.0);

    sampler.reset (1600);
    EXPECT_EQ (sampler.average(), 0.0);

    // The reset dropped the 9000 bytes added after the last sample, so only these 1000 bytes over
    // 1000 ms count.
    sampler.addBytes (1000, 2600);
    EXPECT_DOUBLE_EQ (sampler.average(), 1000.0);
}

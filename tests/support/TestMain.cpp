#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include "engine/DownloadSpecJob.h"
#include "support/AssertionWatch.h"

#include <csignal>

// One JUCE initialisation for the whole run: the message manager exists, so
// code that posts to the message thread can be exercised.
int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest (&argc, argv);
    qortest::watchAssertions();
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    // Downloads tested without a Manager leave the probe pool behind.
    DownloadSpecJob::shutdownPool (10000);
    return qortest::finishRun (result);
}

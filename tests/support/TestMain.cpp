#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include "support/AssertionWatch.h"
#include "engine/DownloadSpecJob.h"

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

    // The probe pool lives until shutdown; in the program the Manager's
    // destructor ends it, tests that probe without a Manager leave it.
    DownloadSpecJob::shutdownPool (10000);
    return qortest::finishRun (result);
}

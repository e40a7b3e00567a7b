#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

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
    return qortest::finishRun (RUN_ALL_TESTS());
}

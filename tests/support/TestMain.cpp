#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <csignal>

// One JUCE initialisation for the whole run: the message manager exists, so
// code that posts to the message thread can be exercised.
int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

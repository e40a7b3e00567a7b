/*
 * Checks that the test environment can render a component offscreen and that the pixels read back
 * match what was painted.
 */
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

TEST (GuiHarness, PaintsAComponentIntoAnImage)
{
    juce::Label label ({}, "qor");
    label.setSize (100, 20);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    auto image = label.createComponentSnapshot (label.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::red);
}

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

// Checks the test program itself: JUCE paints into an image here, so the
// tests that look at our own drawing can trust what they read.
TEST (GuiHarness, TheHarnessPaintsAJuceLabelIntoAnImage)
{
    juce::Label label ({}, "qor");
    label.setSize (100, 20);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    auto image = label.createComponentSnapshot (label.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::red);
}

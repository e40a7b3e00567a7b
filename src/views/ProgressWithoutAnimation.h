#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A progress bar that shows each new value at once, without the toolkit's
    catching-up animation and without a percentage text. Its owner repaints
    it when the value changes. */
class ProgressWithoutAnimation  : public juce::ProgressBar
{
public:
    explicit ProgressWithoutAnimation (double& progressToShow)
        : juce::ProgressBar (progressToShow), progress (progressToShow) {}

    void paint (juce::Graphics& g) override
    {
        getLookAndFeel().drawProgressBar (g, *this, getWidth(), getHeight(), progress, {});
    }

    /** The toolkit's bar polls its value every 30 ms while shown, also in
        rows past the end of the list and in a hidden window; with no
        animation there is nothing to poll for. */
    void visibilityChanged() override {}

private:
    double& progress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressWithoutAnimation)
};

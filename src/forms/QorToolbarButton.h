#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A square icon button of a toolbar; its picture fills it, no background. */
class QorToolbarButton  : public juce::DrawableButton
{
public:
    explicit QorToolbarButton (int commandId);

    const int commandId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorToolbarButton)
};

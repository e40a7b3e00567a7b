#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text editor that shows a hint while it is empty and not focused. */
class QorTextEditor  : public juce::TextEditor
{
public:
    QorTextEditor() = default;

    void setHint (const juce::String& text)   { hint = text; repaint(); }

    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    juce::String hint;
    bool hasFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorTextEditor)
};

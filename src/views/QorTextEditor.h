#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The search box: a text editor that shows a hint while it is empty and
    not focused. Typed text starts where the hint does (left indent 10, top
    indent 9), in the editor's font made bold. */
class QorTextEditor  : public juce::TextEditor
{
public:
    QorTextEditor();

    void setHint (const juce::String& text)   { hint = text; repaint(); }

    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    juce::String hint;
    bool hasFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorTextEditor)
};

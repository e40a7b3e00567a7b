#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One line of text that takes no mouse clicks: clicks reach whatever lies
    underneath. Drawn at half alpha when it or its parent is disabled.
    Its users set the fields directly; message thread only. */
class TextSpan  : public juce::Component
{
public:
    TextSpan();
    explicit TextSpan (const juce::String& initialText);

    /** Replaces the text; the caller repaints when it needs to. */
    void setText (const juce::String& newText)      { text = newText; }

    void paint (juce::Graphics&) override;

    juce::String text;
    int justification = juce::Justification::left;
    juce::Colour colour { 0xffffffff };
    juce::Font font;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextSpan)
};

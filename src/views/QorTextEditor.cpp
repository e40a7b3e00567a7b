#include "views/QorTextEditor.h"

QorTextEditor::QorTextEditor()
{
    setIndents (10, 9);
    setFont (getFont().boldened());   // keeps italic and underline

    // JUCE's caret blinks on a timer of its own from the moment it exists,
    // drawn or not: the box keeps one only while it has the focus, so the
    // idle window does not wake for it.
    setCaretVisible (false);
}

void QorTextEditor::paint (juce::Graphics& g)
{
    getLookAndFeel().fillTextEditorBackground (g, getWidth(), getHeight(), *this);

    if (isEmpty() && ! hasFocus)
    {
        g.setFont (getFont());
        g.setColour (findColour (juce::TextEditor::textColourId));
        g.drawText (hint, juce::Rectangle<int> (10, 0, juce::jmax (getWidth() - 20, 0), juce::jmax (getHeight(), 0)),
                    juce::Justification::centredLeft, true);
    }
}

void QorTextEditor::focusGained (FocusChangeType cause)
{
    setCaretVisible (true);
    juce::TextEditor::focusGained (cause);
    hasFocus = true;
    repaint();
}

void QorTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    setCaretVisible (false);
    hasFocus = false;
}

#pragma once

#include "forms/BaseFormValue.h"
#include "forms/FormTextEditor.h"

/** A single-line text row. Every change of the text (typing, pasting, a
    different text set by code) is reported once, after the current event,
    through the editor's own posted messages, so a deleted row reports
    nothing. Return, Escape and the loss of the focus in the editor are
    reported the same way. */
class TextFormValue  : public BaseFormValue,
                       public juce::TextEditor::Listener
{
public:
    TextFormValue (const juce::String& labelText, const juce::String& descriptionText);
    ~TextFormValue() override;

    juce::String getValue() override;
    /** A single-line row turns CR and LF into blanks, as typing and pasting
        into it do; a line break in it would be invisible yet stored. */
    void setValue (const juce::String&) override;
    void setValueWithoutReport (const juce::String&) override;
    void grabFocus() override;
    void setFieldEnabled (bool) override;
    int getPreferredHeight() override;

    FormTextEditor editor;

protected:
    void layoutRow (int w, int h) override;
    /** Places the description under the editor, from y. */
    void layoutDescription (int y, int w, int h);

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextFormValue)
};

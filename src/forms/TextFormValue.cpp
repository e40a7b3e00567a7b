/*
 * Wires a FormTextEditor into a labelled row. Editor events become the row's change, Return,
 * Escape and focus-loss reports, and layoutRow stacks the label, the editor and an optional
 * description.
 */
#include "forms/TextFormValue.h"

TextFormValue::TextFormValue (const juce::String& labelText, const juce::String& descriptionText)
    : BaseFormValue (labelText, descriptionText)
{
    addAndMakeVisible (editor);
    editor.addListener (this);
}

TextFormValue::~TextFormValue()
{
    editor.removeListener (this);
}

juce::String TextFormValue::getValue()
{
    return editor.getText();
}

void TextFormValue::setValue (const juce::String& text)
{
    // The second argument of TextEditor::setText asks for a change message, which later reaches
    // textEditorTextChanged and notifyChanged; setValueWithoutReport passes false instead.
    editor.setText (editor.isMultiLine() ? text : text.replaceCharacters ("\r\n", "  "), true);
}

void TextFormValue::setValueWithoutReport (const juce::String& text)
{
    editor.setText (editor.isMultiLine() ? text : text.replaceCharacters ("\r\n", "  "), false);
}

void TextFormValue::grabFocus()
{
    editor.grabKeyboardFocus();
}

void TextFormValue::setFieldEnabled (bool enabled)
{
    BaseFormValue::setFieldEnabled (enabled);
    editor.setEnabled (enabled);
}

int TextFormValue::getPreferredHeight()
{
    // 45 covers the 20-pixel label and the 25-pixel editor; a description adds a 20-pixel line.
    return description.text.isEmpty() ? 45 : 65;
}

void TextFormValue::layoutRow (int w, int h)
{
    const int labelHeight = juce::jmin (h, 20);
    label.setBounds (0, 0, w, labelHeight);

    // Each height is clamped to what remains, so a short row never puts the editor past its
    // bottom. With h 45 the description gets zero height.
    const int editorHeight = juce::jmin (h - labelHeight, 25);
    editor.setBounds (0, labelHeight, w, editorHeight);

    layoutDescription (labelHeight + editorHeight, w, h);
}

void TextFormValue::layoutDescription (int y, int w, int h)
{
    description.setBounds (0, y, w, description.text.isNotEmpty() ? juce::jmin (h - y, 20) : 0);
}

void TextFormValue::textEditorTextChanged (juce::TextEditor&)
{
    notifyChanged();
}

void TextFormValue::textEditorReturnKeyPressed (juce::TextEditor&)
{
    callListeners ([this] (FormValueListener& l) { l.formValueReturnKeyPressed (id); });
}

void TextFormValue::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    callListeners ([this] (FormValueListener& l) { l.formValueEscapeKeyPressed (id); });
}

void TextFormValue::textEditorFocusLost (juce::TextEditor&)
{
    callListeners ([this] (FormValueListener& l) { l.formValueFocusLost (id); });
}

/*
 * A text row whose editor spans several lines; the preferred height and the layout allow 20 pixels
 * per line plus one more, under a 20-pixel label.
 */
#include "forms/MultiLineTextFormValue.h"

MultiLineTextFormValue::MultiLineTextFormValue (const juce::String& labelText, const juce::String& descriptionText,
                                                int numLines, bool wordWrap, bool returnKeyStartsNewLine)
    : TextFormValue (labelText, descriptionText), lines (numLines)
{
    editor.setMultiLine (true, wordWrap);
    editor.setReturnKeyStartsNewLine (returnKeyStartsNewLine);
}

int MultiLineTextFormValue::getPreferredHeight()
{
    // For example, 3 lines with a description give 20 * 4 + 25 = 105.
    return 20 * (lines + 1) + (description.text.isNotEmpty() ? 25 : 0);
}

void MultiLineTextFormValue::layoutRow (int w, int h)
{
    const int labelHeight = juce::jmin (h, 20);
    label.setBounds (0, 0, w, labelHeight);

    // At the preferred height, h - labelHeight is the smaller value: 3 lines with no description
    // give an 80-pixel row and a 60-pixel editor.
    const int editorHeight = juce::jmin (20 * (lines + 1), h - labelHeight);
    editor.setBounds (0, labelHeight, w, editorHeight);

    layoutDescription (labelHeight + editorHeight, w, h);
}

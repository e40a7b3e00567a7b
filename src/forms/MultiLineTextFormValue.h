#pragma once

#include "forms/TextFormValue.h"

/** A text row of several lines. With returnKeyStartsNewLine, Return inserts
    a line break (reported as a text change only) and never reaches the
    dialog's default button. Line breaks set by code are kept. */
class MultiLineTextFormValue  : public TextFormValue
{
public:
    MultiLineTextFormValue (const juce::String& labelText, const juce::String& descriptionText,
                            int lines, bool wordWrap, bool returnKeyStartsNewLine);

    int getPreferredHeight() override;

protected:
    void layoutRow (int w, int h) override;

private:
    const int lines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiLineTextFormValue)
};

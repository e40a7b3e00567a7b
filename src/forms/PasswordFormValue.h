#pragma once

#include "forms/TextFormValue.h"

/** A text row that shows every character as a bullet; its value is the
    real text. */
class PasswordFormValue  : public TextFormValue
{
public:
    PasswordFormValue (const juce::String& labelText, const juce::String& descriptionText);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PasswordFormValue)
};

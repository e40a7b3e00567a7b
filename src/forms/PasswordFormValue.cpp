/*
 * A text row whose editor shows every character as the bullet U+2022.
 */
#include "forms/PasswordFormValue.h"

PasswordFormValue::PasswordFormValue (const juce::String& labelText, const juce::String& descriptionText)
    : TextFormValue (labelText, descriptionText)
{
    editor.setPasswordCharacter ((juce::juce_wchar) 0x2022);
}

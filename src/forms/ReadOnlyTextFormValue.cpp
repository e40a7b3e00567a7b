/*
 * A text row whose editor is permanently disabled.
 */
#include "forms/ReadOnlyTextFormValue.h"

ReadOnlyTextFormValue::ReadOnlyTextFormValue (const juce::String& labelText, const juce::String& descriptionText)
    : TextFormValue (labelText, descriptionText)
{
    editor.setEnabled (false);
}

void ReadOnlyTextFormValue::setFieldEnabled (bool enabled)
{
    // Skips TextFormValue::setFieldEnabled, which would enable the editor again.
    BaseFormValue::setFieldEnabled (enabled);
}

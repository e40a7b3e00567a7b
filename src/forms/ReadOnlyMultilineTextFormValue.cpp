/*
 * A two-line text row whose editor is disabled once at construction and is never enabled again.
 */
#include "forms/ReadOnlyMultilineTextFormValue.h"

ReadOnlyMultilineTextFormValue::ReadOnlyMultilineTextFormValue (const juce::String& labelText,
                                                                const juce::String& descriptionText)
    : MultiLineTextFormValue (labelText, descriptionText, 2, true, false)
{
    editor.setEnabled (false);
}

void ReadOnlyMultilineTextFormValue::setFieldEnabled (bool enabled)
{
    // Calls BaseFormValue's version directly, skipping the intermediate overrides.
    BaseFormValue::setFieldEnabled (enabled);
}

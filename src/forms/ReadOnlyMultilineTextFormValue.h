#pragma once

#include "forms/MultiLineTextFormValue.h"

/** Two wrapped lines that only code sets; the editor stays disabled. */
class ReadOnlyMultilineTextFormValue  : public MultiLineTextFormValue
{
public:
    ReadOnlyMultilineTextFormValue (const juce::String& labelText, const juce::String& descriptionText);

    /** The base behaviour: the editor stays disabled. */
    void setFieldEnabled (bool) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadOnlyMultilineTextFormValue)
};

#pragma once

#include "forms/TextFormValue.h"

/** A text row whose editor stays disabled: only code sets it (and that
    still reports). */
class ReadOnlyTextFormValue  : public TextFormValue
{
public:
    ReadOnlyTextFormValue (const juce::String& labelText, const juce::String& descriptionText);

    /** The base behaviour: the editor stays disabled. */
    void setFieldEnabled (bool) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadOnlyTextFormValue)
};

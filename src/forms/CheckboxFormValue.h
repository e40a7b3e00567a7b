#pragma once

#include "forms/BaseFormValue.h"

/** A check box captioned with the label. A click reports at once, after
    the state has changed; setBoolValue reports nothing. The description is
    kept but never shown. */
class CheckboxFormValue  : public BaseFormValue,
                           public juce::Button::Listener
{
public:
    CheckboxFormValue (const juce::String& labelText, const juce::String& descriptionText);
    ~CheckboxFormValue() override;

    bool getBoolValue() override;
    void setBoolValue (bool) override;
    void setFieldEnabled (bool) override;
    int getPreferredHeight() override                   { return 25; }

    juce::ToggleButton toggle;

protected:
    void layoutRow (int w, int h) override;
    void buttonClicked (juce::Button*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckboxFormValue)
};

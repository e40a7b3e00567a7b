#pragma once

#include "forms/BaseFormValue.h"

/** A drop-down row; its value is the id of the selected item (0 for none).
    A pick by the user reports after the current event; nothing set by code
    reports. */
class ComboFormValue  : public BaseFormValue,
                        public juce::ComboBox::Listener
{
public:
    struct Item
    {
        juce::String text;
        int id = 0;     // 0 is not a valid id
    };

    ComboFormValue (const juce::String& labelText, const juce::String& descriptionText);
    ComboFormValue (const juce::String& labelText, const juce::String& descriptionText, const juce::Array<Item>& items);
    ~ComboFormValue() override;

    /** Replaces the items, keeping the selected id (or, when the box was
        empty, selecting the first new item). Items with an empty text or the
        id 0 are dropped. */
    void setItems (const juce::Array<Item>& items);

    juce::String getValue() override;
    /** Reads a decimal number from the start of the text (blanks and a sign
        allowed, the rest ignored, out-of-range values saturate) and selects
        that id; a text that does not start with a number changes nothing. */
    void setValue (const juce::String&) override;
    int getIntValue() override;
    /** An id no item has leaves the box showing nothing. */
    void setIntValue (int) override;
    void setFieldEnabled (bool) override;
    int getPreferredHeight() override;

    juce::ComboBox comboBox;

protected:
    void layoutRow (int w, int h) override;
    void comboBoxChanged (juce::ComboBox*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboFormValue)
};

/*
 * Makes a form row of a label, a drop-down and an optional description line, whose value is the
 * selected item's id, read and written as a number or as text. A pick by the user reports through
 * comboBoxChanged; setItems, setValue and setIntValue change the box without a notification.
 */
#include "forms/ComboFormValue.h"
#include "records/TextHelpers.h"

namespace
{
    // True when a digit follows any leading blanks and one optional sign: " -3x" gives true, "x3"
    // and "-" give false.
    bool startsWithNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();
        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;
        if (*p == '+' || *p == '-')
            ++p;
        return juce::CharacterFunctions::isDigit (*p);
    }
}

ComboFormValue::ComboFormValue (const juce::String& labelText, const juce::String& descriptionText)
    : BaseFormValue (labelText, descriptionText)
{
    addAndMakeVisible (comboBox);
    comboBox.addListener (this);
}

ComboFormValue::ComboFormValue (const juce::String& labelText, const juce::String& descriptionText,
                                const juce::Array<Item>& items)
    : ComboFormValue (labelText, descriptionText)
{
    setItems (items);
}

ComboFormValue::~ComboFormValue()
{
    comboBox.removeListener (this);
}

void ComboFormValue::setItems (const juce::Array<Item>& items)
{
    // Taken before clear(): a filled box keeps its selected id (0 when nothing is selected), while
    // an empty box takes the first new item's id as given.
    const int keep = comboBox.getNumItems() > 0 ? comboBox.getSelectedId()
                                                : (items.isEmpty() ? 0 : items.getFirst().id);

    comboBox.clear (juce::dontSendNotification);

    for (const auto& item : items)
        if (item.text.isNotEmpty() && item.id != 0)
            comboBox.addItem (item.text, item.id);

    comboBox.setSelectedId (keep, juce::dontSendNotification);
}

juce::String ComboFormValue::getValue()
{
    return juce::String (getIntValue());
}

void ComboFormValue::setValue (const juce::String& text)
{
    // Text that does not start with a number is ignored, and the selection stays as it was.
    if (startsWithNumber (text))
        setIntValue (parseInt (text));
}

int ComboFormValue::getIntValue()
{
    return comboBox.getSelectedId();
}

void ComboFormValue::setIntValue (int itemId)
{
    comboBox.setSelectedId (itemId, juce::dontSendNotification);
}

void ComboFormValue::setFieldEnabled (bool enabled)
{
    BaseFormValue::setFieldEnabled (enabled);
    comboBox.setEnabled (enabled);
}

int ComboFormValue::getPreferredHeight()
{
    // 45 fits the 20-pixel label and the 25-pixel box; a description adds a further 20.
    return description.text.isEmpty() ? 45 : 65;
}

void ComboFormValue::layoutRow (int w, int h)
{
    // Each part is cut to the height left, so a short row loses the description first and then box
    // height.
    const int labelHeight = juce::jmin (h, 20);
    label.setBounds (0, 0, w, labelHeight);

    const int boxHeight = juce::jmin (h - labelHeight, 25);
    comboBox.setBounds (0, labelHeight, w, boxHeight);

    const int y = labelHeight + boxHeight;
    // An empty description gets zero height.
    description.setBounds (0, y, w, description.text.isNotEmpty() ? juce::jmin (h - y, 20) : 0);
}

void ComboFormValue::comboBoxChanged (juce::ComboBox*)
{
    // The box calls this after the current event (its user changes are
    // asynchronous); code changes pass dontSendNotification and never come here.
    notifyChanged();
}

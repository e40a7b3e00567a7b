/*
 * Makes a form row that is a single toggle captioned with the label text. The base row's label and
 * description are taken out of the row, the toggle fills the whole row, and each click reports
 * through notifyChanged.
 */
#include "forms/CheckboxFormValue.h"

CheckboxFormValue::CheckboxFormValue (const juce::String& labelText, const juce::String& descriptionText)
    : BaseFormValue (labelText, descriptionText)
{
    toggle.setButtonText (labelText);
    addAndMakeVisible (toggle);
    toggle.addListener (this);
    removeChildComponent (&label);
    removeChildComponent (&description);
}

CheckboxFormValue::~CheckboxFormValue()
{
    toggle.removeListener (this);
}

bool CheckboxFormValue::getBoolValue()
{
    return toggle.getToggleState();
}

void CheckboxFormValue::setBoolValue (bool on)
{
    // With dontSendNotification, setting the state from code fires no buttonClicked, so nothing is
    // reported.
    toggle.setToggleState (on, juce::dontSendNotification);
}

void CheckboxFormValue::setFieldEnabled (bool enabled)
{
    BaseFormValue::setFieldEnabled (enabled);
    toggle.setEnabled (enabled);
}

void CheckboxFormValue::layoutRow (int w, int h)
{
    toggle.setBounds (0, 0, w, h);
}

void CheckboxFormValue::buttonClicked (juce::Button*)
{
    notifyChanged();
}

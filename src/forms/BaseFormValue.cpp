/*
 * The shared parts of a form row: a label and a description, each shown only when given, and a
 * light red message band whose appearance changes the row's height. setMessage lays out the row
 * itself and then the page holding it, because getRowHeight grows by messageHeight while a message
 * shows.
 */
#include "forms/BaseFormValue.h"
#include "forms/BaseSettingsComponent.h"

BaseFormValue::BaseFormValue (const juce::String& labelText, const juce::String& descriptionText)
    : label (labelText), description (descriptionText)
{
    if (label.text.isNotEmpty())
        addAndMakeVisible (label);

    if (description.text.isNotEmpty())
        addAndMakeVisible (description);

    message.colour = juce::Colour (0xffff7b7b);
    // It stays hidden until setMessage gives it some text.
    addChildComponent (message);
}

BaseFormValue::~BaseFormValue() = default;

void BaseFormValue::setFieldEnabled (bool enabled)
{
    setAlpha (enabled ? 1.0f : 0.8f);
    label.setEnabled (enabled);
    description.setEnabled (enabled);
}

void BaseFormValue::setMessage (const juce::String& text)
{
    // The same text returns early, which skips a relayout of the whole page.
    if (text == message.text)
        return;

    message.setText (text);
    message.setVisible (text.isNotEmpty());
    message.repaint();
    resized();
    relayoutPage();
}

int BaseFormValue::getRowHeight()
{
    return getPreferredHeight() + (message.text.isNotEmpty() ? messageHeight : 0);
}

void BaseFormValue::notifyChanged()
{
    // callListeners walks a copy of the array, so a listener that removes itself does not disturb
    // the loop.
    callListeners ([this] (FormValueListener& l) { l.formValueChanged (id); });
}

void BaseFormValue::resized()
{
    const int w = getWidth();
    int h = getHeight();

    if (message.text.isNotEmpty())
    {
        // The band is clamped to the row's height: a row 15 px high gives the message 15 px and
        // the controls 0.
        const int band = juce::jmin (h, messageHeight);
        h -= band;
        message.setBounds (0, h, w, band);
    }

    layoutRow (w, h);
}

void BaseFormValue::relayoutPage()
{
    if (auto* page = findParentComponentOfClass<BaseSettingsComponent::ChildTabbedComponent>())
        page->updateLayout();
}

/*
 * A hyperlink row captioned with the label. The plain label is removed, and the link itself fills
 * the row and reports clicks to the form's listeners.
 */
#include "forms/TextLinkFormValue.h"
#include "forms/FocusOutline.h"

void TextLinkFormValue::Link::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::HyperlinkButton::paintButton (g, highlighted, down);
    FormFocus::drawOutline (g, *this);
}

TextLinkFormValue::TextLinkFormValue (const juce::String& labelText)
    : BaseFormValue (labelText, {}), link (labelText, juce::URL())
{
    link.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (link);
    link.addListener (this);
    // The label is taken out of the row, and only the link shows the caption.
    removeChildComponent (&label);
}

TextLinkFormValue::~TextLinkFormValue()
{
    link.removeListener (this);
}

juce::String TextLinkFormValue::getValue()
{
    return link.getButtonText();
}

void TextLinkFormValue::setValue (const juce::String& text)
{
    link.setButtonText (text);
}

void TextLinkFormValue::setFieldEnabled (bool enabled)
{
    BaseFormValue::setFieldEnabled (enabled);
    link.setEnabled (enabled);
}

void TextLinkFormValue::layoutRow (int w, int h)
{
    link.setBounds (0, 0, w, h);
}

void TextLinkFormValue::buttonClicked (juce::Button*)
{
    callListeners ([this] (FormValueListener& l) { l.formValueLinkClicked (id); });
}

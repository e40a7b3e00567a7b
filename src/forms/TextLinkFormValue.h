#pragma once

#include "forms/BaseFormValue.h"

/** A link captioned with the label that opens no address: a click is
    reported at once through formValueLinkClicked. */
class TextLinkFormValue  : public BaseFormValue,
                           public juce::Button::Listener
{
public:
    explicit TextLinkFormValue (const juce::String& labelText);
    ~TextLinkFormValue() override;

    /** The caption. */
    juce::String getValue() override;
    /** Replaces the caption; reports nothing. */
    void setValue (const juce::String&) override;
    void setFieldEnabled (bool) override;
    int getPreferredHeight() override                   { return 19; }

    /** Paints the focus outline over JUCE's own drawing of the link. */
    class Link  : public juce::HyperlinkButton
    {
    public:
        using juce::HyperlinkButton::HyperlinkButton;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    Link link;

protected:
    void layoutRow (int w, int h) override;
    void buttonClicked (juce::Button*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextLinkFormValue)
};

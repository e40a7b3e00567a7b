/*
 * Paints one line of text in its own font, colour and justification. Mouse clicks pass through it,
 * and a disabled state dims its colour.
 */
#include "forms/TextSpan.h"

TextSpan::TextSpan()
{
    setInterceptsMouseClicks (false, false);
}

TextSpan::TextSpan (const juce::String& initialText)
    : TextSpan()
{
    text = initialText;
}

void TextSpan::paint (juce::Graphics& g)
{
    const auto* parent = getParentComponent();
    const bool dimmed = ! isEnabled() || (parent != nullptr && ! parent->isEnabled());

    g.setFont (font);
    g.setColour (dimmed ? colour.withAlpha ((juce::uint8) 0x7f) : colour);
    // The last argument lets drawText end the line with an ellipsis when it does not fit.
    g.drawText (text, getLocalBounds(), juce::Justification (justification), true);
}

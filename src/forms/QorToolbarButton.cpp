/*
 * Stores a command id on a stretched drawable button inset three pixels.
 */
#include "forms/QorToolbarButton.h"

QorToolbarButton::QorToolbarButton (int id)
    : juce::DrawableButton ("QorToolbarButton", juce::DrawableButton::ImageStretched),
      commandId (id)
{
    setEdgeIndent (3);
}

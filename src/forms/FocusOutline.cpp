/*
 * Draws the outline only when the component holds the focus and the look-and-feel sets the colour.
 */
#include "forms/FocusOutline.h"

void FormFocus::drawOutline (juce::Graphics& g, juce::Component& c)
{
    if (c.hasKeyboardFocus (false) && c.getLookAndFeel().isColourSpecified (outlineColourId))
    {
        g.setColour (c.findColour (outlineColourId));
        g.drawRect (c.getLocalBounds(), 1);
    }
}

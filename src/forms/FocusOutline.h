#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The 1-pixel outline around the control that has the keyboard focus.
    The look-and-feel sets the colour; controls that paint themselves (the
    form's link) draw it with the same call. */
namespace FormFocus
{
    /** A colour id of our own, outside JUCE's ranges. */
    constexpr int outlineColourId = 0x51f0c01;

    /** Draws the outline inside the component's bounds when it has the
        keyboard focus and the colour is set somewhere up its look-and-feel. */
    void drawOutline (juce::Graphics&, juce::Component&);
}

/*
 * Adds a browse button to the right of the text row's editor and lays the label, editor and button
 * out; the button reports clicks to buttonClicked, which subclasses override.
 */
#include "forms/FileChooserFormValue.h"

FileChooserFormValue::FileChooserFormValue (const juce::String& labelText, const juce::String& descriptionText)
    : TextFormValue (labelText, descriptionText)
{
    addAndMakeVisible (browseButton);
    browseButton.addListener (this);
}

FileChooserFormValue::~FileChooserFormValue()
{
    browseButton.removeListener (this);
}

void FileChooserFormValue::layoutRow (int w, int h)
{
    const int labelHeight = juce::jmin (h, 20);
    label.setBounds (0, 0, w, labelHeight);

    const int buttonWidth = juce::jmin (w, 30);
    const int editorHeight = juce::jmin (h - 20, 25);
    browseButton.setBounds (w - buttonWidth, 20, buttonWidth, editorHeight);

    const int room = w - buttonWidth;
    // The editor takes the width left of the button less a 5-pixel gap, and jmin stops that gap
    // from going negative. For example, w = 200 puts a 30-pixel button at x = 170 and gives the
    // editor 165 pixels.
    editor.setBounds (0, 20, room - juce::jmin (room, 5), editorHeight);

    // The jmax keeps the description from starting above the label when h is under 20 and
    // editorHeight is negative.
    layoutDescription (labelHeight + juce::jmax (0, editorHeight), w, h);
}

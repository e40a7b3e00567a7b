/*
 * A list box that is its own model: it draws each item's text, clears the selection on a click
 * outside the rows and passes every selection change on to its listeners.
 */
#include "dialogs/SimpleListBox.h"

SimpleListBox::SimpleListBox()
{
    // Set here, not in the base's constructor: both bases exist by now.
    setModel (this);
}

const SimpleListBox::Item* SimpleListBox::getSelectedItem() const
{
    const int row = getSelectedRow();
    // No selection gives a row of -1, and a row at or past the item count also gives null.
    return juce::isPositiveAndBelow (row, (int) items.size()) ? &items[(size_t) row] : nullptr;
}

int SimpleListBox::getNumRows()
{
    return (int) items.size();
}

void SimpleListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    // A row outside the items draws nothing.
    if (! juce::isPositiveAndBelow (row, (int) items.size()))
        return;

    if (isSelected)
        g.fillAll (juce::Colour (0x460078d1));

    g.setColour (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Label::textColourId));
    g.setFont ((float) height * 0.7f);
    g.drawText (items[(size_t) row].text, 5, 0, width, height, juce::Justification::centredLeft, true);
}

void SimpleListBox::backgroundClicked (const juce::MouseEvent&)
{
    deselectAllRows();
}

void SimpleListBox::selectedRowsChanged (int)
{
    // Iterates a copy, so a listener may add or remove listeners while being told.
    for (auto* l : juce::Array<Listener*> (listeners))
        l->selectedRowsChanged (*this);
}

/*
 * Builds a dark bar of icon buttons that carry command ids, passes their clicks to listeners, and
 * lets a drag on the bar's empty area move the top-level window. Each button is owned by
 * leftButtons or rightButtons and is also indexed by command id for getButton. resized places the
 * left group first and gives the right group whatever width is left.
 */
#include "forms/QorToolbarBase.h"

QorToolbarBase::QorToolbarBase()
{
    // A huge top amount keeps the window's top edge (and title) on screen.
    constrainer.setMinimumOnscreenAmounts (0x10000, 16, 24, 16);
}

QorToolbarBase::~QorToolbarBase() = default;

std::unique_ptr<QorToolbarButton> QorToolbarBase::createButton (const void* svg, size_t size, int commandId,
                                                                const juce::String& tooltip)
{
    auto button = std::make_unique<QorToolbarButton> (commandId);

    if (auto picture = juce::Drawable::createFromImageData (svg, size))
    {
        // Only opaque black in the picture is recoloured; other colours keep their values.
        picture->replaceColour (juce::Colour (0xff000000), juce::Colour (0xe1ffffff));
        button->setImages (picture.get());   // copied by the button
    }

    addAndMakeVisible (*button);
    button->addListener (this);
    button->setTooltip (tooltip);
    return button;
}

void QorToolbarBase::addLeftButton (const void* svg, size_t size, int commandId, const juce::String& tooltip)
{
    // The OwnedArray takes ownership from the released unique_ptr. A second button with the same
    // command id replaces the map entry, while both buttons stay in the array.
    auto* button = leftButtons.add (createButton (svg, size, commandId, tooltip).release());
    buttonsById[commandId] = button;
}

void QorToolbarBase::addRightButton (const void* svg, size_t size, int commandId, const juce::String& tooltip)
{
    auto* button = rightButtons.add (createButton (svg, size, commandId, tooltip).release());
    buttonsById[commandId] = button;
}

QorToolbarButton* QorToolbarBase::getButton (int commandId) const
{
    const auto it = buttonsById.find (commandId);
    return it != buttonsById.end() ? it->second : nullptr;
}

void QorToolbarBase::addListener (QorToolbarListener* listener)
{
    listeners.add (listener);
}

void QorToolbarBase::buttonClicked (juce::Button* button)
{
    if (auto* b = dynamic_cast<QorToolbarButton*> (button))
        for (auto* l : listeners)
            l->toolbarButtonClicked (b->commandId);
}

void QorToolbarBase::mouseDown (const juce::MouseEvent& e)
{
    // Buttons take their own presses, so this runs only for presses on empty bar space, and it
    // starts moving the top-level window rather than the bar.
    if (auto* window = getTopLevelComponent())
        dragger.startDraggingComponent (window, e);
}

void QorToolbarBase::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* window = getTopLevelComponent())
        dragger.dragComponent (window, e, &constrainer);
}

void QorToolbarBase::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}

void QorToolbarBase::resized()
{
    const int w = getWidth();
    const int y = juce::jmin (getHeight(), top);
    int x = juce::jmin (w, margin);
    // room is the width between the left and right margins, and each margin is cut to what the
    // width allows. Every later size is clamped by room, so a bar too narrow for its buttons
    // shrinks them to zero width instead of letting them overlap.
    int room = juce::jmax (0, w - x - juce::jmin (w - x, margin));

    for (auto* b : leftButtons)
    {
        const int bw = juce::jmin (room, buttonSize);
        b->setBounds (x, y, bw, buttonSize);
        // The gap is dropped when nothing is left after the button, which keeps room from going
        // negative.
        const int step = juce::jmin (room - bw, gap);
        room -= bw + step;
        x += bw + step;
    }

    // Right buttons fill room from its end leftwards, so the first one added sits rightmost.
    // Example with w 200, margin 8, buttonSize 32, gap 4 and two left buttons: x ends at 80 with
    // room 112. A right button then goes to 80 + 112 − 32 = 160 and ends at the right margin, 192.
    for (auto* b : rightButtons)
    {
        const int bw = juce::jmin (room, buttonSize);
        b->setBounds (x + room - bw, y, bw, buttonSize);
        room -= bw + juce::jmin (room - bw, gap);
    }
}

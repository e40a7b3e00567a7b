/*
 * Shows popups that own themselves: show() places one on the primary display, records it in a
 * static list and starts both its slide and its close timer. A popup ends when its timer fires,
 * when it is clicked while it has listeners, or through closeAll(), and each of these ends in
 * delete. The destructor takes the popup off the list, stops the timer and cancels the slide.
 * openingBounds and shownBounds give the start and end rectangles, both anchored at the area's
 * top-right corner inside the margin.
 */
#include "app/SystemNotification.h"
#include "app/DarkLookAndFeel.h"

#include <QorResources.h>

namespace
{
    // Returns null for any value other than the two enum values, and also when a resource fails to
    // parse.
    std::unique_ptr<juce::Drawable> makeIcon (int iconType)
    {
        if (iconType == SystemNotification::checkIcon)
            return juce::Drawable::createFromImageData (QorResources::tick_svg, (size_t) QorResources::tick_svgSize);
        if (iconType == SystemNotification::crossIcon)
            return juce::Drawable::createFromImageData (QorResources::cross_svg, (size_t) QorResources::cross_svgSize);
        return {};
    }

    // Every popup that show() opened and that has not closed yet.
    juce::Array<SystemNotification*>& openPopups()
    {
        static juce::Array<SystemNotification*> popups;
        return popups;
    }

    constexpr int margin = 10, openingWidth = 100, shownWidth = 325, height = 60, slideMs = 250;
}

//==============================================================================
SystemNotification* SystemNotification::show (const juce::String& title, const juce::String& message, int iconType,
                                              int closeAfterMs)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
    {
        juce::Logger::writeToLog ("Notification not shown: there is no display");
        return nullptr;
    }

    // Nothing else owns the popup: the list holds it only so that closeAll can reach it.
    auto* popup = new SystemNotification (title, message, iconType);
    openPopups().add (popup);
    popup->animateIn (display->userArea, closeAfterMs);
    return popup;
}

void SystemNotification::closeAll()
{
    const auto popups = openPopups();   // each destructor edits the list

    for (auto* popup : popups)
        delete popup;
}

juce::Rectangle<int> SystemNotification::openingBounds (juce::Rectangle<int> userArea)
{
    const auto area = userArea.reduced (margin);
    // Worked example for a 1920 x 1080 user area at the origin: reduced by 10, its right edge is
    // 1910, so the popup opens at x 1810 with width 100 and ends at x 1585 with width 325, both at
    // y 10.
    return { area.getRight() - openingWidth, area.getY(), openingWidth, height };
}

juce::Rectangle<int> SystemNotification::shownBounds (juce::Rectangle<int> userArea)
{
    const auto area = userArea.reduced (margin);
    return { area.getRight() - shownWidth, area.getY(), shownWidth, height };
}

//==============================================================================
SystemNotification::SystemNotification (const juce::String& titleText, const juce::String& messageText, int iconType)
    : title (titleText), message (messageText), iconImage (makeIcon (iconType))
{
    if (iconImage != nullptr)   // no image type: the button stays, empty
        iconButton.setImages (iconImage.get());
    iconButton.setEdgeIndent (10);   // the disc keeps the size it had on a button background
    addAndMakeVisible (iconButton);
}

SystemNotification::~SystemNotification()
{
    // Every way of ending a popup passes through here, which keeps deleted pointers out of the
    // list.
    openPopups().removeFirstMatchingValue (this);
    stopTimer();
    animator.cancelAllAnimations (false);
}

void SystemNotification::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.push_back (listener);
}

void SystemNotification::animateIn (juce::Rectangle<int> userArea, int closeAfterMs)
{
    setAlwaysOnTop (true);
    setOpaque (false);
    setBounds (openingBounds (userArea));   // before the window exists, so it never flashes elsewhere
    setAlpha (0.0f);
    setVisible (true);
    addToDesktop (juce::ComponentPeer::windowHasDropShadow);

    // Slides to the shown bounds while the alpha fades from 0 to 1 over 250 ms. The close timer
    // starts at the same moment, so closeAfterMs counts from the start of the slide.
    animator.animateComponent (this, shownBounds (userArea), 1.0f, slideMs, false, 1.0, 1.0);
    startTimer (closeAfterMs);
}

void SystemNotification::timerCallback()
{
    stopTimer();
    removeFromDesktop();
    // Members must not be touched after this.
    delete this;
}

void SystemNotification::mouseDown (const juce::MouseEvent&)
{
    // Without listeners a click does nothing, and the popup waits for its timer.
    if (listeners.empty())
        return;

    stopTimer();
    removeFromDesktop();

    // A listener may close every popup (the program quitting): then this
    // one is gone already and must be neither touched nor deleted again.
    juce::Component::SafePointer<SystemNotification> self (this);
    // A copy, so a listener that adds another listener cannot reallocate the vector this loop
    // walks.
    const auto toTell = listeners;

    for (auto* listener : toTell)
    {
        listener->notificationClicked (this);

        if (self == nullptr)
            return;
    }

    delete this;
}

void SystemNotification::mouseDrag (const juce::MouseEvent&)
{
}

void SystemNotification::resized()
{
    const int w = getWidth(), h = getHeight();
    // The icon box starts at x 10, y 5. At 325 x 60 it is 40 x 50; below a width of 60 its width
    // becomes w - 20, and it never goes below 0.
    iconButton.setBounds (10, 5, juce::jmin (juce::jmax (w - 20, 0), 40), juce::jmax (h - 10, 0));
}

void SystemNotification::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setColour (DarkLookAndFeel::panelColour());
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);

    // At 325 x 60: inner is 305, the icon column is 45, the text starts at x 55 and is 260 wide,
    // and the title is 18 high. While opening at 100 x 60, the text is 35 wide.
    const int inner = juce::jmax (w - 20, 0);
    const int icon = juce::jmin (inner, 45);
    const int textX = 10 + icon;
    const int textW = inner - icon;
    const int titleH = juce::jmin (juce::jmax (h - 30, 0), 18);

    g.setColour (juce::Colours::white);

    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (title, textX, 15, textW, titleH, juce::Justification::topLeft, true);

    // At full size the message box is 12 pixels high; drawText does not clip
    // the 14-pixel line to it.
    g.setFont (juce::Font (14.0f, juce::Font::plain));
    g.drawText (message, textX, 15 + titleH, textW, juce::jmin (juce::jmax (h - 30, 0) - titleH, 30),
                juce::Justification::topLeft, true);
}

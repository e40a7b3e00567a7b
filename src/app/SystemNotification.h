#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A small always-on-top popup 10 pixels inside the top-right corner of the
    main display's user area: an icon, a bold title and a one-line message.
    It slides open from 100 x 60 to 325 x 60 in 250 ms and closes by itself
    after 5000 ms, or when clicked (outside its icon) while it has listeners,
    which are told first.

    A popup made by show() owns itself and is deleted when it closes; keep a
    SafePointer, never a plain pointer, to it. Message thread only. */
class SystemNotification  : public juce::Component,
                            private juce::Timer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** The user clicked the popup. It closes once every listener has
            returned: read it here, never keep its address. */
        virtual void notificationClicked (SystemNotification*) = 0;
    };

    enum IconType
    {
        checkIcon = 0,   // any other value shows no image
        crossIcon = 1
    };

    static constexpr int defaultCloseAfterMs = 5000;

    /** Creates and opens a popup. nullptr, with nothing made or shown, when
        there is no display (no primary display to place it on). */
    static SystemNotification* show (const juce::String& title, const juce::String& message, int iconType,
                                     int closeAfterMs = defaultCloseAfterMs);

    /** Closes every open popup at once without telling its listeners (shutdown). */
    static void closeAll();

    /** Where a popup starts and ends its slide within a display's user area. */
    static juce::Rectangle<int> openingBounds (juce::Rectangle<int> userArea);
    static juce::Rectangle<int> shownBounds (juce::Rectangle<int> userArea);

    /** Builds a popup that is not yet on the desktop (show() opens one). */
    SystemNotification (const juce::String& title, const juce::String& message, int iconType);
    ~SystemNotification() override;

    /** Listeners are told in the order they were added; not owned. */
    void addListener (Listener*);

    const juce::String& getTitle() const noexcept      { return title; }
    const juce::String& getMessage() const noexcept    { return message; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void animateIn (juce::Rectangle<int> userArea, int closeAfterMs);
    void timerCallback() override;

    juce::ComponentAnimator animator;
    juce::String title, message;
    std::unique_ptr<juce::Drawable> iconImage;
    // Image-fitted: a button background would draw a grey square behind the disc.
    juce::DrawableButton iconButton { "Icon", juce::DrawableButton::ImageFitted };
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemNotification)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Sends the keyboard focus back to the top modal window when it lands on a
    window that window blocks. A window manager activates a blocked window
    (a click on its task-bar button, the pointer entering it where the focus
    follows the mouse), and JUCE then hands the focus to what last held it
    there: typed keys and Escape were lost until the user clicked the dialog.

    Acts only when the system focus really is in the blocked window, and at
    most a few times in a short while, so a manager that insists on its own
    choice is not fought; once such a burst is over, a focus still left in a
    blocked window is sent back. One instance, made by the first modal
    window and deleted at shutdown. Message thread only. */
class ModalFocusKeeper  : private juce::FocusChangeListener,
                          private juce::MultiTimer,
                          private juce::DeletedAtShutdown
{
public:
    /** Starts watching the focus; later calls do nothing. */
    static void install();

    /** How many times the focus was sent back so far. */
    static int getReturnCount();

    /** At most this many returns within returnWindowMs. */
    static constexpr int maxReturns = 3;
    static constexpr juce::uint32 returnWindowMs = 2000;

private:
    ModalFocusKeeper();
    ~ModalFocusKeeper() override;

    void globalFocusChanged (juce::Component* focused) override;
    void timerCallback (int timerId) override;
    void returnFocusFrom (juce::Component* focused);
    void followFocusInto (juce::Component& window);
    void followUp();

    enum TimerId { followUpTimer, burstEndTimer };
    static constexpr int followUpIntervalMs = 20;
    static constexpr juce::uint32 followUpMs = 1000;

    juce::Array<juce::uint32> recentReturns;
    bool holdingBack = false;
    juce::Component::SafePointer<juce::Component> returning;
    juce::uint32 returnStarted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalFocusKeeper)
};

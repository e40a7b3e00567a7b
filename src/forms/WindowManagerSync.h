#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a top-level window and the window manager in step where JUCE does
    not: the window's UTF-8 name for task bars (_NET_WM_NAME), set whenever
    the title or the system window changes, and the window's position as
    JUCE holds it.

    JUCE reads a window's position back from the X server after each
    reparenting or configure event. A manager that takes the window into a
    frame first made at 0,0 (openbox) and then moves the frame to the
    window's place sends no event for that move when the window's place on
    the screen is the one it asked for; a read that fell between the two
    stays, and JUCE then moves the window to 0,0 at its first paint with a
    new backing image, stores that corner or centres dialogs around it. A position reported while the
    manager is still taking the window in is put back to the last one
    reported outside that state (a few times at most, so a manager that
    keeps the window unmapped and reports another place gets its way).

    A name that could not be written (the program's own X connection could
    not be opened, a server at its client limit) is written again a few
    seconds later, until it is.

    attachTo creates one that lives as long as the window. Message thread
    only. */
class WindowManagerSync  : private juce::ComponentListener,
                           private juce::Timer
{
public:
    static void attachTo (juce::Component& topLevelWindow);

    /** How many positions read while a manager took a window in were put
        back, over all windows. */
    static int getPutBackCount() noexcept;

private:
    explicit WindowManagerSync (juce::Component&);
    ~WindowManagerSync() override;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentNameChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;

    void updateNameHint();

    juce::Component& window;
    juce::Point<int> placed;
    int putBacks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowManagerSync)
};

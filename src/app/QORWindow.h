#pragma once

#include "app/QorTaskbarComponent.h"
#include "app/StrandedEventWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's one top-level window. Closing hides it to the tray icon
    (or minimises it while the icon is in no tray); its position and size
    are remembered in the setting window_state, written once they have
    stayed unchanged for stateSaveDelayMs and when the window is deleted. */
class QORWindow  : public juce::DocumentWindow,
                   private juce::Timer
{
public:
    static constexpr int stateSaveDelayMs = 500;

    /** withTray: whether the desktop has a notification area at start, so
        that the window may start hidden. The tray icon is made either way. */
    QORWindow (const juce::String& title, bool withTray);
    ~QORWindow() override;

    void resized() override;
    void moved() override;
    juce::BorderSize<int> getBorderThickness() override;
    void closeButtonPressed() override;
    /** Raised by a click while a dialog is modal: the dialogs stay above. */
    void broughtToFront() override;

    /** Shows the window and brings it to the front (a second start). */
    void showAndRaise();

    QorTaskbarComponent* getTrayIcon() const noexcept   { return trayIcon.get(); }

private:
    void windowStateChanged();
    void timerCallback() override;
    void writePendingState();

    std::unique_ptr<QorTaskbarComponent> trayIcon;
    // One for each of our windows that has display frames: the main window
    // may start hidden, with no window of its own until it is first shown.
    StrandedEventWake eventWake { *this };
    std::unique_ptr<StrandedEventWake> trayEventWake;
    bool initialised = false;
    juce::String pendingState;   // the visible window's last state, not yet written

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QORWindow)
};

#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

class QORWindow;

/** The notification-area icon: any click opens the menu to show the window,
    check for updates or quit. */
class QorTaskbarComponent  : public juce::SystemTrayIconComponent,
                             private juce::Timer
{
public:
    enum MenuItem
    {
        showWindowItem = 1,
        exitItem = 2,
        checkForUpdatesItem = 3
    };

    explicit QorTaskbarComponent (QORWindow& window);
    ~QorTaskbarComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;

    /** A tray that gives the icon up (or restarts) may ask the icon's
        window to close: the icon stays, and the dock watch asks the tray
        to take it again. */
    void userTriedToCloseWindow() override;
    /** Raised by a click while a dialog is modal: the dialogs stay above. */
    void broughtToFront() override;

    /** The menu as shown: show, check for updates, a separator, exit. */
    static juce::PopupMenu createMenu();

    /** What a chosen menu item does; 0 (dismissed) does nothing. */
    void menuItemChosen (int result);

    /** The 32 x 32 tray image, drawn from our own SVG. */
    static juce::Image createTrayImage();

    /** Whether the icon sits in the tray; while it does not and a tray
        runs, the tray is asked again, at growing intervals (1 s to 8 s),
        after a window manager that took the icon up has let it go;
        checked every 2 s while docked. A
        dock request can be lost in a race with the tray, and a tray that
        restarts drops its icons back onto the root. */
    void checkDocking();

private:
    struct DockWatch  : juce::Timer
    {
        explicit DockWatch (QorTaskbarComponent& o) : owner (o)   {}
        void timerCallback() override   { owner.checkDocking(); }
        QorTaskbarComponent& owner;
    };

    void timerCallback() override;

    QORWindow& window;
    DockWatch dockWatch { *this };
    int undockedChecks = 0;
    /** What the tray shows behind an opaque icon, read from the display. */
    juce::Image readBackground();

    juce::Image iconAtSize, trayBackground;
    bool sizeRequestPending = true, backgroundPending = true, askedSinceDocked = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QorTaskbarComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorTaskbarComponent)
};

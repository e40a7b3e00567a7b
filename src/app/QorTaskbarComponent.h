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
    /** Raised by a click while a dialog is modal: the dialogs stay above.
        Also called when a tray maps the icon: the dock watch looks soon. */
    void broughtToFront() override;

    /** The menu as shown: show, check for updates, a separator, exit. */
    static juce::PopupMenu createMenu();

    /** What a chosen menu item does; 0 (dismissed) does nothing. */
    void menuItemChosen (int result);

    /** The 32 x 32 tray image, drawn from our own SVG. */
    static juce::Image createTrayImage();

    /** Whether the icon is shown in a running tray now: in it, viewable
        and on the screen (asks the display). */
    bool isShownInTray() const;

    /** Whether the icon sits in the running tray, shown or out of sight
        with a panel that hides itself (the pointer shows it again), so
        that a window hidden to it can be brought back (asks the display). */
    bool isInTray() const;

    /** Looks whether the icon is shown in the tray. While no tray runs
        there is no icon window at all; when one appears (a tray that
        starts late or anew owns the tray selection through a new window)
        it is offered the icon at once. A tray that has not taken the icon
        is offered it again at growing intervals (1 s to 8 s), each time in
        a new window: a tray may ignore a window it has seen before
        (lxpanel) and destroys its icons when it dies (tint2). The window
        is never shown before a tray took it: a window manager would frame
        it first. Checked every 2 s while docked. An icon the running tray
        holds out of sight (a panel that hides itself) stays where it is. */
    void checkDocking();

private:
    struct DockWatch  : juce::Timer
    {
        explicit DockWatch (QorTaskbarComponent& o) : owner (o)   {}
        void timerCallback() override   { owner.checkDocking(); }
        QorTaskbarComponent& owner;
    };

    void timerCallback() override;

    /** Puts the icon in a new window, hidden, and asks the tray to take it. */
    void offerToTray (juce::uint64 tray);

    /** The side asked for before a tray has sized the icon, as JUCE asks. */
    static constexpr int defaultSide = 22;

    QORWindow& window;
    DockWatch dockWatch { *this };
    juce::uint64 trayAsked = 0;   // the manager window of the tray last offered the icon
    int offers = 0;               // offers to that tray since the icon was last shown in it
    int checksSinceOffer = 0;

    /** What the tray shows behind an opaque icon, read from the display. */
    juce::Image readBackground();

    juce::Image iconAtSize, trayBackground;
    bool sizeRequestPending = true, backgroundPending = true, askedSinceDocked = false;
    juce::uint32 lastPaint = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QorTaskbarComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorTaskbarComponent)
};

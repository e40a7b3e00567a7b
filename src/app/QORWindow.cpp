#include "app/QORWindow.h"
#include "app/DarkLookAndFeel.h"
#include "app/QorComponent.h"
#include "app/QorIcon.h"
#include "forms/DialogComponent.h"
#include "forms/WindowManagerSync.h"
#include "records/Settings.h"

#include <utility>

QORWindow::QORWindow (const juce::String& title, bool withTray)
    : DocumentWindow (title, juce::Colour (0xff202020), DocumentWindow::minimiseButton | DocumentWindow::closeButton, true)
{
    DarkLookAndFeel::markAsMainWindow (*this);

    // The title bar first, so the window is sized around the content's size.
    setTitleBarHeight (25);
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);

    setContentOwned (new QorComponent (this), true);
    centreWithSize (getWidth(), getHeight());
    setResizable (true, false);

    // What makes a new system window (setOpaque), the icon the desktop shows
    // for it (task list, switcher; the title bar draws none) and its stored
    // place all come before the first show: shown earlier, the window was
    // mapped twice, or seen centred and then moved.
    setOpaque (false);
    if (auto* peer = getPeer())
        peer->setIcon (createQorIcon (64));

    const auto state = getSetting ("window_state");
    if (state.isNotEmpty())
        restoreWindowStateFromString (state);

    WindowManagerSync::attachTo (*this);

    // Hidden at start only when there is a tray to bring it back from.
    const bool startHidden = getSettingInt ("hide_main_window_on_startup") != 0;
    if (startHidden && ! withTray)
        juce::Logger::writeToLog ("No system tray: showing the main window although it should start hidden");
    if (! startHidden || ! withTray)
        setVisible (true);

    // Made also without a tray: it goes into one that starts later.
    trayIcon = std::make_unique<QorTaskbarComponent> (*this);
    trayEventWake = std::make_unique<StrandedEventWake> (*trayIcon);

    initialised = true;
}

QORWindow::~QORWindow()
{
    writePendingState();
    trayEventWake = nullptr;
    trayIcon = nullptr;
    clearContentComponent();
}

juce::BorderSize<int> QORWindow::getBorderThickness()
{
    return juce::BorderSize<int> (5);
}

void QORWindow::windowStateChanged()
{
    if (! isVisible() || ! initialised)
        return;

    // A drag moves or resizes the window on every mouse event; one database
    // write per event would be a commit each, so only the settled state goes.
    pendingState = getWindowStateAsString();
    startTimer (stateSaveDelayMs);
}

void QORWindow::timerCallback()
{
    writePendingState();
}

void QORWindow::writePendingState()
{
    stopTimer();

    if (pendingState.isEmpty())
        return;

    // Written only when it changed; a failed write is logged by the store.
    const auto state = std::exchange (pendingState, {});
    if (state != getSetting ("window_state"))
        setSetting ("window_state", state);

    // The content's size, which the next start gives the content back.
    if (auto* content = getContentComponent())
    {
        if (getSettingInt ("window_width") != content->getWidth())
            setSettingInt ("window_width", content->getWidth());
        if (getSettingInt ("window_height") != content->getHeight())
            setSettingInt ("window_height", content->getHeight());
    }
}

void QORWindow::resized()
{
    DocumentWindow::resized();
    windowStateChanged();
}

void QORWindow::moved()
{
    windowStateChanged();
}

void QORWindow::closeButtonPressed()
{
    // Without the icon in a running tray a hidden window could only come
    // back through a second start, so it is minimised instead. An icon in a
    // panel that hides itself is in reach: the pointer shows the panel.
    if (trayIcon != nullptr && trayIcon->isInTray())
        setVisible (false);
    else
        setMinimised (true);
}

void QORWindow::broughtToFront()
{
    if (isCurrentlyBlockedByAnotherModalComponent())
        DialogComponent::keepModalWindowsInFront();
}

void QORWindow::showAndRaise()
{
    setVisible (true);
    if (isMinimised())
        setMinimised (false);
    toFront (true);
}

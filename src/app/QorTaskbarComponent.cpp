#include "app/QorTaskbarComponent.h"
#include "app/QORWindow.h"
#include "app/QorIcon.h"
#include "app/JuceDisplay.h"
#include "engine/Manager.h"
#include "forms/DialogComponent.h"
#include "platform/SystemTray.h"
#include "records/LanguageRegistry.h"

#include <utility>

QorTaskbarComponent::QorTaskbarComponent (QORWindow& w)
    : window (w)
{
    // JUCE's own setIconImage is not used: it maps the icon's window on the
    // root right after asking the tray, where a window manager may frame it
    // before the tray takes it. Our paint draws the image.
    setIconTooltip (qor::translate ("App_Title"));
    checkDocking();
}

QorTaskbarComponent::~QorTaskbarComponent()
{
    dockWatch.stopTimer();
    stopTimer();
}

bool QorTaskbarComponent::isShownInTray() const
{
    auto* handle = getWindowHandle();
    return handle != nullptr && getTrayManager() != 0 && isTrayIconDocked (handle) && isTrayIconShown (handle);
}

bool QorTaskbarComponent::isInTray() const
{
    auto* handle = getWindowHandle();
    return handle != nullptr && isTrayIconHeldByTray (handle, getTrayManager());
}

void QorTaskbarComponent::checkDocking()
{
    auto* handle = getWindowHandle();
    if (handle != nullptr && isTrayIconDocked (handle))
    {
        // Taken: shown from now on, and clicks reach the component. Mapped
        // now it is mapped inside the tray, no longer on the root.
        if (! isVisible())
            setVisible (true);
        if (mapDockedTrayIcon (handle))
            juce::Logger::writeToLog ("The tray icon was in the tray but not shown: showing it");

        if (isTrayIconShown (handle))
        {
            if (std::exchange (offers, 0) > 0 || checksSinceOffer > 0)
            {
                backgroundPending = true;
                repaint();
            }
            checksSinceOffer = 0;
            askedSinceDocked = false;
            dockWatch.startTimer (2000);
            return;
        }

        // Held out of sight by the tray that runs: a panel that hides itself
        // (or hides chosen icons) keeps it so on purpose, and offered anew
        // it would get a new window every few seconds for as long as the
        // panel hides. It stays in its slot; the size is asked again, as a
        // tray that gave it no room for lack of a minimum size sizes it by
        // that. A tray that died or gave up the selection no longer holds
        // it: the checks below offer it to the one that runs.
        if (isTrayIconHeldByTray (handle, getTrayManager()))
        {
            sizeRequestPending = true;
            repaint();
            dockWatch.startTimer (++checksSinceOffer < 4 ? 500 : 2000);
            return;
        }
    }

    const auto tray = getTrayManager();
    if (tray == 0)
    {
        // Nothing to dock in: no window at all (its frames would cost CPU,
        // and a dead tray may have left it on the root), looked for again
        // every 2 s.
        if (isOnDesktop())
        {
            setVisible (false);
            removeFromDesktop();
        }
        trayAsked = 0;
        dockWatch.startTimer (2000);
        return;
    }

    if (tray != trayAsked || (handle != nullptr && isTrayIconHeldByWindowManager (handle)))
    {
        offerToTray (tray);
        return;
    }

    // The tray has not taken the icon (yet): the first offer after it was
    // shown waits one look, so a tray still busy with it is not asked twice;
    // then 1, 2, 4 and at most 8 s between offers.
    const int looksToWait = offers == 0 ? 2 : 2 << juce::jmin (2, offers - 1);
    if (++checksSinceOffer < looksToWait)
    {
        dockWatch.startTimer (500);
        return;
    }
    offerToTray (tray);
}

void QorTaskbarComponent::offerToTray (juce::uint64 tray)
{
    if (tray == trayAsked && ! std::exchange (askedSinceDocked, true))
        juce::Logger::writeToLog ("The tray icon is not in the tray: asking the tray to take it again");

    // Hidden until a tray maps it inside its own window: JUCE maps a visible
    // component's window on the root.
    setVisible (false);
    if (isOnDesktop())
        removeFromDesktop();

    // Not opaque, JUCE makes the icon's window 32-bit ARGB, which a tray
    // that offers no such visual cannot embed (tint2 without a compositor):
    // such a tray gets a window of the default depth, drawn on its own
    // background.
    setOpaque (getTrayVisualDepth() != 32);
    addToDesktop (0);

    auto* display = getJuceDisplay();
    auto* handle = getWindowHandle();
    const int side = juce::jmax (getWidth(), getHeight());
    requestTrayIconSize (display, handle, side > 1 ? side : defaultSide);
    requestTrayDock (display, handle, tray);

    trayAsked = tray;
    ++offers;
    checksSinceOffer = 0;
    sizeRequestPending = true;
    backgroundPending = true;
    dockWatch.startTimer (500);
}

juce::Image QorTaskbarComponent::createTrayImage()
{
    return createQorIcon (32);
}

void QorTaskbarComponent::paint (juce::Graphics& g)
{
    // JUCE rewrites the window's size hints without the minimum size
    // whenever it sets the window's bounds: before the first paint, and
    // before a paint that needs its back buffer again, which it lets go
    // after 3 s without one. A tray reading those gives the icon no room.
    // Ours go after, on the same connection.
    const auto now = juce::Time::getMillisecondCounter();
    if (std::exchange (sizeRequestPending, false) || lastPaint == 0 || now - lastPaint >= 2000)
    {
        const int side = juce::jmax (getWidth(), getHeight());
        requestTrayIconSize (getJuceDisplay(), getWindowHandle(), side > 1 ? side : defaultSide);
    }
    lastPaint = juce::jmax (now, 1u);

    if (isOpaque())
    {
        if (std::exchange (backgroundPending, false))
            trayBackground = readBackground();
        if (trayBackground.getBounds() == getLocalBounds())
            g.drawImageAt (trayBackground, 0, 0);
        else
            g.fillAll (juce::Colour (0xff202020));
    }

    // Drawn at whatever size the tray gave, not the 32-pixel image clipped.
    const int side = juce::jmin (getWidth(), getHeight());
    if (side <= 0)
        return;
    if (iconAtSize.getWidth() != side)
        iconAtSize = createQorIcon (side);
    g.drawImageAt (iconAtSize, (getWidth() - side) / 2, (getHeight() - side) / 2);
}

juce::Image QorTaskbarComponent::readBackground()
{
    std::vector<juce::uint32> rgb;
    if (! readTrayBackground (getWindowHandle(), getWidth(), getHeight(), rgb))
        return {};

    juce::Image image (juce::Image::RGB, getWidth(), getHeight(), false);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (0xff000000 | rgb[(size_t) (y * image.getWidth() + x)]));
    return image;
}

void QorTaskbarComponent::resized()
{
    // The tray fixes one side (its height, or its width when it stands
    // upright) and takes the other from our size hints: ask for a square.
    sizeRequestPending = true;
    backgroundPending = true;
    repaint();
}

void QorTaskbarComponent::moved()
{
    sizeRequestPending = true;
    backgroundPending = true;
    repaint();
}

void QorTaskbarComponent::userTriedToCloseWindow()
{
    // Checked soon, not in the request's own event: the tray may still be
    // letting the window go.
    dockWatch.startTimer (500);
}

void QorTaskbarComponent::broughtToFront()
{
    // A tray that took the hidden icon has mapped it: clicks reach it once
    // the watch has seen it docked.
    if (! isVisible())
        dockWatch.startTimer (50);

    if (isCurrentlyBlockedByAnotherModalComponent())
        DialogComponent::keepModalWindowsInFront();
}

void QorTaskbarComponent::mouseDown (const juce::MouseEvent&)
{
    startTimer (50);
}

juce::PopupMenu QorTaskbarComponent::createMenu()
{
    juce::PopupMenu menu;
    menu.addItem (showWindowItem, qor::translate ("Context_ShowQZ"));
    menu.addItem (checkForUpdatesItem, qor::translate ("Context_CheckForUpdates"));
    menu.addSeparator();
    menu.addItem (exitItem, qor::translate ("Context_ExitQZ"));
    return menu;
}

void QorTaskbarComponent::timerCallback()
{
    stopTimer();

    juce::WeakReference<QorTaskbarComponent> safe (this);
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (
                                    juce::Rectangle<int> (1, 1).withPosition (juce::Desktop::getMousePosition())),
                                [safe] (int result)
                                {
                                    if (safe != nullptr)
                                        safe->menuItemChosen (result);
                                });

    // The click gave the icon's window the keyboard focus. A panel that
    // hides itself takes the icon out of sight while the pointer goes up to
    // the menu, the focus goes with it, and the toolkit closes a menu once
    // none of the program's windows has the focus: the menu takes it.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* menu = desktop.getComponent (i); menu->getName() == "menu" && menu->isShowing())
            if (auto* peer = menu->getPeer())
            {
                peer->grabFocus();
                break;
            }
}

void QorTaskbarComponent::menuItemChosen (int result)
{
    switch (result)
    {
        case showWindowItem:
            // Hidden, minimised or behind other windows: back in front.
            window.showAndRaise();
            break;
        case checkForUpdatesItem:
            Manager::getInstance().requestUpdateCheck (true);
            break;
        case exitItem:
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
            break;
        default:
            break;
    }
}

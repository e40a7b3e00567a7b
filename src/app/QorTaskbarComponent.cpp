#include "app/QorTaskbarComponent.h"
#include "app/QORWindow.h"
#include "app/QorIcon.h"
#include "engine/Manager.h"
#include "forms/DialogComponent.h"
#include "platform/SystemTray.h"
#include "records/LanguageRegistry.h"

#include <utility>

QorTaskbarComponent::QorTaskbarComponent (QORWindow& w)
    : window (w)
{
    // Not opaque, JUCE makes the icon's window 32-bit ARGB, which a tray
    // that offers no such visual cannot embed (tint2 without a compositor):
    // such a tray gets a window of the default depth, drawn on its own
    // background.
    setOpaque (getTrayVisualDepth() != 32);
    setIconImage (createTrayImage(), createTrayImage());
    setIconTooltip (qor::translate ("App_Title"));
    dockWatch.startTimer (500);
}

QorTaskbarComponent::~QorTaskbarComponent()
{
    dockWatch.stopTimer();
    stopTimer();
}

void QorTaskbarComponent::checkDocking()
{
    auto* handle = getWindowHandle();
    if (handle == nullptr || isTrayIconDocked (handle))
    {
        if (std::exchange (undockedChecks, 0) > 0)
        {
            backgroundPending = true;
            repaint();
        }
        askedSinceDocked = false;
        if (mapDockedTrayIcon (handle))
            juce::Logger::writeToLog ("The tray icon was in the tray but not shown: showing it");
        dockWatch.startTimer (2000);
        return;
    }

    // One check apart: a tray still busy with the first request must not get
    // a second one, or it embeds the icon twice and leaves an empty slot.
    if (++undockedChecks < 2)
        return;

    // A window manager that took the icon up as a window of its own keeps
    // it whatever the tray is asked: it lets it go first, and the next check
    // asks the tray.
    const int nextCheck = juce::jmin (8000, 1000 << juce::jmin (3, undockedChecks - 2));
    if (isTrayIconHeldByWindowManager (handle))
    {
        withdrawTrayIcon (handle);
        dockWatch.startTimer (nextCheck);
        return;
    }

    if (requestTrayDock (handle))
    {
        if (! std::exchange (askedSinceDocked, true))
            juce::Logger::writeToLog ("The tray icon is not in the tray: asking the tray to take it again");
        sizeRequestPending = true;
        backgroundPending = true;
        repaint();
    }
    dockWatch.startTimer (nextCheck);
}

juce::Image QorTaskbarComponent::createTrayImage()
{
    return createQorIcon (32);
}

void QorTaskbarComponent::paint (juce::Graphics& g)
{
    // JUCE rewrites the window's size hints whenever it sets the window's
    // bounds, the last time just before the first paint: ours go after.
    if (std::exchange (sizeRequestPending, false))
        requestTrayIconSize (getWindowHandle(), juce::jmax (getWidth(), getHeight()));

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
}

void QorTaskbarComponent::menuItemChosen (int result)
{
    switch (result)
    {
        case showWindowItem:
            window.setVisible (true);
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

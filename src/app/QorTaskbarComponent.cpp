#include "app/QorTaskbarComponent.h"
#include "app/QORWindow.h"
#include "app/QorIcon.h"
#include "engine/Manager.h"
#include "records/LanguageRegistry.h"

QorTaskbarComponent::QorTaskbarComponent (QORWindow& w)
    : window (w)
{
    setIconImage (createTrayImage(), createTrayImage());
    setIconTooltip (qor::translate ("App_Title"));
}

QorTaskbarComponent::~QorTaskbarComponent()
{
    stopTimer();
}

juce::Image QorTaskbarComponent::createTrayImage()
{
    return createQorIcon (32);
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

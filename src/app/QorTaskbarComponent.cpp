#include "app/QorTaskbarComponent.h"
#include "app/QORWindow.h"
#include "engine/Manager.h"
#include "records/LanguageRegistry.h"

#include <QorResources.h>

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
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    if (auto drawable = juce::Drawable::createFromImageData (QorResources::tray_svg, (size_t) QorResources::tray_svgSize))
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    return image;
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

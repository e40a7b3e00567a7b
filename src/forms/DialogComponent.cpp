#include "forms/DialogComponent.h"

DialogComponent::DialogComponent() = default;

DialogComponent::~DialogComponent()
{
    if (window != nullptr)
        window->removeKeyListener (this);
    window.reset();
}

juce::DialogWindow* DialogComponent::createWindow (const juce::String& title, bool escapeCloses)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title.isNotEmpty() ? title : getDialogTitle();
    options.dialogBackgroundColour = juce::Colour (0xffffffff);
    options.content.setNonOwned (this);
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = escapeCloses;
    options.useNativeTitleBar = false;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;

    auto* created = options.create();
    created->setOpaque (false);
    // The window passes the focus on to its first control, also when the
    // system activates it later; it never keeps it itself.
    created->setWantsKeyboardFocus (false);
    return created;
}

juce::DialogWindow* DialogComponent::showDialog (const juce::String& title)
{
    auto* created = createWindow (title, true);
    created->enterModalState (true, nullptr, false);
    // create() turns always-on-top on whenever any such window exists.
    created->setAlwaysOnTop (isAlwaysOnTop());
    setWindow (created);
    created->addKeyListener (this);
    created->setResizable (isResizable(), false);
    focusFirstControl();
    return created;
}

juce::DialogWindow* DialogComponent::showNonModal (const juce::String& title)
{
    auto* created = createWindow (title, false);
    created->setVisible (true);
    created->setAlwaysOnTop (isAlwaysOnTop());
    setWindow (created);
    created->addKeyListener (this);
    created->setResizable (isResizable(), false);
    focusFirstControl();
    return created;
}

void DialogComponent::focusFirstControl()
{
    if (auto traverser = createKeyboardFocusTraverser())
        if (auto* first = traverser->getDefaultComponent (this))
            first->grabKeyboardFocus();
}

void DialogComponent::setWindow (juce::DialogWindow* newWindow)
{
    if (newWindow != window.get())
    {
        if (window != nullptr)
            window->removeKeyListener (this);

        window.reset (newWindow);
    }

    if (window != nullptr && getTitleBarButtons() == 0)
    {
        if (auto* close = window->getCloseButton())
            close->setVisible (false);

        window->setTitleBarHeight (5);   // lays the window out and repaints its title bar
    }
}

void DialogComponent::closeDialog()
{
    if (window == nullptr)
        return;

    window->removeKeyListener (this);
    window->exitModalState (0);
    window->setVisible (false);

    // Whatever event closed the dialog may still be on the stack inside the
    // window; the posted message deletes it once that has returned (or when
    // the message is dropped at shutdown).
    std::shared_ptr<juce::DialogWindow> retired (window.release());
    juce::MessageManager::callAsync ([retired]() mutable { retired.reset(); });
}

#include "forms/DialogComponent.h"
#include "forms/ModalFocusKeeper.h"
#include "forms/WindowManagerSync.h"
#include "platform/WindowStacking.h"

#include <utility>
#include <vector>

DialogComponent::DialogComponent() = default;

DialogComponent::~DialogComponent()
{
    if (window != nullptr)
        window->removeKeyListener (this);
    unwatch();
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
    WindowManagerSync::attachTo (*created);
    created->setOpaque (false);
    // The window passes the focus on to its first control, also when the
    // system activates it later; it never keeps it itself.
    created->setWantsKeyboardFocus (false);
    return created;
}

juce::DialogWindow* DialogComponent::showDialog (const juce::String& title)
{
    const auto below = currentFocusHolder();
    auto* created = createWindow (title, true);
    // create() turns always-on-top on whenever any such window exists. A
    // change makes a new system window, so it comes before the window is
    // shown and focused: made after, the new window never gets the focus and
    // typing goes to whatever is under the mouse.
    created->setAlwaysOnTop (isAlwaysOnTop());
    // Before the window is mapped: a window manager reads the hints then.
    markModalDialog (created->getWindowHandle(), windowBlockedBy (below));
    ModalFocusKeeper::install();
    created->enterModalState (true, nullptr, false);
    setWindow (created);
    created->addKeyListener (this);
    created->setResizable (isResizable(), false);
    watch (created, below);
    focusFirstControl();
    return created;
}

juce::DialogWindow* DialogComponent::showNonModal (const juce::String& title)
{
    const auto below = currentFocusHolder();
    auto* created = createWindow (title, false);
    created->setAlwaysOnTop (isAlwaysOnTop());
    created->setVisible (true);
    setWindow (created);
    created->addKeyListener (this);
    created->setResizable (isResizable(), false);
    watch (created, below);
    focusFirstControl();
    return created;
}

void DialogComponent::markAsModalDialog (juce::Component& w, juce::Component* owner)
{
    // An alert is laid out, size by size, after its system window is made.
    // A window manager applies each request in its own time, and JUCE reads
    // the window back in between: the alert took an early size's place and
    // kept it. A window made now is made at the final place and size.
    if (auto* top = dynamic_cast<juce::TopLevelWindow*> (&w); top != nullptr && top->isOnDesktop() && ! top->isVisible())
    {
        top->removeFromDesktop();
        top->addToDesktop();
    }

    markModalDialog (w.getWindowHandle(), windowBlockedBy (owner != nullptr ? juce::Component::SafePointer<juce::Component> (owner) : currentFocusHolder()));
    WindowManagerSync::attachTo (w);
    ModalFocusKeeper::install();
}

void* DialogComponent::windowBlockedBy (juce::Component::SafePointer<juce::Component> below)
{
    // The dialog it is opened over, else the window that had the focus; a
    // link posted while the program has no focus still lands over the
    // dialog that is up.
    auto& modals = *juce::ModalComponentManager::getInstance();
    juce::Component* under = modals.getNumModalComponents() > 0 ? modals.getModalComponent (0) : below.getComponent();
    if (under == nullptr || ! under->isShowing())
        return nullptr;

    auto* peer = under->getPeer();
    if (peer == nullptr || dynamic_cast<juce::TopLevelWindow*> (&peer->getComponent()) == nullptr)
        return nullptr;
    return peer->getNativeHandle();
}

void DialogComponent::focusFirstControl()
{
    if (auto traverser = createKeyboardFocusTraverser())
    {
        if (auto* first = traverser->getDefaultComponent (this))
        {
            first->grabKeyboardFocus();
            return;
        }
    }

    // A window that holds no focus is never JUCE's active window: its close
    // button stays disabled, and that button's Escape shortcut swallows
    // Escape. With every control disabled (or none) nothing could close a
    // modal dialog, so the window takes the focus itself.
    if (window != nullptr && window->isShowing())
    {
        window->setWantsKeyboardFocus (true);
        window->grabKeyboardFocus();
    }
}

juce::Component::SafePointer<juce::Component> DialogComponent::currentFocusHolder()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        return focused;
    return juce::TopLevelWindow::getActiveTopLevelWindow();
}

void DialogComponent::watch (juce::DialogWindow* w, juce::Component::SafePointer<juce::Component> below)
{
    focusReturn.previous = below;
    w->addComponentListener (&focusReturn);
}

void DialogComponent::unwatch()
{
    if (window != nullptr)
        window->removeComponentListener (&focusReturn);
    focusReturn.previous = nullptr;
}

void DialogComponent::FocusReturn::componentVisibilityChanged (juce::Component& w)
{
    if (w.isVisible() || previous == nullptr)
        return;

    // JUCE ends a hidden window's modal state only later; the window below
    // is blocked until then, so it takes the focus after that.
    w.exitModalState (0);
    returnFocusLater (previous);
}

void DialogComponent::returnFocusLater (juce::Component::SafePointer<juce::Component> target)
{
    juce::MessageManager::callAsync ([target]
    {
        if (target != nullptr && target->isShowing() && ! target->isCurrentlyBlockedByAnotherModalComponent())
            target->grabKeyboardFocus();
    });
}

void DialogComponent::FocusReturn::componentBroughtToFront (juce::Component& w)
{
    // Raised while blocked, or while modal over another modal window: JUCE
    // follows with its own restack of the modal windows, bottom one last.
    const bool overAnother = w.isCurrentlyModal (false)
                          && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 1;
    if (overAnother || w.isCurrentlyBlockedByAnotherModalComponent())
        keepModalWindowsInFront();
}

void DialogComponent::keepModalWindowsInFront()
{
    static bool pending = false;
    if (std::exchange (pending, true))
        return;

    juce::MessageManager::callAsync ([]
    {
        pending = false;

        auto& modals = *juce::ModalComponentManager::getInstance();
        std::vector<void*> bottomFirst;
        juce::ComponentPeer* top = nullptr;
        for (int i = modals.getNumModalComponents(); --i >= 0;)
        {
            auto* modal = modals.getModalComponent (i);
            auto* peer = modal != nullptr && modal->isShowing() ? modal->getPeer() : nullptr;
            if (peer == nullptr || peer == top)
                continue;
            bottomFirst.push_back (peer->getNativeHandle());
            top = peer;
        }
        if (top == nullptr)
            return;

        // A round trip on JUCE's own connection sends its queued restack
        // before ours is looked at. Only a wrong order is mended: the restack
        // is reported back as a bring-to-front, which must not start another.
        const bool focused = top->isFocused();
        if (! isStackedInOrder (bottomFirst))
            bringWindowsToFront (bottomFirst);
        if (! focused)
            top->grabFocus();
    });
}

void DialogComponent::setWindow (juce::DialogWindow* newWindow)
{
    if (newWindow != window.get())
    {
        if (window != nullptr)
            window->removeKeyListener (this);
        unwatch();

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
    window->setVisible (false);   // the focus goes back to what held it before
    unwatch();

    // Whatever event closed the dialog may still be on the stack inside the
    // window; the posted message deletes it once that has returned (or when
    // the message is dropped at shutdown).
    std::shared_ptr<juce::DialogWindow> retired (window.release());
    juce::MessageManager::callAsync ([retired]() mutable { retired.reset(); });
}

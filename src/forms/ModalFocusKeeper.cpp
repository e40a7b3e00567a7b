#include "forms/ModalFocusKeeper.h"
#include "platform/WindowStacking.h"

#include <utility>

namespace
{
    ModalFocusKeeper* keeper = nullptr;
    int returns = 0;

    /** The window of the top modal component that can take the focus; null
        for none, or for a menu or other popup, which managers never focus. */
    juce::ComponentPeer* topModalWindow()
    {
        auto* top = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        auto* peer = top != nullptr && top->isShowing() ? top->getPeer() : nullptr;
        if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
            return nullptr;
        return peer;
    }

    /** A window of ours that holds the system focus while a modal window
        blocks it, or null. JUCE's record of the focus is asked first; the
        windows themselves when JUCE missed the focus coming in. */
    juce::Component* focusedBlockedWindow()
    {
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
            focused != nullptr && focused->isCurrentlyBlockedByAnotherModalComponent())
            return focused;

        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            auto& window = peer->getComponent();
            if (window.isShowing() && window.isCurrentlyBlockedByAnotherModalComponent() && peer->isFocused())
                return &window;
        }
        return nullptr;
    }
}

void ModalFocusKeeper::install()
{
    if (keeper == nullptr)
        keeper = new ModalFocusKeeper();
}

int ModalFocusKeeper::getReturnCount()   { return returns; }

ModalFocusKeeper::ModalFocusKeeper()
{
    // Desktop is deleted at shutdown too, after the objects made after it.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ModalFocusKeeper::~ModalFocusKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    keeper = nullptr;
}

void ModalFocusKeeper::globalFocusChanged (juce::Component* focused)
{
    returnFocusFrom (focused);
}

void ModalFocusKeeper::returnFocusFrom (juce::Component* focused)
{
    if (focused == nullptr || ! focused->isCurrentlyBlockedByAnotherModalComponent())
        return;

    auto* blocked = focused->getPeer();
    auto* target = topModalWindow();
    if (blocked == nullptr || target == nullptr || target == blocked)
        return;

    // JUCE's own record of the focus can point into a window that no longer
    // has the system focus. When the top window has it (back already, by a
    // restack or a return), JUCE missed it coming in, and keys would go to
    // the blocked control: a control of the top window takes JUCE's focus.
    // Another program's focus is left alone.
    if (! blocked->isFocused())
    {
        if (target->isFocused())
            followFocusInto (target->getComponent());
        return;
    }

    const auto now = juce::Time::getMillisecondCounter();
    recentReturns.removeIf ([now] (juce::uint32 t) { return now - t >= returnWindowMs; });
    if (recentReturns.size() >= maxReturns)
    {
        if (! std::exchange (holdingBack, true))
            juce::Logger::writeToLog ("The focus keeps going to a window a dialog blocks; moving it back once that stops");
        // A manager that moves the focus with the pointer (i3) leaves it
        // wherever a quick sweep across the windows ended: it goes back
        // when the oldest return of the burst has run out.
        if (! isTimerRunning (burstEndTimer))
            startTimer (burstEndTimer, (int) (recentReturns.getFirst() + returnWindowMs - now) + 1);
        return;
    }
    recentReturns.add (now);
    holdingBack = false;

    ++returns;
    focusWindow (target->getNativeHandle());

    // JUCE may miss the window's focus-in when the focus comes back this
    // fast, and then leaves its own record on the blocked control: typed
    // text would go nowhere.
    followFocusInto (target->getComponent());
}

void ModalFocusKeeper::followFocusInto (juce::Component& window)
{
    // Once the window has the system focus, a control in it takes JUCE's.
    returning = &window;
    returnStarted = juce::Time::getMillisecondCounter();
    startTimer (followUpTimer, followUpIntervalMs);
}

void ModalFocusKeeper::timerCallback (int timerId)
{
    if (timerId == followUpTimer)
    {
        followUp();
        return;
    }

    stopTimer (burstEndTimer);
    returnFocusFrom (focusedBlockedWindow());
}

void ModalFocusKeeper::followUp()
{
    auto* window = returning.getComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr || ! peer->isFocused())
    {
        // Looked at first: on a busy machine the first look can come late.
        if (peer == nullptr || juce::Time::getMillisecondCounter() - returnStarted > followUpMs)
            stopTimer (followUpTimer);
        return;
    }

    stopTimer (followUpTimer);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || ! (window == focused || window->isParentOf (focused)))
        window->grabKeyboardFocus();
}

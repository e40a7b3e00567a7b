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
    if (focused == nullptr || ! focused->isCurrentlyBlockedByAnotherModalComponent())
        return;

    // JUCE's own record of the focus can point into a window that no longer
    // has the system focus (another program took it): that is left alone.
    auto* blocked = focused->getPeer();
    auto* target = topModalWindow();
    if (blocked == nullptr || target == nullptr || target == blocked || ! blocked->isFocused())
        return;

    const auto now = juce::Time::getMillisecondCounter();
    recentReturns.removeIf ([now] (juce::uint32 t) { return now - t >= returnWindowMs; });
    if (recentReturns.size() >= maxReturns)
    {
        if (! std::exchange (holdingBack, true))
            juce::Logger::writeToLog ("The focus keeps going to a window a dialog blocks; not moving it back for now");
        return;
    }
    recentReturns.add (now);
    holdingBack = false;

    ++returns;
    focusWindow (target->getNativeHandle());

    // JUCE may miss the window's focus-in when the focus comes back this
    // fast, and then leaves its own record on the blocked control: typed
    // text would go nowhere. Once the window has the focus, a control in it
    // takes JUCE's too.
    returning = &target->getComponent();
    returnStarted = now;
    startTimer (followUpIntervalMs);
}

void ModalFocusKeeper::timerCallback()
{
    auto* window = returning.getComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr || juce::Time::getMillisecondCounter() - returnStarted > followUpMs)
    {
        stopTimer();
        return;
    }

    if (! peer->isFocused())
        return;

    stopTimer();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || ! (window == focused || window->isParentOf (focused)))
        window->grabKeyboardFocus();
}

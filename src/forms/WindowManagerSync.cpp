#include "forms/WindowManagerSync.h"
#include "platform/WindowManagerState.h"

namespace
{
    // Openbox's frame is read at most twice (the reparenting and the
    // configure event before it); more means a manager that holds the
    // window unmapped elsewhere on purpose.
    constexpr int maxPutBacks = 4;
    int putBackTotal = 0;

    // The shared connection is tried again at most this often anyway.
    constexpr int nameRetryMs = 3000;
}

void WindowManagerSync::attachTo (juce::Component& topLevelWindow)
{
    new WindowManagerSync (topLevelWindow);   // deletes itself with the window
}

int WindowManagerSync::getPutBackCount() noexcept
{
    return putBackTotal;
}

WindowManagerSync::WindowManagerSync (juce::Component& w)
    : window (w), placed (w.getPosition())
{
    window.addComponentListener (this);
    updateNameHint();
}

WindowManagerSync::~WindowManagerSync()
{
    window.removeComponentListener (this);
}

void WindowManagerSync::componentMovedOrResized (juce::Component&, bool wasMoved, bool)
{
    if (! wasMoved || window.getPosition() == placed)
        return;

    auto* peer = window.getPeer();
    if (peer != nullptr && putBacks < maxPutBacks && isAwaitingWindowManager (peer->getNativeHandle()))
    {
        // JUCE asks for that place again too: where the window asked to be
        // when it was mapped, so the manager puts it there anyway.
        ++putBacks;
        ++putBackTotal;
        window.setTopLeftPosition (placed);
        return;
    }

    placed = window.getPosition();
    putBacks = 0;
}

void WindowManagerSync::componentVisibilityChanged (juce::Component&)
{
    putBacks = 0;
}

void WindowManagerSync::componentNameChanged (juce::Component&)
{
    updateNameHint();
}

void WindowManagerSync::componentParentHierarchyChanged (juce::Component&)
{
    // A new system window (JUCE makes one for some property changes).
    updateNameHint();
}

void WindowManagerSync::componentBeingDeleted (juce::Component&)
{
    delete this;
}

void WindowManagerSync::timerCallback()
{
    updateNameHint();
}

void WindowManagerSync::updateNameHint()
{
    auto* peer = window.getPeer();
    if (peer == nullptr || ! window.isOnDesktop() || setWindowNameHint (peer->getNativeHandle(), window.getName()))
        stopTimer();
    else
        startTimer (nameRetryMs);
}

#pragma once

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qortest
{

/** The alert windows on the desktop now. */
inline juce::Array<juce::AlertWindow*> openAlerts()
{
    juce::Array<juce::AlertWindow*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            found.add (a);
    return found;
}

/** Answers every open alert, as its first button would, and waits until
    they are gone. */
inline void dismissAlerts()
{
    for (auto* a : openAlerts())
        a->exitModalState (0);
    runMessagesUntil ([] { return openAlerts().isEmpty(); }, 2000);
}

} // namespace qortest

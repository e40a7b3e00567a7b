#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace qortest
{

/** Runs the JUCE message loop until done() holds or the time is up; returns
    done(). Posted calls (callAsync, MessageListener) are delivered meanwhile. */
bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs = 5000);

/** Posts a call and runs the message loop until it has run: the queue keeps
    order, so every message posted before it has been delivered by then (the
    barrier for "nothing was posted"). False when the time is up first. */
bool runMessagesPostedSoFar (int timeoutMs = 5000);

/** Runs the JUCE message loop for about ms milliseconds. */
void runMessagesFor (int ms);

} // namespace qortest

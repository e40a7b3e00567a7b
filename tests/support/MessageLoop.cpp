/*
 * Drives the JUCE message loop from test code: runMessagesUntil checks a condition between
 * dispatch slices of up to 10 ms, and runMessagesPostedSoFar builds a queue barrier on it by
 * posting a call that sets a shared flag.
 */
#include "support/MessageLoop.h"

#include <memory>

namespace qortest
{

bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Checked once more after the loop, so a condition met during the last slice still counts as
    // success.
    return done();
}

bool runMessagesPostedSoFar (int timeoutMs)
{
    // Shared: the call may still be queued when the time runs out.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return runMessagesUntil ([delivered] { return *delivered; }, timeoutMs);
}

void runMessagesFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

} // namespace qortest

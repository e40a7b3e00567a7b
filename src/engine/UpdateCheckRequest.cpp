/*
 * Hands an update check from any thread to the manager loop. request marks the check pending under
 * the lock; runIfPending takes and clears the flag and copies the checker under the same lock,
 * then runs the check outside it, so request never waits on the network.
 */
#include "engine/UpdateCheckRequest.h"

void UpdateCheckRequest::setChecker (Checker c)
{
    const juce::ScopedLock sl (lock);
    checker = std::move (c);
}

void UpdateCheckRequest::request (bool user)
{
    const juce::ScopedLock sl (lock);
    pending = true;
    userInitiated = user;
}

void UpdateCheckRequest::runIfPending (const std::function<void (std::shared_ptr<UpdateInfo>, bool)>& answered)
{
    bool user = false;
    Checker check;
    {
        const juce::ScopedLock sl (lock);
        if (! pending)
            return;
        pending = false;
        user = userInitiated;
        check = checker;
    }

    if (! check)
        return;

    juce::Logger::writeToLog ("Checking for latest version");
    std::shared_ptr<UpdateInfo> info (check());

    if (info == nullptr)
        juce::Logger::writeToLog ("Unable to get latest version info");

    answered (std::move (info), user);
}

#pragma once

#include "records/UpdateInfo.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The pending update check of the manager loop: asked for from any thread,
    run on the loop's thread. Pending from construction. */
class UpdateCheckRequest
{
public:
    /** Runs one update check; null for no answer. */
    using Checker = std::function<std::unique_ptr<UpdateInfo>()>;

    void setChecker (Checker);
    void request (bool userInitiated);

    /** When a check is pending: runs it (blocking) and hands the answer on,
        null when it failed, with whether the user asked for it. */
    void runIfPending (const std::function<void (std::shared_ptr<UpdateInfo>, bool userInitiated)>& answered);

private:
    juce::CriticalSection lock;
    Checker checker;
    bool pending = true;
    bool userInitiated = false;
};

#pragma once

#include "records/UpdateInfo.h"

/** What the window does with the answer of an update check. A pure function
    of the answer and the window's state; the main component acts on it. */
namespace UpdateAnswerPolicy
{
    struct Answer
    {
        bool updateAvailable = false;
        int latestVersion = 0;
        bool userInitiated = false;     // the user asked (tray, menu); else the start-up check
        int skippedVersion = 0;         // update_skip_version
        bool promptOpen = false;        // the prompt of an earlier answer still shows
        bool downloading = false;       // the installer of an accepted update is being fetched
    };

    enum class Verdict
    {
        ignoreWhilePromptOpen,  // logged and dropped: a second prompt would stack on the first
        ignoreWhileDownloading, // logged and dropped: a prompt could start a second download
        latestQuietly,          // logged only
        latestTellUser,         // logged, and a box says the version is the latest
        skipped,                // the user chose to skip this version: logged only
        prompt                  // the prompt: update now, remind me later, skip this version
    };

    Verdict judge (const Answer&);
}

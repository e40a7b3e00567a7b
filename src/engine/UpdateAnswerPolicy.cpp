#include "engine/UpdateAnswerPolicy.h"

namespace UpdateAnswerPolicy
{

Verdict judge (const Answer& a)
{
    if (a.promptOpen)
        return Verdict::ignoreWhilePromptOpen;

    if (a.downloading)
        return Verdict::ignoreWhileDownloading;

    if (! a.updateAvailable)
        return a.userInitiated ? Verdict::latestTellUser : Verdict::latestQuietly;

    // Skipping silences only the automatic check: a user who asks is shown
    // the prompt again, so a skipped version can still be installed.
    if (a.skippedVersion == a.latestVersion && ! a.userInitiated)
        return Verdict::skipped;

    return Verdict::prompt;
}

}

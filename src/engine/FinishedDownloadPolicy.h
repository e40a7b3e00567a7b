#pragma once

#include "records/DownloadState.h"
#include "records/LoginInfo.h"

#include <optional>

/** What the end of a download leads to in the window: a notification, its
    removal from the list, a retry with a saved login or a login prompt.
    Pure functions of how it ended and the settings; the main component acts
    on the verdicts. */
namespace FinishedDownloadPolicy
{
    /** How a download ended, with the settings read for it. */
    struct Ending
    {
        int state = stateFinished;      // a DisplayState
        int error = noError;            // a DownloadError
        int httpStatus = 0;
        bool alertsOn = true;           // show_alert_when_download_finishes is not 0
        bool autoClear = false;         // auto_clear_finished_downloads is not 0
    };

    enum class Verdict
    {
        nothing,                // stopped, or alerts off: no notice, no removal, no retry
        notifyComplete,         // "Download_Complete"; the download stays in the list
        notifyCompleteAndClear, // "Download_Complete", then removed from the list (the file stays)
        notifyFailed,           // "Download_Failed"
        loginRefused            // HTTP 401: judgeLogin decides between a retry and the login dialog; no notice
    };

    Verdict judge (const Ending&);

    enum class LoginVerdict
    {
        retryWithSavedLogin,    // the saved login goes into the record, which restarts; nothing shown
        askForLogin             // the login dialog opens with the record; nothing shown
    };

    /** After a 401: the saved login for the record's domain (none when
        nothing is saved) against the login the server refused. */
    LoginVerdict judgeLogin (const DownloadInfo& refused, const std::optional<LoginInfo>& saved);
}

/*
 * Checks two table-driven decisions. judge maps how a download ended to a verdict: its state,
 * error kind, HTTP status, whether alerts are on and whether finished downloads are cleared.
 * judgeLogin decides whether a refused login is retried with the saved one or the user is asked.
 * Each case's name is streamed into its failure message, so a failing row can be identified.
 */
#include "engine/FinishedDownloadPolicy.h"

#include <gtest/gtest.h>

using namespace FinishedDownloadPolicy;

TEST (FinishedDownloadPolicy, WhatAnEndLeadsTo)
{
    // The tables show the alerts flag turning every outcome into nothing, and the clear flag
    // mattering only for a finished download. A failure with auto-clear on is still only
    // notifyFailed.
    struct Case { const char* name; Ending ending; Verdict expected; };

    // A 401 counts as a refused login only together with httpError; the same status beside
    // insufficientDiskSpace is an ordinary failure. Paused and waiting endings give nothing
    // whatever their error.
    for (auto c : { Case { "finished", { stateFinished, noError, 0, true, false }, Verdict::notifyComplete },
                    Case { "finished, auto-clear on", { stateFinished, noError, 0, true, true }, Verdict::notifyCompleteAndClear },
                    Case { "finished, alerts off, auto-clear on", { stateFinished, noError, 0, false, true }, Verdict::nothing },
                    Case { "failed with 500", { stateFailed, httpError, 500, true, true }, Verdict::notifyFailed },
                    Case { "failed writing", { stateFailed, cantWriteToDestination, 0, true, false }, Verdict::notifyFailed },
                    Case { "failed with 403", { stateFailed, httpError, 403, true, false }, Verdict::notifyFailed },
                    Case { "failed with 401", { stateFailed, httpError, 401, true, false }, Verdict::loginRefused },
                    Case { "401 status with another error code", { stateFailed, insufficientDiskSpace, 401, true, false }, Verdict::notifyFailed },
                    Case { "failed with 401, alerts off", { stateFailed, httpError, 401, false, false }, Verdict::nothing },
                    Case { "failed, alerts off", { stateFailed, httpError, 500, false, false }, Verdict::nothing },
                    Case { "stopped while paused", { statePaused, noError, 0, true, true }, Verdict::nothing },
                    Case { "stopped while waiting", { stateWaiting, httpError, 401, true, true }, Verdict::nothing } })
    {
        EXPECT_EQ (judge (c.ending), c.expected) << c.name;
    }
}

TEST (FinishedDownloadPolicy, ASavedLoginIsRetriedOnlyWhenBothPartsDiffer)
{
    // saved is the stored login, and std::nullopt stands for none saved.
    struct Case { const char* name; const char* user; const char* pass; std::optional<LoginInfo> saved; LoginVerdict expected; };

    const auto login = [] (const char* user, const char* pass) { return std::optional<LoginInfo> ({ user, pass, "host" }); };

    // A retry is chosen only when a login is saved and both the user and the password of the
    // refused record differ from it. An empty refused login differs from any saved one, and user
    // names compare case-sensitively, so Ann against ann counts as different.
    for (auto c : { Case { "nothing saved", "", "", std::nullopt, LoginVerdict::askForLogin },
                    Case { "saved, record without login", "", "", login ("ann", "pw"), LoginVerdict::retryWithSavedLogin },
                    Case { "another user and password", "bob", "old", login ("ann", "pw"), LoginVerdict::retryWithSavedLogin },
                    Case { "the same login again", "ann", "pw", login ("ann", "pw"), LoginVerdict::askForLogin },
                    Case { "same user, new password", "ann", "old", login ("ann", "pw"), LoginVerdict::askForLogin },
                    Case { "new user, same password", "bob", "pw", login ("ann", "pw"), LoginVerdict::askForLogin },
                    Case { "user names differ in case only", "Ann", "old", login ("ann", "pw"), LoginVerdict::retryWithSavedLogin } })
    {
        // Only the user name and password are set; the rest of the refused DownloadInfo keeps its
        // defaults.
        DownloadInfo refused;
        refused.username = c.user;
        refused.password = c.pass;
        EXPECT_EQ (judgeLogin (refused, c.saved), c.expected) << c.name;
    }
}

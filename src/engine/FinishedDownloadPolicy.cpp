#include "engine/FinishedDownloadPolicy.h"

namespace FinishedDownloadPolicy
{

Verdict judge (const Ending& e)
{
    // The one switch for all of it: with alerts off a finished download is
    // not cleared either, and a 401 neither retries nor asks.
    if (! e.alertsOn)
        return Verdict::nothing;

    if (e.state == stateFinished)
        return e.autoClear ? Verdict::notifyCompleteAndClear : Verdict::notifyComplete;

    // Any other end is a stop by the user or the program: no news.
    if (e.state != stateFailed)
        return Verdict::nothing;

    if (e.error == httpError && e.httpStatus == 401)
        return Verdict::loginRefused;

    return Verdict::notifyFailed;
}

LoginVerdict judgeLogin (const DownloadInfo& refused, const std::optional<LoginInfo>& saved)
{
    // A saved login that shares the user name or the password with the
    // refused one is taken to be the refused one (or an old copy of it):
    // retrying it would only loop on 401s, so the user is asked instead.
    if (saved.has_value() && saved->username != refused.username && saved->password != refused.password)
        return LoginVerdict::retryWithSavedLogin;

    return LoginVerdict::askForLogin;
}

}

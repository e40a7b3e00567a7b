/*
 * Sets the libcurl options every easy handle needs and reports whether all of them were taken,
 * logging each refused option at most once per process through that option's own static flag.
 */
#include "engine/CurlHandles.h"

#include <atomic>

namespace
{
    // One line per option that fails, not one per transfer.
    bool setOrLogOnce (CURL* handle, CURLoption option, const char* name, long value, const char* text,
                       std::atomic<bool>& logged)
    {
        // A non-null text selects the string form of the option; otherwise the long value is
        // passed.
        const auto result = text != nullptr ? curl_easy_setopt (handle, option, text)
                                            : curl_easy_setopt (handle, option, value);
        if (result == CURLE_OK)
            return true;

        // exchange returns the previous flag, so only the first failure, even across threads,
        // writes the line.
        if (! logged.exchange (true))
            juce::Logger::writeToLog (juce::String ("libcurl refused ") + name + ": " + curl_easy_strerror (result));
        return false;
    }
}

bool applySafeDefaults (CURL* handle)
{
    static std::atomic<bool> loggedSignal { false }, loggedProtocols { false }, loggedRedirects { false };

    bool ok = setOrLogOnce (handle, CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L, nullptr, loggedSignal);
    // The call comes before "&& ok" so each option is still tried after an earlier one failed.
    ok = setOrLogOnce (handle, CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", 0, "http,https", loggedProtocols) && ok;
    ok = setOrLogOnce (handle, CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", 0, "http,https", loggedRedirects) && ok;
    return ok;
}

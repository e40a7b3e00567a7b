#pragma once

#include "records/UpdateInfo.h"

#include <juce_core/juce_core.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

// The update check: the manifest at <update_server>/downloads/update.json,
// fetched by our own rules (below) and read into an UpdateInfo. The parser
// and the transport are separate so that each can be tested alone.

/** "linux": the platform word of the request and the key of the manifest's
    "urls", "size" and "sha256" objects. */
juce::String getUpdateOsName();

//==============================================================================
/** Whether the update check or the installer download may fetch this URL:
    https to any host, or http to a literal loopback address (127.0.0.0/8 or
    [::1]); no user-info. Applies to the first URL and to every redirect. */
bool isAllowedUpdateUrl (const juce::String& url);

/** The setting's text when it is a bare origin (scheme, host and optional
    port; no user-info, path, query or fragment, not even a trailing "/")
    that isAllowedUpdateUrl accepts; otherwise empty. */
juce::String getBareUpdateOrigin (const juce::String& text);

/** Whether two URLs have the same scheme, host and port (a missing port
    counts as the scheme's default). False when either cannot be parsed. */
bool haveSameOrigin (const juce::String& a, const juce::String& b);

//==============================================================================
constexpr int maxUpdateRedirects = 5;
constexpr size_t maxUpdateBodyBytes = 64 * 1024;
constexpr int updateRequestTimeoutMs = 10000;

/** The outcome of one update GET, redirects included. */
struct UpdateResponse
{
    enum class Result
    {
        ok,                 // status 200, body complete
        refusedUrl,         // the first URL or a redirect broke the rule above
        tooManyRedirects,
        badStatus,          // anything but 200 at the end
        tooLarge,           // a body over maxUpdateBodyBytes
        aborted,            // the calling thread was asked to exit
        failed              // no connection, TLS refused, time-out
    };

    Result result = Result::failed;
    int status = 0;                 // of the last reply; 0 for none
    int redirects = 0;              // followed
    CURLcode curlCode = CURLE_OK;   // of the last transfer
    std::string body;               // only with ok
};

/** A GET by the update rules: our own handle with certificate and host
    checks on, timeoutMs for the whole request with its redirects, at most
    maxUpdateRedirects redirects followed one by one and each one checked
    with isAllowedUpdateUrl, status 200 only, at most maxUpdateBodyBytes.
    Blocking; returns within about 100 ms once the calling juce::Thread is
    asked to exit. */
UpdateResponse fetchUpdateBody (const juce::String& url, int timeoutMs = updateRequestTimeoutMs);

/** fetchUpdateBody parsed as JSON; a null value on any failure. */
nlohmann::json getJson (const juce::URL&);

/** The member when it is an integer number that fits an int, else 0. */
int getJsonInt (const nlohmann::json&, const char* key);

/** The member when it is a string, else the default. */
juce::String getJsonString (const nlohmann::json&, const char* key, const juce::String& defaultValue);

//==============================================================================
/** The manifest read into an UpdateInfo; null when it is not an object or
    has no members. "version" must be an integer number; the installer's
    URL, size and SHA-256 are the getUpdateOsName() members of "urls",
    "size" and "sha256". */
std::unique_ptr<UpdateInfo> parseUpdateInfo (const nlohmann::json&);

/** <origin>/downloads/update.json?os=linux&r=<random fraction>; the random
    part keeps caches from answering. */
juce::String makeUpdateRequestUrl (const juce::String& origin);

using UpdateTransport = std::function<nlohmann::json (const juce::URL&)>;

/** The whole check against the origin in setting "update_server": null, with
    nothing sent, when the setting is empty or not a bare origin; otherwise
    the transport's answer parsed. Blocking; runs on the manager thread. */
std::unique_ptr<UpdateInfo> fetchUpdateInfo (const UpdateTransport& transport);
std::unique_ptr<UpdateInfo> fetchUpdateInfo();

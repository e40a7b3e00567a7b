#pragma once

#include "records/TextHelpers.h"

#include <curl/curl.h>

/** Bytes per chunk for a file of the given length: the length itself below
    1 MiB, else a tenth of it in whole MiB, clamped to 8..256 MiB. */
int chooseChunkSize (juce::int64 length);

/** The proxy for CURLOPT_PROXY from the proxy settings, or "" for none. */
juce::String getProxyUrl();

/** "user:password" for CURLOPT_PROXYUSERPWD, each part escaped, or "". */
juce::String getProxyCredentials();

/** The request options that a download's header map gives. Only Referer and
    Cookie (exact names) reach the wire. */
struct RequestHeaderOptions
{
    juce::String referer, cookie;
    bool hasReferer = false, hasCookie = false;

    static RequestHeaderOptions fromHeaders (const HeaderMap&);
};

/** Sets CURLOPT_REFERER and CURLOPT_COOKIE from the header map. */
void applyRequestHeaders (const HeaderMap& headers, CURL* handle);

inline int httpStatusClass (int status) noexcept   { return status / 100; }
inline bool isHttpSuccess (int status) noexcept    { return status >= 200 && status <= 299; }

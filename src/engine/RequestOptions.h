#pragma once

#include "records/TextHelpers.h"

#include "engine/CurlHandles.h"

/** Bytes per chunk for a file of the given length: the length itself below
    1 MiB, else a tenth of it in whole MiB, clamped to 8..256 MiB. */
int chooseChunkSize (juce::int64 length);

/** The proxy for CURLOPT_PROXY from the proxy settings, or "" for none. */
juce::String getProxyUrl();

/** The port a proxy of this type listens on unless told otherwise: 8888 for
    HTTP (1), 1080 for SOCKS 4 and 5 (2, 3), 80 for any other type. */
int getDefaultProxyPort (int proxyType) noexcept;

/** The port an address names, read as juce::URL::getPort reads it: behind
    the first ":" after the scheme's "://", the slashes behind it and any
    "user:password@" (which JUCE does not skip), as a C integer (saturating).
    0 when there is no such ":" or it is the first character. Not checked
    against the valid range. */
int getUrlPort (const juce::String& address);

inline bool isValidProxyPort (int port) noexcept   { return port >= 1 && port <= 65535; }

/** Why the settings dialog refuses a proxy address, if it does. */
enum class ProxyAddressProblem
{
    none,
    loginInAddress,     // "user:password@": the login belongs in its own (enciphered) rows
    portOutOfRange,     // a ":" not followed by digits naming 1..65535
    notAnAddress        // anything but "[scheme://]host[:port]", scheme one of libcurl's proxy schemes
};

/** An empty text (no address) or a complete proxy address is fine; only
    those may be stored, so nothing typed on the way to a login is. */
ProxyAddressProblem checkProxyAddress (const juce::String& address);

/** The port that a port row's text holds: digits only (blanks around them
    allowed) naming 1..65535; else 0, which is never stored. */
int parseProxyPort (const juce::String& text);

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

/** Sets the Referer and the Cookie of the header map on the handle. The
    cookie goes out as a request header, which libcurl keeps from hosts that a
    redirect leads to (CURLOPT_COOKIE would be sent to them). The returned
    list must outlive every use of the handle. */
CurlSlistPtr applyRequestHeaders (const HeaderMap& headers, CURL* handle);

/** " (proxy: <proxy>)" for a failure's log line, without any user info
    (an address stored before logins were refused may hold one), or "" for a
    request that went direct. */
juce::String proxyLogNote (const juce::String& proxy);

/** What a request of a download carries besides its URL. */
struct RequestSettings
{
    juce::String url, referer, username, password;
    juce::String proxy;                     // getProxyUrl() as the request is built; "" goes direct
    HeaderMap headers;
    juce::StringArray extraHeaderLines;     // "Name: value", sent as they are
};

/** The options that a chunk transfer and the link probe share: HTTP and
    HTTPS only, GET, at most 10 redirects, HTTP/1.1 (separate connections are
    the point), the request's proxy with the proxy login, credentials,
    referer and cookie. A referer, user name or password holding a control
    character is left out (and logged): it would go out verbatim as extra
    header lines. Returns false when the
    handle refuses an option that safety depends on; the request must then
    not be made. headerList must outlive every use of the handle. */
bool configureRequest (CURL* handle, const RequestSettings&, CurlSlistPtr& headerList);

inline int httpStatusClass (int status) noexcept   { return status / 100; }
inline bool isHttpSuccess (int status) noexcept    { return status >= 200 && status <= 299; }

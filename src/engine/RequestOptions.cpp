#include "engine/RequestOptions.h"
#include "records/Settings.h"

#include <cmath>

int chooseChunkSize (juce::int64 length)
{
    constexpr juce::int64 mib = 1048576;

    if (length < mib)
        return (int) length;

    const double tenths = std::round ((double) length / 1024.0 / 1024.0 / 10.0);
    const auto m = (juce::int64) juce::jlimit (8.0, 256.0, tenths);
    return (int) (m * mib);
}

namespace
{
    // libcurl sends these options verbatim: a CR or LF in one would add
    // header lines of the sender's choosing.
    bool hasControlCharacter (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7f)
                return true;
        return false;
    }

    bool proxyEnabled()
    {
        return getSettingInt ("proxy_enabled") != 0 && getSetting ("proxy_address").isNotEmpty();
    }

    /** Where the authority (user info, host, port) of an address begins. */
    int authorityStart (const juce::String& address)
    {
        // The scheme ends where letters, digits, "+", "-" and "." stop, and
        // only counts when "://" follows.
        int start = 0;
        while (juce::CharacterFunctions::isLetterOrDigit (address[start])
               || address[start] == '+' || address[start] == '-' || address[start] == '.')
            ++start;
        start = address.substring (start).startsWith ("://") ? start + 1 : 0;

        while (address[start] == '/')
            ++start;
        return start;
    }

    /** The index of the "@" ending the user info, or -1 when there is none. */
    int userInfoEnd (const juce::String& address, int start)
    {
        int end = start;
        while (end < address.length() && address[end] != '/' && address[end] != '?' && address[end] != '#')
            ++end;
        const auto at = address.substring (0, end).lastIndexOfChar ('@');
        return at >= start ? at : -1;
    }
}

juce::String getProxyUrl()
{
    if (! proxyEnabled())
        return {};

    const auto text = getSetting ("proxy_address");
    const juce::URL address (text);

    // JUCE's getDomain stops at the first ":", which in "user:password@host"
    // is the user's own: the user name would be taken for the host, and the
    // log notes would name it. The host is read behind the user info, which
    // stays in front of it for libcurl as before.
    const auto start = authorityStart (text);
    const auto at = userInfoEnd (text, start);
    const auto userInfo = at >= 0 ? text.substring (start, at + 1) : juce::String();
    const auto host = juce::URL (at >= 0 ? text.substring (0, start) + text.substring (at + 1) : text).getDomain();

    int port = getUrlPort (text);
    if (port == 0)
        port = getSettingInt ("proxy_port");

    juce::String prefix;
    if (address.getScheme().isNotEmpty())
    {
        prefix = address.getScheme() + "://";
    }
    else
    {
        switch (getSettingInt ("proxy_type"))
        {
            case 1:  prefix = "http://";   break;
            case 2:  prefix = "socks4://"; break;
            case 3:  prefix = "socks5://"; break;
            default: break;
        }
    }

    return prefix + userInfo + host + ":" + juce::String (port);
}

int getDefaultProxyPort (int proxyType) noexcept
{
    switch (proxyType)
    {
        case 1:  return 8888;
        case 2:
        case 3:  return 1080;
        default: return 80;
    }
}

int getUrlPort (const juce::String& address)
{
    int start = authorityStart (address);

    // "user:password@" holds a colon of its own.
    if (const auto at = userInfoEnd (address, start); at >= 0)
        start = at + 1;

    const auto colon = address.indexOfChar (start, ':');
    return colon > 0 ? parseInt (address.substring (colon + 1)) : 0;
}

ProxyAddressProblem checkProxyAddress (const juce::String& address)
{
    if (address.isEmpty())
        return ProxyAddressProblem::none;

    // A password in the address would be kept in plain text, while the
    // password row is enciphered. No proxy address holds an "@" otherwise.
    if (address.containsChar ('@'))
        return ProxyAddressProblem::loginInAddress;

    // Only the whole form "[scheme://]host[:port]" is an address: the text
    // typed on the way to "user:password@host" ("user:pass") is not.
    int start = 0;
    if (const auto schemeEnd = address.indexOf ("://"); schemeEnd >= 0)
    {
        if (! juce::StringArray { "http", "https", "socks4", "socks4a", "socks5", "socks5h" }
                  .contains (address.substring (0, schemeEnd), true))
            return ProxyAddressProblem::notAnAddress;
        start = schemeEnd + 3;
    }

    int end = start;
    while (juce::CharacterFunctions::isLetterOrDigit (address[end])
           || address[end] == '-' || address[end] == '.' || address[end] == '_')
        ++end;

    if (end == start || (end < address.length() && address[end] != ':'))
        return ProxyAddressProblem::notAnAddress;

    if (end < address.length())
    {
        // "host:3128/" is an address with more behind it; "user:pass" has no port.
        const auto port = address.substring (end + 1);
        const auto digits = port.initialSectionContainingOnly ("0123456789");
        if (digits.isNotEmpty() && digits.length() < port.length())
            return ProxyAddressProblem::notAnAddress;
        if (parseProxyPort (digits) == 0)
            return ProxyAddressProblem::portOutOfRange;
    }

    return ProxyAddressProblem::none;
}

int parseProxyPort (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789"))
        return 0;

    const auto port = parseInt (trimmed);
    return isValidProxyPort (port) ? port : 0;
}

juce::String getProxyCredentials()
{
    if (! proxyEnabled())
        return {};

    const auto user = getSetting ("proxy_username", true);
    if (user.isEmpty())
        return {};

    return juce::URL::addEscapeChars (user, true) + ":"
         + juce::URL::addEscapeChars (getSetting ("proxy_password", true), true);
}

juce::String proxyLogNote (const juce::String& proxy)
{
    if (proxy.isEmpty())
        return {};

    auto shown = proxy;
    if (const auto at = proxy.lastIndexOfChar ('@'); at >= 0)
    {
        const auto schemeEnd = proxy.indexOf ("://");
        shown = (schemeEnd >= 0 && schemeEnd < at ? proxy.substring (0, schemeEnd + 3) : juce::String()) + proxy.substring (at + 1);
    }

    return " (proxy: " + shown + ")";
}

RequestHeaderOptions RequestHeaderOptions::fromHeaders (const HeaderMap& headers)
{
    RequestHeaderOptions options;

    if (auto referer = headers.find ("Referer"); referer != headers.end())
    {
        options.referer = referer->second;
        options.hasReferer = true;
    }

    if (auto cookie = headers.find ("Cookie"); cookie != headers.end())
    {
        options.cookie = cookie->second;
        options.hasCookie = true;
    }

    return options;
}

bool configureRequest (CURL* h, const RequestSettings& request, CurlSlistPtr& headerList)
{
    if (! applySafeDefaults (h))
        return false;

    curl_easy_setopt (h, CURLOPT_URL, request.url.toRawUTF8());
    curl_easy_setopt (h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt (h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt (h, CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_1_1);

    if (request.proxy.isNotEmpty())
    {
        curl_easy_setopt (h, CURLOPT_PROXY, request.proxy.toRawUTF8());
        if (const auto credentials = getProxyCredentials(); credentials.isNotEmpty())
            curl_easy_setopt (h, CURLOPT_PROXYUSERPWD, credentials.toRawUTF8());
    }

    if (hasControlCharacter (request.referer))
        juce::Logger::writeToLog ("Request sent without its referer: it holds a control character");
    else if (request.referer.isNotEmpty())
        curl_easy_setopt (h, CURLOPT_REFERER, request.referer.toRawUTF8());

    if (hasControlCharacter (request.username) || hasControlCharacter (request.password))
        juce::Logger::writeToLog ("Request sent without its credentials: they hold a control character");
    else if (request.username.isNotEmpty())
        curl_easy_setopt (h, CURLOPT_USERPWD, (request.username + ":" + request.password).toRawUTF8());

    // A "Referer" header wins over the record's referer.
    headerList = applyRequestHeaders (request.headers, h);

    if (! request.extraHeaderLines.isEmpty())
    {
        auto* list = headerList.release();
        for (auto& line : request.extraHeaderLines)
            list = curl_slist_append (list, line.toRawUTF8());
        headerList.reset (list);
        curl_easy_setopt (h, CURLOPT_HTTPHEADER, list);
    }

    return true;
}

CurlSlistPtr applyRequestHeaders (const HeaderMap& headers, CURL* handle)
{
    const auto options = RequestHeaderOptions::fromHeaders (headers);
    CurlSlistPtr list;

    if (options.hasReferer && hasControlCharacter (options.referer))
        juce::Logger::writeToLog ("Request sent without its Referer header: it holds a control character");
    else if (options.hasReferer)
        curl_easy_setopt (handle, CURLOPT_REFERER, options.referer.toRawUTF8());

    if (options.hasCookie)
    {
        const auto line = "Cookie: " + cleanHeaderField (options.cookie);
        list.reset (curl_slist_append (nullptr, line.toRawUTF8()));
        curl_easy_setopt (handle, CURLOPT_HTTPHEADER, list.get());
    }

    return list;
}

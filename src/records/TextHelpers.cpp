/*
 * Parses text to saturated integers, formats sizes, speeds and remaining times for display,
 * converts between stored home-relative folder texts and real files, and repairs outside bytes
 * into valid UTF-8. Request headers live in a std::map keyed by name. setHeader strips CR and LF
 * from name and value before either enters a map, and headerMapToText strips them again on output,
 * so a name or value can never become an extra line. loginDomain asks libcurl's URL parser for the
 * host and passes it through utf8Text. The only shared state is the immutable unit list.
 */
#include "records/TextHelpers.h"

#include <curl/curl.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <memory>
#include <regex>
#include <string>

juce::int64 parseInt64 (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    // Accumulate as a negative number so INT64_MIN is representable.
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = (int) (*p - '0');
        // value stays at or below zero, so the next step may not go below lowest. For value
        // -922337203685477580: digit 8 passes and reaches exactly lowest, while digit 9 gives a
        // bound of -922337203685477579 and saturates.
        if (value < (lowest + digit) / 10)
            return negative ? lowest : std::numeric_limits<juce::int64>::max();
        value = value * 10 - digit;
    }

    if (negative)
        return value;
    // "9223372036854775808" accumulates to lowest, which has no positive counterpart, so it
    // saturates to max.
    return value == lowest ? std::numeric_limits<juce::int64>::max() : -value;
}

int parseInt (const juce::String& text) noexcept
{
    // "3000000000" parses in 64 bits and is clamped to INT_MAX.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               parseInt64 (text));
}

juce::String twoDecimals (double value)
{
    const double scaled = std::abs (value) * 100.0 + 0.5;

    // Past about 9.2e18 the cast to int64 below would overflow, so huge values use JUCE's own
    // formatting.
    if (scaled >= 9.0e18)
        return juce::String (value, 2);

    // Truncating after adding 0.5 rounds half up: 0.125 gives 12.5 + 0.5 = 13, so the result is
    // "0.13".
    const auto v = (juce::int64) scaled;
    juce::String cents (v % 100);
    return juce::String (value < 0 ? "-" : "") + juce::String (v / 100) + "."
             + cents.paddedLeft ('0', 2);
}

namespace
{
    juce::String generalNumber (double value)
    {
        char buffer[64];
        // Used only for whole values, where %g prints no fraction: 512 gives "512".
        std::snprintf (buffer, sizeof (buffer), "%g", value);
        return buffer;
    }
}

const juce::StringArray& formatSizeUnits()
{
    static const juce::StringArray units { "KB", "MB", "GB", "TB" };
    return units;
}

juce::String formatSize (double bytes)
{
    juce::String unit ("B");
    int decimals = 0;

    for (auto& next : formatSizeUnits())
    {
        // The negated test also ends the loop for NaN. After TB the loop ends, so 2^50 bytes reads
        // "1024 TB".
        if (! (bytes >= 1024.0))
            break;

        bytes *= 1.0 / 1024.0;
        unit = next;
        decimals = 2;
    }

    // A whole result drops its decimals: 1048576 gives 1.0 with unit MB, printed as "1 MB".
    if (bytes == std::floor (bytes))
        decimals = 0;

    return (decimals == 2 ? twoDecimals (bytes) : generalNumber (bytes)) + " " + unit;
}

juce::String formatSpeed (double bytesPerSecond)
{
    return formatSize (bytesPerSecond) + "/s";
}

juce::String formatTimeLeft (double length, double done, double speed)
{
    // The negated test also catches a NaN speed.
    if (length == -1.0 || ! (speed > 0.0))
        return "?";

    const double s = (length - done) / speed;

    if (! std::isfinite (s))
        return "?";

    // The comparisons are strict: 5400 s gives 1.5 hours, so "1.50h", but exactly 60 s stays
    // "60.00s".
    if (s / 86400.0 > 1.0)  return twoDecimals (s / 86400.0) + "d";
    if (s / 3600.0 > 1.0)   return twoDecimals (s / 3600.0) + "h";
    if (s / 60.0 > 1.0)     return twoDecimals (s / 60.0) + "m";
    return twoDecimals (s) + "s";
}

juce::File resolveHomePath (const juce::String& path)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (path.isEmpty() || path == "~")
        return home;

    if (path.startsWithChar ('/'))
        return juce::File (path);

    // Only "~" and "~/..." mean the home folder. juce::File reads "~name" as
    // the home of user name, so every other text is joined behind "./",
    // which keeps getChildFile from taking a leading "~" as absolute: a
    // folder stored as "~stash/" is the folder ~stash in the home folder.
    const auto relative = path.startsWith ("~/") ? path.substring (2) : path;
    return home.getChildFile ("./" + relative);
}

juce::String toHomeRelativePath (const juce::String& path)
{
    auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // The trailing slash keeps home "/home/a" from matching "/home/ab/x".
    if (! home.endsWithChar ('/'))
        home << '/';

    // The home folder itself keeps its full path: stripped to nothing it
    // would be stored as "/", the root folder.
    auto result = path;
    // The length check keeps the home folder itself as a full path.
    if (path.startsWith (home) && path.length() > home.length())
    {
        result = path.substring (home.length());

        // A folder named "~x" must not read back as the home of user x.
        if (result.startsWithChar ('~'))
            result = "~/" + result;
    }

    if (! result.endsWithChar ('/'))
        result << '/';
    return result;
}

bool looksLikeUrl (const juce::String& text)
{
    if (text.isEmpty() || text.containsChar (' '))
        return false;

    for (auto prefix : { "http://", "ftp://", "https://" })
        if (text.startsWithIgnoreCase (prefix))
            return text.length() > juce::String (prefix).length();

    return false;
}

juce::String regexReplace (const juce::String& text, const juce::String& pattern, const juce::String& replacement)
{
    try
    {
        // std::regex throws on an invalid pattern, which the catch turns into the unchanged text.
        const std::regex re (pattern.toStdString(), std::regex::ECMAScript);
        return juce::String::fromUTF8 (std::regex_replace (text.toStdString(), re, replacement.toStdString()).c_str());
    }
    catch (const std::exception&)
    {
        return text;
    }
}

namespace
{
    /** The length of the valid UTF-8 sequence at p, 0 when there is none. */
    size_t utf8SequenceLength (const unsigned char* p, size_t available) noexcept
    {
        const auto b = p[0];
        if (b < 0x80)
            return 1;
        // Bytes 0x80 to 0xc1 are continuation bytes or overlong two-byte leads, and leads above
        // 0xf4 encode values past U+10FFFF.
        if (b < 0xc2 || b > 0xf4)
            return 0;

        // For example, lead 0xe2 announces a three-byte sequence.
        const size_t n = b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        if (n > available)
            return 0;
        for (size_t i = 1; i < n; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return 0;

        // Overlong three- and four-byte forms, surrogates, past U+10FFFF.
        if ((b == 0xe0 && p[1] < 0xa0) || (b == 0xed && p[1] > 0x9f)
             || (b == 0xf0 && p[1] < 0x90) || (b == 0xf4 && p[1] > 0x8f))
            return 0;
        return n;
    }
}

juce::String utf8Text (const char* data, size_t size)
{
    std::string text;
    text.reserve (size);

    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* const end = p + size;

    while (p < end && *p != 0)
    {
        // Only one byte is dropped per failure, so decoding resumes at the next byte: e2 28
        // becomes U+FFFD followed by "(".
        if (const auto n = utf8SequenceLength (p, (size_t) (end - p)); n > 0)
        {
            text.append (reinterpret_cast<const char*> (p), n);
            p += n;
        }
        else
        {
            // The UTF-8 bytes of U+FFFD.
            text += "\xef\xbf\xbd";
            ++p;
        }
    }

    return juce::String (juce::CharPointer_UTF8 (text.c_str()));
}

juce::String cleanHeaderField (const juce::String& text)
{
    return text.removeCharacters ("\r\n");
}

bool setHeader (HeaderMap& headers, const juce::String& name, const juce::String& value)
{
    const auto cleanName = cleanHeaderField (name).trim();
    if (cleanName.isEmpty())
        return false;

    // A repeated name replaces the earlier value.
    headers[cleanName] = cleanHeaderField (value).trim();
    return true;
}

juce::String headerMapToText (const HeaderMap& headers)
{
    juce::StringArray lines;
    // Cleaned again on the way out: a map filled without setHeader must not
    // turn one header into several when read back.
    for (auto& [name, value] : headers)
        lines.add (cleanHeaderField (name) + ": " + cleanHeaderField (value));
    return lines.joinIntoString ("\r\n");
}

void headerTextToMap (HeaderMap& headers, const juce::String& text)
{
    juce::StringArray lines;
    // CR and LF each split, so CRLF yields empty tokens, which are skipped below.
    lines.addTokens (text, "\r\n", {});

    for (auto& line : lines)
    {
        if (line.isEmpty())
            continue;

        // Walked with a pointer: line[i] counts from the start each time,
        // and header lines from servers can be tens of kilobytes long.
        bool quoted = false;
        auto p = line.getCharPointer();

        for (; ! p.isEmpty(); ++p)
        {
            // In the line "a:b": c, the colon inside the quotes is skipped and the name is "a:b"
            // with its quotes.
            if (*p == '"')
                quoted = ! quoted;
            else if (*p == ':' && ! quoted)
                break;
        }

        // A line without an unquoted colon is ignored, and the value is trimmed by setHeader.
        if (! p.isEmpty())
            setHeader (headers, juce::String (line.getCharPointer(), p), juce::String (p + 1));
    }
}

juce::String loginDomain (const juce::String& url)
{
    // curl_url can fail to allocate and return null, which is checked below.
    std::unique_ptr<CURLU, decltype (&curl_url_cleanup)> handle (curl_url(), curl_url_cleanup);

    if (handle == nullptr
         || curl_url_set (handle.get(), CURLUPART_URL, url.toRawUTF8(), CURLU_GUESS_SCHEME) != CURLUE_OK)
        return {};

    char* host = nullptr;

    // libcurl allocates the host text, so it is copied and then released with curl_free.
    if (curl_url_get (handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr)
        return {};

    const auto domain = utf8Text (host, std::strlen (host));
    curl_free (host);
    return domain;
}

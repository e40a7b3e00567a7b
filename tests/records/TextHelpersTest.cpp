#include "records/TextHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST (ParseInt, ReadsLikeAtoi)
{
    struct Case { const char* text; int expected; };
    for (auto c : { Case { "", 0 },
                    Case { "0", 0 },
                    Case { "42", 42 },
                    Case { "007", 7 },
                    Case { "+5", 5 },
                    Case { "-7", -7 },
                    Case { "  -12abc", -12 },
                    Case { "\t\n 9", 9 },
                    Case { "12 34", 12 },
                    Case { "abc", 0 },
                    Case { "- 5", 0 },
                    Case { "+-3", 0 },
                    Case { "\"1\"", 0 },
                    Case { "2147483647", std::numeric_limits<int>::max() },
                    Case { "2147483648", std::numeric_limits<int>::max() },
                    Case { "-2147483648", std::numeric_limits<int>::min() },
                    Case { "-2147483649", std::numeric_limits<int>::min() },
                    Case { "99999999999999999999999", std::numeric_limits<int>::max() } })
        EXPECT_EQ (parseInt (c.text), c.expected) << '"' << c.text << '"';
}

TEST (ParseInt, Reads64BitValuesAndSaturates)
{
    constexpr auto max = std::numeric_limits<juce::int64>::max();
    constexpr auto min = std::numeric_limits<juce::int64>::min();

    struct Case { const char* text; juce::int64 expected; };
    for (auto c : { Case { "4294967296", 4294967296LL },
                    Case { "  +5000000000x", 5000000000LL },
                    Case { "-5000000000", -5000000000LL },
                    Case { "9223372036854775807", max },
                    Case { "9223372036854775808", max },
                    Case { "99999999999999999999", max },
                    Case { "-9223372036854775808", min },
                    Case { "-9223372036854775809", min },
                    Case { "-99999999999999999999", min },
                    Case { "x1", 0 } })
        EXPECT_EQ (parseInt64 (c.text), c.expected) << '"' << c.text << '"';
}

TEST (FormatSize, PicksUnitAndDecimals)
{
    const double kb = 1024.0, mb = kb * 1024.0, gb = mb * 1024.0, tb = gb * 1024.0;

    struct Case { double bytes; const char* text; };
    for (auto c : { Case { 0, "0 B" },
                    Case { 0.5, "0.5 B" },
                    Case { 512, "512 B" },
                    Case { 333.3333, "333.333 B" },
                    Case { 1023, "1023 B" },
                    Case { 1023.5, "1023.5 B" },
                    Case { kb, "1 KB" },
                    Case { 1025, "1.00 KB" },
                    Case { 1152, "1.13 KB" },           // 1.125: halves round up
                    Case { 1536, "1.50 KB" },
                    Case { mb - 1, "1024.00 KB" },      // the unit is chosen before rounding
                    Case { mb, "1 MB" },
                    Case { 1.5 * gb, "1.50 GB" },
                    Case { tb, "1 TB" },
                    Case { 1024 * tb, "1024 TB" },      // no unit above TB
                    Case { 3.25 * 1024 * tb, "3328 TB" } })
        EXPECT_EQ (formatSize (c.bytes), juce::String (c.text)) << c.bytes;

    EXPECT_EQ (formatSizeUnits(), juce::StringArray ({ "KB", "MB", "GB", "TB" }));
    EXPECT_EQ (formatSpeed (1536), juce::String ("1.50 KB/s"));
    EXPECT_EQ (formatSpeed (0), juce::String ("0 B/s"));
}

TEST (FormatTimeLeft, ChoosesUnitAndGuardsUnknowns)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { double length, done, speed; const char* text; };
    for (auto c : { Case { -1, 0, 100, "?" },
                    Case { -1, 0, 0, "?" },
                    Case { 1000, 0, 0, "?" },       // stalled: no division by zero
                    Case { 1000, 0, -5, "?" },
                    Case { 1000, 0, nan, "?" },
                    Case { inf, 0, 1, "?" },
                    Case { 90, 0, 1, "1.50m" },
                    Case { 60, 0, 1, "60.00s" },
                    Case { 3600, 0, 1, "60.00m" },
                    Case { 7200, 0, 1, "2.00h" },
                    Case { 86400, 0, 1, "24.00h" },
                    Case { 172800, 0, 1, "2.00d" },
                    Case { 1000, 400, 100, "6.00s" },
                    Case { 1000, 1000, 100, "0.00s" } })
        EXPECT_EQ (formatTimeLeft (c.length, c.done, c.speed), juce::String (c.text))
            << c.length << " " << c.done << " " << c.speed;
}

using HomePaths = qortest::TempHomeTest;

TEST_F (HomePaths, ResolvesRelativeTextsUnderHome)
{
    const auto home = temp.getHome();
    ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(), home.getFullPathName());

    struct Case { const char* path; juce::File expected; };
    for (const auto& c : { Case { "", home },
                           Case { "Downloads/", home.getChildFile ("Downloads") },
                           Case { "Downloads", home.getChildFile ("Downloads") },
                           Case { "a/b/", home.getChildFile ("a/b") },
                           Case { "/srv/data/", juce::File ("/srv/data") },
                           Case { "~/Music/", home.getChildFile ("Music") },
                           Case { "~", home },
                           Case { "~/", home },
                           // Never another user's home folder.
                           Case { "~stash/", juce::File (home.getFullPathName() + "/~stash") },
                           Case { "~root/", juce::File (home.getFullPathName() + "/~root") },
                           Case { "~/~stash/", juce::File (home.getFullPathName() + "/~stash") } })
        EXPECT_EQ (resolveHomePath (c.path).getFullPathName(), c.expected.getFullPathName()) << c.path;
}

TEST_F (HomePaths, StoresFoldersRelativeToHomeWithTrailingSlash)
{
    const auto home = temp.getHome().getFullPathName();

    struct Case { juce::String path, expected; };
    for (const auto& c : { Case { home + "/Downloads", "Downloads/" },
                           Case { home + "/Downloads/", "Downloads/" },
                           Case { home + "/a/b", "a/b/" },
                           Case { home, home + "/" },
                           Case { home + "/", home + "/" },     // the home folder itself, not the root
                           Case { home + "work/x", home + "work/x/" },
                           Case { home + "/~stash", "~/~stash/" },
                           Case { home + "/~root/sub", "~/~root/sub/" },
                           Case { home + "/~", "~/~/" },
                           Case { home + "/a~b", "a~b/" },
                           Case { "/srv/data", "/srv/data/" },
                           Case { "Downloads", "Downloads/" } })
    {
        const auto stored = toHomeRelativePath (c.path);
        EXPECT_EQ (stored, c.expected) << c.path;

        // What is stored must lead back to the folder that was chosen.
        if (c.path.startsWithChar ('/'))
        {
            EXPECT_EQ (resolveHomePath (stored).getFullPathName(), juce::File (c.path).getFullPathName());
        }
    }
}

TEST (LooksLikeUrl, NeedsKnownSchemeAndMore)
{
    struct Case { const char* text; bool expected; };
    for (auto c : { Case { "http://example.com/a", true },
                    Case { "HTTPS://EXAMPLE", true },
                    Case { "hTtPs://x", true },
                    Case { "ftp://host/file", true },
                    Case { "http://", false },
                    Case { "https://", false },
                    Case { "ftp://", false },
                    Case { "", false },
                    Case { " http://example.com", false },
                    Case { "http://example.com/a b", false },
                    Case { "ftps://host", false },
                    Case { "example.com", false },
                    Case { "file:///etc/passwd", false } })
        EXPECT_EQ (looksLikeUrl (c.text), c.expected) << '"' << c.text << '"';
}

TEST (Utf8Text, KeepsValidTextAndReplacesEveryInvalidByte)
{
    const std::string bad = "\xef\xbf\xbd";   // U+FFFD

    struct Case { std::string bytes, text; };
    for (const auto& c : { Case { "plain", "plain" },
                           Case { "na\xc3\xafve \xe2\x82\xac \xf0\x9f\x98\x80", "na\xc3\xafve \xe2\x82\xac \xf0\x9f\x98\x80" },
                           Case { "a\xff" "e", "a" + bad + "e" },
                           Case { "\x80x", bad + "x" },                          // stray continuation byte
                           Case { "\xc0\xaf", bad + bad },                     // overlong "/"
                           Case { "\xe0\x80\xaf", bad + bad + bad },          // overlong "/" again
                           Case { "\xed\xa0\x80", bad + bad + bad },          // surrogate
                           Case { "\xf4\x90\x80\x80", bad + bad + bad + bad }, // past U+10FFFF
                           Case { "\xfd\x80", bad + bad },
                           Case { "x\xe2\x82", "x" + bad + bad },              // cut short at the end
                           Case { "x\xe2\x82y", "x" + bad + bad + "y" },
                           Case { std::string ("a\0b", 3), "a" },               // a NUL ends the text
                           Case { "", "" } })
    {
        const auto text = utf8Text (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), c.text);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) c.text.size() + 1));
    }

    // The size bounds the read: what follows it is never looked at.
    const char cut[] = "ab\xe2\x82\xac";
    EXPECT_EQ (std::string (utf8Text (cut, 3).toRawUTF8()), "ab" + bad);
}

TEST (LoginDomain, IsTheHostTheTransferWouldReach)
{
    struct Case { const char* url; const char* expected; };
    for (auto c : { Case { "http://example.com/file.zip", "example.com" },
                    Case { "https://Files.Example.com:8443/a?b=c", "Files.Example.com" },
                    Case { "http://user:pass@example.com/f", "example.com" },
                    // User-info that looks like a host and a port: the host is after the "@".
                    Case { "http://bank.example:x@evil.example/f", "evil.example" },
                    Case { "http://bank.example@evil.example:80/f", "evil.example" },
                    Case { "ftp://host/file", "host" },
                    Case { "example.com/file", "example.com" },
                    Case { "http://[::1]:8080/x", "[::1]" },
                    Case { "", "" },
                    Case { "http://", "" },
                    Case { "http://exa mple.com/", "" } })
        EXPECT_EQ (loginDomain (c.url), juce::String (c.expected)) << '"' << c.url << '"';
}

TEST (RegexReplace, ReplacesEveryMatch)
{
    struct Case { const char* text; const char* pattern; const char* replacement; const char* expected; };
    for (auto c : { Case { "HTTP Error ({0})", "\\{0\\}", "404", "HTTP Error (404)" },
                    Case { "{0} and {0}", "\\{0\\}", "x", "x and x" },
                    Case { "no placeholder", "\\{0\\}", "x", "no placeholder" },
                    Case { "abc", "b", "[$&]", "a[b]c" },
                    Case { "key=value", "(\\w+)=(\\w+)", "$2=$1", "value=key" },
                    Case { "a<b>c:d", "[<>:]", "_", "a_b_c_d" },
                    Case { "unchanged", "(", "x", "unchanged" } })     // invalid pattern
        EXPECT_EQ (regexReplace (c.text, c.pattern, c.replacement), juce::String (c.expected)) << c.text << " / " << c.pattern;

    EXPECT_EQ (regexReplace (juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f" "e {0}"), "\\{0\\}", juce::CharPointer_UTF8 ("\xc3\xa9")),
               juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f" "e \xc3\xa9")));
}

TEST (HeaderText, ReadsLines)
{
    struct Case { const char* text; HeaderMap expected; };
    for (const auto& c : { Case { "", {} },
                           Case { "NoColonHere", {} },
                           Case { "Name:value", { { "Name", "value" } } },
                           Case { "  Name \t:  value  ", { { "Name", "value" } } },
                           Case { "A: 1\r\nB: 2\nC: 3\rD: 4", { { "A", "1" }, { "B", "2" }, { "C", "3" }, { "D", "4" } } },
                           Case { "A: 1\r\n\r\n\nA: 2", { { "A", "2" } } },
                           Case { "Location: http://x:8080/p", { { "Location", "http://x:8080/p" } } },
                           Case { "\"a:b\": c", { { "\"a:b\"", "c" } } },
                           Case { "X: \"q:r\"", { { "X", "\"q:r\"" } } },
                           Case { "\"open:no colon after", {} },
                           Case { ": value", {} },
                           Case { "   : value\r\nOk: 1", { { "Ok", "1" } } },
                           Case { "Empty:", { { "Empty", "" } } } })
    {
        HeaderMap map;
        headerTextToMap (map, c.text);
        EXPECT_EQ (map, c.expected) << juce::String (c.text).replace ("\r", "\\r").replace ("\n", "\\n");
    }
}

TEST (HeaderText, AddsToWhatTheMapHolds)
{
    HeaderMap map { { "Keep", "1" }, { "Over", "old" } };
    headerTextToMap (map, "Over: new");
    EXPECT_EQ (map, (HeaderMap { { "Keep", "1" }, { "Over", "new" } }));
}

TEST (HeaderText, RoundTrips)
{
    const HeaderMap original { { "Referer", "https://example.com/a?b=c:d" },
                               { "Cookie", "a=\"x:y\"; b=2" },
                               { "\"Odd:Name\"", "v" },
                               { "X-Empty", "" } };

    const auto text = headerMapToText (original);
    EXPECT_FALSE (text.endsWith ("\r\n"));
    EXPECT_EQ (juce::StringArray::fromLines (text).size(), (int) original.size());

    HeaderMap back;
    headerTextToMap (back, text);
    EXPECT_EQ (back, original);

    EXPECT_EQ (headerMapToText ({}), juce::String());
    EXPECT_EQ (headerMapToText ({ { "Referer", "https://x/" } }), juce::String ("Referer: https://x/"));
}

// A CR or LF in a stored header would become an extra request header.
TEST (HeaderText, LineBreaksNeverReachANameOrValue)
{
    HeaderMap map;
    EXPECT_TRUE (setHeader (map, "Cookie", "a=1\r\nEvil: 2"));
    EXPECT_TRUE (setHeader (map, "Refe\nrer\r", " https://x/\n"));
    EXPECT_FALSE (setHeader (map, "\r\n", "v"));
    EXPECT_FALSE (setHeader (map, "  ", "v"));
    EXPECT_EQ (map, (HeaderMap { { "Cookie", "a=1Evil: 2" }, { "Referer", "https://x/" } }));

    HeaderMap back;
    headerTextToMap (back, headerMapToText (map));
    EXPECT_EQ (back, map);
    EXPECT_EQ (back.count ("Evil"), 0u);

    EXPECT_EQ (cleanHeaderField ("a\rb\nc\r\n"), juce::String ("abc"));
}

TEST (HeaderText, LongLinesAreSplitAtTheirFirstColon)
{
    // Server header lines can be tens of kilobytes; a megabyte must not
    // cost more than one pass.
    const auto value = juce::String::repeatedString (juce::String::fromUTF8 ("\"a:\xc3\xa9\" "), 200000);

    HeaderMap headers;
    headerTextToMap (headers, "X-Long: " + value + "\r\n" + value + ": end");

    EXPECT_EQ (headers.size(), 2u);
    EXPECT_EQ (headers["X-Long"], value.trim());
    EXPECT_EQ (headers[value.trim()], juce::String ("end"));
}

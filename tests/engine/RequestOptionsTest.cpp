#include "engine/RequestOptions.h"
#include "records/Settings.h"

#include <gtest/gtest.h>

TEST (ChooseChunkSize, TenthOfTheSizeInWholeMiB)
{
    constexpr juce::int64 mib = 1048576;

    struct Case { juce::int64 length; juce::int64 chunk; };
    for (auto c : { Case { -1, -1 },
                    Case { 0, 0 },
                    Case { 1, 1 },
                    Case { mib - 1, mib - 1 },
                    Case { mib, 8 * mib },
                    Case { 84 * mib, 8 * mib },
                    Case { 85 * mib, 9 * mib },         // 8.5 rounds up
                    Case { 85 * mib - 1, 8 * mib },
                    Case { 90 * mib, 9 * mib },
                    Case { 100 * mib, 10 * mib },
                    Case { 2000 * mib, 200 * mib },
                    Case { 2565 * mib, 256 * mib },     // 256.5 clamped
                    Case { 5120 * mib, 256 * mib },
                    Case { std::numeric_limits<juce::int64>::max(), 256 * mib } })
        EXPECT_EQ (chooseChunkSize (c.length), c.chunk) << c.length;
}

namespace
{
    class ProxySettings  : public ::testing::Test
    {
    protected:
        void SetUp() override     { clearMemorySettings(); }
        void TearDown() override  { clearMemorySettings(); }
    };

    void setIfGiven (const char* key, const char* value)
    {
        if (value != nullptr)
            setSetting (key, value);
    }
}

TEST_F (ProxySettings, ProxyUrl)
{
    // nullptr leaves the setting at its default.
    struct Case { const char* enabled; const char* address; const char* port; const char* type; const char* url; };
    for (auto c : { Case { "1", "10.0.0.5", "3128", "3", "socks5://10.0.0.5:3128" },
                    Case { "1", "10.0.0.5", "3128", "2", "socks4://10.0.0.5:3128" },
                    Case { "1", "10.0.0.5", "3128", "1", "http://10.0.0.5:3128" },
                    Case { "1", "10.0.0.5", "3128", nullptr, "http://10.0.0.5:3128" },
                    Case { "1", "10.0.0.5", "3128", "7", "10.0.0.5:3128" },
                    Case { "1", "10.0.0.5", "3128", "0", "10.0.0.5:3128" },
                    Case { "1", "http://10.0.0.5:8080", "3128", "3", "http://10.0.0.5:8080" },
                    Case { "1", "socks5://proxy.example:1080", "3128", "1", "socks5://proxy.example:1080" },
                    Case { "1", "http://10.0.0.5", "3128", "2", "http://10.0.0.5:3128" },
                    Case { "1", "10.0.0.5:8080", "3128", "3", "socks5://10.0.0.5:8080" },
                    // A login stored in the address before it was refused: the
                    // host is behind it, not its user name.
                    Case { "1", "http://carol:hunter2@10.0.0.5:8080", "3128", "3", "http://carol:hunter2@10.0.0.5:8080" },
                    Case { "1", "carol:hunter2@10.0.0.5", "3128", "3", "socks5://carol:hunter2@10.0.0.5:3128" },
                    Case { "0", "10.0.0.5", "3128", "3", "" },
                    Case { nullptr, "10.0.0.5", "3128", "3", "" },
                    Case { "1", "", "3128", "3", "" },
                    Case { "1", nullptr, "3128", "3", "" } })
    {
        clearMemorySettings();
        setIfGiven ("proxy_enabled", c.enabled);
        setIfGiven ("proxy_address", c.address);
        setIfGiven ("proxy_port", c.port);
        setIfGiven ("proxy_type", c.type);

        EXPECT_EQ (getProxyUrl(), juce::String (c.url)) << (c.address != nullptr ? c.address : "(none)") << " type "
                                         << (c.type != nullptr ? c.type : "(default)");
    }
}

TEST_F (ProxySettings, CredentialsEscapeEachPart)
{
    struct Case { const char* enabled; const char* address; const char* user; const char* password; const char* text; };
    for (auto c : { Case { "1", "10.0.0.5", "user name", "p@ss", "user%20name:p%40ss" },
                    Case { "1", "10.0.0.5", "a:b", "c:d", "a%3Ab:c%3Ad" },
                    Case { "1", "10.0.0.5", "A-z_0.9~()", "pw", "A-z_0.9~():pw" },
                    Case { "1", "10.0.0.5", "\xc3\xa4", "%", "%C3%A4:%25" },
                    Case { "1", "10.0.0.5", "u", "", "u:" },
                    Case { "1", "10.0.0.5", "", "secret", "" },
                    Case { "0", "10.0.0.5", "u", "p", "" },
                    Case { "1", "", "u", "p", "" } })
    {
        clearMemorySettings();
        setSetting ("proxy_enabled", c.enabled);
        setSetting ("proxy_address", c.address);
        setSetting ("proxy_username", juce::CharPointer_UTF8 (c.user), true);
        setSetting ("proxy_password", c.password, true);

        EXPECT_EQ (getProxyCredentials(), juce::String (c.text)) << c.user << " / " << c.password;
    }
}

TEST (RequestHeaderOptions, OnlyExactRefererAndCookieNames)
{
    struct Case { HeaderMap headers; bool hasReferer; const char* referer; bool hasCookie; const char* cookie; };
    for (const auto& c : { Case { {}, false, "", false, "" },
                           Case { { { "referer", "https://r/" }, { "Cookie", "a=1" } }, false, "", true, "a=1" },
                           Case { { { "Referer", "https://r/" }, { "cookie", "a=1" } }, true, "https://r/", false, "" },
                           Case { { { "Referer", "https://r/" }, { "Cookie", "" } }, true, "https://r/", true, "" },
                           Case { { { "User-Agent", "x" }, { "Authorization", "y" } }, false, "", false, "" } })
    {
        const auto options = RequestHeaderOptions::fromHeaders (c.headers);
        EXPECT_EQ (options.hasReferer, c.hasReferer) << headerMapToText (c.headers);
        EXPECT_EQ (options.referer, juce::String (c.referer));
        EXPECT_EQ (options.hasCookie, c.hasCookie) << headerMapToText (c.headers);
        EXPECT_EQ (options.cookie, juce::String (c.cookie));
    }
}

TEST (HttpStatus, ClassAndSuccess)
{
    struct Case { int status; int cls; bool success; };
    for (auto c : { Case { 0, 0, false },
                    Case { 199, 1, false },
                    Case { 200, 2, true },
                    Case { 206, 2, true },
                    Case { 299, 2, true },
                    Case { 300, 3, false },
                    Case { 404, 4, false },
                    Case { 503, 5, false } })
    {
        EXPECT_EQ (httpStatusClass (c.status), c.cls) << c.status;
        EXPECT_EQ (isHttpSuccess (c.status), c.success) << c.status;
    }
}

TEST (ProxyPorts, DefaultPortByType)
{
    struct Case { int type; int port; };
    for (auto c : { Case { 1, 8888 }, Case { 2, 1080 }, Case { 3, 1080 },
                    Case { 0, 80 }, Case { 4, 80 }, Case { -1, 80 } })
        EXPECT_EQ (getDefaultProxyPort (c.type), c.port) << c.type;
}

TEST (ProxyPorts, UrlPortReadsAsJuceDoes)
{
    struct Case { const char* text; int port; };
    for (auto c : { Case { "10.0.0.5:3128", 3128 },
                    Case { "http://10.0.0.5:8080", 8080 },
                    Case { "http://10.0.0.5:8080/path:9", 8080 },
                    Case { "socks5:///proxy.example:1080", 1080 },    // every slash skipped
                    Case { "http://10.0.0.5", 0 },
                    Case { "10.0.0.5", 0 },
                    Case { ":3128", 0 },                               // ":" first
                    Case { "http://:3128", 3128 },
                    Case { "host:", 0 },
                    Case { "host:abc", 0 },
                    Case { "host: 12x", 12 },
                    Case { "host:-5", -5 },
                    Case { "host:99999", 99999 },
                    Case { "http:/host:81", 0 },                        // no "://": the first ":" is the scheme's
                    Case { "", 0 } })
    {
        EXPECT_EQ (getUrlPort (c.text), c.port) << c.text;
        EXPECT_EQ (getUrlPort (c.text), juce::URL (c.text).getPort()) << c.text;
    }

    // Beyond what JUCE's int reading can hold, the number saturates instead of wrapping.
    EXPECT_EQ (getUrlPort ("host:4294967376"), std::numeric_limits<int>::max());
}

TEST (ProxyPorts, UserInfoIsSkippedAndRefused)
{
    // JUCE reads the port behind the colon of "user:password@"; the port
    // check then let any port through.
    struct Case { const char* address; int port; ProxyAddressProblem problem; };
    for (auto c : { Case { "socks5://u:p@127.0.0.1:99999", 99999, ProxyAddressProblem::loginInAddress },
                    Case { "http://u:p@proxy.example:8080", 8080, ProxyAddressProblem::loginInAddress },
                    Case { "u:p@10.0.0.5", 0, ProxyAddressProblem::loginInAddress },
                    Case { "http://user@10.0.0.5:3128", 3128, ProxyAddressProblem::loginInAddress },
                    Case { "http://a:b@c@10.0.0.5:81/x", 81, ProxyAddressProblem::loginInAddress },   // the last "@" ends it
                    Case { "http://10.0.0.5:3128/a@b:9", 3128, ProxyAddressProblem::loginInAddress }, // "@" anywhere
                    Case { "10.0.0.5:3128", 3128, ProxyAddressProblem::none },
                    Case { "10.0.0.5:65536", 65536, ProxyAddressProblem::portOutOfRange },
                    Case { "10.0.0.5:-1", -1, ProxyAddressProblem::portOutOfRange },
                    Case { "10.0.0.5", 0, ProxyAddressProblem::none },
                    Case { "", 0, ProxyAddressProblem::none } })
    {
        EXPECT_EQ (getUrlPort (c.address), c.port) << c.address;
        EXPECT_EQ (checkProxyAddress (c.address), c.problem) << c.address;
    }
}

TEST (ProxyPorts, OnlyACompleteAddressPasses)
{
    // The texts on the way to "socks5://u:secretpw@..." and "carol:hunter2@..."
    // must not pass; their first parts are hosts and may.
    struct Case { const char* address; ProxyAddressProblem problem; };
    for (auto c : { Case { "socks5", ProxyAddressProblem::none },
                    Case { "socks5:", ProxyAddressProblem::portOutOfRange },
                    Case { "socks5:/", ProxyAddressProblem::portOutOfRange },
                    Case { "socks5://", ProxyAddressProblem::notAnAddress },
                    Case { "socks5://u", ProxyAddressProblem::none },
                    Case { "socks5://u:", ProxyAddressProblem::portOutOfRange },
                    Case { "socks5://u:secretpw", ProxyAddressProblem::portOutOfRange },
                    Case { "carol", ProxyAddressProblem::none },
                    Case { "carol:hunter2", ProxyAddressProblem::portOutOfRange },
                    Case { "carol:hunter2@10.0.0.5:3128", ProxyAddressProblem::loginInAddress },
                    Case { "u://pw", ProxyAddressProblem::notAnAddress },               // not a proxy scheme
                    Case { "10.0.0.6:0x1", ProxyAddressProblem::notAnAddress },
                    Case { "socks5://u:1234x", ProxyAddressProblem::notAnAddress },
                    Case { "10.0.0.5:0", ProxyAddressProblem::portOutOfRange },
                    Case { "10.0.0.5: 80", ProxyAddressProblem::portOutOfRange },
                    Case { "http://10.0.0.5:3128/", ProxyAddressProblem::notAnAddress },
                    Case { "socks5:///proxy.example:1080", ProxyAddressProblem::notAnAddress },
                    Case { "http://:3128", ProxyAddressProblem::notAnAddress },
                    Case { "proxy example", ProxyAddressProblem::notAnAddress },
                    Case { " ", ProxyAddressProblem::notAnAddress },
                    Case { "[::1]:1080", ProxyAddressProblem::notAnAddress },
                    Case { "SOCKS5H://proxy_1.example:1080", ProxyAddressProblem::none },
                    Case { "https://proxy.example", ProxyAddressProblem::none },
                    Case { "socks4a://10.0.0.5:65535", ProxyAddressProblem::none },
                    Case { "socks4://10.0.0.5:1", ProxyAddressProblem::none } })
        EXPECT_EQ (checkProxyAddress (c.address), c.problem) << c.address;
}

TEST_F (ProxySettings, TheLogNoteNamesTheProxyWithoutItsLogin)
{
    // An address stored before logins were refused reaches the proxy text.
    setSettingInt ("proxy_enabled", 1);
    setSetting ("proxy_address", "carol@10.0.0.5:3128");
    ASSERT_EQ (getProxyUrl(), juce::String ("http://carol@10.0.0.5:3128"));

    struct Case { const char* proxy; const char* note; };
    for (auto c : { Case { "", "" },
                    Case { "http://10.0.0.5:3128", " (proxy: http://10.0.0.5:3128)" },
                    Case { "http://carol@10.0.0.5:3128", " (proxy: http://10.0.0.5:3128)" },
                    Case { "a@b@10.0.0.5:3128", " (proxy: 10.0.0.5:3128)" } })
        EXPECT_EQ (proxyLogNote (c.proxy), juce::String (c.note)) << c.proxy;
}

TEST (ProxyPorts, PortRowText)
{
    // 0: not a port, nothing is stored.
    struct Case { const char* text; int port; };
    for (auto c : { Case { "8080", 8080 }, Case { " 65535 ", 65535 }, Case { "1", 1 },
                    Case { "", 0 }, Case { "  ", 0 }, Case { "0", 0 }, Case { "65536", 0 },
                    Case { "-5", 0 }, Case { "+80", 0 }, Case { "80x", 0 }, Case { "x12", 0 },
                    Case { "8 0", 0 }, Case { "99999999999", 0 } })
        EXPECT_EQ (parseProxyPort (c.text), c.port) << "'" << c.text << "'";
}

#include "engine/UpdateCheck.h"
#include "records/AppVersion.h"
#include "records/Settings.h"
#include "support/CapturingLogger.h"
#include "support/LoopbackServerTest.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <iostream>

using qortest::TestHttpServer;
using qortest::TestResource;
using Result = UpdateResponse::Result;

namespace
{
    const juce::String goodHash = juce::String::repeatedString ("ab", 32);

    std::unique_ptr<UpdateInfo> parse (const std::string& text)
    {
        return parseUpdateInfo (nlohmann::json::parse (text, nullptr, false));
    }
}

//==============================================================================
TEST (UpdateManifest, IsReadByItsRules)
{
    struct Case
    {
        const char* json;
        bool present;
        int latest;
        bool available;
        const char* url;
        juce::int64 released, size;
        juce::String sha256;
        const char* changelog;
    };

    const auto released = juce::Time::fromISO8601 ("2024-03-01T12:30:00Z").toMilliseconds();
    ASSERT_GT (released, 0);

    for (auto c : {
        Case { R"({"version":47,"urls":{"linux":"https://u.example/q.deb"},"changelog":"fixes","released":"2024-03-01T12:30:00Z",
                   "size":{"linux":1234},"sha256":{"linux":"ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB"}})",
               true, 47, true, "https://u.example/q.deb", released, 1234, goodHash, "fixes" },
        Case { R"({"version":46})",                          true, 46, false, "", 0, -1, "", "" },
        Case { R"({"version":"47"})",                        true, 0, false, "", 0, -1, "", "" },
        Case { R"({"version":47.0})",                        true, 0, false, "", 0, -1, "", "" },
        Case { R"({"version":99999999999})",                 true, 0, false, "", 0, -1, "", "" },
        Case { R"({"version":47,"urls":"https://u.example/q.deb"})", true, 47, true, "", 0, -1, "", "" },
        Case { R"({"version":47,"urls":{"win":"https://u.example/q.exe"}})", true, 47, true, "", 0, -1, "", "" },
        Case { R"({"version":47,"urls":{"linux":7}})",       true, 47, true, "", 0, -1, "", "" },
        Case { R"({"released":"not a date","changelog":5})", true, 0, false, "", 0, -1, "", "" },
        Case { R"({"size":{"linux":-5},"sha256":{"linux":"abc"}})",  true, 0, false, "", 0, -1, "", "" },
        Case { R"({"size":{"linux":"12"},"sha256":{"linux":"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"}})", true, 0, false, "", 0, -1, "", "" },
        Case { R"({"size":12,"sha256":"abababababababababababababababababababababababababababababababab"})", true, 0, false, "", 0, -1, "", "" },
        Case { R"({})",                                      false, 0, false, "", 0, -1, "", "" },
        Case { R"([1,2])",                                   false, 0, false, "", 0, -1, "", "" },
        Case { R"("text")",                                  false, 0, false, "", 0, -1, "", "" },
        Case { "",                                           false, 0, false, "", 0, -1, "", "" },
        Case { "<html>not json</html>",                      false, 0, false, "", 0, -1, "", "" } })
    {
        SCOPED_TRACE (c.json);
        const auto info = parse (c.json);
        ASSERT_EQ (info != nullptr, c.present);
        if (info == nullptr)
            continue;

        EXPECT_EQ (info->latestVersion, c.latest);
        EXPECT_EQ (info->currentVersion, 46);
        EXPECT_EQ (info->updateAvailable, c.available);
        EXPECT_EQ (info->url, juce::String (c.url));
        EXPECT_EQ (info->released, c.released);
        EXPECT_EQ (info->size, c.size);
        EXPECT_EQ (info->sha256, c.sha256);
        EXPECT_EQ (info->changelog, juce::String (c.changelog));
    }

    EXPECT_EQ (qor::applicationVersion, 46);
}

TEST (UpdateManifest, MembersAreReadOnlyWithTheirOwnType)
{
    const auto json = nlohmann::json::parse (R"({"n":7,"neg":-3,"big":3000000000,"f":1.5,"s":"x","b":true,"o":{}})");

    struct Case { const char* key; int number; const char* text; };
    for (auto c : { Case { "n", 7, "-" },
                    Case { "neg", -3, "-" },
                    Case { "big", 0, "-" },
                    Case { "f", 0, "-" },
                    Case { "s", 0, "x" },
                    Case { "b", 0, "-" },
                    Case { "o", 0, "-" },
                    Case { "missing", 0, "-" } })
    {
        EXPECT_EQ (getJsonInt (json, c.key), c.number) << c.key;
        EXPECT_EQ (getJsonString (json, c.key, "-"), juce::String (c.text)) << c.key;
    }

    EXPECT_EQ (getJsonInt (nlohmann::json::array ({ 1 }), "n"), 0);
    EXPECT_EQ (getJsonString (nlohmann::json(), "s", "d"), juce::String ("d"));
}

//==============================================================================
TEST (UpdateUrls, OnlyHttpsOrLoopbackHttp)
{
    struct Case { const char* url; bool allowed; };
    for (auto c : { Case { "https://updates.example.org/x.json", true },
                    Case { "https://updates.example.org:8443/x", true },
                    Case { "HTTPS://updates.example.org/", true },
                    Case { "http://127.0.0.1:8080/x", true },
                    Case { "http://127.200.3.4/x", true },
                    Case { "http://[::1]:8080/x", true },
                    Case { "http://updates.example.org/x", false },
                    Case { "http://localhost:8080/x", false },
                    Case { "http://128.0.0.1/x", false },
                    Case { "http://10.0.0.1/x", false },
                    Case { "http://[::2]/x", false },
                    Case { "https://user:secret@updates.example.org/x", false },
                    Case { "ftp://updates.example.org/x", false },
                    Case { "file:///etc/passwd", false },
                    Case { "updates.example.org/x", false },
                    Case { "", false } })
        EXPECT_EQ (isAllowedUpdateUrl (c.url), c.allowed) << c.url;
}

TEST (UpdateUrls, TheSettingMustBeABareOrigin)
{
    struct Case { const char* text; bool bare; };
    for (auto c : { Case { "https://updates.example.org", true },
                    Case { "https://updates.example.org:8443", true },
                    Case { "http://127.0.0.1:8080", true },
                    Case { "http://[::1]:8080", true },
                    Case { "https://updates.example.org/", false },
                    Case { "https://updates.example.org/path", false },
                    Case { "https://updates.example.org?x=1", false },
                    Case { "https://updates.example.org#top", false },
                    Case { "https://me@updates.example.org", false },
                    Case { "http://updates.example.org", false },
                    Case { "updates.example.org", false },
                    Case { " https://updates.example.org", false },
                    Case { "", false } })
        EXPECT_EQ (getBareUpdateOrigin (c.text).isNotEmpty(), c.bare) << c.text;
}

TEST (UpdateUrls, SameOriginMeansSchemeHostAndPort)
{
    struct Case { const char* a; const char* b; bool same; };
    for (auto c : { Case { "https://u.example.org/f/q.deb", "https://u.example.org", true },
                    Case { "https://U.example.org:443/q.deb", "https://u.example.org", true },
                    Case { "http://127.0.0.1:80/q", "http://127.0.0.1", true },
                    Case { "https://u.example.org:444/q.deb", "https://u.example.org", false },
                    Case { "http://u.example.org/q.deb", "https://u.example.org", false },
                    Case { "https://cdn.example.org/q.deb", "https://u.example.org", false },
                    Case { "https://u.example.org.evil.test/q", "https://u.example.org", false },
                    Case { "", "https://u.example.org", false } })
        EXPECT_EQ (haveSameOrigin (c.a, c.b), c.same) << c.a << " vs " << c.b;
}

//==============================================================================
class UpdateRequestTest  : public ::testing::Test
{
protected:
    void SetUp() override     { clearMemorySettings(); }
    void TearDown() override  { clearMemorySettings(); }

    qortest::CapturingLogger logger;
};

TEST_F (UpdateRequestTest, TwoRequestsDifferInTheRandomPart)
{
    const juce::String prefix = "https://u.example.org/downloads/update.json?os=linux&r=";
    const auto a = makeUpdateRequestUrl ("https://u.example.org");
    const auto b = makeUpdateRequestUrl ("https://u.example.org");

    EXPECT_TRUE (a.startsWith (prefix)) << a;
    EXPECT_TRUE (b.startsWith (prefix)) << b;
    EXPECT_NE (a, b);

    const auto r = a.fromFirstOccurrenceOf ("&r=", false, false).getDoubleValue();
    EXPECT_GE (r, 0.0);
    EXPECT_LT (r, 1.0);
}

TEST_F (UpdateRequestTest, NothingIsSentWithoutAUsableUpdateServer)
{
    struct Case { const char* setting; int requests; };
    for (auto c : { Case { "", 0 },
                    Case { "http://updates.example.org", 0 },
                    Case { "https://updates.example.org/sub", 0 },
                    Case { "https://u:p@updates.example.org", 0 },
                    Case { "file:///tmp", 0 },
                    Case { "https://updates.example.org", 1 },
                    Case { "http://127.0.0.1:9", 1 } })
    {
        SCOPED_TRACE (c.setting);
        setSetting ("update_server", c.setting);

        int requests = 0;
        juce::String asked;
        const auto info = fetchUpdateInfo ([&] (const juce::URL& url)
        {
            ++requests;
            asked = url.toString (true);
            return nlohmann::json::parse (R"({"version":47})");
        });

        EXPECT_EQ (requests, c.requests);
        EXPECT_EQ (info != nullptr, c.requests == 1);
        if (c.requests == 1)
        {
            EXPECT_TRUE (asked.startsWith (juce::String (c.setting) + "/downloads/update.json?os=linux&r=")) << asked;
            EXPECT_TRUE (info->updateAvailable);
        }
    }
}

//==============================================================================
/** The transport against the loopback server. */
class UpdateTransportTest  : public qortest::LoopbackServerTest
{
protected:
    juce::String url (const std::string& path) const   { return server.url (path); }

    /** /r1 -> /r2 -> ... -> /rN -> /target */
    juce::String redirectChain (int n)
    {
        for (int i = 1; i <= n; ++i)
            server.setResource ("/r" + std::to_string (i),
                                TestResource::redirect (i == n ? server.url ("/target") : server.url ("/r" + std::to_string (i + 1))));
        return url (n > 0 ? "/r1" : "/target");
    }

};

TEST_F (UpdateTransportTest, AnswersThatGiveNoInformation)
{
    server.setResource ("/empty", TestResource::bytes (""));
    auto missing = TestResource::bytes (R"({"version":47})");
    missing.status = 404;
    server.setResource ("/missing", missing);
    auto moved = TestResource::bytes (R"({"version":47})");
    moved.status = 304;
    server.setResource ("/notmodified", moved);

    struct Case { std::string path; Result result; int status; };
    for (auto c : { Case { "/empty", Result::ok, 200 },
                    Case { "/missing", Result::badStatus, 404 },
                    Case { "/notmodified", Result::badStatus, 304 },
                    Case { "/nothing-here", Result::badStatus, 404 } })
    {
        SCOPED_TRACE (c.path);
        const auto response = fetchUpdateBody (url (c.path));
        EXPECT_EQ (response.result, c.result);
        EXPECT_EQ (response.status, c.status);
        EXPECT_TRUE (response.body.empty());
        EXPECT_TRUE (getJson (juce::URL (url (c.path))).is_null());
    }
}

TEST_F (UpdateTransportTest, TheWholeCheckOverLoopback)
{
    auto manifest = TestResource::bytes (R"({"version":47,"urls":{"linux":"http://127.0.0.1/q.deb"},"changelog":"new"})");
    manifest.contentType = "application/json";
    server.setResource ("/downloads/update.json", manifest);
    setSetting ("update_server", url (""));

    const auto info = fetchUpdateInfo();
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->latestVersion, 47);
    EXPECT_TRUE (info->updateAvailable);
    EXPECT_EQ (info->changelog, juce::String ("new"));

    const auto requests = server.getRequests ("/downloads/update.json");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].target.rfind ("/downloads/update.json?os=linux&r=", 0), 0u) << requests[0].target;

    // An empty answer is no answer.
    server.setResource ("/downloads/update.json", TestResource::bytes (""));
    EXPECT_EQ (fetchUpdateInfo(), nullptr);
}

TEST_F (UpdateTransportTest, FollowsFiveRedirectsButNotSix)
{
    server.setResource ("/target", TestResource::bytes (R"({"version":47})"));

    struct Case { int redirects; Result result; };
    for (auto c : { Case { 0, Result::ok },
                    Case { 5, Result::ok },
                    Case { 6, Result::tooManyRedirects } })
    {
        SCOPED_TRACE (c.redirects);
        server.clearLog();
        const auto response = fetchUpdateBody (redirectChain (c.redirects));
        EXPECT_EQ (response.result, c.result);
        EXPECT_EQ (response.redirects, std::min (c.redirects, maxUpdateRedirects));
        EXPECT_EQ (server.getRequestCount ("/target"), c.result == Result::ok ? 1u : 0u);
        if (c.result == Result::ok)
        {
            EXPECT_EQ (response.body, R"({"version":47})");
        }
    }
}

TEST_F (UpdateTransportTest, EveryHopMustBeHttpsOrLoopback)
{
    for (auto location : { std::string ("http://updates.example.org/update.json"),
                           std::string ("http://localhost:") + std::to_string (server.getPort()) + "/target",
                           std::string ("file:///etc/passwd"),
                           std::string ("ftp://127.0.0.1/update.json") })
    {
        SCOPED_TRACE (location);
        server.setResource ("/hop", TestResource::redirect (location));
        server.setResource ("/target", TestResource::bytes (R"({"version":47})"));
        server.clearLog();

        const auto response = fetchUpdateBody (url ("/hop"));
        EXPECT_EQ (response.result, Result::refusedUrl);
        EXPECT_EQ (server.getRequestCount ("/target"), 0u);
        EXPECT_TRUE (response.body.empty());
    }

    // A relative hop stays on the loopback origin and is followed.
    server.setResource ("/hop", TestResource::redirect ("/target"));
    EXPECT_EQ (fetchUpdateBody (url ("/hop")).result, Result::ok);
}

TEST_F (UpdateTransportTest, BodiesOver64KiBAreRefused)
{
    const std::string atCap (maxUpdateBodyBytes, ' ');
    const std::string over (65 * 1024, ' ');

    struct Case { const char* name; const std::string& body; bool chunked; Result result; };
    for (auto c : { Case { "64 KiB", atCap, false, Result::ok },
                    Case { "65 KiB", over, false, Result::tooLarge },
                    Case { "65 KiB chunked", over, true, Result::tooLarge } })
    {
        SCOPED_TRACE (c.name);
        auto resource = TestResource::bytes (c.body);
        resource.chunked = c.chunked;
        server.setResource ("/big", resource);

        const auto response = fetchUpdateBody (url ("/big"));
        EXPECT_EQ (response.result, c.result);
        EXPECT_EQ (response.body.size(), c.result == Result::ok ? c.body.size() : 0u);
    }

    auto json = TestResource::bytes (R"({"version":47,"pad":")" + over + R"("})");
    server.setResource ("/big", json);
    EXPECT_TRUE (getJson (juce::URL (url ("/big"))).is_null());
}

TEST_F (UpdateTransportTest, AStalledServerIsGivenUpWithinTheLimitForTheWholeRequest)
{
    auto stall = TestResource::bytes (R"({"version":47})");
    stall.stallMs = -1;
    server.setResource ("/stall", stall);

    // Five slow hops, each well within the limit on its own: a limit per hop
    // would follow them all (4.5 s) and then wait out the stall once more.
    for (int i = 1; i <= maxUpdateRedirects; ++i)
    {
        auto hop = TestResource::redirect (server.url (i == maxUpdateRedirects ? "/stall" : "/slow" + std::to_string (i + 1)));
        hop.answerDelayMs = 900;
        server.setResource ("/slow" + std::to_string (i), hop);
    }

    for (auto path : { "/stall", "/slow1" })
    {
        SCOPED_TRACE (path);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto response = fetchUpdateBody (url (path), 1000);
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;

        EXPECT_EQ (response.result, Result::failed);
        EXPECT_EQ (response.curlCode, CURLE_OPERATION_TIMEDOUT);
        // A generous bound, far below what a limit per hop takes.
        EXPECT_LT (took, 4000.0);
    }
}

TEST_F (UpdateTransportTest, AbortsWhenTheCallingThreadIsAskedToExit)
{
    auto stall = TestResource::bytes (R"({"version":47})");
    stall.stallMs = -1;
    server.setResource ("/stall", stall);

    struct Checker  : juce::Thread
    {
        explicit Checker (juce::String u) : juce::Thread ("update check"), target (std::move (u)) {}
        void run() override   { response = fetchUpdateBody (target); }

        juce::String target;
        UpdateResponse response;
    };

    Checker checker (url ("/stall"));
    ASSERT_TRUE (checker.startThread());
    ASSERT_TRUE (server.waitForRequests (1, 5000));

    checker.signalThreadShouldExit();
    // The request itself would wait out its 10 s.
    ASSERT_TRUE (checker.waitForThreadToExit (3000));
    EXPECT_EQ (checker.response.result, Result::aborted);
}

TEST_F (UpdateTransportTest, ASelfSignedCertificateIsRefused)
{
    qortest::TempFolder temp (false);
    const auto key = temp.file ("key.pem"), cert = temp.file ("cert.pem");

    juce::ChildProcess req;
    ASSERT_TRUE (req.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "ec",
                                                "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                                "-keyout", key.getFullPathName(), "-out", cert.getFullPathName(),
                                                "-days", "1", "-subj", "/CN=127.0.0.1",
                                                "-addext", "subjectAltName=IP:127.0.0.1" }, 0))
        << "openssl is needed (scripts/setup.sh installs it)";
    req.waitForProcessToFinish (20000);
    ASSERT_TRUE (cert.existsAsFile());

    // A port that was free a moment ago; s_server reports nothing we could
    // read without blocking, so readiness is a connection that succeeds.
    int port = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
    }
    ASSERT_GT (port, 0);

    juce::ChildProcess tls;
    ASSERT_TRUE (tls.start (juce::StringArray { "openssl", "s_server", "-accept", "127.0.0.1:" + juce::String (port),
                                                "-cert", cert.getFullPathName(), "-key", key.getFullPathName(), "-www" }, 0));

    bool listening = false;
    for (int i = 0; i < 100 && ! listening; ++i)
    {
        juce::StreamingSocket client;
        listening = client.connect ("127.0.0.1", port, 200);
        if (! listening)
            juce::Thread::sleep (50);
    }
    ASSERT_TRUE (listening);

    const auto response = fetchUpdateBody ("https://127.0.0.1:" + juce::String (port) + "/");
    tls.kill();
    tls.waitForProcessToFinish (5000);

    EXPECT_EQ (response.result, Result::failed);
    EXPECT_EQ (response.curlCode, CURLE_PEER_FAILED_VERIFICATION);
}

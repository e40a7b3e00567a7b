/*
 * Drives the test HTTP server with a real libcurl client and checks what it serves. The tests
 * cover the content and hash helpers, ranges on a kept-alive connection, offsets past 4 GiB, each
 * fault and its count, shared ranged slots, redirects, basic credentials, concurrent connections,
 * and stalls ended by a leaving client or by stop. fetch runs one transfer through configure,
 * curl_easy_perform and collect, while the concurrency test calls configure and collect itself
 * around a multi handle. The fixture starts a fresh server for each test.
 */
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using qortest::TestHttpServer;
using qortest::TestResource;

namespace
{
    // Outcome of one transfer: code is libcurl's result, and status is the HTTP status of the last
    // response, or 0 when none arrived.
    struct Fetched
    {
        CURLcode code = CURLE_OK;
        long status = 0;
        std::string head;   // header lines of the last response
        std::string body;
        std::string effectiveUrl;
    };

    // An empty range or userPassword leaves that option unset.
    struct FetchOptions
    {
        std::string range;
        std::string userPassword;
        bool follow = false;
        long timeoutMs = 5000;
    };

    size_t appendBody (char* data, size_t size, size_t count, void* out)
    {
        static_cast<std::string*> (out)->append (data, size * count);
        // Returning the full count tells libcurl that every byte was taken; a smaller value would
        // abort the transfer.
        return size * count;
    }

    size_t appendHead (char* data, size_t size, size_t count, void* out)
    {
        auto& head = *static_cast<std::string*> (out);
        std::string line (data, size * count);
        // A status line starts a new response, for example after a followed redirect, so earlier
        // headers are cleared and only the last response's headers remain.
        if (line.rfind ("HTTP/", 0) == 0)
            head.clear();
        head += line;
        return size * count;
    }

    void configure (CURL* h, const std::string& url, Fetched& out, const FetchOptions& options)
    {
        curl_easy_setopt (h, CURLOPT_URL, url.c_str());
        // Without signals, libcurl's timeouts stay usable from the threads that some tests start.
        curl_easy_setopt (h, CURLOPT_NOSIGNAL, 1L);
        // Only plain http is allowed, for redirect targets too.
        curl_easy_setopt (h, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt (h, CURLOPT_TIMEOUT_MS, options.timeoutMs);
        curl_easy_setopt (h, CURLOPT_FOLLOWLOCATION, options.follow ? 1L : 0L);
        // Passing nullptr clears the option, which matters on a reused handle that still carries
        // the previous row's range or credentials.
        curl_easy_setopt (h, CURLOPT_RANGE, options.range.empty() ? nullptr : options.range.c_str());
        curl_easy_setopt (h, CURLOPT_USERPWD, options.userPassword.empty() ? nullptr : options.userPassword.c_str());
        curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt (h, CURLOPT_WRITEDATA, &out.body);
        curl_easy_setopt (h, CURLOPT_HEADERFUNCTION, appendHead);
        curl_easy_setopt (h, CURLOPT_HEADERDATA, &out.head);
    }

    void collect (CURL* h, Fetched& out)
    {
        curl_easy_getinfo (h, CURLINFO_RESPONSE_CODE, &out.status);
        char* effective = nullptr;
        curl_easy_getinfo (h, CURLINFO_EFFECTIVE_URL, &effective);
        out.effectiveUrl = effective != nullptr ? effective : "";
    }

    // `reuse` keeps the connection alive between fetches.
    Fetched fetch (const std::string& url, const FetchOptions& options = {}, CURL* reuse = nullptr)
    {
        Fetched out;
        // A handle passed in by the caller stays theirs; only a handle made here is cleaned up
        // below.
        CURL* h = reuse != nullptr ? reuse : curl_easy_init();
        configure (h, url, out, options);
        out.code = curl_easy_perform (h);
        collect (h, out);
        if (reuse == nullptr)
            curl_easy_cleanup (h);
        return out;
    }

    FetchOptions ranged (std::string range)
    {
        FetchOptions o;
        o.range = std::move (range);
        return o;
    }

    bool headHas (const Fetched& f, const std::string& text)
    {
        // A plain, case-sensitive substring search over the raw header text, so callers add \r\n
        // to pin where a value ends.
        return f.head.find (text) != std::string::npos;
    }
}

class TestHttpServerTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed start stops the test here and prints the server's own error text.
        ASSERT_TRUE (server.start()) << server.getLastError();
    }

    TestHttpServer server;
};

TEST (TestHttpServerContent, HelpersAgreeWithEachOtherAndWithFiles)
{
    // contentBytes (seed, offset, length) must equal contentByte at each position and must change
    // with either the seed or the offset.
    const auto block = qortest::contentBytes (5, 3, 64);
    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ (static_cast<std::uint8_t> (block[i]), qortest::contentByte (5, 3 + i)) << i;
    EXPECT_NE (block, qortest::contentBytes (6, 3, 64));
    EXPECT_NE (block, qortest::contentBytes (5, 4, 64));

    const auto whole = qortest::contentBytes (5, 0, 100000);
    // Hashing bytes 1000 to 7000 and then 7000 to 10000, with the first hash fed in as the seed of
    // the second, must equal contentHash over the 9000 bytes from offset 1000.
    const auto streamed = qortest::hashBytes (whole.data() + 7000, 3000, qortest::hashBytes (whole.data() + 1000, 6000));
    EXPECT_EQ (streamed, qortest::contentHash (5, 1000, 9000));

    qortest::TempFolder temp (false);
    auto file = temp.file ("content.bin");
    ASSERT_TRUE (file.replaceWithData (whole.data(), whole.size()));
    EXPECT_EQ (qortest::fileHash (file, 1000, 9000), std::optional<std::uint64_t> (streamed));
    EXPECT_EQ (qortest::firstMismatch (file, 5, 0, whole.size()), -1);
    // firstMismatch reports -1 when every byte matches, and otherwise the first differing offset.
    // Reading past the 100000-byte file stops at its end, and fileHash then has no value.
    EXPECT_EQ (qortest::firstMismatch (file, 5, 99000, 2000), 100000) << "the file ends early";
    EXPECT_FALSE (qortest::fileHash (file, 99000, 2000).has_value());

    auto changed = whole;
    // Flipping the lowest bit of byte 4321 makes the whole-file check point there, while the range
    // from 5000 to 6000, which misses it, still matches.
    changed[4321] = static_cast<char> (changed[4321] ^ 1);
    ASSERT_TRUE (file.replaceWithData (changed.data(), changed.size()));
    EXPECT_EQ (qortest::firstMismatch (file, 5, 0, whole.size()), 4321);
    EXPECT_EQ (qortest::firstMismatch (file, 5, 5000, 1000), -1);
}

TEST_F (TestHttpServerTest, ServesBodyAndRangesOnOneKeptAliveConnection)
{
    server.setResource ("/data", TestResource::generated (1000, 7));

    struct Case { const char* range; long status; std::size_t offset, length; const char* contentRange; };
    const Case cases[] = {
        { "",           200, 0,   1000, nullptr },
        { "10-19",      206, 10,  10,   "Content-Range: bytes 10-19/1000" },
        { "990-",       206, 990, 10,   "Content-Range: bytes 990-999/1000" },
        { "995-5000",   206, 995, 5,    "Content-Range: bytes 995-999/1000" },
        { "-4",         206, 996, 4,    "Content-Range: bytes 996-999/1000" },
        { "0-0",        206, 0,   1,    "Content-Range: bytes 0-0/1000" },
        { "1000-",      416, 0,   0,    "Content-Range: bytes */1000" },
        { "5-2",        200, 0,   1000, nullptr },     // invalid: ignored
    };

    // One handle for every row keeps one connection, which the log checks below through
    // connectionId and the total connection count.
    CURL* h = curl_easy_init();
    for (auto& c : cases)
    {
        const auto f = fetch (server.url ("/data"), ranged (c.range), h);
        ASSERT_EQ (f.code, CURLE_OK) << c.range;
        EXPECT_EQ (f.status, c.status) << c.range;
        EXPECT_EQ (f.body, qortest::contentBytes (7, c.offset, c.length)) << c.range;
        EXPECT_TRUE (headHas (f, "Content-Length: " + std::to_string (c.length) + "\r\n")) << c.range;
        if (c.contentRange != nullptr)
        {
            EXPECT_TRUE (headHas (f, c.contentRange)) << c.range << "\n" << f.head;
        }
        else
        {
            EXPECT_FALSE (headHas (f, "Content-Range")) << c.range;
        }

        // The 416 reply is left out of the Accept-Ranges and Content-Type check.
        if (c.status != 416)
        {
            EXPECT_TRUE (headHas (f, "Accept-Ranges: bytes\r\n") && headHas (f, "Content-Type: application/octet-stream\r\n"));
        }
    }
    curl_easy_cleanup (h);

    const auto log = server.getRequests ("/data");
    ASSERT_EQ (log.size(), std::size (cases));
    for (std::size_t i = 0; i < log.size(); ++i)
    {
        EXPECT_EQ (log[i].method, "GET");
        // The log holds the Range header as sent: bytes= plus the row's text, or an empty string
        // for rows without a range.
        EXPECT_EQ (log[i].range, *cases[i].range != 0 ? std::string ("bytes=") + cases[i].range : std::string());
        EXPECT_EQ (log[i].status, cases[i].status);
        EXPECT_EQ (log[i].connectionId, log[0].connectionId) << "keep-alive";
        EXPECT_EQ (log[i].bodyBytesSent, cases[i].length);
        EXPECT_EQ (log[i].header ("host"), "127.0.0.1:" + std::to_string (server.getPort()));
    }
    EXPECT_EQ (server.getTotalConnections(), 1u);
    EXPECT_EQ (server.getRequestCount ("/data"), std::size (cases));
    // Two full bodies, from the first row and the reversed row, give 2000. The ranged rows add 10
    // + 10 + 5 + 4 + 1, and the 416 adds nothing.
    EXPECT_EQ (server.getBytesSent(), 2000u + 10 + 10 + 5 + 4 + 1);
}

TEST_F (TestHttpServerTest, ServesTheTailOfAResourceBeyond4GiB)
{
    // 5 GiB + 3 is 5368709123 bytes, so the offsets fit only in 64 bits, in the Range header, in
    // Content-Range and in the generated content alike.
    const std::uint64_t size = (5ull << 30) + 3;
    server.setResource ("/huge", TestResource::generated (size, 3));

    const auto first = size - 100;
    const auto f = fetch (server.url ("/huge"), ranged (std::to_string (first) + "-"));
    ASSERT_EQ (f.code, CURLE_OK);
    EXPECT_EQ (f.status, 206);
    EXPECT_TRUE (headHas (f, "Content-Range: bytes " + std::to_string (first) + "-" + std::to_string (size - 1) + "/" + std::to_string (size) + "\r\n")) << f.head;
    EXPECT_EQ (f.body, qortest::contentBytes (3, first, 100));
    EXPECT_EQ (qortest::hashBytes (f.body.data(), f.body.size()), qortest::contentHash (3, first, 100));
}

TEST_F (TestHttpServerTest, AppliesEachFault)
{
    // A 60000-character header value checks that a very long header line reaches the client whole.
    const std::string longValue (60000, 'v');
    struct Case
    {
        const char* name;
        std::function<void (TestResource&)> setUp;
        const char* range;
        CURLcode code;
        long status;
        std::size_t offset, length;     // expected body, when 2xx
        std::vector<std::string> headHas, headLacks;
    };

    // A drop after 300 of 1000 bytes gives CURLE_PARTIAL_FILE. A 503 comes as text/plain and its
    // body goes unchecked. ignoreRange answers 200 with everything, and ignoreRangeEnd serves from
    // 100 to the end. Chunked and close-delimited replies lack Content-Length. The stall waits 200
    // ms after 100 bytes at 100000 bytes per second, well inside the 5 s timeout. Lower-case names
    // fail the case-sensitive Content-Length search.
    const Case cases[] = {
        { "drop", [] (TestResource& r) { r.dropAfterBytes = 300; }, "", CURLE_PARTIAL_FILE, 200, 0, 300, {}, {} },
        { "status", [] (TestResource& r) { r.status = 503; }, "", CURLE_OK, 503, 0, 0, { "Content-Type: text/plain" }, {} },
        { "ignore range", [] (TestResource& r) { r.ignoreRange = true; }, "100-199", CURLE_OK, 200, 0, 1000, {}, { "Content-Range" } },
        { "ignore range end", [] (TestResource& r) { r.ignoreRangeEnd = true; }, "100-199", CURLE_OK, 206, 100, 900,
          { "Content-Range: bytes 100-999/1000" }, {} },
        { "chunked", [] (TestResource& r) { r.chunked = true; }, "", CURLE_OK, 200, 0, 1000,
          { "Transfer-Encoding: chunked" }, { "Content-Length" } },
        { "chunked range", [] (TestResource& r) { r.chunked = true; }, "10-19", CURLE_OK, 206, 10, 10,
          { "Transfer-Encoding: chunked" }, { "Content-Length" } },
        { "close delimited", [] (TestResource& r) { r.omitContentLength = true; }, "", CURLE_OK, 200, 0, 1000,
          { "Connection: close" }, { "Content-Length" } },
        { "stall then go on", [] (TestResource& r) { r.stallMs = 200; r.stallAfterBytes = 100; r.bytesPerSecond = 100000; },
          "", CURLE_OK, 200, 0, 1000, {}, {} },
        { "lower case", [] (TestResource& r) { r.lowerCaseHeaders = true; r.contentDisposition = "inline"; }, "", CURLE_OK, 200, 0, 1000,
          { "content-length: 1000", "content-disposition: inline", "accept-ranges: bytes" }, { "Content-Length" } },
        { "headers", [&] (TestResource& r)
          {
              r.contentType = "video/mp4";
              r.contentDisposition = "attachment; filename=\"a;b.zip\"";
              r.acceptRanges = false;
              r.extraHeaders = { { "X-Long", longValue } };
          },
          "", CURLE_OK, 200, 0, 1000,
          { "Content-Type: video/mp4\r\n", "Content-Disposition: attachment; filename=\"a;b.zip\"\r\n", "X-Long: " + longValue + "\r\n" },
          { "Accept-Ranges" } },
    };

    for (auto& c : cases)
    {
        // A fresh resource for each row keeps one row's fault out of the next.
        auto resource = TestResource::generated (1000, 11);
        c.setUp (resource);
        server.setResource ("/f", resource);

        const auto f = fetch (server.url ("/f"), ranged (c.range));
        EXPECT_EQ (f.code, c.code) << c.name;
        EXPECT_EQ (f.status, c.status) << c.name;
        if (c.status / 100 == 2)
        {
            EXPECT_EQ (f.body, qortest::contentBytes (11, c.offset, c.length)) << c.name;
        }
        for (auto& text : c.headHas)
            EXPECT_TRUE (headHas (f, text)) << c.name << ": " << text.substr (0, 40);
        for (auto& text : c.headLacks)
            EXPECT_FALSE (headHas (f, text)) << c.name << ": " << text;
    }
}

TEST_F (TestHttpServerTest, LimitsFaultsToTheirCountsAndTakesChangesBetweenRequests)
{
    auto flaky = TestResource::generated (1000, 2);
    flaky.status = 503;
    // With statusCount 2, the first two requests get 503 and the third gets the normal 200, after
    // which the stored count reads 0.
    flaky.statusCount = 2;
    server.setResource ("/flaky", flaky);

    auto dropping = TestResource::generated (1000, 2);
    dropping.dropAfterBytes = 300;
    // With dropCount 1, only the first transfer is cut after 300 bytes, and the second gets all
    // 1000.
    dropping.dropCount = 1;
    server.setResource ("/drop", dropping);

    EXPECT_EQ (fetch (server.url ("/flaky")).status, 503);
    EXPECT_EQ (fetch (server.url ("/flaky")).status, 503);
    EXPECT_EQ (fetch (server.url ("/flaky")).status, 200);
    EXPECT_EQ (server.getResource ("/flaky")->statusCount, 0);

    EXPECT_EQ (fetch (server.url ("/drop")).code, CURLE_PARTIAL_FILE);
    const auto second = fetch (server.url ("/drop"));
    EXPECT_EQ (second.code, CURLE_OK);
    EXPECT_EQ (second.body, qortest::contentBytes (2, 0, 1000));

    // The same link delivers other content of another length.
    server.updateResource ("/drop", [] (TestResource& r) { r.seed = 9; r.size = 1500; });
    const auto third = fetch (server.url ("/drop"), ranged ("1000-"));
    EXPECT_EQ (third.status, 206);
    EXPECT_TRUE (headHas (third, "Content-Range: bytes 1000-1499/1500"));
    EXPECT_EQ (third.body, qortest::contentBytes (9, 1000, 500));

    server.setResource ("/given", TestResource::bytes ("hello, world"));
    // hello, world is 12 bytes, so 7- covers offsets 7 to 11, which spell world.
    const auto given = fetch (server.url ("/given"), ranged ("7-"));
    EXPECT_EQ (given.status, 206);
    EXPECT_EQ (given.body, "world");

    // A path with no resource gets 404.
    EXPECT_EQ (fetch (server.url ("/missing")).status, 404);
}

TEST_F (TestHttpServerTest, SharesItsRangedSlotsAmongAllResources)
{
    // Two slow ranged replies on two resources take both slots; a third
    // ranged GET, on a third resource, is refused while they are sent.
    auto slow = TestResource::generated (20000, 5);
    // 20000 bytes at 10000 per second take about two seconds each, so both slots stay held while
    // the refusal below is checked.
    slow.bytesPerSecond = 10000;
    server.setResource ("/a", slow);
    server.setResource ("/b", slow);
    server.setResource ("/c", TestResource::generated (1000, 6));
    // Two slots are shared by all resources, and a refused ranged GET gets 429 with Retry-After:
    // 7.
    server.limitRangedSlots (2, 429, "7");

    std::vector<std::thread> holders;
    std::vector<Fetched> held (2);
    for (std::size_t i = 0; i < held.size(); ++i)
        holders.emplace_back ([this, i, &held] { held[i] = fetch (server.url (i == 0 ? "/a" : "/b"), ranged ("0-")); });
    // Both holders' requests must reach the server before the third is sent, or the third could
    // take a free slot.
    ASSERT_TRUE (server.waitForRequests (2, 5000));

    const auto refused = fetch (server.url ("/c"), ranged ("0-99"));
    EXPECT_EQ (refused.status, 429);
    EXPECT_TRUE (headHas (refused, "Retry-After: 7\r\n"));
    EXPECT_EQ (fetch (server.url ("/c")).status, 200) << "a request without Range takes no slot";

    for (auto& t : holders)
        t.join();
    // Closed connections have ended their requests, slots included.
    ASSERT_TRUE (server.waitForOpenConnectionsAtMost (0, 5000));
    for (auto& f : held)
    {
        EXPECT_EQ (f.status, 206);
        EXPECT_EQ (f.body.size(), 20000u);
    }

    const auto afterwards = fetch (server.url ("/c"), ranged ("0-99"));
    EXPECT_EQ (afterwards.status, 206) << "the slots are free again";
    EXPECT_EQ (afterwards.body, qortest::contentBytes (6, 0, 100));

    // With 0 slots the ranged GET is refused with 503, and -1 lifts the limit so that it is served
    // again.
    server.limitRangedSlots (0);
    EXPECT_EQ (fetch (server.url ("/c"), ranged ("0-99")).status, 503);
    server.limitRangedSlots (-1);
    EXPECT_EQ (fetch (server.url ("/c"), ranged ("0-99")).status, 206);
}

TEST_F (TestHttpServerTest, FollowsARedirectChainWithARelativeLocation)
{
    // /a/two points at the relative three?x=1, which resolves against /a/ to /a/three?x=1, and
    // /a/three points at the absolute URL of /data.
    server.setResource ("/a/one", TestResource::redirect ("/a/two", 301));
    server.setResource ("/a/two", TestResource::redirect ("three?x=1", 302));
    server.setResource ("/a/three", TestResource::redirect (server.url ("/data"), 307));
    server.setResource ("/data", TestResource::generated (500, 4));

    // Without follow, the client stops at the first 301.
    const auto hop = fetch (server.url ("/a/one"));
    EXPECT_EQ (hop.status, 301);
    EXPECT_TRUE (headHas (hop, "Location: /a/two\r\n"));

    FetchOptions follow;
    follow.follow = true;
    const auto f = fetch (server.url ("/a/one"), follow);
    ASSERT_EQ (f.code, CURLE_OK);
    EXPECT_EQ (f.status, 200);
    EXPECT_EQ (f.body, qortest::contentBytes (4, 0, 500));
    EXPECT_EQ (f.effectiveUrl, server.url ("/data"));

    std::vector<std::string> targets;
    for (auto& r : server.getRequests())
        targets.push_back (r.target);
    // The first /a/one comes from the unfollowed fetch; the other four are the followed chain.
    EXPECT_EQ (targets, (std::vector<std::string> { "/a/one", "/a/one", "/a/two", "/a/three?x=1", "/data" }));
}

TEST_F (TestHttpServerTest, AsksForBasicCredentials)
{
    auto secret = TestResource::generated (100, 1);
    secret.basicUser = "user";
    // libcurl splits the user:password text at its first colon, so user:pa:ss carries this
    // password and user:pass does not.
    secret.basicPassword = "pa:ss";
    server.setResource ("/secret", secret);

    const auto none = fetch (server.url ("/secret"));
    EXPECT_EQ (none.status, 401);
    EXPECT_TRUE (headHas (none, "WWW-Authenticate: Basic realm=\"qor-test\""));

    FetchOptions wrong, right;
    wrong.userPassword = "user:pass";
    right.userPassword = "user:pa:ss";
    EXPECT_EQ (fetch (server.url ("/secret"), wrong).status, 401);

    const auto ok = fetch (server.url ("/secret"), right);
    EXPECT_EQ (ok.status, 200);
    EXPECT_EQ (ok.body, qortest::contentBytes (1, 0, 100));

    const auto log = server.getRequests ("/secret");
    // There are three requests: none, wrong and right. The right one carries its credentials, and
    // header lookup ignores the case of the name.
    ASSERT_EQ (log.size(), 3u);
    EXPECT_FALSE (log[0].hasHeader ("Authorization"));
    EXPECT_TRUE (log[2].hasHeader ("authorization"));
}

TEST_F (TestHttpServerTest, CountsConcurrentConnections)
{
    // Throttled so that every transfer is still open when the last one connects.
    constexpr int transfers = 16;
    // 64 KiB at 64 KiB per second keeps each transfer open for about a second.
    auto slow = TestResource::generated (64 * 1024, 8);
    slow.bytesPerSecond = 64 * 1024;
    server.setResource ("/slow", slow);

    // One multi handle runs all 16 transfers on this thread, calling configure and collect
    // directly.
    CURLM* multi = curl_multi_init();
    std::vector<Fetched> results (transfers);
    std::vector<CURL*> handles;
    for (auto& r : results)
    {
        handles.push_back (curl_easy_init());
        FetchOptions o;
        o.timeoutMs = 20000;
        configure (handles.back(), server.url ("/slow"), r, o);
        curl_multi_add_handle (multi, handles.back());
    }

    // running starts at the transfer count so that the loop is entered. Each pass lets libcurl
    // progress and then waits at most 100 ms for activity, and the 30 s deadline bounds a hang.
    int running = transfers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (running > 0 && std::chrono::steady_clock::now() < deadline)
    {
        curl_multi_perform (multi, &running);
        curl_multi_poll (multi, nullptr, 0, 100, nullptr);
    }

    for (std::size_t i = 0; i < handles.size(); ++i)
    {
        collect (handles[i], results[i]);
        EXPECT_EQ (results[i].status, 200);
        EXPECT_EQ (results[i].body.size(), slow.size);
        curl_multi_remove_handle (multi, handles[i]);
        curl_easy_cleanup (handles[i]);
    }
    curl_multi_cleanup (multi);

    // Zero running shows that every transfer ended before the deadline.
    EXPECT_EQ (running, 0);
    EXPECT_EQ (server.getPeakConnections(), transfers);
    EXPECT_EQ (server.getTotalConnections(), static_cast<std::uint64_t> (transfers));
    EXPECT_EQ (server.getRequestCount ("/slow"), static_cast<std::size_t> (transfers));
    // The wait lets the server notice the closed connections, and the stream prints the open count
    // if it does not.
    EXPECT_TRUE (server.waitForOpenConnectionsAtMost (0, 5000)) << server.getOpenConnections();
    EXPECT_EQ (results[0].body, qortest::contentBytes (8, 0, slow.size));
}

TEST_F (TestHttpServerTest, StallEndsWhenTheClientLeavesAndStopEndsItPromptly)
{
    auto stalled = TestResource::generated (1000, 1);
    // A stallMs of -1 stalls without end.
    stalled.stallMs = -1;
    server.setResource ("/stall", stalled);

    FetchOptions impatient;
    impatient.timeoutMs = 300;
    // The 300 ms client timeout closes the connection while the server is stalled.
    EXPECT_EQ (fetch (server.url ("/stall"), impatient).code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_TRUE (server.waitForOpenConnectionsAtMost (0, 5000)) << "the stall noticed the client leave";

    CURLcode code = CURLE_OK;
    std::thread client ([&] { code = fetch (server.url ("/stall")).code; });
    // The count of two takes in the timed-out request and this one, so the client is inside the
    // stall before stop is called.
    ASSERT_TRUE (server.waitForRequests (2, 5000));

    // A stall that never ends on its own: stop must wake it. A generous
    // bound, not a speed.
    std::atomic<bool> stopped { false };
    // stop runs on its own thread, so this thread can give up at the deadline instead of hanging
    // if the stall is never woken.
    std::thread stopper ([&] { server.stop(); stopped = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! stopped && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (stopped) << "stop did not end the stall";
    stopper.join();
    client.join();

    // The client's transfer ended with an error when the server stopped.
    EXPECT_NE (code, CURLE_OK);
    EXPECT_FALSE (server.isRunning());
    EXPECT_EQ (server.getOpenConnections(), 0);

    // It can serve again after a stop.
    ASSERT_TRUE (server.start());
    server.setResource ("/stall", TestResource::generated (10, 1));
    EXPECT_EQ (fetch (server.url ("/stall")).body, qortest::contentBytes (1, 0, 10));
}

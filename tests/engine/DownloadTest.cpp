#include "engine/Download.h"
#include "engine/RequestOptions.h"
#include "records/DownloadRowText.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "support/LoopbackServerTest.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <iostream>
#include <set>
#include <sys/stat.h>

using qortest::TestHttpServer;
using qortest::TestResource;

namespace
{
    constexpr std::uint64_t mib = 1048576;

    struct RunWaiter  : Download::Listener
    {
        void downloadThreadFinished (Download&) override  { ++runs; ended.signal(); }
        juce::WaitableEvent ended;
        std::atomic<int> runs { 0 };
    };

    class DownloadTest  : public qortest::LoopbackServerTest
    {
    protected:
        std::unique_ptr<Download> make (const std::string& path, const juce::String& name = "file.bin")
        {
            auto info = DownloadInfo::createForUrl (server.url (path), folder().getChildFile (name).getFullPathName(), 1);
            auto d = std::make_unique<Download> (info);
            d->addListener (&waiter);
            d->setRetryHoldMs (200);
            return d;
        }

        /** One run to its end; false when it did not end in time. */
        bool runOnce (Download& d, int timeoutMs = 30000)
        {
            waiter.ended.reset();
            d.start();
            const bool ended = waiter.ended.wait (timeoutMs);
            d.stop (5000);
            return ended;
        }

        /** Runs until finished or failed, as the manager would restart it. */
        DownloadInfo runToEnd (Download& d, int maxRuns = 5)
        {
            for (int i = 0; i < maxRuns; ++i)
            {
                EXPECT_TRUE (runOnce (d));
                if (d.isFinished() || d.hasError())
                    break;
            }
            return d.getInfo();
        }

        /** Waits until the download has written at least n bytes. */
        static bool waitUntilBytes (const Download& d, juce::int64 n, int timeoutMs = 10000)
        {
            const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
            while (d.getInfo().getDownloadedBytes() < n)
            {
                if (juce::Time::getMillisecondCounterHiRes() > end)
                    return false;
                juce::Thread::sleep (10);
            }
            return true;
        }

        juce::File folder() const  { return temp.getFolder(); }

        static bool matches (const DownloadInfo& info, std::uint64_t seed, std::uint64_t size)
        {
            const juce::File f (info.destination);
            return f.getSize() == (juce::int64) size && qortest::firstMismatch (f, seed, 0, size) == -1;
        }

        qortest::TempFolder temp;
        RunWaiter waiter;
    };
}

TEST_F (DownloadTest, WholeFilesOfEverySizeAreByteIdentical)
{
    // Sizes around the chunk layout: empty, one byte, below and at 1 MiB (one
    // chunk), and several 8 MiB chunks with a short last one.
    for (std::uint64_t size : { (std::uint64_t) 0, (std::uint64_t) 1, mib - 1, mib, 8 * mib, 8 * mib + 1, 20 * mib + 12345 })
    {
        const auto path = "/f" + std::to_string (size);
        server.setResource (path, TestResource::generated (size, size + 7));
        auto d = make (path, "f" + juce::String ((juce::int64) size) + ".bin");
        const auto info = runToEnd (*d);

        EXPECT_EQ (info.error, 0) << size;
        EXPECT_TRUE (d->isFinished()) << size;
        EXPECT_EQ (info.length, (juce::int64) size);
        EXPECT_TRUE (matches (info, size + 7, size)) << size;
    }
}

TEST_F (DownloadTest, ChunksUseTheLayoutRangesOnSeveralConnections)
{
    server.setResource ("/big", TestResource::generated (20 * mib, 3));
    auto d = make ("/big");
    const auto info = runToEnd (*d);

    ASSERT_TRUE (d->isFinished());
    EXPECT_EQ (info.chunkSize, (juce::int64) (8 * mib));
    EXPECT_EQ (info.chunks.size(), 3u);

    std::set<std::string> ranges;
    for (auto& r : server.getRequests ("/big"))
        if (! r.range.empty())
            ranges.insert (r.range);

    EXPECT_EQ (ranges, (std::set<std::string> { "bytes=0-8388607", "bytes=8388608-16777215", "bytes=16777216-20971519" }));
    EXPECT_TRUE (matches (info, 3, 20 * mib));
}

TEST_F (DownloadTest, ResumesAfterAStopAndAfterDroppedConnections)
{
    auto resource = TestResource::generated (20 * mib, 5);
    resource.bytesPerSecond = 4 * mib;
    server.setResource ("/slow", resource);
    auto d = make ("/slow");

    waiter.ended.reset();
    d->start();
    juce::Thread::sleep (1500);
    ASSERT_TRUE (d->stop (3000));
    ASSERT_TRUE (waiter.ended.wait (1000));

    const auto partial = d->getInfo();
    EXPECT_GT (partial.getDownloadedBytes(), 0);
    EXPECT_LT (partial.getDownloadedBytes(), (juce::int64) (20 * mib));
    EXPECT_TRUE (logger.contains ("Stopping chunk by force (chunk="));

    // The rest comes over connections that drop every 3 MiB.
    server.updateResource ("/slow", [] (TestResource& r) { r.bytesPerSecond = 0; r.dropAfterBytes = 3 * mib; r.dropCount = 6; });
    server.clearLog();
    const auto info = runToEnd (*d);

    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 5, 20 * mib));

    // Only missing bytes were asked for: no request starts inside written data.
    for (auto& r : server.getRequests ("/slow"))
        EXPECT_NE (r.range, "bytes=0-8388607") << "chunk 0 started again from scratch";
}

TEST_F (DownloadTest, FailuresBeforeAnyDataEndTheRunWithError3)
{
    server.setResource ("/missing", [] { auto r = TestResource::generated (1000); r.status = 404; return r; }());
    auto d = make ("/missing");
    auto info = runToEnd (*d);
    EXPECT_EQ (info.error, 3);
    EXPECT_EQ (info.httpErrorCode, 404);
    EXPECT_TRUE (info.needsInfo) << "a failed probe is probed again on retry";

    // Nobody listens on this port.
    TestHttpServer closed;
    ASSERT_TRUE (closed.start());
    const auto deadUrl = closed.url ("/x");
    closed.stop();

    Download unreachable (DownloadInfo::createForUrl (deadUrl, folder().getChildFile ("x").getFullPathName(), 1));
    unreachable.addListener (&waiter);
    info = runToEnd (unreachable);
    EXPECT_EQ (info.error, 3);
    EXPECT_EQ (info.httpErrorCode, 0);
}

namespace
{
    DownloadInfo probedRecord (const std::string& url, const juce::File& destination, juce::int64 length)
    {
        auto record = DownloadInfo::createForUrl (url, destination.getFullPathName(), 1);
        record.needsInfo = false;
        record.length = length;
        record.chunkSize = chooseChunkSize (length);
        record.canResume = true;
        record.resetChunks();
        return record;
    }
}

TEST_F (DownloadTest, A4xxFromTheTransferFailsTheDownloadWithThatStatus)
{
    auto r = TestResource::generated (2 * mib, 1);
    r.status = 403;
    server.setResource ("/gone", r);
    Download d (probedRecord (server.url ("/gone"), folder().getChildFile ("gone.bin"), 2 * mib));
    d.addListener (&waiter);

    const auto info = runToEnd (d);
    EXPECT_EQ (info.error, 3);
    EXPECT_EQ (info.httpErrorCode, 403);
    EXPECT_EQ (server.getRequestCount ("/gone"), 1u) << "a refusal is not asked again";
    EXPECT_TRUE (logger.contains ("Download failed with (http code=403)"));
    EXPECT_TRUE (logger.contains ("Failed to download "));
}

TEST_F (DownloadTest, AFailureThroughAnUnusableProxyNamesTheProxyButNotItsLogin)
{
    server.setResource ("/file", TestResource::generated (1000));

    // Nobody listens on the proxy's port.
    TestHttpServer closed;
    ASSERT_TRUE (closed.start());
    const auto port = juce::String (closed.getPort());
    const auto proxy = "http://127.0.0.1:" + port;
    closed.stop();

    setSettingInt ("proxy_enabled", 1);
    setSettingInt ("proxy_type", 1);
    setSetting ("proxy_username", "carol", true);
    setSetting ("proxy_password", "hunter2", true);

    // The login in its own rows, and a user info left in the address itself
    // (stored before the dialog refused it, or by hand).
    int n = 0;
    for (auto address : { "127.0.0.1:" + port, "carol@127.0.0.1:" + port, "http://carol:hunter2@127.0.0.1:" + port })
    {
        setSetting ("proxy_address", address);
        logger.clear();

        // The probe of a new download, then the transfer of one already probed.
        auto fresh = make ("/file", "fresh" + juce::String (++n) + ".bin");
        auto info = runToEnd (*fresh, 1);
        EXPECT_EQ (info.error, 3) << address;
        EXPECT_EQ (info.httpErrorCode, 0) << address;
        EXPECT_TRUE (logger.contains ("Unable to load download info, exiting (proxy: " + proxy + ")")) << address;

        Download probed (probedRecord (server.url ("/file"), folder().getChildFile ("probed" + juce::String (n) + ".bin"), 1000));
        probed.addListener (&waiter);
        info = runToEnd (probed, 1);
        EXPECT_EQ (info.error, 3) << address;
        EXPECT_EQ (info.httpErrorCode, 0) << address;
        EXPECT_TRUE (logger.contains ("Download failed (proxy: " + proxy + ")")) << address;

        EXPECT_EQ (server.getTotalRequestCount(), 0u) << address << ": the requests went around the proxy";
        EXPECT_FALSE (logger.contains ("carol")) << address;
        EXPECT_FALSE (logger.contains ("hunter2")) << address;
    }
}

TEST_F (DownloadTest, A5xxAfterDataIsOnlyAChunkFailure)
{
    // The first connection's body is held back a little, so the fault below
    // is in place before the second connection asks.
    auto r = TestResource::generated (20 * mib, 9);
    r.stallMs = 500;
    r.stallCount = 1;
    server.setResource ("/flaky", r);
    Download d (probedRecord (server.url ("/flaky"), folder().getChildFile ("flaky.bin"), 20 * mib));
    d.addListener (&waiter);
    d.setRetryHoldMs (200);

    waiter.ended.reset();
    d.start();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    server.updateResource ("/flaky", [] (TestResource& res) { res.status = 503; res.statusCount = 2; });
    ASSERT_TRUE (waiter.ended.wait (30000));
    d.stop (3000);

    const auto info = d.getInfo();
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (logger.contains ("Chunk failed with HTTP code 503 (chunk="));
    EXPECT_TRUE (matches (info, 9, 20 * mib));
}

TEST_F (DownloadTest, RetriesWithoutProgressAreBounded)
{
    auto r = TestResource::generated (20 * mib, 9);
    r.stallMs = 300;
    r.stallCount = 1;
    server.setResource ("/broken", r);
    Download d (probedRecord (server.url ("/broken"), folder().getChildFile ("broken.bin"), 20 * mib));
    d.addListener (&waiter);
    d.setRetryHoldMs (50);

    waiter.ended.reset();
    d.start();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    server.updateResource ("/broken", [] (TestResource& res) { res.status = 502; res.statusCount = -1; });
    ASSERT_TRUE (waiter.ended.wait (30000));
    d.stop (3000);

    const auto info = d.getInfo();
    EXPECT_EQ (info.error, 3);
    EXPECT_EQ (info.httpErrorCode, 502);
    EXPECT_LE (server.getRequestCount ("/broken"), 1u + 2u * Download::maxAttemptsWithoutProgress);
}

TEST_F (DownloadTest, UnknownLengthCompletesOnlyOnACleanEnd)
{
    auto r = TestResource::generated (3 * mib + 17, 11);
    r.omitContentLength = true;
    r.acceptRanges = false;
    server.setResource ("/stream", r);
    auto d = make ("/stream");
    auto info = runToEnd (*d);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (d->isFinished());
    EXPECT_EQ (info.length, (juce::int64) (3 * mib + 17)) << "the length is known once the body ended cleanly";
    EXPECT_TRUE (matches (info, 11, 3 * mib + 17));

    // A cut connection is never a completion: the run starts again from 0.
    // (Chunked, so that the cut can be told from the end of the body.)
    auto cut = TestResource::generated (3 * mib, 12);
    cut.chunked = true;
    cut.acceptRanges = false;
    cut.dropAfterBytes = (std::int64_t) mib;
    cut.dropCount = 2;
    server.setResource ("/cut", cut);
    auto d2 = make ("/cut", "cut.bin");
    info = runToEnd (*d2);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 12, 3 * mib));

    // Chunked transfer encoding as well.
    auto chunked = TestResource::generated (mib + 3, 13);
    chunked.chunked = true;
    chunked.acceptRanges = false;
    server.setResource ("/chunked", chunked);
    auto d3 = make ("/chunked", "chunked.bin");
    info = runToEnd (*d3);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 13, mib + 3));
}

TEST_F (DownloadTest, AServerIgnoringRangesNeverCorruptsTheFile)
{
    auto r = TestResource::generated (20 * mib, 21);
    r.ignoreRange = true;
    server.setResource ("/norange", r);
    auto d = make ("/norange");
    auto info = runToEnd (*d);
    EXPECT_EQ (info.error, 0);
    EXPECT_FALSE (info.canResume) << "a 200 to the first ranged request makes the download non-resumable";
    EXPECT_TRUE (matches (info, 21, 20 * mib));

    // Resuming a half-done record against such a server: ranged requests
    // from the middle get 200 and are refused, then it starts again from 0.
    auto record = probedRecord (server.url ("/norange"), folder().getChildFile ("resume.bin"), 20 * mib);
    record.chunks[0] = 1000;
    {
        juce::FileOutputStream out (juce::File (record.destination));
        std::string head = qortest::contentBytes (21, 0, 1000);
        out.write (head.data(), head.size());
    }
    Download resumed (record);
    resumed.addListener (&waiter);
    resumed.setRetryHoldMs (100);
    info = runToEnd (resumed, 8);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 21, 20 * mib));

    // A server whose 206 ignores the end of the range is refused as well.
    auto noEnd = TestResource::generated (20 * mib, 22);
    noEnd.ignoreRangeEnd = true;
    server.setResource ("/noend", noEnd);
    auto d3 = make ("/noend", "noend.bin");
    info = runToEnd (*d3, 8);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 22, 20 * mib));
}

TEST_F (DownloadTest, ReadOnlyDestinationAndASecondWriterGetError2)
{
    server.setResource ("/ro", TestResource::generated (1000, 1));
    const auto target = folder().getChildFile ("ro.bin");
    target.replaceWithText ("keep");
    ::chmod (target.getFullPathName().toRawUTF8(), 0444);

    auto record = probedRecord (server.url ("/ro"), target, 1000);
    Download d (record);
    d.addListener (&waiter);
    const auto before = server.getTotalRequestCount();
    auto info = runToEnd (d);
    EXPECT_EQ (info.error, 2);
    EXPECT_EQ (server.getTotalRequestCount(), before) << "no request before the destination is checked";
    EXPECT_EQ (target.loadFileAsString(), "keep");

    // Another writer holds the file.
    const auto shared = folder().getChildFile ("shared.bin");
    DestinationFile holder;
    ASSERT_EQ (holder.open (shared), 0);
    record.destination = shared.getFullPathName();
    Download second (record);
    second.addListener (&waiter);
    info = runToEnd (second);
    EXPECT_EQ (info.error, 2);
}

TEST_F (DownloadTest, StopIsAnsweredQuicklyEvenWhileThrottled)
{
    server.setResource ("/limited", TestResource::generated (20 * mib, 2));
    auto d = make ("/limited");
    d->setMaxDownloadRate (1);   // 1 byte per second: every write sleeps

    waiter.ended.reset();
    d->start();
    ASSERT_TRUE (server.waitForRequests (2, 10000));
    // Bytes counted: a write callback has throttled, and sleeps again at once.
    ASSERT_TRUE (waitUntilBytes (*d, 1));

    // Generous: each throttle sleep is up to a second; the stop's real time
    // is measured by qor_bench limiter.
    EXPECT_TRUE (d->stop (3000)) << "the stop waited out throttle sleeps";
    EXPECT_FALSE (d->isRunning());
}

TEST_F (DownloadTest, ProbeTakesNameFromContentDispositionAndFollowsRedirects)
{
    auto r = TestResource::generated (5000, 4);
    r.contentDisposition = "attachment; filename=\"../../report 2018.pdf\"";
    server.setResource ("/real", r);
    server.setResource ("/a", TestResource::redirect ("/b"));
    server.setResource ("/b", TestResource::redirect ("/real", 301));

    auto d = make ("/a", "placeholder");
    const auto info = runToEnd (*d);
    ASSERT_EQ (info.error, 0);
    EXPECT_EQ (juce::File (info.destination).getParentDirectory(), folder());
    EXPECT_EQ (juce::File (info.destination).getFileName(), "....report 2018.pdf");
    EXPECT_TRUE (matches (info, 4, 5000));

    // The probe asks once, the transfer (one chunk) once: a second probe
    // after the answer would be a wasted request, and some links serve once.
    EXPECT_EQ (server.getRequests ("/a").size(), 2u);
}

TEST_F (DownloadTest, ALinkThatRedirectsIsNamedFromWhereItLed)
{
    // Two chunks, so the ranged requests go through the redirect too.
    constexpr std::uint64_t size = 8 * mib + 4321;

    struct Hop { std::string from, to; int status; };
    struct Case { std::string link; std::vector<Hop> hops; std::string target, disposition, expectedName; };
    const std::vector<Case> cases {
        { "/redir", { { "/redir", "/files/rand40.bin", 302 } }, "/files/rand40.bin", "", "rand40.bin" },
        { "/redir2", { { "/redir2", "/moved", 301 }, { "/moved", "/files/holiday.iso", 301 } }, "/files/holiday.iso", "", "holiday.iso" },
        { "/get?id=7", { { "/get", "/files/report.zip", 303 } }, "/files/report.zip", "", "report.zip" },
        { "/latest", { { "/latest", server.url ("/files/archive.tar.gz?sig=ab12&expires=9"), 307 } }, "/files/archive.tar.gz", "", "archive.tar.gz" },
        { "/go", { { "/go", "/serve/12", 302 } }, "/serve/12", "attachment; filename=\"Quarterly-Report 2026.pdf\"", "Quarterly-Report 2026.pdf" },
        { "/files/setup.exe", { { "/files/setup.exe", "/blob/4f2a?sig=x.y", 302 } }, "/blob/4f2a", "", "setup.exe" },
        { "/files/tool.exe", { { "/files/tool.exe", "/dl.php?f=tool.exe", 302 } }, "/dl.php", "", "tool.exe" },
        { "/export", {}, "/export", "", "export.htm" },
        { "/files/direct.bin", {}, "/files/direct.bin", "", "direct.bin" },
    };

    std::uint64_t seed = 20;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        for (const auto& hop : c.hops)
            server.setResource (hop.from, TestResource::redirect (hop.to, hop.status));
        auto target = TestResource::generated (size, ++seed);
        target.contentDisposition = c.disposition;
        server.setResource (c.target, target);

        server.clearLog();
        auto d = make (c.link, "placeholder");
        const auto info = runToEnd (*d);
        ASSERT_EQ (info.error, 0);
        EXPECT_EQ (juce::File (info.destination).getParentDirectory(), folder());
        EXPECT_EQ (juce::File (info.destination).getFileName(), juce::String (c.expectedName));
        EXPECT_TRUE (matches (info, seed, size));

        // The record keeps the link as given; each piece follows it again.
        EXPECT_EQ (info.source, juce::String (server.url (c.link)));
        int ranged = 0;
        for (auto& r : server.getRequests (c.target))
            ranged += r.range.empty() ? 0 : 1;
        EXPECT_GE (ranged, 2);
    }
}

TEST_F (DownloadTest, ARedirectLoopFailsAsTooManyRedirectsWhileARedirectTo404KeepsIts404)
{
    server.setResource ("/loop/a", TestResource::redirect ("/loop/b"));
    server.setResource ("/loop/b", TestResource::redirect ("/loop/a"));
    server.setResource ("/moved", TestResource::redirect ("/missing", 301));   // nothing there: 404

    LanguageRegistry::deleteInstance();
    LanguageRegistry::getInstance().registerLanguages();

    struct Case { std::string link; int error, status; const char* row; const char* logLine; };
    for (auto c : { Case { "/loop/a", tooManyRedirects, 302, "Too many redirects",
                           "Unable to load download info: too many redirects, exiting" },
                    Case { "/moved", httpError, 404, "HTTP Error (404)", "Unable to load download info, exiting" } })
    {
        SCOPED_TRACE (c.link);
        logger.clear();
        auto d = make (c.link);
        const auto info = runToEnd (*d, 1);

        EXPECT_TRUE (d->hasError());
        EXPECT_EQ (info.error, c.error);
        EXPECT_EQ (info.httpErrorCode, c.status);
        EXPECT_TRUE (logger.contains (c.logLine));

        DownloadState state;
        state.state = stateFailed;
        state.info = info;
        EXPECT_EQ (DownloadRowText::statusText (state), juce::String (c.row));
        EXPECT_EQ (DownloadRowText::listItem (state).detail, juce::String (c.row));
    }

    EXPECT_FALSE (logger.contains ("too many redirects")) << "the 404 is no loop";
    EXPECT_GE (server.getRequestCount ("/loop/b"), 2u) << "the loop was followed";
    LanguageRegistry::deleteInstance();
}

TEST_F (DownloadTest, ACookieIsNotSentToTheHostARedirectLeadsTo)
{
    server.setResource ("/data", TestResource::generated (100, 1));
    server.setResource ("/elsewhere", TestResource::redirect ("http://localhost:" + std::to_string (server.getPort()) + "/data"));

    auto record = DownloadInfo::createForUrl (server.url ("/elsewhere"), folder().getChildFile ("c.bin").getFullPathName(), 1);
    setHeader (record.headers, "Cookie", "session=secret");
    Download d (record);
    d.addListener (&waiter);
    runToEnd (d);

    bool sawCookieAtFirstHost = false;
    for (auto& req : server.getRequests())
    {
        const auto host = req.header ("Host");
        if (req.path == "/elsewhere")
            sawCookieAtFirstHost |= req.header ("Cookie") == "session=secret";
        if (req.path == "/data")
        {
            EXPECT_EQ (req.header ("Cookie"), "") << "sent to " << host;
        }
    }
    EXPECT_TRUE (sawCookieAtFirstHost);
}

TEST_F (DownloadTest, AHugeResourceResumesWithOnlyItsTailFetched)
{
    // 5 GiB: offsets and counts past 32 bits. The record says everything but
    // the last 3 MiB is in; the file is sparse, so nothing big is written.
    const std::uint64_t size = 5ull * 1024 * mib;
    server.setResource ("/huge", TestResource::generated (size, 31));

    const auto target = folder().getChildFile ("huge.bin");
    auto record = probedRecord (server.url ("/huge"), target, (juce::int64) size);
    ASSERT_EQ (record.chunkSize, (juce::int64) (256 * mib));
    ASSERT_EQ (record.chunks.size(), 20u);
    for (auto& c : record.chunks)
        c = record.chunkSize;
    record.chunks.back() -= (juce::int64) (3 * mib);

    {
        DestinationFile seed;
        ASSERT_EQ (seed.open (target), 0);
        ASSERT_EQ (::truncate (target.getFullPathName().toRawUTF8(), (off_t) size), 0);
    }

    Download d (record);
    d.addListener (&waiter);
    const auto info = runToEnd (d);

    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (d.isFinished());
    const auto requests = server.getRequests ("/huge");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].range, "bytes=" + std::to_string (size - 3 * mib) + "-" + std::to_string (size - 1));
    EXPECT_EQ (qortest::firstMismatch (target, 31, size - 3 * mib, 3 * mib), -1);
    EXPECT_EQ (target.getSize(), (juce::int64) size);
}

TEST_F (DownloadTest, AChangedFileOnTheServerIsStartedAgain)
{
    server.setResource ("/changing", TestResource::generated (20 * mib, 41));
    auto record = probedRecord (server.url ("/changing"), folder().getChildFile ("changing.bin"), 20 * mib);
    record.chunks[0] = 1000;
    {
        juce::FileOutputStream out (juce::File (record.destination));
        const auto head = qortest::contentBytes (41, 0, 1000);
        out.write (head.data(), head.size());
    }

    // The server's file is now longer and different.
    server.setResource ("/changing", TestResource::generated (21 * mib, 42));
    Download d (record);
    d.addListener (&waiter);
    ASSERT_TRUE (runOnce (d));

    auto info = d.getInfo();
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (info.needsInfo) << "probed again before any byte of the new file is mixed in";
    EXPECT_EQ (info.getDownloadedBytes(), 0);

    info = runToEnd (d);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 42, 21 * mib));
}

TEST_F (DownloadTest, AMissingOrShortLocalFileResetsTheProgress)
{
    server.setResource ("/again", TestResource::generated (20 * mib, 43));
    auto record = probedRecord (server.url ("/again"), folder().getChildFile ("again.bin"), 20 * mib);
    record.chunks[0] = 8 * mib;   // but there is no file at all
    Download d (record);
    d.addListener (&waiter);
    const auto info = runToEnd (d);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 43, 20 * mib));
    EXPECT_FALSE (server.getRequests ("/again").empty());
    EXPECT_EQ (server.getRequests ("/again")[0].range, "bytes=0-8388607");
}

TEST_F (DownloadTest, ConnectionsOpenOneAtATimeUpToTheCap)
{
    struct Case { juce::String cap; int expectedPeak; };
    for (auto c : { Case { "3", 3 }, Case { "0", 1 }, Case { "junk", 1 } })
    {
        setSetting ("max_connections_per_download", c.cap);
        auto r = TestResource::generated (64 * mib, 51);
        r.bytesPerSecond = 16 * mib;
        // A slow first answer: a client that did not wait for it would ask
        // again meanwhile.
        r.answerDelayMs = 300;
        r.answerDelayCount = 1;
        server.setResource ("/many", r);
        server.clearLog();

        // Probed beforehand: the probe's own connection may still be closing
        // on the server's side when the first chunk connects.
        Download d (probedRecord (server.url ("/many"), folder().getChildFile ("many" + c.cap + ".bin"), 64 * mib));
        d.addListener (&waiter);
        const auto info = runToEnd (d);
        EXPECT_EQ (info.error, 0) << c.cap;
        EXPECT_EQ (server.getPeakConnections(), c.expectedPeak) << "cap " << c.cap;

        // The second ranged request comes only after the first was answered.
        const auto requests = server.getRequests ("/many");
        ASSERT_GE (requests.size(), 2u);
        EXPECT_EQ (requests[0].range, "bytes=0-8388607") << "chunk 0 comes first";
        ASSERT_NE (requests[0].answered, std::chrono::steady_clock::time_point()) << c.cap;
        for (size_t i = 1; i < requests.size(); ++i)
            EXPECT_GT (requests[i].time, requests[0].answered) << "cap " << c.cap << ", request " << i << " came before the first answer";
        EXPECT_TRUE (matches (info, 51, 64 * mib));
    }
}

TEST_F (DownloadTest, AStalledChunkIsDroppedAndStartedAgain)
{
    setSetting ("data_timeout_seconds", "1");
    auto r = TestResource::generated (2 * mib, 61);
    r.stallMs = -1;
    r.stallAfterBytes = 100000;
    r.stallCount = 1;
    server.setResource ("/stall", r);
    Download d (probedRecord (server.url ("/stall"), folder().getChildFile ("stall.bin"), 2 * mib));
    d.addListener (&waiter);

    const auto info = runToEnd (d);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (logger.contains ("Chunk 0 has timed out, stopping"));
    EXPECT_TRUE (matches (info, 61, 2 * mib));
    EXPECT_EQ (server.getRequests ("/stall").back().range, "bytes=100000-2097151") << "resumed from the first missing byte";
}

TEST_F (DownloadTest, TooLittleFreeSpaceFailsWithError1BeforeAnyRequest)
{
    server.setResource ("/vast", TestResource::generated (1000, 1));
    Download d (probedRecord (server.url ("/vast"), folder().getChildFile ("vast.bin"), (juce::int64) 1 << 60));
    d.addListener (&waiter);
    const auto info = runToEnd (d);
    EXPECT_EQ (info.error, 1);
    EXPECT_EQ (server.getTotalRequestCount(), 0u);
    EXPECT_TRUE (logger.contains ("Not enough free space for " + d.getInfo().destination + ": "
                                    + juce::String ((juce::int64) 1 << 60) + " bytes needed, "));
}

TEST_F (DownloadTest, CredentialsAnswerBasicAuthAndLowerCaseHeadersWork)
{
    auto r = TestResource::generated (10 * mib, 71);
    r.basicUser = "user";
    r.basicPassword = "p@ss word";
    r.lowerCaseHeaders = true;
    server.setResource ("/auth", r);

    auto d = make ("/auth", "auth.bin");
    auto info = runToEnd (*d);
    EXPECT_EQ (info.error, 3);
    EXPECT_EQ (info.httpErrorCode, 401);

    auto record = DownloadInfo::createForUrl (server.url ("/auth"), folder().getChildFile ("auth2.bin").getFullPathName(), 1);
    record.username = "user";
    record.password = "p@ss word";
    Download withLogin (record);
    withLogin.addListener (&waiter);
    info = runToEnd (withLogin);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (info.canResume) << "accept-ranges in lower case still counts";
    EXPECT_EQ (info.chunks.size(), 2u);
    EXPECT_TRUE (matches (info, 71, 10 * mib));
}

TEST_F (DownloadTest, AMoveWhileRunningHappensInTheThreadAndNeverReplacesAFile)
{
    auto r = TestResource::generated (12 * mib, 81);
    r.bytesPerSecond = 8 * mib;
    server.setResource ("/moving", r);
    auto d = make ("/moving", "moving.bin");

    const auto elsewhere = folder().getChildFile ("elsewhere");
    elsewhere.createDirectory();

    waiter.ended.reset();
    d->start();
    ASSERT_TRUE (server.waitForRequests (2, 5000));
    juce::Thread::sleep (300);
    d->moveTo (elsewhere.getFullPathName());
    ASSERT_TRUE (waiter.ended.wait (30000));
    d->stop (3000);

    auto info = d->getInfo();
    EXPECT_EQ (info.error, 0);
    EXPECT_EQ (juce::File (info.destination).getParentDirectory(), elsewhere);
    EXPECT_TRUE (matches (info, 81, 12 * mib));

    // Not running: a target that exists is never replaced.
    const auto taken = folder().getChildFile ("taken.bin");
    taken.replaceWithText ("mine");
    d->moveTo (taken.getFullPathName());
    EXPECT_TRUE (d->waitForMove (10000));
    EXPECT_EQ (d->getInfo().destination, info.destination);
    EXPECT_EQ (taken.loadFileAsString(), "mine");
}

TEST_F (DownloadTest, ALateProbeAnswerIsDroppedOnceTheTransferBegan)
{
    server.setResource ("/p", TestResource::generated (1000, 91));
    auto d = make ("/p", "p.bin");
    auto info = runToEnd (*d);
    ASSERT_TRUE (d->isFinished());

    // An answer to an old request, or one arriving when nothing was asked.
    DownloadSpecInfo stale;
    stale.httpCode = 404;
    d->onSpecReceived (stale, 0);
    d->onSpecReceived (stale, 12345);
    EXPECT_EQ (d->getInfo().error, 0);
    EXPECT_EQ (d->getInfo().destination, info.destination);
}

TEST_F (DownloadTest, EmptyAndStaleFilesWithoutRanges)
{
    // An empty file from a server without ranges finishes, and is not asked
    // for again and again.
    auto empty = TestResource::generated (0, 1);
    empty.acceptRanges = false;
    server.setResource ("/empty.bin", empty);
    auto d = make ("/empty.bin", "empty.bin");
    auto info = runToEnd (*d);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (d->isFinished());
    EXPECT_LE (server.getRequestCount ("/empty.bin"), 3u);
    EXPECT_FALSE (logger.contains ("Chunk finished")) << "no byte came, so no chunk finished";

    // An older, longer file at the destination leaves no stale tail.
    auto stream = TestResource::generated (mib, 101);
    stream.chunked = true;
    stream.acceptRanges = false;
    server.setResource ("/stream.bin", stream);
    const auto target = folder().getChildFile ("stream.bin");
    target.replaceWithText (juce::String::repeatedString ("x", 3 * (int) mib));
    auto record = DownloadInfo::createForUrl (server.url ("/stream.bin"), target.getFullPathName(), 1);
    record.needsInfo = false;
    Download unknown (record);
    unknown.addListener (&waiter);
    info = runToEnd (unknown);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 101, mib));
}

TEST_F (DownloadTest, AFileOfAnotherLengthWithoutRangesIsProbedAgain)
{
    auto r = TestResource::generated (2000, 111);
    r.acceptRanges = false;
    server.setResource ("/grown.bin", r);

    auto record = DownloadInfo::createForUrl (server.url ("/grown.bin"), folder().getChildFile ("grown.bin").getFullPathName(), 1);
    record.needsInfo = false;
    record.length = 1000;    // what an older probe said
    record.chunkSize = 1000;
    record.canResume = false;
    record.resetChunks();
    Download d (record);
    d.addListener (&waiter);

    ASSERT_TRUE (runOnce (d));
    EXPECT_FALSE (d.isFinished()) << "a cut copy of the new file must not count as finished";
    EXPECT_TRUE (d.needsInfo());

    const auto info = runToEnd (d);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 111, 2000));
}

TEST_F (DownloadTest, AMoveNeverPointsTheDownloadAtSomebodyElsesFile)
{
    server.setResource ("/m.bin", TestResource::generated (1000, 121));
    Download d (DownloadInfo::createForUrl (server.url ("/m.bin"), folder().getChildFile ("m.bin").getFullPathName(), 1));
    d.addListener (&waiter);

    const auto other = folder().getChildFile ("other");
    other.createDirectory();
    other.getChildFile ("m.bin").replaceWithText ("precious");

    d.moveTo (other.getFullPathName());   // nothing written yet
    EXPECT_TRUE (d.waitForMove (10000));
    EXPECT_EQ (d.getInfo().destination, folder().getChildFile ("m.bin").getFullPathName());

    runToEnd (d);
    EXPECT_EQ (other.getChildFile ("m.bin").loadFileAsString(), "precious");
}

TEST_F (DownloadTest, ASecondWriterWithoutRangesDoesNotUnlinkTheFirstOnesFile)
{
    auto r = TestResource::generated (1000, 131);
    r.acceptRanges = false;
    server.setResource ("/w.bin", r);
    const auto shared = folder().getChildFile ("w.bin");

    DestinationFile holder;
    ASSERT_EQ (holder.open (shared), 0);
    ASSERT_EQ (holder.writeAt ("mine", 4, 0), 0);

    auto record = DownloadInfo::createForUrl (server.url ("/w.bin"), shared.getFullPathName(), 1);
    record.needsInfo = false;
    Download d (record);
    d.addListener (&waiter);
    const auto info = runToEnd (d);
    EXPECT_EQ (info.error, 2);
    EXPECT_EQ (shared.loadFileAsString(), "mine");
}

TEST_F (DownloadTest, AProbeAnswerForAnOldLinkIsDropped)
{
    // The first link's probe is held up, and meanwhile the download is reset
    // and pointed at another link.
    auto slow = TestResource::generated (5000, 141);
    slow.stallMs = 1500;
    slow.stallCount = 1;
    server.setResource ("/old.bin", slow);
    server.setResource ("/new.bin", TestResource::generated (7000, 142));

    auto d = make ("/old.bin", "old.bin");
    waiter.ended.reset();
    d->start();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    ASSERT_TRUE (d->stop (3000));

    ASSERT_TRUE (d->reset());
    d->setSourceAndDestination (server.url ("/new.bin"), folder().getChildFile ("new.bin").getFullPathName());
    const auto info = runToEnd (*d);

    EXPECT_EQ (info.error, 0);
    EXPECT_EQ (info.source, juce::String (server.url ("/new.bin")));
    EXPECT_TRUE (matches (info, 142, 7000));
    EXPECT_TRUE (logger.contains ("Dropping a late link probe answer"));
}

TEST_F (DownloadTest, OnlySyncedProgressIsOfferedForSavingWhileTheRunWrites)
{
    auto r = TestResource::generated (8 * mib, 151);
    r.bytesPerSecond = 4 * mib;
    server.setResource ("/sync.bin", r);
    Download d (probedRecord (server.url ("/sync.bin"), folder().getChildFile ("sync.bin"), 8 * mib));
    d.addListener (&waiter);

    waiter.ended.reset();
    d.start();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    juce::Thread::sleep (700);
    EXPECT_GT (d.getInfo().getDownloadedBytes(), 0);
    EXPECT_EQ (d.getInfoForSave().getDownloadedBytes(), 0) << "nothing has been synced yet";

    d.setSyncIntervalMs (0);
    // The next write syncs: a condition, not a time (a busy machine is slow).
    for (int i = 0; i < 1000 && d.getInfoForSave().getDownloadedBytes() == 0 && d.isRunning(); ++i)
        juce::Thread::sleep (10);
    EXPECT_GT (d.getInfoForSave().getDownloadedBytes(), 0);
    EXPECT_LE (d.getInfoForSave().getDownloadedBytes(), d.getInfo().getDownloadedBytes());

    ASSERT_TRUE (waiter.ended.wait (30000));
    d.stop (3000);
    EXPECT_EQ (d.getInfoForSave().chunks, d.getInfo().chunks) << "closed and synced at the end of the run";
    EXPECT_TRUE (matches (d.getInfo(), 151, 8 * mib));
}

TEST_F (DownloadTest, ServersThatKeepSendingAnotherFileNeverRestartForEver)
{
    struct Case
    {
        const char* name;
        std::function<void (TestResource&)> fault;
        bool finishes;
    };

    for (auto c : { Case { "an HTML page for every ranged request", [] (TestResource& r) { r.htmlForRanged = true; }, true },
                    Case { "another total in Content-Range", [] (TestResource& r) { r.rangeTotalOffset = 1; }, true },
                    Case { "a file that changes on every request", [] (TestResource& r) { r.growPerRequest = 1000; }, false } })
    {
        SCOPED_TRACE (c.name);
        logger.clear();
        auto r = TestResource::generated (10 * mib, 161);
        c.fault (r);
        server.setResource ("/hostile.bin", r);

        auto d = make ("/hostile.bin", juce::String (c.name).replaceCharacter (' ', '_') + ".bin");
        waiter.runs = 0;
        const auto info = runToEnd (*d, 8);

        EXPECT_LE (waiter.runs.load(), Download::maxAttemptsWithoutProgress);
        if (c.finishes)
        {
            EXPECT_EQ (info.error, 0);
            EXPECT_TRUE (d->isFinished());
            EXPECT_TRUE (matches (info, 161, 10 * mib));
            EXPECT_FALSE (info.canResume) << "it went on without ranges";
        }
        else
        {
            EXPECT_EQ (info.error, 3);
            EXPECT_TRUE (logger.contains ("Download failed: the file on the server changed 5 times in a row"));
            EXPECT_FALSE (logger.contains ("Finished downloading")) << "nothing finished";
        }
    }
}

TEST_F (DownloadTest, AServerLimitingConnectionsStillDeliversTheWholeFile)
{
    setSetting ("max_connections_per_download", "8");

    struct Case { int status; const char* retryAfter; };
    for (auto c : { Case { 503, "" }, Case { 429, "1" } })
    {
        SCOPED_TRACE (c.status);
        auto r = TestResource::generated (64 * mib, 171);
        r.bytesPerSecond = 16 * mib;
        r.maxRangedAtOnce = 2;
        r.overLimitStatus = c.status;
        r.retryAfter = c.retryAfter;
        server.setResource ("/limited.bin", r);

        Download d (probedRecord (server.url ("/limited.bin"), folder().getChildFile ("limited" + juce::String (c.status)), 64 * mib));
        d.addListener (&waiter);
        d.setRetryHoldMs (30000);   // as in use: a plain chunk failure would hold the rest back for long
        waiter.runs = 0;
        const auto info = runToEnd (d, 1);

        EXPECT_EQ (info.error, 0);
        EXPECT_TRUE (matches (info, 171, 64 * mib));
        EXPECT_TRUE (logger.contains ("The server takes no more connections, going on with "));
        bool sawRefusal = false;
        for (auto& req : server.getRequests ("/limited.bin"))
            sawRefusal |= req.status == c.status;
        EXPECT_TRUE (sawRefusal) << "the limit was never reached";
    }
}

TEST_F (DownloadTest, AFileChangedOnTheServerBetweenRunsIsNeverMixed)
{
    // Same link, same length, other bytes: only the validator tells.
    auto r = TestResource::generated (20 * mib, 181);
    r.etag = "\"v1\"";
    r.bytesPerSecond = 4 * mib;
    server.setResource ("/same.bin", r);
    auto d = make ("/same.bin", "same.bin");

    waiter.ended.reset();
    d->start();
    ASSERT_TRUE (waitUntilBytes (*d, 1));
    ASSERT_TRUE (d->stop (3000));
    ASSERT_TRUE (waiter.ended.wait (1000));
    EXPECT_EQ (d->getInfo().validator, "\"v1\"");
    ASSERT_GT (d->getInfo().getDownloadedBytes(), 0);

    server.setResource ("/same.bin", [] { auto n = TestResource::generated (20 * mib, 182); n.etag = "\"v2\""; return n; }());
    server.clearLog();
    const auto info = runToEnd (*d);

    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 182, 20 * mib));
    EXPECT_TRUE (logger.contains ("The file on the server has changed, starting again"));
    const auto requests = server.getRequests ("/same.bin");
    ASSERT_FALSE (requests.empty());
    EXPECT_EQ (requests.front().header ("If-Range"), "\"v1\"") << "the resume asked for the old version only";
    EXPECT_EQ (requests.back().header ("If-Range"), "\"v2\"");
}

TEST_F (DownloadTest, A416NamingAnotherLengthStartsAgainInsteadOfFailing)
{
    auto r = TestResource::generated (2 * mib, 191);
    r.unsatisfiableTotal = (std::int64_t) mib;
    server.setResource ("/shrunk.bin", r);
    Download d (probedRecord (server.url ("/shrunk.bin"), folder().getChildFile ("shrunk.bin"), 2 * mib));
    d.addListener (&waiter);

    ASSERT_TRUE (runOnce (d));
    EXPECT_EQ (d.getInfo().error, 0) << "not a failure for good";
    EXPECT_TRUE (d.needsInfo());

    server.setResource ("/shrunk.bin", TestResource::generated (mib, 192));
    const auto info = runToEnd (d);
    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (matches (info, 192, mib));
}

TEST_F (DownloadTest, AMoveAsTheRunStartsIsDoneByTheRun)
{
    // The probe is held up, so the move comes after the start and before the
    // file is opened: the window in which the run copies the record.
    auto r = TestResource::generated (3 * mib, 201);
    r.stallMs = 800;
    r.stallCount = 1;
    server.setResource ("/early.bin", r);
    auto d = make ("/early.bin", "early.bin");
    const auto elsewhere = folder().getChildFile ("moved");
    elsewhere.createDirectory();

    waiter.ended.reset();
    d->start();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    const auto before = d->getInfo().destination;
    d->moveTo (elsewhere.getFullPathName());
    EXPECT_EQ (d->getInfo().destination, before) << "left to the run";
    ASSERT_TRUE (waiter.ended.wait (30000));
    d->stop (3000);

    const auto info = d->getInfo();
    EXPECT_EQ (info.error, 0);
    EXPECT_EQ (juce::File (info.destination).getParentDirectory(), elsewhere);
    EXPECT_TRUE (matches (info, 201, 3 * mib));
    EXPECT_FALSE (folder().getChildFile ("early.bin").exists()) << "no stale partial file left behind";
}

TEST_F (DownloadTest, DestinationsThatMustNotBeWrittenGetError2)
{
    server.setResource ("/d.bin", TestResource::generated (1000, 211));
    const auto precious = folder().getChildFile ("precious.txt");
    precious.replaceWithText ("keep");
    const auto link = folder().getChildFile ("link.bin");
    ASSERT_TRUE (precious.createSymbolicLink (link, true));

    struct Case { const char* name; juce::String destination; const char* logged; };
    for (auto c : { Case { "empty", "", "Refusing to download to \"\": not a full path" },
                    Case { "relative", "downloads/d.bin", "Refusing to download to \"downloads/d.bin\": not a full path" },
                    Case { "a symbolic link", link.getFullPathName(), "Unable to open " } })
    {
        SCOPED_TRACE (c.name);
        logger.clear();
        auto record = probedRecord (server.url ("/d.bin"), link, 1000);
        record.destination = c.destination;
        Download d (record);
        d.addListener (&waiter);
        const auto info = runToEnd (d, 1);
        EXPECT_EQ (info.error, 2);
        EXPECT_TRUE (logger.contains (c.logged));
        EXPECT_EQ (precious.loadFileAsString(), "keep");
        EXPECT_EQ (server.getRequestCount ("/d.bin"), 0u);
    }
}

TEST_F (DownloadTest, AForgedRefererNeverAddsHeaderLines)
{
    server.setResource ("/ref.bin", TestResource::generated (1000, 221));

    struct Case { const char* name; std::function<void (DownloadInfo&)> forge; };
    for (auto c : { Case { "record referer", [] (DownloadInfo& r) { r.referer = "a\r\nX-Evil: 1"; } },
                    Case { "Referer header", [] (DownloadInfo& r) { r.headers["Referer"] = "a\r\nX-Evil: 1"; } },
                    Case { "user name", [] (DownloadInfo& r) { r.username = "u\r\nX-Evil: 1"; r.password = "p"; } } })
    {
        SCOPED_TRACE (c.name);
        server.clearLog();
        auto record = DownloadInfo::createForUrl (server.url ("/ref.bin"), folder().getChildFile (juce::String (c.name).removeCharacters (" ") + ".bin").getFullPathName(), 1);
        c.forge (record);
        Download d (record);
        d.addListener (&waiter);
        const auto info = runToEnd (d);

        EXPECT_EQ (info.error, 0);
        EXPECT_TRUE (matches (info, 221, 1000));
        const auto requests = server.getRequests ("/ref.bin");
        ASSERT_GE (requests.size(), 2u) << "the probe and the transfer";
        for (auto& req : requests)
        {
            EXPECT_FALSE (req.hasHeader ("X-Evil"));
            EXPECT_FALSE (req.hasHeader ("Referer"));
            EXPECT_FALSE (req.hasHeader ("Authorization"));
        }
        EXPECT_TRUE (logger.contains ("Request sent without its "));
    }
}

namespace
{
    /** A settings store whose reads of one key block until released, as a
        database held by another writer would. */
    struct BlockingSettings  : SettingsStore
    {
        juce::String getValue (const juce::String& key, const juce::String& defaultValue, bool) override
        {
            if (key == blockedKey && armed.exchange (false))
            {
                entered.signal();
                released.wait (10000);
            }
            return defaultValue;
        }

        bool setValue (const juce::String&, const juce::String&, bool) override { return true; }

        juce::String blockedKey;
        std::atomic<bool> armed { false };
        juce::WaitableEvent entered, released;
    };
}

TEST_F (DownloadTest, ASlowSettingsReadNeverHoldsTheDownloadsLock)
{
    for (auto key : { "max_connections_per_download", "data_timeout_seconds" })
    {
        SCOPED_TRACE (key);
        auto r = TestResource::generated (4 * mib, 231);
        r.bytesPerSecond = 2 * mib;
        server.setResource ("/s.bin", r);

        BlockingSettings store;
        store.blockedKey = key;
        setSettingsStore (&store);

        Download d (probedRecord (server.url ("/s.bin"), folder().getChildFile (juce::String (key) + ".bin"), 4 * mib));
        d.addListener (&waiter);
        waiter.ended.reset();
        d.start();
        ASSERT_TRUE (waitUntilBytes (d, 1));

        store.armed = true;
        ASSERT_TRUE (store.entered.wait (10000));

        // The download thread now waits inside a settings read; what the
        // views and the Manager ask must not wait behind it.
        auto asked = std::async (std::launch::async, [&d]
        {
            return d.getInfo().getDownloadedBytes() > 0 && ! d.isFinished() && ! d.hasError() && d.getLogId().isNotEmpty();
        });
        const bool answered = asked.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
        store.released.signal();
        EXPECT_TRUE (answered) << "the download's lock was held across the settings read";
        EXPECT_TRUE (asked.get());

        ASSERT_TRUE (waiter.ended.wait (30000));
        d.stop (3000);
        setSettingsStore (nullptr);
        EXPECT_TRUE (matches (d.getInfo(), 231, 4 * mib));
    }
}

TEST_F (DownloadTest, AMoveToAnotherFileSystemCopiesAndGoesOn)
{
    // /dev/shm is a tmpfs: a rename from the temporary folder fails with EXDEV.
    const juce::File shm ("/dev/shm");
    if (! shm.isDirectory())
        GTEST_SKIP() << "no /dev/shm";
    const auto other = shm.getChildFile ("qor-test-" + juce::Uuid().toString());
    ASSERT_TRUE (other.createDirectory());
    struct Cleanup { juce::File f; ~Cleanup() { f.deleteRecursively(); } } cleanup { other };

    auto r = TestResource::generated (12 * mib, 241);
    r.bytesPerSecond = 8 * mib;
    server.setResource ("/far.bin", r);
    auto d = make ("/far.bin", "far.bin");

    // While the run holds the file: moved by its thread, written on there.
    waiter.ended.reset();
    d->start();
    ASSERT_TRUE (waitUntilBytes (*d, (juce::int64) mib));
    d->moveTo (other.getFullPathName());
    ASSERT_TRUE (waiter.ended.wait (30000));
    d->stop (3000);

    auto info = d->getInfo();
    EXPECT_EQ (info.error, 0);
    EXPECT_EQ (juce::File (info.destination).getParentDirectory(), other);
    EXPECT_TRUE (matches (info, 241, 12 * mib));
    EXPECT_FALSE (folder().getChildFile ("far.bin").exists());

    // Back again with no run, and a failed move (the name is taken) leaves
    // file and record as they were.
    d->moveTo (folder().getFullPathName());
    EXPECT_TRUE (d->waitForMove (10000));
    info = d->getInfo();
    EXPECT_EQ (juce::File (info.destination).getParentDirectory(), folder());
    EXPECT_TRUE (matches (info, 241, 12 * mib));

    other.getChildFile ("far.bin").replaceWithText ("theirs");
    d->moveTo (other.getFullPathName());
    EXPECT_TRUE (d->waitForMove (10000));
    EXPECT_EQ (d->getInfo().destination, info.destination);
    EXPECT_TRUE (matches (d->getInfo(), 241, 12 * mib));
    EXPECT_EQ (other.getChildFile ("far.bin").loadFileAsString(), "theirs");
}

TEST_F (DownloadTest, InvalidUtf8InResponseHeadersIsReadSafely)
{
    // Bytes no header may hold: a lead byte with no continuation, a sequence
    // cut short at the end of the line, a stray continuation byte. Read
    // unchecked, JUCE walks past the end of the line (and asserts).
    auto resource = TestResource::generated (3 * mib, 11);
    resource.extraHeaders = { { "X\xff", "" }, { "X-Cut", "a\xf0\x9f" }, { "X-Stray\x80", "\xc3" } };
    server.setResource ("/bad-headers", resource);

    auto d = make ("/bad-headers");
    const auto info = runToEnd (*d);

    EXPECT_EQ (info.error, 0);
    EXPECT_TRUE (d->isFinished());
    EXPECT_TRUE (matches (info, 11, 3 * mib));
}

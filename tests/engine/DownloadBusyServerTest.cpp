/*
 * Runs real downloads against a loopback test server that can cap how many ranged transfers it
 * serves at once, answering the rest with 503 or 429 and an optional Retry-After. Downloads
 * sharing such a server must all finish with the exact generated bytes. A server that never frees
 * a slot must fail the download after a bounded number of requests, and a stop must end a long
 * busy wait at once. A resource that announces "Accept-Ranges: none" while allowing the Range
 * header must still come out right. The checks read the download's record, the server's request
 * log and the captured log lines.
 */
#include "engine/ChunkResponsePolicy.h"
#include "engine/Download.h"
#include "engine/RequestOptions.h"
#include "records/Settings.h"
#include "support/LoopbackServerTest.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <iostream>

using qortest::TestHttpServer;
using qortest::TestResource;

// Servers that take only so many transfers at once, from every download
// together, and servers that announce ranges in unusual ways.
namespace
{
    constexpr std::uint64_t mib = 1048576;

    // Signals when the download's thread finishes, so each test waits on an event instead of
    // polling.
    struct RunWaiter  : Download::Listener
    {
        void downloadThreadFinished (Download&) override  { ended.signal(); }
        juce::WaitableEvent ended;
    };

    /** A download with its own listener, so that several can run at once. */
    struct Started
    {
        Started (const std::string& url, const juce::File& destination)
            : download (DownloadInfo::createForUrl (url, destination.getFullPathName(), 1))
        {
            download.addListener (&waiter);
            // Shortens the retry hold to 200 ms so that retries come quickly.
            download.setRetryHoldMs (200);
        }

        // Declared before the download, so it is built first and destroyed after it: the
        // registered listener outlives the download.
        RunWaiter waiter;
        Download download;
    };

    class DownloadBusyServerTest  : public qortest::LoopbackServerTest
    {
    protected:
        // Builds a record as if its details were already fetched: length known, chunk size chosen
        // from it, resumable. The download then goes straight to ranged requests. resetChunks
        // comes last because it reads those fields.
        DownloadInfo probedRecord (const std::string& path, const juce::String& name, juce::int64 length) const
        {
            auto record = DownloadInfo::createForUrl (server.url (path), folder().getChildFile (name).getFullPathName(), 1);
            record.needsInfo = false;
            record.length = length;
            record.chunkSize = chooseChunkSize (length);
            record.canResume = true;
            record.resetChunks();
            return record;
        }

        bool sawStatus (const std::string& path, int status) const
        {
            for (auto& r : server.getRequests (path))
                if (r.status == status)
                    return true;
            return false;
        }

        static bool matches (const DownloadInfo& info, std::uint64_t seed, std::uint64_t size)
        {
            const juce::File f (info.destination);
            // The size must match and the contents must equal the seeded pattern; firstMismatch
            // returns -1 when no byte differs.
            return f.getSize() == (juce::int64) size && qortest::firstMismatch (f, seed, 0, size) == -1;
        }

        juce::File folder() const  { return temp.getFolder(); }

        qortest::TempFolder temp;
    };
}

TEST_F (DownloadBusyServerTest, DownloadsSharingAServerWithTwoSlotsAllFinish)
{
    // Up to eight connections per download, so each download asks for more transfers than the
    // server's two slots.
    setSetting ("max_connections_per_download", "8");

    // Without Retry-After the growing back-off applies; with it, the server's word.
    struct Case { int status; const char* retryAfter; };
    for (auto c : { Case { 503, "" }, Case { 429, "1" } })
    {
        SCOPED_TRACE (c.status);
        logger.clear();
        server.clearLog();
        // The two slots are shared by all three downloads; extra ranged requests get this status
        // and Retry-After.
        server.limitRangedSlots (2, c.status, c.retryAfter);

        // Three chunks each, throttled so that all three downloads overlap.
        std::vector<std::unique_ptr<Started>> downloads;
        for (int i = 0; i < 3; ++i)
        {
            const auto path = "/shared" + std::to_string (c.status) + "-" + std::to_string (i);
            auto r = TestResource::generated (20 * mib, (std::uint64_t) (300 + i));
            // 16 MiB/s makes each 20 MiB download last over a second, so that all three are
            // running at once.
            r.bytesPerSecond = 16 * mib;
            server.setResource (path, r);
            downloads.push_back (std::make_unique<Started> (server.url (path),
                                                            folder().getChildFile ("shared" + juce::String (c.status) + "-" + juce::String (i))));
        }

        for (auto& d : downloads)
            d->download.start();

        for (int i = 0; i < 3; ++i)
        {
            auto& d = downloads[(size_t) i]->download;
            EXPECT_TRUE (downloads[(size_t) i]->waiter.ended.wait (120000)) << i;
            // stop joins the finished thread before the record is read.
            d.stop (5000);
            const auto info = d.getInfo();
            EXPECT_EQ (info.error, 0) << i;
            EXPECT_EQ (info.httpErrorCode, 0) << i;
            EXPECT_TRUE (d.isFinished()) << i;
            EXPECT_TRUE (info.canResume) << i;
            EXPECT_TRUE (matches (info, (std::uint64_t) (300 + i), 20 * mib)) << i;
        }

        EXPECT_TRUE (logger.contains ("The server is busy (http code=" + juce::String (c.status) + "), asking again in "))
            << "no download found the server full at its first request";
    }
}

TEST_F (DownloadBusyServerTest, AServerThatStaysBusyFailsAfterBoundedTries)
{
    // Retry-After 0 keeps the test quick; the count of tries is what matters.
    for (int status : { 503, 429 })
    {
        SCOPED_TRACE (status);
        logger.clear();
        server.clearLog();
        // No slots, so every ranged request is turned away with a Retry-After of 0.
        server.limitRangedSlots (0, status, "0");
        server.setResource ("/busy.bin", TestResource::generated (2 * mib, 311));

        Download d (probedRecord ("/busy.bin", "busy" + juce::String (status) + ".bin", 2 * mib));
        RunWaiter waiter;
        d.addListener (&waiter);
        d.start();
        ASSERT_TRUE (waiter.ended.wait (30000));
        d.stop (3000);

        const auto info = d.getInfo();
        EXPECT_EQ (info.error, 3);
        EXPECT_EQ (info.httpErrorCode, status);
        // The first request plus exactly busyRetries further tries, then the download gives up.
        EXPECT_EQ (server.getRequestCount ("/busy.bin"), 1u + (size_t) ChunkResponsePolicy::busyRetries);
        EXPECT_TRUE (logger.contains ("The server stayed busy after " + juce::String (ChunkResponsePolicy::busyRetries) + " more attempts"));
        EXPECT_TRUE (logger.contains ("Download failed with (http code=" + juce::String (status) + ")"));
    }
}

TEST_F (DownloadBusyServerTest, AStopEndsTheWaitForABusyServerAtOnce)
{
    // A minute's wait: only a wait that a stop wakes lets stop() return in time.
    server.limitRangedSlots (0, 503, "3600");
    server.setResource ("/later.bin", TestResource::generated (2 * mib, 321));

    Download d (probedRecord ("/later.bin", "later.bin", 2 * mib));
    RunWaiter waiter;
    d.addListener (&waiter);
    d.start();

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000;
    // Polls the log for up to 10 s until the wait has begun, so that the stop lands inside it.
    while (! logger.contains ("The server is busy (http code=503), asking again in 60.0 s")
           && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (10);
    ASSERT_TRUE (logger.contains ("The server is busy (http code=503), asking again in 60.0 s"));

    // stop returns true only if the thread ends within 3 s, far less than the minute's wait.
    EXPECT_TRUE (d.stop (3000)) << "the wait did not end on the stop request";
    EXPECT_TRUE (waiter.ended.wait (1000));
    const auto info = d.getInfo();
    EXPECT_EQ (info.error, 0) << "a stop during the wait is no failure";
    // One request only: the wait never ran out, so no retry was sent.
    EXPECT_EQ (server.getRequestCount ("/later.bin"), 1u);
    EXPECT_TRUE (logger.contains ("Stopped downloading"));
}

TEST_F (DownloadBusyServerTest, RangesAllowedAfterAcceptRangesNoneAreTriedSafely)
{
    // "Accept-Ranges: none" with Access-Control-Allow-Headers naming Range:
    // the download is tried with ranges. A server that honours them is fetched
    // in chunks; one that ignores them still gives the right file.
    setSetting ("max_connections_per_download", "8");

    for (bool ignoresRanges : { false, true })
    {
        SCOPED_TRACE (ignoresRanges ? "ignores ranges" : "honours ranges");
        const auto path = std::string ("/cors") + (ignoresRanges ? "-ignored" : "-honoured");
        auto r = TestResource::generated (20 * mib, 331);
        r.acceptRanges = false;
        r.extraHeaders = { { "Accept-Ranges", "none" }, { "Access-Control-Allow-Headers", "Range" } };
        // When true, the server ignores the Range header and sends the whole body.
        r.ignoreRange = ignoresRanges;
        server.setResource (path, r);

        Started s (server.url (path), folder().getChildFile (path.substr (1)));
        s.download.start();
        ASSERT_TRUE (s.waiter.ended.wait (60000));
        s.download.stop (3000);

        const auto info = s.download.getInfo();
        EXPECT_EQ (info.error, 0);
        EXPECT_TRUE (s.download.isFinished());
        EXPECT_TRUE (matches (info, 331, 20 * mib));
        // The record stays resumable only when the server honoured the ranges it was asked for.
        EXPECT_EQ (info.canResume, ! ignoresRanges);

        bool ranged = false;
        // Any request in the server's log carrying a Range header shows that ranges were tried.
        for (auto& req : server.getRequests (path))
            ranged |= ! req.range.empty();
        EXPECT_TRUE (ranged) << "ranges were never asked for";
    }
}

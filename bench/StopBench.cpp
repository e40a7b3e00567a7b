// qor_bench stopburst [--rounds N] [--limit BYTES_PER_S]: what a stop lets
// through a limited queue. A Manager on its own thread runs one 256 MiB
// download (as many connections as the settings allow) from a loopback server
// in a queue limited to 128 KiB/s; two seconds after its first byte the
// download is paused, its queue is stopped, or the Manager is destroyed (the
// quit). For each, the worst of N rounds of: the bytes written from the
// command until the download's thread ended, the time that took, and that
// byte count over what the limit allows, the limit over that time plus one
// 128 KiB block per connection (target: at most 1).
#include "engine/Manager.h"
#include "engine/RequestOptions.h"
#include "records/Storage.h"
#include "support/TestHttpServer.h"

#include <cstdio>
#include <functional>
#include <memory>

namespace
{
    constexpr juce::int64 mib = 1024 * 1024;
    constexpr juce::int64 blockSize = 128 * 1024;   // a transfer's largest write

    struct Burst
    {
        juce::int64 bytesAfter = 0;
        double stopMs = 0;
        int connections = 0;
    };

    enum class Path { pause, stopQueue, quit };

    double nowMs()  { return juce::Time::getMillisecondCounterHiRes(); }

    template <typename Predicate>
    bool waitFor (Predicate done, double timeoutMs)
    {
        const auto end = nowMs() + timeoutMs;
        while (! done())
        {
            if (nowMs() > end)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    }

    bool once (qortest::TestHttpServer& server, Path path, int limit, Burst& burst)
    {
        juce::TemporaryFile dbFile (".db");
        const auto folder = juce::File::createTempFile ("qor-bench-stop");
        folder.createDirectory();
        const auto cleanUp = [&] { folder.deleteRecursively(); return false; };

        Storage storage (dbFile.getFile());
        if (storage.initialise().failed())
            return cleanUp();

        auto manager = std::make_unique<Manager> (storage);
        manager->setUpdateChecker ([] { return std::unique_ptr<UpdateInfo>(); });
        manager->loadQueues();
        manager->loadDownloads();

        QueueInfo q;
        q.name = "Limited";
        q.maxDownloadRate = limit;
        const int queueId = manager->addQueue (q);

        auto r = DownloadInfo::createForUrl (server.url ("/big.bin"), folder.getChildFile ("big.bin").getFullPathName(), queueId);
        r.needsInfo = false;
        r.length = 256 * mib;
        r.chunkSize = chooseChunkSize (r.length);
        r.canResume = true;
        r.resetChunks();
        const auto id = r.id;
        manager->addDownload (r);

        auto bytes = [&]
        {
            const auto s = manager->getDownloadState (id);
            return s.has_value() ? s->info.getDownloadedBytes() : (juce::int64) -1;
        };

        manager->start();
        if (! waitFor ([&] { return bytes() > 0; }, 20000))
            return cleanUp();
        juce::Thread::sleep (2000);

        // Connections that have answered by now; more never open once the
        // first ones have written.
        int connections = 0;
        manager->withDownload (id, [&] (Download& d)
        {
            for (int i = 0; i < (int) d.getInfo().chunks.size(); ++i)
                connections += d.isChunkRunning (i) ? 1 : 0;
        });

        const auto before = bytes();
        const auto start = nowMs();
        juce::int64 after = -1;

        if (path == Path::quit)
        {
            manager.reset();
            std::vector<DownloadInfo> stored;
            if (storage.getAllDownloads (stored).wasOk() && ! stored.empty())
                after = stored.front().getDownloadedBytes();
        }
        else
        {
            if (path == Path::pause)
                manager->pauseDownload (id);
            else
                manager->pauseQueue (queueId);

            if (waitFor ([&] { return manager->runningCount() == 0; }, 10000))
                after = bytes();
        }

        burst = { after - before, nowMs() - start, connections };
        manager.reset();
        folder.deleteRecursively();
        return after >= 0;
    }
}

int stopBench (const juce::StringArray& args)
{
    int rounds = 3;
    int limit = 128 * 1024;
    for (int i = 1; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--rounds")       rounds = args[i + 1].getIntValue();
        else if (args[i] == "--limit")   limit = args[i + 1].getIntValue();
    }

    qortest::TestHttpServer server;
    if (! server.start())
        return 1;
    server.setResource ("/big.bin", qortest::TestResource::generated ((std::uint64_t) (256 * mib), 11));

    std::printf ("limit %d bytes/s, worst of %d rounds\n", limit, rounds);

    const std::pair<Path, const char*> paths[] = { { Path::pause, "pause     " },
                                                   { Path::stopQueue, "stop queue" },
                                                   { Path::quit, "quit      " } };
    int result = 0;
    for (auto& [path, name] : paths)
    {
        Burst worst;
        double worstRatio = 0;
        for (int i = 0; i < rounds; ++i)
        {
            Burst b;
            if (! once (server, path, limit, b))
            {
                std::printf ("%s  failed\n", name);
                result = 1;
                continue;
            }
            const double allowed = (double) limit * b.stopMs / 1000.0 + (double) (b.connections * blockSize);
            const double ratio = (double) b.bytesAfter / allowed;
            if (ratio >= worstRatio)
            {
                worstRatio = ratio;
                worst = b;
            }
        }
        std::printf ("%s  after the stop %10lld bytes in %7.1f ms over %d connections: %.3f x allowed\n",
                     name, (long long) worst.bytesAfter, worst.stopMs, worst.connections, worstRatio);
    }
    return result;
}

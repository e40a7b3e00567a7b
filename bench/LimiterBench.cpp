// qor_bench limiter [--seconds S]: the real-time behaviour of the bandwidth
// limiter, which the tests check on a driven clock only.
//   rate:  1 and 3 threads push 4 KiB blocks through one limiter at 200 KiB/s
//          for S seconds; the mean rate and the worst second, as a ratio of
//          the limit (target: mean within 15 %).
//   stop:  a thread asleep in a throttle call is asked to exit, with and
//          without notify(); the worst of 10 stops (target: < 100 ms).
//   queue: a Manager runs three downloads in a queue limited to 2 MiB/s from a
//          loopback server; the queue's rate over 3 s (target: within 15 %).
#include "engine/BandwidthLimiter.h"
#include "engine/Manager.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "support/TestHttpServer.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    // Calls throttle in a loop with a fixed block size. For each call it records the time before
    // the call and the block size, and it counts completed calls.
    class Pusher  : public juce::Thread
    {
    public:
        Pusher (BandwidthLimiter& l, int blockSize)  : juce::Thread ("pusher"), limiter (l), block (blockSize) {}
        // Stops the thread with up to 5000 ms of waiting, so a Pusher leaving scope does not leave
        // its thread running.
        ~Pusher() override  { stopThread (5000); }

        void run() override
        {
            while (! threadShouldExit())
            {
                // The time is taken before throttle, so each entry marks when a block was asked
                // for.
                const auto t = BandwidthLimiter::nowMs();
                limiter.throttle (block);
                {
                    const juce::ScopedLock sl (lock);
                    counted.emplace_back (t, block);
                }
                ++calls;
            }
        }

        BandwidthLimiter& limiter;
        const int block;
        // Guards `counted`. rate() reads the vectors only after every pusher's thread has been
        // waited for.
        juce::CriticalSection lock;
        std::vector<std::pair<double, int>> counted;
        // Atomic so that stop() can poll it from another thread.
        std::atomic<int> calls { 0 };
    };

    void rate (double seconds)
    {
        constexpr int limit = 200 * 1024;
        for (int threads : { 1, 3 })
        {
            BandwidthLimiter limiter;
            limiter.setLimit (limit);
            std::vector<std::unique_ptr<Pusher>> pushers;
            for (int i = 0; i < threads; ++i)
                pushers.push_back (std::make_unique<Pusher> (limiter, 4096));

            const auto start = BandwidthLimiter::nowMs();
            for (auto& p : pushers)
                p->startThread();
            // `took` is read after the threads have exited, so it includes the time they take to
            // stop.
            juce::Thread::sleep ((int) (seconds * 1000));
            for (auto& p : pushers)
                p->signalThreadShouldExit();
            for (auto& p : pushers)
                p->waitForThreadToExit (5000);
            const auto took = (BandwidthLimiter::nowMs() - start) / 1000.0;

            std::vector<std::pair<double, int>> all;
            for (auto& p : pushers)
                all.insert (all.end(), p->counted.begin(), p->counted.end());
            // Sorting the pairs merges all threads' entries into one timeline.
            std::sort (all.begin(), all.end());

            // A sliding window. `from` advances while entry i lies 1000 ms or more after it, so
            // inWindow holds the bytes asked for within the second ending at entry i. For example,
            // 52 blocks of 4096 bytes in one window give 212992 bytes, which is 1.04 x the 204800
            // limit.
            juce::int64 total = 0, inWindow = 0, worst = 0;
            size_t from = 0;
            for (size_t i = 0; i < all.size(); ++i)
            {
                total += all[i].second;
                inWindow += all[i].second;
                while (all[i].first - all[from].first >= 1000.0)
                    inWindow -= all[from++].second;
                worst = std::max (worst, inWindow);
            }

            // The mean is total / took / limit. For example, 512000 bytes in 2.5 s give 204800
            // bytes/s, which is 1.000.
            std::printf ("rate_threads_%d       mean %.3f x limit, worst second %.3f x limit (%lld bytes in %.2f s)\n",
                         threads, (double) total / took / limit, (double) worst / limit, (long long) total, took);
        }
    }

    void stop()
    {
        for (bool alsoNotify : { false, true })
        {
            double worst = 0;
            for (int i = 0; i < 10; ++i)
            {
                BandwidthLimiter limiter;
                // A limit of 1 byte/s against 1 MiB blocks means each throttle call waits. Once
                // the first call has returned, the extra 50 ms puts the thread inside the next
                // call.
                limiter.setLimit (1);
                Pusher pusher (limiter, 1 << 20);
                pusher.startThread();
                while (pusher.calls == 0)
                    juce::Thread::sleep (5);
                juce::Thread::sleep (50);   // inside the second, 1000 ms sleep

                const auto start = BandwidthLimiter::nowMs();
                // Measures the time from the exit request to the end of the thread. The second
                // pass also calls notify() on the Pusher thread.
                pusher.signalThreadShouldExit();
                if (alsoNotify)
                    pusher.notify();
                pusher.waitForThreadToExit (5000);
                worst = std::max (worst, BandwidthLimiter::nowMs() - start);
            }
            std::printf ("stop_%s   worst of 10: %.1f ms\n", alsoNotify ? "with_notify   " : "without_notify", worst);
        }
    }

    int queue()
    {
        constexpr std::uint64_t mib = 1024 * 1024;
        constexpr int limit = (int) (2 * mib);

        // Serves the files on loopback. If the server cannot start, the bench returns 1.
        qortest::TestHttpServer server;
        if (! server.start())
            return 1;
        juce::TemporaryFile dbFile (".db");
        // createTempFile only picks a name; the next line makes it a folder, which is deleted at
        // the end.
        const auto folder = juce::File::createTempFile ("qor-bench-queue");
        folder.createDirectory();
        int result = 0;
        {
            Storage storage (dbFile.getFile());
            if (storage.initialise().failed())
                return 1;
            // Allows three downloads at once, so all of them share the queue's limit.
            setSettingInt ("max_concurrent_downloads", 3);

            Manager manager (storage);
            // The update checker returns no UpdateInfo.
            manager.setUpdateChecker ([] { return std::unique_ptr<UpdateInfo>(); });
            manager.loadQueues();
            manager.loadDownloads();

            QueueInfo q;
            q.name = "Limited";
            q.maxDownloadRate = limit;
            const int queueId = manager.addQueue (q);

            for (int i = 0; i < 3; ++i)
            {
                const auto path = "/q" + std::to_string (i) + ".bin";
                // Each file is 8 MiB, generated with seed i + 1. The 24 MiB in total is about six
                // times what 2 MiB/s moves in the four seconds after the first bytes, if the limit
                // holds.
                server.setResource (path, qortest::TestResource::generated (8 * mib, (std::uint64_t) i + 1));
                manager.addDownload (DownloadInfo::createForUrl (server.url (path), folder.getFullPathName(), queueId));
            }

            auto bytes = [&]
            {
                juce::int64 sum = 0;
                for (auto& s : manager.getAllDownloadStates())
                    sum += s.info.getDownloadedBytes();
                return sum;
            };

            manager.start();
            // Waits up to 20 s for the first bytes, then 1 s more so the start-up stays outside
            // the 3 s window.
            const auto deadline = BandwidthLimiter::nowMs() + 20000.0;
            while (bytes() == 0 && BandwidthLimiter::nowMs() < deadline)
                juce::Thread::sleep (10);
            juce::Thread::sleep (1000);

            const auto t0 = BandwidthLimiter::nowMs();
            const auto b0 = bytes();
            juce::Thread::sleep (3000);
            const auto t1 = BandwidthLimiter::nowMs();
            const auto b1 = bytes();

            // Divides the bytes over the window by its length in seconds. For example, 6291456
            // bytes in 3.0 s give 2 MiB/s, which is 1.000 x limit.
            const double measured = (double) (b1 - b0) / ((t1 - t0) / 1000.0);
            std::printf ("queue_rate           %.3f x limit (%lld bytes in %.2f s)\n",
                         measured / limit, (long long) (b1 - b0), (t1 - t0) / 1000.0);
            // The exit code depends only on whether bytes arrived, not on how close the rate came
            // to the limit.
            result = b1 > b0 ? 0 : 1;
        }
        folder.deleteRecursively();
        return result;
    }
}

int limiterBench (const juce::StringArray& args)
{
    double seconds = 2.5;
    // Only "--seconds S" at args[1] is read. The three parts run in order, and the exit code comes
    // from queue().
    if (args.size() >= 3 && args[1] == "--seconds")
        seconds = args[2].getDoubleValue();

    rate (seconds);
    stop();
    return queue();
}

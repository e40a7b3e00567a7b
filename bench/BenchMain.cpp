// Benchmarks of the engine, run by hand (see bench/compare.sh):
//
//   qor_bench download URL [--connections N] [--out DIR] [--limit BYTES_PER_S]
//   qor_bench manager [--downloads N]
//   qor_bench load [--downloads N]      (LoadBench.cpp)
//   qor_bench move [--mib N]            (MoveBench.cpp)
//   qor_bench addlinks [--links N] [--joins J]  (AddLinksBench.cpp)
//   qor_bench limiter [--seconds S]     (LimiterBench.cpp)
//   qor_bench stopburst [--rounds N] [--limit BYTES_PER_S]   (StopBench.cpp)
//   qor_bench names [--bytes N]         (NamesBench.cpp)
//
// download: drives one Download headless and prints bytes, wall seconds,
// MiB/s, CPU seconds (user + sys) and the peak resident size of this process.
// manager: a Manager over a temporary database holding N downloads, most of
// them finished; prints the CPU time of one manager cycle (with a stop and a
// start pass) and of one getAllDownloadStates call.

#include "engine/Download.h"
#include "BenchSupport.h"
#include "engine/DownloadSpecJob.h"
#include "engine/Manager.h"
#include "records/Storage.h"
#include "records/Settings.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace
{
    // Wakes the bench thread when a Download's worker thread ends. The loop below resets `ended`
    // before each start, so a signal left over from an earlier run cannot end the next wait at
    // once.
    struct Waiter  : Download::Listener
    {
        void downloadThreadFinished (Download&) override  { ended.signal(); }
        juce::WaitableEvent ended;
    };

    // Adds user and system time, each as whole seconds plus microseconds. For example, utime 1 s +
    // 500000 µs and stime 0 s + 250000 µs give 1.75.
    double cpuSeconds (const rusage& u)
    {
        return (double) u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6
             + (double) u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
    }

    // Expects args[0] "download", then the URL, then option and value pairs. Returns 0 only if the
    // Download ends finished.
    int download (const juce::StringArray& args)
    {
        // Without a URL it prints the usage and returns 2, the same code as for an unknown option.
        if (args.size() < 2)
        {
            std::fprintf (stderr, "usage: qor_bench download URL [--connections N] [--out DIR] [--limit BYTES_PER_S]\n");
            return 2;
        }

        const auto url = args[1];
        int connections = 8;
        int limit = -1;
        auto out = juce::File::getCurrentWorkingDirectory();

        // Options are read in pairs from index 2. A trailing option with no value fails the i + 1
        // < size test and is skipped without a message.
        for (int i = 2; i + 1 < args.size(); i += 2)
        {
            if (args[i] == "--connections")  connections = args[i + 1].getIntValue();
            else if (args[i] == "--out")     out = juce::File (args[i + 1]);
            else if (args[i] == "--limit")   limit = args[i + 1].getIntValue();
            else
            {
                std::fprintf (stderr, "unknown option %s\n", args[i].toRawUTF8());
                return 2;
            }
        }

        // The connection count reaches the Download through the settings, not through the record.
        setSettingInt ("max_connections_per_download", connections);
        out.createDirectory();

        auto record = DownloadInfo::createForUrl (url, out.getChildFile ("qor_bench.download").getFullPathName(), 1);
        record.maxDownloadRate = limit;
        Download d (record);
        Waiter waiter;
        d.addListener (&waiter);

        // getrusage for RUSAGE_SELF counts every thread of the process. The CPU figure therefore
        // includes the download threads, unlike bench::threadCpuMs, which counts only the caller.
        rusage before {};
        getrusage (RUSAGE_SELF, &before);
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // Starts the Download again, up to 10 times, while it is not finished. Each run waits with
        // no timeout for its thread to end, then stops it. An error ends the loop after that run.
        for (int run = 0; run < 10 && ! d.isFinished(); ++run)
        {
            waiter.ended.reset();
            d.start();
            waiter.ended.wait (-1);
            d.stop (-1);
            if (d.hasError())
                break;
        }

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        rusage after {};
        getrusage (RUSAGE_SELF, &after);

        const auto info = d.getInfo();
        const auto bytes = info.getDownloadedBytes();
        std::printf ("file      %s\n", info.destination.toRawUTF8());
        // When the download did not finish, the status line carries the error code and the HTTP
        // code.
        std::printf ("status    %s\n", d.isFinished() ? "finished" : ("error " + juce::String (info.error) + " http " + juce::String (info.httpErrorCode)).toRawUTF8());
        std::printf ("bytes     %lld\n", (long long) bytes);
        std::printf ("seconds   %.3f\n", seconds);
        // Guards against a zero elapsed time. For example, 104857600 bytes in 2 s print 50.0.
        std::printf ("MiB/s     %.1f\n", seconds > 0 ? bytes / 1048576.0 / seconds : 0.0);
        std::printf ("cpu_s     %.3f\n", cpuSeconds (after) - cpuSeconds (before));
        // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
        std::printf ("rss_mib   %.1f\n", after.ru_maxrss / 1024.0);

        DownloadSpecJob::shutdownPool (10000);
        return d.isFinished() ? 0 : 1;
    }

    // Reads only "--downloads N" at args[1] and args[2]. Any other argument keeps the count at
    // 10000.
    int manager (const juce::StringArray& args)
    {
        int count = 10000;
        if (args.size() >= 3 && args[1] == "--downloads")
            count = args[2].getIntValue();

        juce::TemporaryFile dbFile (".db");
        Storage storage (dbFile.getFile());
        if (storage.initialise().failed())
            return 1;

        // Every record is 1000 bytes in one chunk. Nine in ten are fully downloaded; the tenth is
        // at 0 and paused. With 10000 records that makes 9000 finished and 1000 paused.
        std::vector<DownloadInfo> records;
        for (int i = 0; i < count; ++i)
        {
            auto r = DownloadInfo::createForUrl ("http://127.0.0.1:9/f" + juce::String (i),
                                                 "/tmp/qor-bench-f" + juce::String (i), 1);
            r.needsInfo = false;
            r.length = 1000;
            r.chunkSize = 1000;
            r.canResume = true;
            r.resetChunks();
            r.chunks[0] = i % 10 == 0 ? 0 : 1000;   // one in ten not finished...
            r.paused = i % 10 == 0;                  // ...and paused, so nothing starts
            records.push_back (r);
        }
        // The records are saved in one call before the Manager exists, so loadDownloads reads them
        // from the database.
        storage.updateDownloads (records);

        // The clock reads fakeNow by reference. Each round moves it 1000 ms ahead before runCycle,
        // so every cycle sees one second more than the last.
        double fakeNow = 0;
        Manager m (storage);
        m.setClock ([&fakeNow] { return fakeNow; });
        m.loadQueues();
        m.loadDownloads();

        constexpr int rounds = 20;
        double cycleMs = 0, statesMs = 0;
        for (int i = 0; i < rounds; ++i)
        {
            fakeNow += 1000.0;
            // Three timestamps split each round into the cycle and the getAllDownloadStates call.
            auto t0 = bench::threadCpuMs();
            m.runCycle();
            auto t1 = bench::threadCpuMs();
            auto states = m.getAllDownloadStates();
            auto t2 = bench::threadCpuMs();
            cycleMs += t1 - t0;
            statesMs += t2 - t1;
            // `states` is destroyed at the end of the iteration, after t2 and before the next t0.
            // Freeing it is therefore counted in neither figure.
            juce::ignoreUnused (states);
        }

        std::printf ("downloads          %d\n", count);
        std::printf ("cycle_cpu_ms       %.2f\n", cycleMs / rounds);
        std::printf ("all_states_cpu_ms  %.2f\n", statesMs / rounds);
        return 0;
    }
}

int viewsBench (const juce::StringArray& args);
int logViewerBench (const juce::StringArray& args);
int loadBench (const juce::StringArray& args);
int settingsBench (const juce::StringArray& args);
int moveBench (const juce::StringArray& args);
int addLinksBench (const juce::StringArray& args);
int limiterBench (const juce::StringArray& args);
int stopBench (const juce::StringArray& args);
int namesBench (const juce::StringArray& args);

int main (int argc, char** argv)
{
    // With SIGPIPE ignored, a write to a closed socket returns an error instead of ending the
    // process.
    std::signal (SIGPIPE, SIG_IGN);
    // JUCE stays initialised for the whole of main. The benches use the MessageManager and
    // components.
    juce::ScopedJuceInitialiser_GUI juce;
    // curl is set up once, before any benchmark runs, and cleaned up after the chosen one returns.
    curl_global_init (CURL_GLOBAL_DEFAULT);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Stays 2 when the command is unknown. With no arguments, args[0] is an empty string, so the
    // usage is printed.
    int result = 2;
    if (args[0] == "download")
        result = download (args);
    else if (args[0] == "manager")
        result = manager (args);
    else if (args[0] == "views")
        result = viewsBench (args);
    else if (args[0] == "logviewer")
        result = logViewerBench (args);
    else if (args[0] == "load")
        result = loadBench (args);
    else if (args[0] == "addlinks")
        result = addLinksBench (args);
    else if (args[0] == "settings")
        result = settingsBench (args);
    else if (args[0] == "move")
        result = moveBench (args);
    else if (args[0] == "limiter")
        result = limiterBench (args);
    else if (args[0] == "stopburst")
        result = stopBench (args);
    else if (args[0] == "names")
        result = namesBench (args);
    else
        std::fprintf (stderr, "usage: qor_bench download URL [--connections N] [--out DIR] [--limit BYTES_PER_S]\n");

    curl_global_cleanup();
    return result;
}

// qor_bench logviewer --lines N: message-thread CPU time of the log viewer
// over a log of N lines (built, filled and painted), and of following a
// burst of 10,000 lines logged from 4 threads while it is open.
#include "dialogs/LogViewer.h"
#include "BenchSupport.h"
#include "records/LanguageRegistry.h"


#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    /** 10,000 lines from 4 threads while the message loop turns; the
        message thread's CPU time. */
    double burst (QorLogger& logger)
    {
        std::atomic<int> running { 4 };
        std::vector<std::thread> threads;
        const auto t0 = bench::threadCpuMs();
        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&logger, &running, t]
            {
                for (int i = 0; i < 2500; ++i)
                    logger.logMessage ("thread " + juce::String (t) + " line " + juce::String (i));
                --running;
            });

        while (running > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        for (auto& t : threads)
            t.join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        return bench::threadCpuMs() - t0;
    }

}

int logViewerBench (const juce::StringArray& args)
{
    int count = 100000;
    if (args.size() >= 3 && args[1] == "--lines")
        count = args[2].getIntValue();

    // Every line also goes to stderr; that is the logging threads' cost.
    std::fflush (stderr);
    const int savedStderr = ::dup (STDERR_FILENO);
    const int devNull = ::open ("/dev/null", O_WRONLY);
    ::dup2 (devNull, STDERR_FILENO);
    ::close (devNull);

    LanguageRegistry::getInstance().registerLanguages();
    QorLogger logger;
    for (int i = 0; i < count; ++i)
        logger.logMessage ("Download 0123456789abcdef0123456789abcdef: chunk " + juce::String (i) + " finished");

    juce::Image image (juce::Image::ARGB, 600, 350, true);
    {
        // First use of the fonts and the look-and-feel: not the viewer's cost.
        QorLogger warmLogger;
        warmLogger.logMessage ("warm-up");
        LogViewer warmUp (warmLogger);
        bench::paint (warmUp, image);
    }

    double buildMs = 0, burstMs = 0;
    int updates = 0;
    {
        const auto t0 = bench::threadCpuMs();
        LogViewer viewer (logger);
        bench::paint (viewer, image);
        buildMs = bench::threadCpuMs() - t0;

        const double followed = burst (logger);
        const auto t1 = bench::threadCpuMs();
        bench::paint (viewer, image);
        burstMs = followed + bench::threadCpuMs() - t1;
        updates = viewer.getNumUpdates();
    }
    const double loopOnlyMs = burst (logger);   // the same burst with no viewer

    std::fflush (stderr);
    ::dup2 (savedStderr, STDERR_FILENO);
    ::close (savedStderr);

    std::printf ("lines                 %d\n", count);
    std::printf ("build_fill_cpu_ms     %.2f\n", buildMs);
    std::printf ("burst_10000_cpu_ms    %.2f\n", burstMs);
    std::printf ("burst_updates         %d\n", updates);
    std::printf ("burst_no_viewer_ms    %.2f\n", loopOnlyMs);

    LanguageRegistry::deleteInstance();
    return 0;
}

// qor_bench load --downloads N: what the start and the end of the program
// cost with N downloads in the database: the Manager reading them into
// Download objects (the start) and one save of all of them (the end), in
// CPU time of the calling thread. The first load is shown apart: it is the
// one that meets fresh memory, as the program's start does.
#include "engine/Manager.h"
#include "BenchSupport.h"
#include "records/Settings.h"
#include "records/Storage.h"


#include <cstdio>

int loadBench (const juce::StringArray& args)
{
    int count = 10000;
    if (args.size() >= 3 && args[1] == "--downloads")
        count = args[2].getIntValue();

    juce::TemporaryFile dbFile (".db");
    Storage storage (dbFile.getFile());
    if (storage.initialise().failed())
        return 1;

    std::vector<DownloadInfo> records;
    for (int i = 0; i < count; ++i)
    {
        auto r = DownloadInfo::createForUrl ("http://127.0.0.1:9/files/file-" + juce::String (i) + ".bin",
                                             "/tmp/qor-bench/file-" + juce::String (i) + ".bin", 1);
        r.needsInfo = false;
        r.length = 1048576 + i;
        r.chunkSize = r.length;
        r.canResume = true;
        r.resetChunks();
        r.chunks[0] = i % 10 == 0 ? r.length / 2 : r.length;
        r.paused = i % 10 == 0;
        r.schedule = "0,1,1,1,1,1,1,1,0,0";
        records.push_back (r);
    }

    // The saved list order, newest first, as a program that ran before left it.
    juce::StringArray order;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        order.add (it->id);
    setSetting ("download_order", order.joinIntoString (","));

    constexpr int rounds = 5;
    double saveMs = 0, loadMs = 0, firstLoadMs = 0;
    for (int i = 0; i < rounds; ++i)
    {
        auto t0 = bench::threadCpuMs();
        if (storage.updateDownloads (records) != 0)
            return 1;
        auto t1 = bench::threadCpuMs();

        Manager m (storage);
        m.loadQueues();
        auto t2 = bench::threadCpuMs();
        if (! m.loadDownloads())
            return 1;
        auto t3 = bench::threadCpuMs();

        if (i == 0)
            firstLoadMs = t3 - t2;
        saveMs += t1 - t0;
        loadMs += t3 - t2;
    }

    std::printf ("downloads          %d\n", count);
    std::printf ("save_all_cpu_ms    %.2f\n", saveMs / rounds);
    std::printf ("load_all_cpu_ms    %.2f\n", loadMs / rounds);
    std::printf ("first_load_cpu_ms  %.2f\n", firstLoadMs);
    return 0;
}

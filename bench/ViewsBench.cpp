// qor_bench views --downloads N: message-thread CPU time of the download
// views over a Manager holding N downloads, painted into an image.
#include "engine/Manager.h"
#include "BenchSupport.h"
#include "records/LanguageRegistry.h"
#include "records/Storage.h"
#include "views/DownloadList.h"
#include "views/DownloadTable.h"
#include "views/FileTypeIcons.h"

#include <cstdio>

// Builds count stored downloads, loads them into a Manager and averages message-thread CPU time
// per round for the state snapshot, table refresh and paint, list refresh and paint, and a search
// change.
int viewsBench (const juce::StringArray& args)
{
    int count = 10000;
    // --downloads is only read as the first argument. The default is 10000.
    if (args.size() >= 3 && args[1] == "--downloads")
        count = args[2].getIntValue();

    LanguageRegistry::getInstance().registerLanguages();
    juce::TemporaryFile dbFile (".db");
    int result = 0;
    {
        Storage storage (dbFile.getFile());
        if (storage.initialise().failed())
            return 1;

        // Eight extensions, so i % 8 cycles the file types the icons are drawn for.
        const char* extensions[] { "zip", "pdf", "iso", "bin", "txt", "tar.gz", "exe", "doc" };
        std::vector<DownloadInfo> records;
        for (int i = 0; i < count; ++i)
        {
            auto r = DownloadInfo::createForUrl ("http://127.0.0.1:9/f" + juce::String (i),
                                                 "/tmp/qor-bench/file" + juce::String (i) + "." + extensions[i % 8], 1);
            r.needsInfo = false;
            r.length = 1000000;
            r.chunkSize = 1000000;
            // Each record is a single chunk of 1000000 bytes. Every tenth (i % 10 == 0) is paused
            // at 123456 bytes, and all others are complete. Every third cannot resume, so record 0
            // is paused, partial and not resumable, while record 3 is complete and not resumable.
            r.canResume = i % 3 != 0;
            r.resetChunks();
            r.chunks[0] = i % 10 == 0 ? 123456 : 1000000;
            r.paused = i % 10 == 0;
            records.push_back (r);
        }
        // All records are written in one batch before the Manager reads them in loadDownloads.
        storage.updateDownloads (records);

        Manager manager (storage);
        // The clock always reads 0.0, the same in every round.
        manager.setClock ([] { return 0.0; });
        manager.loadQueues();
        manager.loadDownloads();

        DownloadTable table (manager);
        DownloadList list (manager);
        table.setSize (800, 600);
        list.setSize (800, 600);
        // A single cleared 800x600 image is reused for every paint of both views.
        juce::Image image (juce::Image::ARGB, 800, 600, true);

        // First use parses the icons: not part of a tick.
        table.refresh();
        list.refresh();
        bench::paint (table, image);
        bench::paint (list, image);

        // QOR_BENCH_ROUNDS: a longer run for a profiler.
        const int rounds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("QOR_BENCH_ROUNDS", "20").getIntValue());
        // tablePaint is the paint-only part of tableTick.
        double tablePaint = 0, tableTick = 0, listTick = 0, states = 0, keystroke = 0;
        // Typing forward, then deleting back to empty. i % 6 makes every sixth round clear the
        // search.
        const char* searches[] { "file1", "file12", "file123", "file12", "file1", "" };

        for (int i = 0; i < rounds; ++i)
        {
            auto t0 = bench::threadCpuMs();
            // The copied states are unused: only the cost of taking them is measured.
            auto s = manager.getAllDownloadStates();
            auto t1 = bench::threadCpuMs();
            table.refresh();
            auto tp = bench::threadCpuMs();
            bench::paint (table, image);
            auto t2 = bench::threadCpuMs();
            tablePaint += t2 - tp;
            list.refresh();
            bench::paint (list, image);
            auto t3 = bench::threadCpuMs();
            // Both searches fall in one interval, so search_key_cpu_ms covers the table and the
            // list together.
            table.setSearchText (searches[i % 6]);
            list.setSearchText (searches[i % 6]);
            auto t4 = bench::threadCpuMs();

            states += t1 - t0;
            tableTick += t2 - t1;
            listTick += t3 - t2;
            keystroke += t4 - t3;
        }

        std::printf ("downloads            %d\n", count);
        // rounds is at least 1, so these averages never divide by zero.
        std::printf ("all_states_cpu_ms    %.2f\n", states / rounds);
        std::printf ("table_tick_cpu_ms    %.2f\n", tableTick / rounds);
        std::printf ("table_paint_cpu_ms   %.2f\n", tablePaint / rounds);
        std::printf ("list_tick_cpu_ms     %.2f\n", listTick / rounds);
        std::printf ("search_key_cpu_ms    %.2f\n", keystroke / rounds);
    }

    // Deleted only after the views that use them are gone.
    FileTypeIcons::deleteInstance();
    LanguageRegistry::deleteInstance();
    return result;
}

// qor_bench move [--mib N] [--from DIR] [--to DIR]: "Move to..." of a
// finished download of N MiB (default 1024) from a folder on the disk
// (default /tmp) to another file system (default /dev/shm), through
// Manager::moveDownloadFiles as the message thread calls it. Prints the wall
// and thread CPU time of that call, the longest getDownloadState (what a
// view's poll waits for) while the copy runs, and how long the copy took.
#include "BenchSupport.h"
#include "engine/Manager.h"
#include "records/Storage.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>

namespace
{
    double nowMs()   { return juce::Time::getMillisecondCounterHiRes(); }

    // Fills 1 MiB with pseudo-random bytes from the fixed seed 7 once, then writes that block
    // repeatedly. The last write is cut to the remainder: 2.5 MiB are written as 1, 1 and 0.5 MiB.
    // Returns false if opening, a write or the final status fails.
    bool writeFile (const juce::File& f, juce::int64 bytes)
    {
        juce::FileOutputStream out (f);
        if (! out.openedOk())
            return false;
        juce::HeapBlock<juce::uint8> block ((size_t) 1 << 20);
        juce::Random random (7);
        for (size_t i = 0; i < ((size_t) 1 << 20); ++i)
            block[i] = (juce::uint8) random.nextInt (256);
        for (juce::int64 done = 0; done < bytes; done += 1 << 20)
            if (! out.write (block.get(), (size_t) std::min<juce::int64> (1 << 20, bytes - done)))
                return false;
        out.flush();
        return out.getStatus().wasOk();
    }
}

int moveBench (const juce::StringArray& args)
{
    juce::int64 mib = 1024;
    juce::File from ("/tmp"), to ("/dev/shm");
    // Options come in pairs from index 1. Any unknown option prints the usage and returns 2.
    for (int i = 1; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--mib")        mib = args[i + 1].getLargeIntValue();
        else if (args[i] == "--from")  from = juce::File (args[i + 1]);
        else if (args[i] == "--to")    to = juce::File (args[i + 1]);
        else
        {
            std::fprintf (stderr, "usage: qor_bench move [--mib N] [--from DIR] [--to DIR]\n");
            return 2;
        }
    }

    // getNonexistentChildFile picks new folder names, so existing folders are not touched. Both
    // new folders are deleted at the end.
    const auto source = from.getNonexistentChildFile ("qor-bench-move", {});
    const auto target = to.getNonexistentChildFile ("qor-bench-move", {});
    if (! source.createDirectory() || ! target.createDirectory())
    {
        std::fprintf (stderr, "cannot create the folders\n");
        return 1;
    }

    int result = 1;
    {
        // Shifting a 64-bit count: 1024 MiB give 1073741824 bytes.
        const auto bytes = mib << 20;
        const auto file = source.getChildFile ("big.bin");
        if (! writeFile (file, bytes))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        }
        else
        {
            Storage storage (source.getChildFile ("qor.db"));
            if (storage.initialise().wasOk())
            {
                Manager manager (storage);
                manager.loadQueues();
                manager.loadDownloads();

                // Describes the written file as a finished download of one chunk. Length, chunk
                // size and chunks[0] all equal the file size.
                auto r = DownloadInfo::createForUrl ("http://127.0.0.1:9/big.bin", file.getFullPathName(), 1);
                r.needsInfo = false;
                r.length = bytes;
                r.chunkSize = bytes;
                r.canResume = true;
                r.resetChunks();
                r.chunks[0] = bytes;
                manager.addDownload (r);

                const auto wall0 = nowMs();
                const auto cpu0 = bench::threadCpuMs();
                // The timing covers only this call on the calling thread. The poll loop below
                // shows that the copy goes on while the state is stateMoving.
                manager.moveDownloadFiles (r.id, target.getFullPathName());
                const auto cpu1 = bench::threadCpuMs();
                const auto wall1 = nowMs();

                // A view polls while the copy runs.
                double longestPollMs = 0;
                int polls = 0;
                // Until the state leaves stateMoving, every 10 ms a separate getDownloadState call
                // is timed; the longest one is kept.
                while (manager.getDownloadState (r.id)->state == stateMoving)
                {
                    const auto t = nowMs();
                    juce::ignoreUnused (manager.getDownloadState (r.id));
                    longestPollMs = std::max (longestPollMs, nowMs() - t);
                    ++polls;
                    juce::Thread::sleep (10);
                }
                // copy_wall_s runs from wall0, so it includes the time of the move command itself.
                const auto copied = nowMs();

                const auto moved = juce::File (manager.getDownloadState (r.id)->info.destination);
                std::printf ("bytes              %lld\n", (long long) bytes);
                std::printf ("command_wall_ms    %.3f\n", wall1 - wall0);
                std::printf ("command_cpu_ms     %.3f\n", cpu1 - cpu0);
                std::printf ("longest_poll_ms    %.3f (%d polls during the copy)\n", longestPollMs, polls);
                std::printf ("copy_wall_s        %.3f\n", (copied - wall0) / 1000.0);
                std::printf ("moved              %s\n", moved.getParentDirectory() == target ? "yes" : "NO");
                // Returns 0 only if the destination's folder is the target and the moved file has
                // exactly the written size.
                result = moved.getParentDirectory() == target && moved.getSize() == bytes ? 0 : 1;
            }
        }
    }

    source.deleteRecursively();
    target.deleteRecursively();
    return result;
}

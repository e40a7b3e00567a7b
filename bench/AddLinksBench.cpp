// qor_bench addlinks [--links N] [--joins J] [--dir DIR]: the Add Download
// dialog in multiple mode holding N links, one per line, over a database in a new
// folder under DIR (default: the current folder, so the disk the bench runs
// on): message-thread wall and CPU time of the press on Add (link check,
// records, one transaction), at N and at N/10 to show how it grows. For
// comparison, N/10 links added one Manager::addDownload at a time (one
// commit each), the way the dialog added them before.
// Then J links (--joins J, default 5,000) joining an open dialog one at a
// time, as one-link browser posts do: message-thread CPU time of a join
// (the row's change and its report), the mean of the first 100 joins and of
// 100 joins after J, and for scale that of a key typed at the end then.
#include "dialogs/AddDownloadComponent.h"
#include "BenchSupport.h"
#include "engine/Manager.h"
#include "forms/TextFormValue.h"
#include "platform/ClipboardReader.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "records/Storage.h"

#include <cstdio>

namespace
{
    double nowMs()   { return juce::Time::getMillisecondCounterHiRes(); }

    juce::String linkText (int count, int offset)
    {
        juce::MemoryOutputStream text;
        for (int i = 0; i < count; ++i)
            text << "http://127.0.0.1:8080/files/file-" << juce::String (offset + i).paddedLeft ('0', 6) << ".bin\n";
        return text.toString();
    }

    struct Figures { double wallMs = 0, cpuMs = 0; };

    Figures pressAdd (Manager& manager, Storage& storage, ClipboardReader& clipboard, int count, int offset)
    {
        AddDownloadComponent dialog (manager, storage, clipboard);
        dialog.formValueLinkClicked (AddDownloadComponent::multipleLinkRow);
        dialog.setValue (AddDownloadComponent::multipleUrlsRow, linkText (count, offset));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        const auto w0 = nowMs();
        const auto c0 = bench::threadCpuMs();
        dialog.buttonPressed (AddDownloadComponent::addButtonId);
        return { nowMs() - w0, bench::threadCpuMs() - c0 };
    }

    /** Mean CPU ms of one join (the append and its posted report) over
        count joins. */
    double joinMs (AddDownloadComponent& dialog, int count, int& serial)
    {
        double total = 0;
        for (int i = 0; i < count; ++i)
        {
            DownloadLink link;
            link.url = "http://127.0.0.1:8080/joined/file-" + juce::String (serial++).paddedLeft ('0', 6) + ".bin";
            const auto c0 = bench::threadCpuMs();
            dialog.addLink (link);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            total += bench::threadCpuMs() - c0;
        }
        return count > 0 ? total / count : 0.0;
    }
}

int addLinksBench (const juce::StringArray& args)
{
    int count = 10000;
    int joins = 5000;
    auto dir = juce::File::getCurrentWorkingDirectory();

    for (int i = 1; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--links")     count = args[i + 1].getIntValue();
        else if (args[i] == "--dir")  dir = juce::File (args[i + 1]);
        else if (args[i] == "--joins")  joins = args[i + 1].getIntValue();
    }

    const auto folder = dir.getNonexistentChildFile ("qor-bench-addlinks", {});
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    LanguageRegistry::getInstance().registerLanguages();
    int result = 0;
    {
        Storage storage (folder.getChildFile ("qor.db"));
        if (storage.initialise().failed())
            return 1;

        Manager manager (storage);
        manager.setClock ([] { return 0.0; });
        manager.loadQueues();
        manager.loadDownloads();
        setSetting ("download_location", folder.getChildFile ("files").getFullPathName());
        SettableClipboardReader clipboard;
        clipboard.setText ({});

        pressAdd (manager, storage, clipboard, 10, 0);   // first use of fonts and statements

        const int tenth = juce::jmax (1, count / 10);
        const auto small = pressAdd (manager, storage, clipboard, tenth, 100000);
        const auto large = pressAdd (manager, storage, clipboard, count, 200000);

        const auto w0 = nowMs();
        const auto c0 = bench::threadCpuMs();
        for (int i = 0; i < tenth; ++i)
            manager.addDownload (DownloadInfo::createForUrl ("http://127.0.0.1:8080/one/" + juce::String (i),
                                                             folder.getChildFile ("files/one-" + juce::String (i)).getFullPathName(), 1));
        const Figures oneByOne { nowMs() - w0, bench::threadCpuMs() - c0 };

        const auto expected = (size_t) (10 + tenth + count + tenth);
        if (manager.getAllDownloadStates().size() != expected)
        {
            std::fprintf (stderr, "not every link was added\n");
            result = 1;
        }

        std::printf ("links                          %d\n", count);
        std::printf ("add_%d_wall_ms              %.1f\n", tenth, small.wallMs);
        std::printf ("add_%d_cpu_ms               %.1f\n", tenth, small.cpuMs);
        std::printf ("add_%d_wall_ms             %.1f\n", count, large.wallMs);
        std::printf ("add_%d_cpu_ms              %.1f\n", count, large.cpuMs);
        std::printf ("one_by_one_%d_wall_ms       %.1f\n", tenth, oneByOne.wallMs);
        std::printf ("one_by_one_%d_cpu_ms        %.1f\n", tenth, oneByOne.cpuMs);

        AddDownloadComponent dialog (manager, storage, clipboard);
        int serial = 0;
        const auto first = joinMs (dialog, 100, serial);
        const int rest = juce::jmax (0, joins - 100);
        const auto middle = joinMs (dialog, rest, serial);
        const auto after = joinMs (dialog, 100, serial);
        std::printf ("joins                          %d\n", joins);
        std::printf ("joins_%d_cpu_s               %.2f\n", joins, (first * 100 + middle * rest) / 1000.0);
        std::printf ("join_first_100_cpu_ms          %.3f\n", first);
        std::printf ("join_after_%d_cpu_ms         %.3f\n", joins, after);

        // For scale: a key typed at the end of the same text (the editor lays
        // out its whole text on any change; the report checks every link).
        double typed = 0;
        if (auto* row = dynamic_cast<TextFormValue*> (dialog.rows[AddDownloadComponent::multipleUrlsRow]))
        {
            for (int i = 0; i < 100; ++i)
            {
                const auto k0 = bench::threadCpuMs();
                row->editor.moveCaretToEnd();
                row->editor.insertTextAtCaret ("x");
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                typed += bench::threadCpuMs() - k0;
            }
        }
        std::printf ("key_after_%d_cpu_ms          %.3f\n", joins, typed / 100);
    }

    LanguageRegistry::deleteInstance();
    folder.deleteRecursively();
    return result;
}

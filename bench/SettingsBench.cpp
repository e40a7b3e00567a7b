// qor_bench settings [--dir DIR]: the settings dialog over a database in a
// new folder under DIR (default: the current folder, so the disk the bench
// runs on): message-thread time of AppSettings built, filled and laid out,
// of the text rows' first reports that it writes back, and of one keystroke
// in its port row with the setting written. Wall and CPU time, mean of 20
// rounds.
#include "dialogs/AppSettings.h"
#include "BenchSupport.h"
#include "engine/Manager.h"
#include "forms/TextFormValue.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "records/Storage.h"


#include <cstdio>
#include <functional>

namespace
{
    double nowMs()   { return juce::Time::getMillisecondCounterHiRes(); }

    /** Delivers posted messages until done() holds; false after 2 s. */
    bool deliverUntil (const std::function<bool()>& done)
    {
        const auto end = nowMs() + 2000.0;
        while (! done())
        {
            if (nowMs() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
        return true;
    }

    struct Figures
    {
        double wallMs = 0, cpuMs = 0;
        void add (double wall, double cpu)  { wallMs += wall; cpuMs += cpu; }
    };
}

int settingsBench (const juce::StringArray& args)
{
    auto dir = juce::File::getCurrentWorkingDirectory();
    if (args.size() >= 3 && args[1] == "--dir")
        dir = juce::File (args[2]);

    const auto folder = dir.getNonexistentChildFile ("qor-bench-settings", {});
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // Run at login is read from the autostart folder under HOME.
    const auto home = folder.getChildFile ("home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    LanguageRegistry::getInstance().registerLanguages();
    int result = 0;
    {
        Storage storage (folder.getChildFile ("qor.db"));
        if (storage.initialise().failed() || storage.refreshCredentialKey (false).failed())
            return 1;

        Manager manager (storage);
        manager.setClock ([] { return 0.0; });
        manager.loadQueues();
        manager.loadDownloads();

        setSettingInt ("proxy_enabled", 1);
        setSetting ("proxy_address", "proxy.example");
        setSetting ("proxy_port", "808");
        setSetting ("proxy_username", "user", true);
        setSetting ("proxy_password", "secret", true);

        constexpr int rounds = 20;
        // The port row reports third of five, the password row last.
        auto openingWritten = [] { return getSetting ("proxy_port") == "808"
                                       && getSetting ("proxy_password", true) == "secret"; };

        {
            // First use of the fonts and the look-and-feel: not the dialog's cost.
            AppSettings warmUp (manager);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        Figures build, reports, keystroke;
        for (int round = 0; round < rounds; ++round)
        {
            const auto w0 = nowMs();
            const auto c0 = bench::threadCpuMs();
            auto dialog = std::make_unique<AppSettings> (manager);
            build.add (nowMs() - w0, bench::threadCpuMs() - c0);

            // The text rows report the values just set; the dialog writes
            // them back. Timed until the loop has nothing left to deliver.
            setSetting ("proxy_port", "0");
            setSetting ("proxy_password", "-", true);
            const auto w1 = nowMs();
            const auto c1 = bench::threadCpuMs();
            if (! deliverUntil (openingWritten))
                result = 1;
            reports.add (nowMs() - w1, bench::threadCpuMs() - c1);

            // One key into the port row, alternately a digit and a backspace:
            // each one a port that is stored.
            auto& port = dynamic_cast<TextFormValue&> (*dialog->rows[AppSettings::proxyPortRow]);
            port.editor.moveCaretToEnd();
            const bool append = round % 2 == 0;
            const juce::String expected = append ? "8081" : "808";
            if (! append)
            {
                port.editor.keyPressed (juce::KeyPress ('1', {}, '1'));
                deliverUntil ([] { return getSetting ("proxy_port") == "8081"; });
            }

            const auto w2 = nowMs();
            const auto c2 = bench::threadCpuMs();
            port.editor.keyPressed (append ? juce::KeyPress ('1', {}, '1') : juce::KeyPress (juce::KeyPress::backspaceKey));
            if (! deliverUntil ([&] { return getSetting ("proxy_port") == expected; }))
                result = 1;
            keystroke.add (nowMs() - w2, bench::threadCpuMs() - c2);

            dialog.reset();
            setSetting ("proxy_port", "808");
        }

        std::printf ("build_fill_layout_wall_ms   %.2f\n", build.wallMs / rounds);
        std::printf ("build_fill_layout_cpu_ms    %.2f\n", build.cpuMs / rounds);
        std::printf ("opening_reports_wall_ms     %.2f\n", reports.wallMs / rounds);
        std::printf ("opening_reports_cpu_ms      %.2f\n", reports.cpuMs / rounds);
        std::printf ("port_keystroke_wall_ms      %.2f\n", keystroke.wallMs / rounds);
        std::printf ("port_keystroke_cpu_ms       %.2f\n", keystroke.cpuMs / rounds);
        if (result != 0)
            std::fprintf (stderr, "a setting was not written as expected\n");
    }

    LanguageRegistry::deleteInstance();
    folder.deleteRecursively();
    return result;
}

/*
 * Runs the built program as a child process against a local HTTP server that sends 24 MiB of
 * generated data at 1 MiB/s per connection. Each test seeds the database under the temporary home
 * with one download and launches the program, with stderr appended to a log file. It waits until 4
 * MiB have reached the disk and left the server, then signals the program and reads the stored
 * record back. A second launch is polled until the file matches the generated bytes. TearDown
 * prints the log on failure and kills any process still running.
 */
#include "engine/Download.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

// The program as a process: a download in its list survives SIGTERM (saved
// on the way out) and SIGKILL (saved at start and every minute), and
// finishes byte-identical after the next start.

namespace
{
    constexpr std::uint64_t mib = 1048576;

    class ProcessLifecycleTest  : public qortest::TempHomeTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.start());
            auto r = qortest::TestResource::generated (24 * mib, 77);
            r.bytesPerSecond = mib;   // per connection: a few seconds in all
            server.setResource ("/file.bin", r);
        }

        // Opened directly through Storage by seed() and stored(), which run only while no program
        // process is alive.
        juce::File database() const   { return temp.getHome().getChildFile (".config/qor/qor.db"); }
        juce::File target() const     { return temp.getFolder().getChildFile ("file.bin"); }

        void seed()
        {
            Storage storage (database());
            ASSERT_TRUE (storage.initialise().wasOk());
            auto record = DownloadInfo::createForUrl (server.url ("/file.bin"), target().getFullPathName(), 1);
            ASSERT_TRUE (storage.insertDownload (record));
            id = record.id;
        }

        DownloadInfo stored()
        {
            Storage storage (database());
            std::vector<DownloadInfo> all;
            EXPECT_TRUE (storage.initialise().wasOk());
            EXPECT_TRUE (storage.getAllDownloads (all).wasOk());
            setSettingsStore (nullptr);
            for (auto& d : all)
                if (d.id == id)
                    return d;
            // Returns an empty record so the caller's expectations fail instead of reading
            // garbage.
            ADD_FAILURE() << "the download is gone from the list";
            return {};
        }

        bool launch()
        {
            // A writable array because posix_spawn takes argv as non-const char pointers.
            char path[] = QOR_APP_PATH;
            char* argv[] = { path, nullptr };
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            // Descriptor 2 goes to the log file in append mode, so the output of both launches
            // ends up in one file.
            posix_spawn_file_actions_addopen (&actions, 2, logFile().getFullPathName().toRawUTF8(),
                                              O_WRONLY | O_CREAT | O_APPEND, 0600);
            const bool started = ::posix_spawn (&pid, path, &actions, nullptr, argv, environ) == 0;
            posix_spawn_file_actions_destroy (&actions);
            return started;
        }

        void signalAndWait (int sig)
        {
            ::kill (pid, sig);
            // Polls every 50 ms for up to 20 s with WNOHANG, reaping the child when it ends. On
            // timeout it forces SIGKILL and a blocking wait. Setting pid to -1 tells TearDown no
            // process is left.
            for (int waited = 0; waited < 20000; waited += 50)
            {
                int status = 0;
                if (::waitpid (pid, &status, WNOHANG) == pid)
                {
                    pid = -1;
                    return;
                }
                juce::Thread::sleep (50);
            }
            ADD_FAILURE() << "the program did not end";
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }

        juce::File logFile() const    { return temp.getFolder().getChildFile ("qor.log"); }

        void TearDown() override
        {
            if (HasFailure())
                std::cerr << "--- program log\n" << logFile().loadFileAsString() << "\n";
            if (pid > 0)
                signalAndWait (SIGKILL);
        }

        bool waitForBytes (juce::int64 atLeast, int timeoutMs)
        {
            for (int waited = 0; waited < timeoutMs; waited += 100)
            {
                // Requires both the size on disk and the bytes the server sent to reach the mark.
                if (target().getSize() >= atLeast && server.getBytesSent() >= (std::uint64_t) atLeast)
                    return true;
                juce::Thread::sleep (100);
            }
            return false;
        }

        bool finished()
        {
            // The test takes -1 to mean all 24 MiB match the generator's bytes for seed 77.
            return qortest::firstMismatch (target(), 77, 0, 24 * mib) == -1;
        }

        qortest::TestHttpServer server;
        pid_t pid = -1;
        juce::String id;
    };
}

TEST_F (ProcessLifecycleTest, SigtermSavesProgressAndTheNextStartFinishes)
{
    seed();
    ASSERT_TRUE (launch());
    // At 1 MiB/s this is a few seconds in, well short of the 24 MiB total.
    ASSERT_TRUE (waitForBytes ((juce::int64) (4 * mib), 20000));
    signalAndWait (SIGTERM);

    const auto saved = stored();
    EXPECT_GT (saved.getDownloadedBytes(), 0) << "progress saved on the way out";
    EXPECT_LT (saved.getDownloadedBytes(), (juce::int64) (24 * mib));
    EXPECT_FALSE (saved.needsInfo);

    // Cleared so getRequests below sees only the second run's requests.
    server.clearLog();
    ASSERT_TRUE (launch());
    // Polls up to 300 × 100 ms, so 30 s.
    for (int i = 0; i < 300 && ! finished(); ++i)
        juce::Thread::sleep (100);
    signalAndWait (SIGTERM);

    EXPECT_TRUE (finished());
    // "bytes=0-8388607" is the first 8388608 bytes, 8 × 1048576, from offset zero. Seeing it again
    // would mean a chunk restarted instead of resuming.
    for (auto& r : server.getRequests ("/file.bin"))
        EXPECT_NE (r.range, "bytes=0-8388607") << "a chunk with saved progress started again from scratch";
}

TEST_F (ProcessLifecycleTest, AfterSigkillTheListComesBackAndTheFileFinishes)
{
    seed();
    ASSERT_TRUE (launch());
    ASSERT_TRUE (waitForBytes ((juce::int64) (4 * mib), 20000));
    // SIGKILL gives the program no chance to save, so the record must come from the save made at
    // start.
    signalAndWait (SIGKILL);

    const auto afterKill = stored();
    EXPECT_EQ (afterKill.source, juce::String (server.url ("/file.bin")));

    ASSERT_TRUE (launch());
    for (int i = 0; i < 300 && ! finished(); ++i)
        juce::Thread::sleep (100);
    signalAndWait (SIGTERM);

    EXPECT_TRUE (finished());
    const auto last = stored();
    EXPECT_EQ (last.getDownloadedBytes(), (juce::int64) (24 * mib));
}

/*
 * Drives UpdateInstaller end to end against a local TestHttpServer that serves a seeded 300 KiB
 * installer, with the update_server setting pointed at that server. Each test builds a manifest
 * from the served bytes and runs the installer with a recording opener and a stop test. It then
 * checks the outcome, the files handed to the opener, what is left in the update folder, the
 * folder's and file's modes, the log lines and the progress values. The fixture clears settings
 * before and after each test. It also opens the program's default database, so a test can show
 * that no download row was written.
 */
#include "engine/UpdateInstaller.h"
#include "platform/AppDataFolder.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "support/CapturingLogger.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sys/stat.h>

using qortest::TestHttpServer;
using qortest::TestResource;
using Outcome = UpdateInstaller::Outcome;

namespace
{
    // 300 * 1024 = 307200 bytes. The same seed goes to contentBytes to build the served body and
    // to firstMismatch to check the saved file, so no copy of the bytes needs to be kept on disk.
    constexpr std::uint64_t installerSize = 300 * 1024, installerSeed = 47;

    juce::String sha256Of (const std::string& bytes)
    {
        // Gives the hex digest that the manifest carries, so a good download matches it and any
        // changed byte does not.
        return juce::SHA256 (bytes.data(), bytes.size()).toHexString();
    }

    int modeOf (const juce::File& f)
    {
        struct stat st {};
        // lstat does not follow a symlink, so the mode seen is that of the path itself. Masking
        // with 07777 keeps the permission, setuid, setgid and sticky bits. A failed lstat gives
        // -1, which can never equal an expected mode such as 0700.
        return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 07777) : -1;
    }

    class UpdateInstallerTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Settings are cleared on both ends, so an update_server written by one test (the
            // https and empty cases below) cannot reach the next.
            clearMemorySettings();
            // The program's own database file: where a stored download would land.
            storage = std::make_unique<Storage> (Storage::getDefaultDatabaseFile());
            ASSERT_TRUE (storage->initialise().wasOk());
            // ASSERT_ macros in SetUp end SetUp only, but gtest then skips the test body, so a
            // server that fails to start fails the test instead of running it half set up.
            ASSERT_TRUE (server.start());

            bytes = qortest::contentBytes (installerSeed, 0, installerSize);
            server.setResource ("/downloads/qor-47.deb", TestResource::bytes (bytes));
            // The base URL of this server becomes the update server. The off-origin and https
            // cases below expect installer URLs that do not match it to be refused without a
            // request.
            setSetting ("update_server", server.url (""));
        }

        void TearDown() override
        {
            // The captured log is printed only when an expectation failed, so passing runs stay
            // quiet.
            if (HasFailure())
                for (auto& line : logger.getLines())
                    std::cerr << "  log: " << line << "\n";
            server.stop();
            storage.reset();
            clearMemorySettings();
        }

        // Builds a manifest for version 47 over 46 whose size and sha256 describe the served
        // bytes. Tests alter single fields to make it disagree, and the path picks another served
        // resource.
        UpdateInfo manifest (const std::string& path = "/downloads/qor-47.deb") const
        {
            UpdateInfo info;
            info.latestVersion = 47;
            info.currentVersion = 46;
            info.updateAvailable = true;
            info.url = server.url (path);
            info.size = (juce::int64) bytes.size();
            info.sha256 = sha256Of (bytes);
            return info;
        }

        // Each call builds a fresh UpdateInstaller. The opener records every file it is given and
        // returns openerSucceeds, so a test can make opening fail after a verified download. The
        // default stop test never stops.
        Outcome install (const UpdateInfo& info, UpdateInstaller::ShouldStop shouldStop = [] { return false; },
                         bool openerSucceeds = true)
        {
            UpdateInstaller installer (info,
                                       [this, openerSucceeds] (const juce::File& f)
                                       {
                                           opened.push_back (f);
                                           return openerSucceeds;
                                       },
                                       std::move (shouldStop));
            // Every progress value is kept in order so tests can check the last value and whether
            // any partial value was seen.
            return installer.run ([this] (double p) { progress.push_back (p); });
        }

        juce::Array<juce::File> filesLeft() const
        {
            // Lists files and folders recursively, so a stray subfolder or leftover partial file
            // also counts as left behind.
            return UpdateInstaller::getUpdateFolder().findChildFiles (juce::File::findFilesAndDirectories, true);
        }

        bool downloadsTableIsEmpty()
        {
            std::vector<DownloadInfo> rows;
            // A failed query counts as not empty, so a database error cannot pass as an empty
            // table.
            return storage->getAllDownloads (rows).wasOk() && rows.empty();
        }

        qortest::TempFolder temp;
        qortest::CapturingLogger logger;
        std::unique_ptr<Storage> storage;
        TestHttpServer server;
        std::string bytes;
        std::vector<juce::File> opened;
        std::vector<double> progress;
    };
}

// The folder is made first with a loose mode and a planted file. This shows that the installer
// takes over an existing folder, tightens it to 0700 and clears it, rather than reusing it as
// found.
TEST_F (UpdateInstallerTest, AVerifiedInstallerIsOpenedFromThePrivateFolder)
{
    // Whatever was planted in the folder, and the folder's loose mode, go.
    const auto folder = UpdateInstaller::getUpdateFolder();
    ASSERT_TRUE (folder.createDirectory());
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    ASSERT_TRUE (folder.getChildFile ("planted.deb").replaceWithText ("planted"));

    const auto info = manifest();
    EXPECT_EQ (install (info), Outcome::opened);

    ASSERT_EQ (opened.size(), 1u);
    const auto file = opened[0];
    EXPECT_EQ (file.getParentDirectory(), folder);
    // After the run the folder holds exactly the one opened installer; the planted file does not
    // survive.
    EXPECT_EQ (filesLeft(), juce::Array<juce::File> { file }) << "the planted file is gone";
    EXPECT_EQ (modeOf (folder), 0700);
    EXPECT_EQ (modeOf (file) & 0111, 0) << "never made executable";
    // -1 from firstMismatch means every byte of the 307200 matches the seeded content.
    EXPECT_EQ (qortest::firstMismatch (file, installerSeed, 0, installerSize), -1);

    ASSERT_FALSE (progress.empty());
    EXPECT_LE (progress.back(), 1.0);

    EXPECT_TRUE (logger.contains ("Downloading latest version from " + info.url));
    EXPECT_TRUE (logger.contains ("Finished download!"));
    EXPECT_FALSE (logger.contains ("Failed to download update"));
    EXPECT_TRUE (downloadsTableIsEmpty());
}

// An installer URL ending in "/" has no file name, so the saved file's name must come from the
// probe. The test checks only that some name was given and that the whole file landed in the
// update folder.
TEST_F (UpdateInstallerTest, AnInstallerURLWithoutAFileNameIsNamedByTheProbe)
{
    server.setResource ("/", TestResource::bytes (bytes));

    EXPECT_EQ (install (manifest ("/")), Outcome::opened);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0].getParentDirectory(), UpdateInstaller::getUpdateFolder());
    EXPECT_TRUE (opened[0].getFileName().isNotEmpty());
    EXPECT_EQ (opened[0].getSize(), (juce::int64) installerSize);
}

TEST_F (UpdateInstallerTest, NothingOpensThatDoesNotMatchTheManifest)
{
    auto flipped = bytes;
    // Flipping the low bit of the middle byte keeps the size at 307200 but changes the digest, so
    // only the hash check can catch it.
    flipped[flipped.size() / 2] ^= 0x01;
    server.setResource ("/downloads/flipped.deb", TestResource::bytes (flipped));

    // A second server holding the same good bytes. A manifest pointing there must be refused
    // without any request reaching it, which the count check at the end of each case shows.
    TestHttpServer other;
    ASSERT_TRUE (other.start());
    other.setResource ("/downloads/qor-47.deb", TestResource::bytes (bytes));

    struct Case
    {
        const char* name;
        std::function<void (UpdateInfo&)> change;
        // Cases with fetched set to true (flipped byte, wrong size, opener fails) are downloaded
        // in full before failing; the rest fail before any request.
        bool fetched;           // fetched whole (and refused after), or never requested
        bool openerSucceeds = true;
    };

    for (const auto& c : { Case { "flipped byte", [] (UpdateInfo& i) { i.url = i.url.replace ("qor-47.deb", "flipped.deb"); }, true },
                           Case { "wrong size", [] (UpdateInfo& i) { i.size += 1; }, true },
                           Case { "no size", [] (UpdateInfo& i) { i.size = -1; }, false },
                           Case { "no sha256", [] (UpdateInfo& i) { i.sha256 = {}; }, false },
                           Case { "off origin", [&other] (UpdateInfo& i) { i.url = other.url ("/downloads/qor-47.deb"); }, false },
                           Case { "no url", [] (UpdateInfo& i) { i.url = {}; }, false },
                           Case { "opener fails", [] (UpdateInfo&) {}, true, false } })
    {
        // Logs, request counts and opened files are reset per case, so each expectation sees only
        // that case's run.
        SCOPED_TRACE (c.name);
        server.clearLog();
        other.clearLog();
        logger.clear();
        opened.clear();

        auto info = manifest();
        c.change (info);
        EXPECT_EQ (install (info, [] { return false; }, c.openerSucceeds), Outcome::failed);

        // Only the opener-fails case reaches the opener, and even then the file is removed, so no
        // case leaves anything in the update folder.
        EXPECT_EQ (opened.size(), c.openerSucceeds ? 0u : 1u);
        EXPECT_TRUE (logger.contains ("Failed to download update"));
        EXPECT_TRUE (filesLeft().isEmpty());
        EXPECT_EQ (server.getTotalRequestCount() > 0, c.fetched);
        EXPECT_EQ (logger.contains ("Finished download!"), c.fetched);
        EXPECT_EQ (other.getTotalRequestCount(), 0u);
    }

    // A plain-http installer on an https update server.
    setSetting ("update_server", "https://127.0.0.1:" + juce::String (server.getPort()));
    server.clearLog();
    opened.clear();
    EXPECT_EQ (install (manifest()), Outcome::failed);
    EXPECT_TRUE (opened.empty());
    EXPECT_EQ (server.getTotalRequestCount(), 0u);

    // No usable update server: no installer URL can match it.
    setSetting ("update_server", "");
    EXPECT_EQ (install (manifest()), Outcome::failed);
    EXPECT_TRUE (opened.empty());
    EXPECT_EQ (server.getTotalRequestCount(), 0u);
    EXPECT_TRUE (downloadsTableIsEmpty());
}

TEST_F (UpdateInstallerTest, CancelBeforeAndDuringTheTransferLeavesNothing)
{
    auto slow = TestResource::bytes (bytes);
    // At 64 KiB per second the 300 KiB body takes about 4.7 seconds to send, which leaves time for
    // a stop test to fire mid-transfer.
    slow.bytesPerSecond = 64 * 1024;
    server.setResource ("/slow.deb", slow);

    // Progress is reported on the installer's thread before each stop test.
    const auto partlyThere = [this]
    {
        return std::any_of (progress.begin(), progress.end(), [] (double p) { return p > 0.0; });
    };

    struct Case { const char* name; bool during; };
    for (auto c : { Case { "before", false }, Case { "during", true } })
    {
        SCOPED_TRACE (c.name);
        logger.clear();
        opened.clear();
        progress.clear();
        server.clearLog();

        // In the "before" case the stop test is always true. In the "during" case it turns true
        // only once some progress above zero has been reported.
        const auto outcome = install (manifest ("/slow.deb"), [&] { return ! c.during || partlyThere(); });

        EXPECT_EQ (outcome, Outcome::cancelled);
        EXPECT_TRUE (opened.empty());
        EXPECT_TRUE (logger.contains ("Update cancelled"));
        EXPECT_FALSE (logger.contains ("Failed to download update"));
        EXPECT_TRUE (filesLeft().isEmpty());
        if (c.during)
        {
            EXPECT_TRUE (partlyThere());
            // Fewer bytes than the whole installer were sent, so the transfer was cut off rather
            // than finished and then thrown away.
            EXPECT_LT (server.getBytesSent(), installerSize);
        }
    }
    EXPECT_TRUE (downloadsTableIsEmpty());
}

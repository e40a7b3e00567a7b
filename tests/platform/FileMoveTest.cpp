/*
 * Tests moveFileWithoutReplacing between folders on one file system and across to a tmpfs folder
 * under /dev/shm, using a seeded content file of a little over 3 MiB with mode 0640. The fixture
 * builds the source in SetUp. In TearDown it makes every folder made unwritable writable again,
 * then deletes the tmpfs folder. One test checks that a successful move keeps content, size, mode
 * and modification time, reports a copy only across file systems, and leaves nothing else behind.
 * The other checks that each failure leaves the source as it was, the target folder's listing
 * unchanged, and a nonzero error with a reason.
 */
#include "platform/FileMove.h"
#include "support/TempFolder.h"
#include "support/TestContent.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{
    constexpr std::uint64_t seed = 7;
    // 3 << 20 is 3,145,728 bytes; with 123 more the file is 3,145,851 bytes.
    constexpr size_t fileSize = (3 << 20) + 123;   // several copy blocks and a partial one

    // Returns 0 when stat fails, so two unreadable paths compare as the same device.
    dev_t deviceOf (const juce::File& f)
    {
        struct stat st {};
        return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? st.st_dev : 0;
    }

    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type; the -1 on failure never equals a real mode.
    int modeOf (const juce::File& f)
    {
        struct stat st {};
        return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 07777) : -1;
    }

    // Root ignores mode bits, so as root a folder is made unwritable with the
    // immutable attribute, which binds root too.
    bool setUnwritable (const juce::File& folder, bool unwritable)
    {
        const auto path = folder.getFullPathName().toRawUTF8();
        // Without root, making the folder writable again sets 0755 rather than whatever mode it
        // had before.
        if (::geteuid() != 0)
            return ::chmod (path, unwritable ? 0555 : 0755) == 0;

        const int fd = ::open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // The flags are read, changed in the immutable bit only and written back, so other
        // attribute flags on the folder stay as they were; any ioctl failure, such as a file
        // system without these flags or missing privilege, gives false and the caller skips the
        // case.
        int flags = 0;
        bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok)
        {
            flags = unwritable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close (fd);
        return ok;
    }

    class FileMoveTest  : public ::testing::Test
    {
    protected:
        qortest::TempFolder temp { false };
        // /dev/shm is a tmpfs mount of its own, so never the temp folder's file system.
        juce::File tmpfs { qortest::createUniqueFolder (juce::File ("/dev/shm")) };
        juce::File sourceFolder { temp.file ("source") };
        juce::File source { sourceFolder.getChildFile ("file.bin") };
        // Folders made unwritable during a case, kept so TearDown can undo them even when an
        // assertion ends the test early.
        juce::Array<juce::File> unwritable;

        void SetUp() override
        {
            ASSERT_TRUE (tmpfs.isDirectory());
            ASSERT_TRUE (sourceFolder.createDirectory());
            const auto bytes = qortest::contentBytes (seed, 0, fileSize);
            ASSERT_TRUE (source.replaceWithData (bytes.data(), bytes.size()));
            ASSERT_EQ (::chmod (source.getFullPathName().toRawUTF8(), 0640), 0);
        }

        void TearDown() override
        {
            // Writable again first, because an immutable folder cannot be deleted.
            for (auto& f : unwritable)
                setUnwritable (f, false);
            tmpfs.deleteRecursively();
        }

        juce::File targetFolder (bool acrossFileSystems) const
        {
            auto folder = acrossFileSystems ? tmpfs.getChildFile ("to") : temp.file ("to");
            folder.createDirectory();
            return folder;
        }

        bool makeUnwritable (const juce::File& folder)
        {
            if (! setUnwritable (folder, true))
                return false;
            unwritable.add (folder);
            return true;
        }

        bool sourceIntact() const
        {
            // firstMismatch gives -1 when no byte differs from the seeded content; the size must
            // match as well.
            return qortest::firstMismatch (source, seed, 0, fileSize) == -1
                && source.getSize() == (juce::int64) fileSize;
        }

        static juce::String namesIn (const juce::File& folder)
        {
            juce::StringArray names;
            // Hidden files included: that is where a temporary file would hide.
            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (f.getFileName());
            // A case-sensitive sort and a comma join give a stable string to compare; an empty
            // folder gives an empty string.
            names.sort (false);
            return names.joinIntoString (",");
        }
    };
}

TEST_F (FileMoveTest, MovesWithinAndAcrossFileSystems)
{
    for (const bool across : { false, true })
    {
        SCOPED_TRACE (across ? "across" : "within");
        const auto folder = targetFolder (across);
        // Confirms the setup really is one device within and two across, or the copied flag
        // checked below would prove nothing.
        ASSERT_EQ (deviceOf (folder) == deviceOf (sourceFolder), ! across);
        const auto target = folder.getChildFile ("moved.bin");
        const auto before = source.getLastModificationTime();

        const auto result = moveFileWithoutReplacing (source, target);

        ASSERT_TRUE (result.ok()) << result.reason;
        EXPECT_TRUE (result.reason.isEmpty());
        // Within, the move is a rename; across, the data is copied, yet mode 0640 and the
        // modification time must still come through.
        EXPECT_EQ (result.copied, across);
        EXPECT_FALSE (source.exists());
        EXPECT_EQ (qortest::firstMismatch (target, seed, 0, fileSize), -1);
        EXPECT_EQ (target.getSize(), (juce::int64) fileSize);
        EXPECT_EQ (modeOf (target), 0640);
        EXPECT_EQ (target.getLastModificationTime(), before);
        EXPECT_EQ (namesIn (folder), juce::String ("moved.bin"));

        // Back, for the next round.
        ASSERT_TRUE (moveFileWithoutReplacing (target, source).ok());
    }
}

TEST_F (FileMoveTest, FailureLeavesSourceAndNoTemporaryFile)
{
    enum class Setup { targetExists, targetFolderMissing, targetFolderUnwritable, sourceFolderUnwritable, stopped };
    struct Case { const char* name; Setup setup; int error; };

    for (const bool across : { false, true })
    {
        // An expected error of 0 accepts any nonzero code: as root the folder is immutable, which
        // gives EPERM rather than the EACCES of a folder without write permission.
        for (const auto& c : { Case { "target exists", Setup::targetExists, EEXIST },
                               Case { "target folder missing", Setup::targetFolderMissing, ENOENT },
                               Case { "target folder unwritable", Setup::targetFolderUnwritable, 0 },
                               Case { "source folder unwritable", Setup::sourceFolderUnwritable, 0 },
                               Case { "stopped", Setup::stopped, ECANCELED } })
        {
            if (c.setup == Setup::stopped && ! across)
                continue;   // a rename has nothing to stop

            SCOPED_TRACE (juce::String (c.name) + (across ? ", across" : ", within"));
            auto folder = targetFolder (across);
            auto target = folder.getChildFile ("moved.bin");
            juce::String namesBefore;
            int calls = 0;
            std::function<bool()> shouldStop;

            switch (c.setup)
            {
                case Setup::targetExists:
                    ASSERT_TRUE (target.replaceWithText ("theirs"));
                    break;
                case Setup::targetFolderMissing:
                    target = folder.getChildFile ("missing/moved.bin");
                    break;
                case Setup::targetFolderUnwritable:
                    // GTEST_SKIP returns from the test body, so the remaining cases and the across
                    // round are skipped too.
                    if (! makeUnwritable (folder))
                        GTEST_SKIP() << "cannot make a folder unwritable here";
                    break;
                // Across file systems the copy itself can succeed and only removing the source
                // fails, so the copied target must be removed again for the listing check to pass.
                case Setup::sourceFolderUnwritable:
                    if (! makeUnwritable (sourceFolder))
                        GTEST_SKIP() << "cannot make a folder unwritable here";
                    break;
                case Setup::stopped:
                    // Returns false for the first two calls and true from the third on.
                    shouldStop = [&calls] { return ++calls > 2; };   // mid-way through the copy
                    break;
            }
            // Taken after setup, so the existing target file in the first case is part of the
            // expected listing.
            namesBefore = namesIn (folder);

            const auto result = moveFileWithoutReplacing (source, target, shouldStop);

            EXPECT_FALSE (result.ok());
            EXPECT_NE (result.error, 0);
            if (c.error != 0)
            {
                EXPECT_EQ (result.error, c.error) << result.reason;
            }
            EXPECT_TRUE (result.reason.isNotEmpty());
            EXPECT_TRUE (sourceIntact());
            EXPECT_EQ (namesIn (sourceFolder), juce::String ("file.bin"));
            EXPECT_EQ (namesIn (folder), namesBefore);
            if (c.setup == Setup::targetExists)
            {
                EXPECT_EQ (target.loadFileAsString(), juce::String ("theirs"));
            }

            // Each case starts from a fresh, writable target folder, which targetFolder creates
            // again on the next round.
            for (auto& f : unwritable)
                setUnwritable (f, false);
            unwritable.clear();
            folder.deleteRecursively();
        }
    }
}

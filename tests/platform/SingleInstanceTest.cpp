/*
 * Checks that the first SingleInstance to start in a folder becomes its owner, with a lock file
 * and a socket of mode 0600, and that each later start in the same folder reports anotherRunning
 * and wakes the first through that socket, the wake-up running on the message thread. The tests
 * cover a socket left behind after the owner is gone, a folder path too long for a socket address,
 * a file where the folder should be, a lock held by something that never answers, a later start in
 * another process and a connection from another user. The first instance's wake-ups are counted by
 * a callback and waited for with runMessagesUntil or runMessagesPostedSoFar, while the callback
 * given to a later start fails the test if it ever runs.
 */
#include "platform/SingleInstance.h"
#include "support/MessageLoop.h"
#include "support/CapturingLogger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

using qortest::runMessagesUntil;
using qortest::runMessagesPostedSoFar;

namespace
{
    // Returns only the permission bits, for example 0600, or -1 when stat fails, so a missing
    // socket shows as -1 instead of a mode.
    int modeOf (const juce::File& f)
    {
        struct stat st {};
        return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
    }

    // Each test gets a temporary home from TempHomeTest, and folder is an "app" path inside it
    // that start() has to create.
    class SingleInstanceTest  : public qortest::TempHomeTest
    {
    protected:
        juce::File folder { temp.file ("app") };
        int firstWakeUps = 0;
        // The first instance's callback: it only counts, so a test reads firstWakeUps after
        // running messages.
        std::function<void()> countFirst { [this] { ++firstWakeUps; } };
        // Given to every later start, which must tell the owner and never be woken itself.
        std::function<void()> mustNotRun { [] { ADD_FAILURE() << "a later start was woken"; } };
    };
}

// The wake-up checks that it runs on the message thread, so it only happens once messages are run,
// and each later start is followed by runMessagesUntil.
TEST_F (SingleInstanceTest, LaterStartsWakeTheFirstOnTheMessageThread)
{
    SingleInstance first (folder, [this]
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++firstWakeUps;
    });
    // On an empty folder start() makes this instance the owner: the lock file exists and the
    // socket is readable and writable by its owner only.
    ASSERT_EQ (first.start(), SingleInstance::Outcome::first);
    EXPECT_TRUE (first.getLockFile().existsAsFile());
    EXPECT_EQ (modeOf (first.getSocketFile()), 0600);

    // Two later starts in turn, each told and each raising the count to exactly its own number (1,
    // then 2) before the next one starts.
    for (int start = 1; start <= 2; ++start)
    {
        SingleInstance later (folder, mustNotRun);
        EXPECT_EQ (later.start(), SingleInstance::Outcome::anotherRunning);
        EXPECT_TRUE (later.wasRunningInstanceTold());
        EXPECT_TRUE (runMessagesUntil ([&] { return firstWakeUps == start; }));
    }

    // A third start is the barrier: the first answers one start at a time
    // and posts its wake-up before it answers, so once the third is told,
    // all the first two caused is queued ahead of a call posted now.
    SingleInstance third (folder, mustNotRun);
    EXPECT_EQ (third.start(), SingleInstance::Outcome::anotherRunning);
    ASSERT_TRUE (third.wasRunningInstanceTold());
    // runMessagesPostedSoFar runs only what is already queued, so a count of 3 shows the third
    // wake-up was posted before the third start returned.
    EXPECT_TRUE (runMessagesPostedSoFar());
    EXPECT_EQ (firstWakeUps, 3);
}

// The owner's destructor removes its socket, and a leftover regular file at the socket path must
// not stop a new owner from listening there.
TEST_F (SingleInstanceTest, ReleasedLockAndLeftoverSocketLetTheNextStartBeFirst)
{
    {
        SingleInstance gone (folder, mustNotRun);
        ASSERT_EQ (gone.start(), SingleInstance::Outcome::first);
    }
    // qor.sock is the socket's name inside the folder, and it is gone once gone leaves its scope.
    EXPECT_FALSE (folder.getChildFile ("qor.sock").exists());

    // A crashed instance leaves its socket behind.
    ASSERT_TRUE (folder.getChildFile ("qor.sock").replaceWithText ("left over"));

    // This start has to replace the stale qor.sock to listen, and the later start proves the new
    // socket answers.
    SingleInstance first (folder, countFirst);
    ASSERT_EQ (first.start(), SingleInstance::Outcome::first);

    SingleInstance later (folder, mustNotRun);
    EXPECT_EQ (later.start(), SingleInstance::Outcome::anotherRunning);
    EXPECT_TRUE (later.wasRunningInstanceTold());
    EXPECT_TRUE (runMessagesUntil ([this] { return firstWakeUps == 1; }));
}

TEST_F (SingleInstanceTest, FolderPathTooLongForASocketAddressStillWorks)
{
    // Eight repeats of a 17-character piece make a 136-character folder name, so the socket path
    // is longer than the 108 bytes of sun_path on Linux, yet binding and connecting must still
    // work.
    folder = temp.file (juce::String::repeatedString ("long-folder-name-", 8));
    ASSERT_GT (folder.getChildFile ("qor.sock").getFullPathName().length(), 108);

    SingleInstance first (folder, countFirst);
    ASSERT_EQ (first.start(), SingleInstance::Outcome::first);
    EXPECT_TRUE (first.getSocketFile().exists());

    SingleInstance later (folder, mustNotRun);
    EXPECT_EQ (later.start(), SingleInstance::Outcome::anotherRunning);
    EXPECT_TRUE (later.wasRunningInstanceTold());
    EXPECT_TRUE (runMessagesUntil ([this] { return firstWakeUps == 1; }));
}

TEST_F (SingleInstanceTest, UnusableFolderFailsWithALogLine)
{
    // A regular file where the folder should be means the folder cannot be created, so start()
    // returns failed and logs a line beginning with "Single instance: cannot".
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));
    qortest::CapturingLogger log;

    SingleInstance instance (folder, mustNotRun);
    EXPECT_EQ (instance.start(), SingleInstance::Outcome::failed);
    EXPECT_TRUE (log.contains ("Single instance: cannot")) << log.getLines().joinIntoString ("\n");
}

TEST_F (SingleInstanceTest, AnUnansweredLockCountsAsRunningButNotTold)
{
    // Another holder of the lock that never listens (hung at start-up).
    ASSERT_TRUE (folder.createDirectory());
    // Takes an exclusive flock on qor.lock directly, with no socket behind it, so the later start
    // sees the lock held but finds nobody to tell.
    const int holder = ::open (folder.getChildFile ("qor.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX), 0);

    qortest::CapturingLogger log;
    SingleInstance later (folder, mustNotRun);
    EXPECT_EQ (later.start(), SingleInstance::Outcome::anotherRunning);
    EXPECT_FALSE (later.wasRunningInstanceTold());
    EXPECT_TRUE (log.contains ("Single instance: the running instance did not answer"));

    ::close (holder);
}

// Runs this same test binary as a child process, limited to the SingleInstanceChild test and given
// the folder through the environment, so the later start connects from another process.
TEST_F (SingleInstanceTest, AStartInAnotherProcessWakesTheFirst)
{
    SingleInstance first (folder, countFirst);
    ASSERT_EQ (first.start(), SingleInstance::Outcome::first);

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray {
        "env", "QOR_SINGLE_INSTANCE_CHILD=" + folder.getFullPathName(),
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        "--gtest_filter=SingleInstanceChild.*", "--gtest_color=no" }));

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (20000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // The child's own gtest summary must report one passed test, because a skipped child test
    // would still exit with code 0.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_TRUE (runMessagesUntil ([this] { return firstWakeUps == 1; }));
}

// Skipped in a normal run and only active when the parent test sets QOR_SINGLE_INSTANCE_CHILD to
// the first instance's folder.
TEST (SingleInstanceChild, TellsTheRunningInstance)
{
    const char* folder = std::getenv ("QOR_SINGLE_INSTANCE_CHILD");
    if (folder == nullptr)
        GTEST_SKIP() << "runs only inside SingleInstanceTest.AStartInAnotherProcessWakesTheFirst";

    SingleInstance later (juce::File (juce::String::fromUTF8 (folder)), [] { ADD_FAILURE() << "the later start was woken"; });
    EXPECT_EQ (later.start(), SingleInstance::Outcome::anotherRunning);
    EXPECT_TRUE (later.wasRunningInstanceTold());
}

// Only root can switch to another user in a forked child, so without root the test is skipped.
TEST_F (SingleInstanceTest, AnotherUserCannotWakeTheFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";

    SingleInstance first (folder, countFirst);
    ASSERT_EQ (first.start(), SingleInstance::Outcome::first);

    // Open the socket to everybody, so only the peer check stands in the way.
    const auto socketPath = first.getSocketFile().getFullPathName();
    // With the socket at 0777 and each folder from folder up to the temp folder's parent at 0755,
    // file permissions let the other user connect.
    ASSERT_EQ (::chmod (socketPath.toRawUTF8(), 0777), 0);
    for (auto f = folder; f != temp.getFolder().getParentDirectory(); f = f.getParentDirectory())
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);

    // The address is built before fork, so the child only has to make system calls, and strncpy
    // leaves the last byte of sun_path as the terminating zero.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketPath.toRawUTF8(), sizeof (address.sun_path) - 1);

    qortest::CapturingLogger log;
    const pid_t pid = ::fork();
    ASSERT_GE (pid, 0);

    // The child switches its group before its user, because after setuid it could no longer change
    // its group. Exit code 10 means it could not switch, 11 that it could not connect and 12 that
    // the owner sent a byte back within 3 s.
    if (pid == 0)
    {
        // Child: system calls only. Exit 0 = connected and got no answer.
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (10);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            ::_exit (11);
        pollfd reply { fd, POLLIN, 0 };
        char byte = 0;
        const bool answered = ::poll (&reply, 1, 3000) == 1 && ::recv (fd, &byte, 1, 0) == 1;
        ::_exit (answered ? 12 : 0);
    }

    int status = 0;
    // The parent waits for its own child and requires a normal exit with code 0.
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);

    // A start of our own user after it is the barrier: connections are
    // answered one at a time in order, a wake-up posted before the answer.
    SingleInstance later (folder, mustNotRun);
    EXPECT_EQ (later.start(), SingleInstance::Outcome::anotherRunning);
    ASSERT_TRUE (later.wasRunningInstanceTold());
    // Once the barrier start has been told, a count still at 1 shows that the other user's
    // connection posted no wake-up, and the log line shows it was turned away.
    EXPECT_TRUE (runMessagesPostedSoFar());
    EXPECT_EQ (firstWakeUps, 1);
    EXPECT_TRUE (log.contains ("Single instance: ignored a connection from another user"));
}

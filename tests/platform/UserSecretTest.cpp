/*
 * Tests UserSecret::obtain, which returns a key as 64 lowercase hex characters together with its
 * source: either a key file of 32 raw bytes or the desktop's Secret Service reached over the
 * session bus. The key-file tests check that the file is made once with mode 0600 and never
 * replaced, and that a key path holding something unreadable is a failure, not a reason to make a
 * new key. The service tests check the fallback to the file when no bus answers. Inside a private
 * dbus session with a freshly unlocked gnome-keyring, they also check that a key is made and found
 * again in the service, and that a locked keyring gives an error instead of a new key. No log line
 * may hold the start of a key.
 */
#include "platform/UserSecret.h"
#include "support/CapturingLogger.h"
#include "support/RequiredTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace
{
    /** Sets (or, with no value, removes) an environment variable for its lifetime. */
    class ScopedEnv
    {
    public:
        // Without a value the variable is removed, and any old value is kept first so that the
        // destructor restores the exact earlier state, including being unset.
        ScopedEnv (const char* variableName, std::optional<juce::String> value)
            : name (variableName)
        {
            if (const char* old = std::getenv (name))
                previous = juce::String::fromUTF8 (old);

            if (value.has_value())
                ::setenv (name, value->toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }

        ~ScopedEnv()
        {
            if (previous.has_value())
                ::setenv (name, previous->toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }

    private:
        // Only the pointer is kept, so the name must outlive this object, as the string literals
        // passed here do.
        const char* name;
        std::optional<juce::String> previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedEnv)
    };

    int modeOf (const juce::File& f)
    {
        struct stat st {};
        return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
    }

    // A key in text form: 64 lowercase hex digits, the hex of 32 bytes.
    bool isKeyText (const juce::String& key)
    {
        return key.length() == 64 && key.containsOnly ("0123456789abcdef");
    }

    class UserSecretTest  : public qortest::TempHomeTest
    {
    protected:
        juce::File keyFile { temp.file ("qor.key") };
        qortest::CapturingLogger log;

        // Looks for the key's first 16 characters, so a line that holds only part of the key also
        // fails the test.
        void expectKeyNeverLogged (const juce::String& key)
        {
            for (auto& line : log.getLines())
                EXPECT_FALSE (line.contains (key.substring (0, 16))) << line;
        }
    };
}

// Every call in this test passes false as the second argument and expects the key file as the
// source.
TEST_F (UserSecretTest, KeyFileIsCreatedOncePrivateAndNeverOverwritten)
{
    const auto first = UserSecret::obtain (keyFile, false);
    ASSERT_TRUE (first.ok) << first.error;
    EXPECT_EQ (first.source, UserSecret::Source::keyFile);
    EXPECT_TRUE (isKeyText (first.key)) << first.key;
    // The file holds the 32 raw bytes and the key is their hex text, which the test confirms by
    // turning the loaded bytes back into hex.
    EXPECT_EQ (keyFile.getSize(), 32);
    EXPECT_EQ (modeOf (keyFile), 0600);
    EXPECT_TRUE (log.contains ("created the key file " + keyFile.getFullPathName()));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (keyFile.loadFileAsData (bytes));
    EXPECT_EQ (juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0), first.key);

    // A second call reads the same file and gets the same key, the file stays byte for byte the
    // same, and it is the only file in its folder.
    log.clear();
    const auto second = UserSecret::obtain (keyFile, false);
    ASSERT_TRUE (second.ok);
    EXPECT_EQ (second.key, first.key);
    EXPECT_TRUE (log.contains ("using the key file"));

    juce::MemoryBlock after;
    ASSERT_TRUE (keyFile.loadFileAsData (after));
    EXPECT_EQ (after, bytes);
    EXPECT_EQ (keyFile.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary file left behind";

    // Another user's key file elsewhere is another key.
    const auto other = UserSecret::obtain (temp.file ("other.key"), false);
    ASSERT_TRUE (other.ok);
    EXPECT_NE (other.key, first.key);

    expectKeyNeverLogged (first.key);
}

// Each case puts something at the key path that is not 32 readable bytes. obtain must fail with an
// error starting "cannot ", log exactly one line, return no key and no source, and leave what was
// there in place.
TEST_F (UserSecretTest, KeyThatExistsButCannotBeReadIsAFailureNotANewKey)
{
    struct Case { const char* what; std::function<void()> make; };

    for (auto& c : { Case { "empty file",      [&] { keyFile.create(); } },
                     Case { "too short",       [&] { keyFile.replaceWithText (juce::String::repeatedString ("k", 31)); } },
                     Case { "too long",        [&] { keyFile.replaceWithText (juce::String::repeatedString ("k", 33)); } },
                     Case { "a folder",        [&] { keyFile.createDirectory(); } },
                     Case { "a dangling link", [&] { temp.file ("nowhere").createSymbolicLink (keyFile, true); } } })
    {
        // Clears whatever the previous case made, so each case starts from an empty path.
        keyFile.deleteRecursively();
        c.make();
        log.clear();

        const auto result = UserSecret::obtain (keyFile, false);
        EXPECT_FALSE (result.ok) << c.what;
        EXPECT_EQ (result.key, juce::String()) << c.what;
        EXPECT_EQ (result.source, UserSecret::Source::none) << c.what;
        EXPECT_TRUE (result.error.startsWith ("cannot ")) << c.what << ": " << result.error;
        EXPECT_EQ (log.getLines().size(), 1) << c.what;
        // A dangling link is not an existing file, so that case is recognised by isSymbolicLink.
        EXPECT_TRUE (keyFile.exists() || keyFile.isSymbolicLink()) << c.what << ": the old key must stay";
    }

    // A final check on the 31-byte case: after a failed obtain the file content is still the same
    // 31 characters.
    keyFile.deleteRecursively();
    keyFile.replaceWithText (juce::String::repeatedString ("k", 31));
    UserSecret::obtain (keyFile, false);
    EXPECT_EQ (keyFile.loadFileAsString(), juce::String::repeatedString ("k", 31)) << "never overwritten";
}

TEST_F (UserSecretTest, FallsBackToTheKeyFileWhenNoServiceAnswers)
{
    {
        // No bus address and no bus socket: no attempt is made at all.
        ScopedEnv address ("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        // XDG_RUNTIME_DIR points at the temp folder, where no bus socket exists, so obtain logs
        // that there is no session bus and goes straight to the key file.
        ScopedEnv runtime ("XDG_RUNTIME_DIR", temp.getFolder().getFullPathName());

        const auto result = UserSecret::obtain (keyFile, true);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.source, UserSecret::Source::keyFile);
        EXPECT_TRUE (log.contains ("no session bus for the Secret Service"));
    }

    {
        // An address nobody listens on: the connection fails and the key file
        // made above is used again.
        ScopedEnv address ("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + temp.file ("no-bus-here").getFullPathName());
        log.clear();

        // The call is timed: connecting to a path that nobody listens on must fail and fall back
        // to the file well within 20 s.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto result = UserSecret::obtain (keyFile, true);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.source, UserSecret::Source::keyFile);
        EXPECT_TRUE (log.contains ("the Secret Service is not available")) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (log.contains ("using the key file"));
        EXPECT_LT (elapsed, 20000.0) << "a bus that does not answer must not hold up the start";
        expectKeyNeverLogged (result.key);
    }
}

//==============================================================================
// The Secret Service path needs a session bus and an unlocked keyring. The
// test starts a private pair (dbus-run-session, gnome-keyring-daemon) and
// runs UserSecretServiceChild in a copy of this binary inside it, so the
// user's own keyring is never touched.

TEST_F (UserSecretTest, SecretServiceHoldsTheKeyWhenOneAnswers)
{
    // Both tools are required; a missing one fails the test instead of skipping it.
    ASSERT_TRUE (qortest::installed ("dbus-run-session", "dbus"));
    ASSERT_TRUE (qortest::installed ("gnome-keyring-daemon", "gnome-keyring"));

    // The child's gtest output is read from this file, which the script redirects into, not from
    // the process's own output.
    const auto output = temp.file ("child-output.txt");
    const auto runtime = temp.file ("run");
    ASSERT_TRUE (runtime.createDirectory());
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);

    // Inside the private session the script starts gnome-keyring-daemon, feeding it a password on
    // stdin to unlock its secrets. It exits with 97 if that fails, then replaces itself with this
    // binary ($0), running only UserSecretServiceChild and writing to the output file ($1).
    const juce::String script =
        "echo -n qor-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 97; "
        "exec \"$0\" --gtest_filter='UserSecretServiceChild.*' --gtest_color=no >\"$1\" 2>&1";

    const auto home = temp.getHome().getFullPathName();
    juce::ChildProcess child;
    // env drops DISPLAY, the user's bus address and XDG_CONFIG_HOME, and points HOME, the data
    // folder and the runtime folder into the temp home, so the keyring is a new one there.
    // QOR_SECRET_SERVICE_CHILD gives the child its working folder, and the last two arguments
    // become the script's $0 and $1.
    ASSERT_TRUE (child.start (juce::StringArray {
        "env", "-u", "DISPLAY", "-u", "DBUS_SESSION_BUS_ADDRESS", "-u", "XDG_CONFIG_HOME",
        "HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_RUNTIME_DIR=" + runtime.getFullPathName(),
        "QOR_SECRET_SERVICE_CHILD=" + temp.file ("child").getFullPathName(),
        "dbus-run-session", "--", "sh", "-c", script,
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        output.getFullPathName() }, 0));

    // Waits two minutes at most, and a child still running after that is killed so the test ends.
    if (! child.waitForProcessToFinish (120000))
    {
        child.kill();
        FAIL() << "the Secret Service run did not finish within two minutes";
    }

    const auto code = child.getExitCode();
    const auto text = output.loadFileAsString();

    // The tools are installed (scripts/setup.sh puts them there): when they
    // do not run, that is a fault to see, not a test to leave out.
    if (code == 97)
        FAIL() << "gnome-keyring-daemon is installed but could not be started and unlocked";

    // A skipped child means the service did not answer even inside the private session, which
    // counts as a failure here.
    if (text.contains ("[  SKIPPED ]"))
        FAIL() << "the Secret Service did not answer inside the private session:\n" << text;

    EXPECT_EQ (code, 0u) << text;
    EXPECT_TRUE (text.contains ("[  PASSED  ] 1 test")) << text;
}

TEST (UserSecretServiceChild, KeyIsMadeFoundAgainAndNotReplacedWhenLocked)
{
    // Skipped unless the parent test above sets QOR_SECRET_SERVICE_CHILD to a folder.
    const char* folder = std::getenv ("QOR_SECRET_SERVICE_CHILD");
    if (folder == nullptr)
        GTEST_SKIP() << "runs only inside UserSecretTest.SecretServiceHoldsTheKeyWhenOneAnswers";

    const juce::File dir (juce::String::fromUTF8 (folder));
    ASSERT_TRUE (dir.createDirectory());
    const auto existingKeyFile = dir.getChildFile ("existing.key");
    const auto keyFile = dir.getChildFile ("qor.key");
    qortest::CapturingLogger log;

    // A key file made while no service answered stays the key.
    const auto fromFile = UserSecret::obtain (existingKeyFile, false);
    ASSERT_TRUE (fromFile.ok);
    const auto stillFile = UserSecret::obtain (existingKeyFile, true);
    // A log line about no service or no bus means the session did not work. The child then skips,
    // and the parent turns that into a failure.
    if (log.contains ("not available") || log.contains ("no session bus"))
        GTEST_SKIP() << log.getLines().joinIntoString ("\n");
    ASSERT_TRUE (stillFile.ok) << stillFile.error;
    EXPECT_EQ (stillFile.source, UserSecret::Source::keyFile);
    EXPECT_EQ (stillFile.key, fromFile.key);

    // While stored secrets need a key, none is made: the failure says where
    // it is expected, and the service still holds none.
    {
        // With mayCreate false, obtain may look for a key but may not make one, so with nothing in
        // the service or in qor.key it fails and names both places.
        UserSecret::Options options;
        options.mayCreate = false;
        const auto missing = UserSecret::obtain (keyFile, options);
        EXPECT_FALSE (missing.ok);
        EXPECT_TRUE (missing.error.contains ("expected in the desktop's Secret Service or in the key file "
                                             + keyFile.getFullPathName())) << missing.error;
        EXPECT_FALSE (keyFile.exists());
    }

    // Otherwise the key is made in the service, not in a file.
    log.clear();
    // With no qor.key and a service that answers, the key is created in the service: a new value,
    // no file written, and a log line saying so.
    const auto made = UserSecret::obtain (keyFile, true);
    ASSERT_TRUE (made.ok) << made.error << "\n" << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (made.source, UserSecret::Source::secretService);
    EXPECT_TRUE (isKeyText (made.key));
    EXPECT_NE (made.key, fromFile.key);
    EXPECT_FALSE (keyFile.exists());
    EXPECT_TRUE (log.contains ("created a key in the Secret Service"));

    // A second call finds the same key in the service and logs that it uses it.
    const auto found = UserSecret::obtain (keyFile, true);
    ASSERT_TRUE (found.ok);
    EXPECT_EQ (found.source, UserSecret::Source::secretService);
    EXPECT_EQ (found.key, made.key);
    EXPECT_TRUE (log.contains ("using the Secret Service"));

    for (auto& line : log.getLines())
        EXPECT_FALSE (line.contains (made.key.substring (0, 16))) << line;

    // Locked: the key exists but cannot be read. No new key, no key file.
    juce::ChildProcess lockCall;
    // Calls the Secret Service's Lock method on the login collection through dbus-send, so the
    // stored key exists but can no longer be read.
    ASSERT_TRUE (lockCall.start (juce::StringArray { "dbus-send", "--session", "--print-reply",
                                                     "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                     "org.freedesktop.Secret.Service.Lock",
                                                     "array:objpath:/org/freedesktop/secrets/collection/login" }));
    ASSERT_TRUE (lockCall.waitForProcessToFinish (10000));
    ASSERT_EQ (lockCall.getExitCode(), 0u) << lockCall.readAllProcessOutput();

    // Asked to unlock, the keyring tries its prompt; with no display to show
    // it on, the prompt goes and the keyring stays locked.
    struct Case { const char* what; bool askToUnlock; bool mayCreate; };

    // Each mix of askToUnlock and mayCreate must fail with an error that says the keyring is
    // locked and how to unlock it, write no key file and return within 60 s. Asking to unlock adds
    // a second log line.
    for (auto& c : { Case { "without asking", false, true },
                     Case { "asking to unlock", true, true },
                     Case { "asking, with stored secrets", true, false } })
    {
        UserSecret::Options options;
        options.askToUnlock = c.askToUnlock;
        options.mayCreate = c.mayCreate;

        log.clear();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto locked = UserSecret::obtain (keyFile, options);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

        EXPECT_FALSE (locked.ok) << c.what;
        EXPECT_TRUE (locked.error.contains ("is locked") && locked.error.contains ("Unlock it")) << c.what << ": " << locked.error;
        EXPECT_FALSE (keyFile.exists()) << c.what;
        EXPECT_EQ (log.getLines().size(), c.askToUnlock ? 2 : 1) << c.what << "\n" << log.getLines().joinIntoString ("\n");
        EXPECT_LT (elapsed, 60000.0) << c.what;
    }
}

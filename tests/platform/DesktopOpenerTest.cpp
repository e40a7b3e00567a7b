#include "platform/DesktopOpener.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace
{
    /** Puts a fake xdg-open first on PATH that records its arguments. */
    class FakeOpener
    {
    public:
        explicit FakeOpener (const qortest::TempFolder& temp)
            : bin (temp.file ("bin")), record (temp.file ("opened.txt"))
        {
            bin.createDirectory();
            const auto script = bin.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$(grep SigIgn /proc/$$/status)\" > \"" + record.getFullPathName() + ".tmp\"\n"
                                    "mv \"" + record.getFullPathName() + ".tmp\" \"" + record.getFullPathName() + "\"\n",
                                    false, false, "\n");
            script.setExecutePermission (true);

            oldPath = std::getenv ("PATH");
            ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        }

        ~FakeOpener()  { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

        /** The argument count and first argument the opener got, then the
            signals it found ignored, once it ran. */
        juce::StringArray waitForCall() const
        {
            for (int i = 0; i < 100 && ! record.existsAsFile(); ++i)
                juce::Thread::sleep (50);
            juce::StringArray lines;
            lines.addLines (record.loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

    private:
        juce::File bin, record;
        juce::String oldPath;
    };
}

TEST (DesktopOpener, PassesThePathAsOneArgumentWithoutAShell)
{
    qortest::TempFolder temp;
    FakeOpener opener (temp);

    const auto file = temp.file ("a $(touch pwned) `touch pwned2` \"q\".txt");
    file.replaceWithText ("x");

    ASSERT_TRUE (DesktopOpener::open (file));
    const auto call = opener.waitForCall();
    ASSERT_EQ (call.size(), 3);
    EXPECT_EQ (call[0], "1");
    EXPECT_EQ (call[1], file.getFullPathName());
    EXPECT_FALSE (temp.file ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

TEST (DesktopOpener, RevealFallsBackToTheFolderWithoutAFileManagerService)
{
    qortest::TempFolder temp;
    FakeOpener opener (temp);
    ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);

    const auto file = temp.file ("folder/b.bin");
    file.create();

    ASSERT_TRUE (DesktopOpener::reveal (file));
    const auto call = opener.waitForCall();
    ASSERT_EQ (call.size(), 3);
    EXPECT_EQ (call[1], file.getParentDirectory().getFullPathName());
    ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
}

TEST (DesktopOpener, TheOpenerGetsSigpipeBackAtItsDefault)
{
    qortest::TempFolder temp;
    FakeOpener opener (temp);

    // As in the program: ignored before anything starts.
    const auto previous = std::signal (SIGPIPE, SIG_IGN);
    ASSERT_TRUE (DesktopOpener::open (temp.file ("x")));
    std::signal (SIGPIPE, previous);

    const auto call = opener.waitForCall();
    ASSERT_EQ (call.size(), 3);
    ASSERT_TRUE (call[2].startsWith ("SigIgn:")) << call[2];
    const auto ignored = call[2].fromFirstOccurrenceOf (":", false, false).trim().getHexValue64();
    EXPECT_EQ (ignored & (1LL << (SIGPIPE - 1)), 0) << call[2];
}

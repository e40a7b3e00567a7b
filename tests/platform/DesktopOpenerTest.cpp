/*
 * Tests DesktopOpener's launches through a FakeOpener set up in a temporary folder, whose
 * waitForCall returns the fields recorded for one launch. A path or web address must reach the
 * opener as a single argument with its shell syntax untouched. Reveal must open the parent folder
 * when no file manager service answers on the session bus. The launched process must not inherit
 * an ignored SIGPIPE.
 */
#include "platform/DesktopOpener.h"
#include "support/FakeOpener.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

TEST (DesktopOpener, PassesThePathAsOneArgumentWithoutAShell)
{
    qortest::TempFolder temp;
    qortest::FakeOpener opener (temp);

    // Command substitutions, backticks and quotes in the name would create the files checked at
    // the end if any shell parsed the path.
    const auto file = temp.file ("a $(touch pwned) `touch pwned2` \"q\".txt");
    file.replaceWithText ("x");

    ASSERT_TRUE (DesktopOpener::open (file));
    const auto call = opener.waitForCall();
    ASSERT_EQ (call.size(), 3);
    EXPECT_EQ (call[0], juce::String ("1"));
    EXPECT_EQ (call[1], file.getFullPathName());
    EXPECT_FALSE (temp.file ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

TEST (DesktopOpener, RevealFallsBackToTheFolderWithoutAFileManagerService)
{
    qortest::TempFolder temp;
    qortest::FakeOpener opener (temp);
    ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);

    // The session bus address above names a socket that does not exist, so no file manager service
    // can answer and reveal has to fall back to opening the parent folder.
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
    qortest::FakeOpener opener (temp);

    // As in the program: ignored before anything starts.
    const auto previous = std::signal (SIGPIPE, SIG_IGN);
    ASSERT_TRUE (DesktopOpener::open (temp.file ("x")));
    std::signal (SIGPIPE, previous);

    const auto call = opener.waitForCall();
    ASSERT_EQ (call.size(), 3);
    ASSERT_TRUE (call[2].startsWith ("SigIgn:")) << call[2];
    // The field after the colon is a hex mask of ignored signals in which signal n is bit n-1;
    // with SIGPIPE as 13 that is bit 12, 0x1000, which must be clear.
    const auto ignored = call[2].fromFirstOccurrenceOf (":", false, false).trim().getHexValue64();
    EXPECT_EQ (ignored & (1LL << (SIGPIPE - 1)), 0) << call[2];
}

TEST (DesktopOpener, OpensOnlyWebAddressesAsOneArgument)
{
    qortest::TempFolder temp;
    qortest::FakeOpener opener (temp);

    // Refused are non-web schemes, an address that starts with a dash, a bare program path and the
    // empty string.
    for (auto* refused : { "file:///etc/passwd", "javascript:alert(1)", "ftp://host/f", "-x https://a.example/",
                           "/usr/bin/xterm", "" })
        EXPECT_FALSE (DesktopOpener::openUrl (juce::URL (refused))) << refused;

    const auto marker = temp.file ("x");
    const juce::String address ("https://store.example/a $(touch " + marker.getFullPathName() + ")`touch "
                                + marker.getFullPathName() + "`;b");
    ASSERT_TRUE (DesktopOpener::openUrl (juce::URL (address)));

    const auto call = opener.waitForCall();
    ASSERT_EQ (call.size(), 3);
    EXPECT_EQ (call[0], juce::String ("1"));
    EXPECT_EQ (call[1], address);
    EXPECT_FALSE (marker.exists());
}

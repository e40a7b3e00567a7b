/*
 * Tests the run-at-login desktop entry: how an executable path is quoted for its Exec line, how
 * the running file is read from a symbolic link even when marked deleted, and how enabling,
 * disabling and reading the entry behave under a temporary home. A local decoder reads an Exec
 * value back as a desktop would, so each quoted path must decode back to itself. ScopedConfigHome
 * points XDG_CONFIG_HOME at a folder for one test; otherwise the entry lies under the home's
 * .config/autostart.
 */
#include "platform/RunAtLogin.h"
#include "support/CapturingLogger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    /** Reads one Exec= argument back the way a desktop reads it: string-value
        escapes first, then the quoting, then "%%". Empty with ok false on a
        malformed or multi-argument value. */
    struct Decoded { bool ok = false; juce::String argument; };

    Decoded decodeSingleExecArgument (const juce::String& value)
    {
        juce::String unescaped;
        for (int i = 0; i < value.length(); ++i)
        {
            auto c = value[i];
            if (c == '\\')
            {
                if (++i >= value.length())
                    return {};
                switch (value[i])
                {
                    case 's':  c = ' ';  break;
                    case 'n':  c = '\n'; break;
                    case 't':  c = '\t'; break;
                    case 'r':  c = '\r'; break;
                    case '\\': c = '\\'; break;
                    default:   return {};
                }
            }
            unescaped << c;
        }

        juce::String argument;
        // Inside quotes a backslash may only precede ", `, $ or another backslash; anything else
        // after it is refused.
        if (unescaped.startsWithChar ('"'))
        {
            if (unescaped.length() < 2 || ! unescaped.endsWithChar ('"'))
                return {};
            for (int i = 1; i < unescaped.length() - 1; ++i)
            {
                auto c = unescaped[i];
                if (c == '"' || c == '`' || c == '$')
                    return {};                       // must have been escaped
                if (c == '\\')
                {
                    c = unescaped[++i];
                    if (c != '"' && c != '`' && c != '$' && c != '\\')
                        return {};
                }
                argument << c;
            }
        }
        else
        {
            if (unescaped.containsAnyOf (" \t\n\"'\\><~|&;$*?#()`"))
                return {};                           // reserved characters need quotes
            argument = unescaped;
        }

        // %% becomes %; any other % is refused, including one at the end, where the character read
        // after it is the string's terminating zero.
        juce::String result;
        for (int i = 0; i < argument.length(); ++i)
        {
            if (argument[i] == '%')
            {
                if (argument[i + 1] != '%')
                    return {};                       // a field code
                ++i;
            }
            result << argument[i];
        }
        return { true, result };
    }

    class ScopedConfigHome
    {
    public:
        // The destructor unsets the variable rather than restoring an earlier value.
        explicit ScopedConfigHome (const juce::File& folder)   { ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1); }
        ~ScopedConfigHome()                                      { ::unsetenv ("XDG_CONFIG_HOME"); }   // TempHomeTest restores the rest
    };

    class RunAtLoginTest  : public qortest::TempHomeTest
    {
    protected:
        // The default autostart folder when XDG_CONFIG_HOME is unset.
        juce::File autostart { temp.getHome().getChildFile (".config/autostart") };
        juce::File entry { autostart.getChildFile ("qor.desktop") };
        // The space in this path forces the quoted form in the Exec line.
        juce::File executable { "/opt/zorvo apps/qor" };
    };
}

TEST (RunAtLogin, ExecArgumentsAreQuotedByTheDesktopEntryRules)
{
    struct Case { const char* path; const char* written; };
    // Quotes are used only when the path holds a reserved character. /100%/qor stays bare with its
    // percent doubled, while /100% sure/qor is quoted for the space and still doubles the percent.
    // Non-ASCII bytes need no quotes.
    for (auto c : { Case { "/usr/bin/qor",        "/usr/bin/qor" },
                    Case { "/opt/my apps/qor",    "\"/opt/my apps/qor\"" },
                    Case { "/a\"b/qor",           "\"/a\\\\\"b/qor\"" },
                    Case { "/a\\b/qor",           "\"/a\\\\\\\\b/qor\"" },
                    Case { "/a$b/qor",            "\"/a\\\\$b/qor\"" },
                    Case { "/a`b/qor",            "\"/a\\\\`b/qor\"" },
                    Case { "/it's/qor",           "\"/it's/qor\"" },
                    Case { "/100%/qor",           "/100%%/qor" },
                    Case { "/100% sure/qor",      "\"/100%% sure/qor\"" },
                    Case { "/a\nb/qor",           "\"/a\\nb/qor\"" },
                    Case { "/a\tb/qor",           "\"/a\\tb/qor\"" },
                    Case { "/~user/qor",          "\"/~user/qor\"" },
                    Case { "/x;y|z&(w)/q*?#<>",   "\"/x;y|z&(w)/q*?#<>\"" },
                    Case { "/caf\xc3\xa9/qor",    "/caf\xc3\xa9/qor" } })
    {
        const auto path = juce::String::fromUTF8 (c.path);
        const auto written = quoteExecArgument (path);
        EXPECT_EQ (written, juce::String::fromUTF8 (c.written)) << c.path;

        // Each written form must decode to the original path, so the order of quoting inside and
        // string escapes outside is checked end to end.
        const auto back = decodeSingleExecArgument (written);
        EXPECT_TRUE (back.ok) << written;
        EXPECT_EQ (back.argument, path) << written;
    }
}

// The program's file as the kernel's link names it; a file replaced while
// the program runs (an upgrade) is marked " (deleted)": the entry names the
// path, where the new program is, or JUCE's answer when nothing is there.
TEST_F (RunAtLoginTest, TheRunningFileIsReadFromTheLinkAlsoWhenReplaced)
{
    const auto program = temp.file ("local apps/bin/qor");
    ASSERT_TRUE (program.create().wasOk());
    ASSERT_TRUE (program.setExecutePermission (true));

    struct Case { const char* target; juce::File expected; };
    for (const auto& c : { Case { "local apps/bin/qor", program },
                           Case { "local apps/bin/qor (deleted)", program },
                           Case { "gone/qor (deleted)", juce::File::getSpecialLocation (juce::File::currentExecutableFile) } })
    {
        // The link is recreated for each case, replacing the one before.
        const auto link = temp.file ("self");
        link.deleteFile();
        ASSERT_TRUE (temp.file (c.target).createSymbolicLink (link, true)) << c.target;
        // Full paths: gtest prints a juce::File as its bytes.
        EXPECT_EQ (getRunningExecutable (link.getFullPathName().toRawUTF8()).getFullPathName(), c.expected.getFullPathName())
            << c.target;
    }
}

TEST_F (RunAtLoginTest, EnablingWritesOneEntryAndDisablingRemovesIt)
{
    EXPECT_FALSE (isRunAtLogin());
    EXPECT_EQ (getRunAtLoginEntryFile().getFullPathName(), entry.getFullPathName());

    ASSERT_TRUE (setRunAtLogin (true, executable));
    // Enabling twice must succeed and still leave a single entry.
    ASSERT_TRUE (setRunAtLogin (true, executable));
    EXPECT_TRUE (isRunAtLogin());
    EXPECT_EQ (entry.loadFileAsString(),
               juce::String ("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=qor\n"
                             "Exec=\"/opt/zorvo apps/qor\"\n"
                             "Icon=qor\n"
                             "Terminal=false\n"));

    // The temporary file went through the rename: nothing else is left.
    EXPECT_EQ (autostart.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 1);

    ASSERT_TRUE (setRunAtLogin (false, executable));
    EXPECT_FALSE (entry.exists());
    EXPECT_FALSE (isRunAtLogin());
    EXPECT_TRUE (setRunAtLogin (false, executable));   // nothing to remove
}

TEST_F (RunAtLoginTest, EntryFollowsXdgConfigHome)
{
    const auto configHome = temp.file ("config");
    ScopedConfigHome scoped (configHome);

    // With XDG_CONFIG_HOME set, the default location under the home must not be written at all.
    ASSERT_TRUE (setRunAtLogin (true, executable));
    EXPECT_TRUE (configHome.getChildFile ("autostart/qor.desktop").existsAsFile());
    EXPECT_FALSE (entry.exists());
}

TEST_F (RunAtLoginTest, HiddenEntryReadsAsOff)
{
    struct Case { const char* text; bool on; };
    // Only the exact lower-case true in the [Desktop Entry] group hides the entry. Spaces around =
    // are allowed, but a commented line or a key in another group does not count. An existing
    // empty file reads as on.
    for (auto c : { Case { "[Desktop Entry]\nExec=qor\nHidden=true\n",                  false },
                    Case { "[Desktop Entry]\nExec=qor\nHidden = true\n",                false },
                    Case { "[Desktop Entry]\nExec=qor\nHidden=false\n",                 true },
                    Case { "[Desktop Entry]\nExec=qor\nHidden=True\n",                  true },    // booleans are lower case
                    Case { "[Desktop Entry]\nExec=qor\n# Hidden=true\n",                true },
                    Case { "[Desktop Entry]\nExec=qor\n[Desktop Action x]\nHidden=true\n", true },
                    Case { "",                                                          true } })
    {
        // createDirectory also succeeds when the folder is there from the previous case.
        ASSERT_TRUE (autostart.createDirectory());
        ASSERT_TRUE (entry.replaceWithText (c.text));
        EXPECT_EQ (isRunAtLogin(), c.on) << c.text;
    }

    // Turning off an entry that is off already leaves it; turning on replaces it.
    ASSERT_TRUE (entry.replaceWithText ("[Desktop Entry]\nExec=qor\nHidden=true\n"));
    EXPECT_TRUE (setRunAtLogin (false, executable));
    EXPECT_TRUE (entry.existsAsFile());
    ASSERT_TRUE (setRunAtLogin (true, executable));
    EXPECT_TRUE (isRunAtLogin());
    EXPECT_FALSE (entry.loadFileAsString().contains ("Hidden"));
}

TEST_F (RunAtLoginTest, UnwritableEntryFailsWithALogLine)
{
    // A file where the autostart folder should be.
    ASSERT_TRUE (autostart.getParentDirectory().createDirectory());
    ASSERT_TRUE (autostart.replaceWithText ("not a folder"));
    qortest::CapturingLogger log;

    // Writing must fail because the folder cannot be created, and the failure must be logged with
    // the Run at login prefix.
    EXPECT_FALSE (setRunAtLogin (true, executable));
    EXPECT_FALSE (isRunAtLogin());
    EXPECT_TRUE (log.contains ("Run at login: cannot")) << log.getLines().joinIntoString ("\n");
}

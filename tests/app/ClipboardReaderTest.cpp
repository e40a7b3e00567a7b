/*
 * Checks ClipboardReader against the real desktop clipboard, using the xclip tool to set the
 * selection contents. Readings are polled, because the reader picks up changes over time instead
 * of at once. The tests check that only the clipboard selection is read and the primary
 * (highlighted) one is ignored, that UTF-8 text comes through intact, and that text above
 * maxTextBytes reads as empty.
 */
#include "platform/ClipboardReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    // xclip keeps serving the selection from a process of its own until
    // another owner takes it.
    void putIntoSelection (const char* selection, const juce::String& text)
    {
        // With -i, xclip takes the new selection contents from its standard input, which is
        // written through the pipe below.
        const auto command = std::string ("xclip -selection ") + selection + " -i";
        FILE* pipe = ::popen (command.c_str(), "w");
        ASSERT_NE (pipe, nullptr);
        std::fwrite (text.toRawUTF8(), 1, text.getNumBytesAsUTF8(), pipe);
        // Zero means xclip exited successfully after taking ownership of the selection.
        ASSERT_EQ (::pclose (pipe), 0);
    }

    /** The reading once it equals the expected text, else the last one
        seen after a few polling periods. */
    juce::String readingAfterPolls (ClipboardReader& reader, const juce::String& expected)
    {
        juce::String last;

        // At most 40 polls 50 ms apart, about two seconds, before the last reading is returned.
        for (int i = 0; i < 40; ++i)
        {
            // An empty result leaves last unchanged, so a reader with no reading yet returns an
            // empty string.
            if (auto text = reader.latestText())
            {
                last = *text;
                if (last == expected)
                    break;
            }
            juce::Thread::sleep (50);
        }
        return last;
    }

    // The shell's "command -v" succeeds only when xclip is on the PATH.
    bool haveXclip() { return std::system ("command -v xclip >/dev/null 2>&1") == 0; }
}

TEST (ClipboardReader, ReadsTheClipboardNotTheHighlightedText)
{
    ASSERT_TRUE (haveXclip()) << "scripts/setup.sh installs xclip";

    auto reader = ClipboardReader::createForDesktop();

    putIntoSelection ("clipboard", "http://example.com/first.zip");
    EXPECT_EQ (readingAfterPolls (*reader, "http://example.com/first.zip"), juce::String ("http://example.com/first.zip"));

    // Text only highlighted is not a copy.
    putIntoSelection ("primary", "http://example.com/highlighted.zip");
    // Polling runs the full two seconds here, and the reading must still be the clipboard text
    // from before.
    EXPECT_EQ (readingAfterPolls (*reader, "http://example.com/highlighted.zip"), juce::String ("http://example.com/first.zip"));

    const juce::String unicode = juce::String::fromUTF8 (u8"http://example.com/\u00e9t\u00e9 \u65e5\u672c.zip");
    putIntoSelection ("clipboard", unicode);
    EXPECT_EQ (readingAfterPolls (*reader, unicode), unicode);
}

TEST (ClipboardReader, TextOverTheCapReadsEmpty)
{
    ASSERT_TRUE (haveXclip());

    auto reader = ClipboardReader::createForDesktop();

    putIntoSelection ("clipboard", "http://example.com/small");
    ASSERT_EQ (readingAfterPolls (*reader, "http://example.com/small"), juce::String ("http://example.com/small"));

    // 19 prefix bytes plus maxTextBytes letters go over the cap by 19; the poll stops as soon as
    // the reading is empty.
    putIntoSelection ("clipboard", "http://example.com/" + juce::String::repeatedString ("a", ClipboardReader::maxTextBytes));
    EXPECT_EQ (readingAfterPolls (*reader, {}), juce::String());

    const auto atTheCap = "http://example.com/" + juce::String::repeatedString ("b", ClipboardReader::maxTextBytes - 19);
    putIntoSelection ("clipboard", atTheCap);
    EXPECT_EQ (readingAfterPolls (*reader, atTheCap), atTheCap);
}

/*
 * Tests makeLinkRecord, which builds a download record from a LinkRecordRequest and an optional
 * saved login, and three text helpers. linkFillFor decides what text fills the add dialog,
 * splitLinkLines splits text into link lines, and checkPastedText tells a whole clipboard read
 * from one cut at the read limit or lost. The record tests run in a temporary home folder given by
 * TempHomeTest, with one existing file there so that a clash of destination names can be checked.
 */
#include "engine/LinkRecord.h"
#include "engine/LinkText.h"
#include "records/TextHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using qortest::TempHomeTest;

TEST_F (TempHomeTest, ALinkBecomesOneRecordWhicheverWayItCame)
{
    // A file named taken.zip is created in dl, so the case downloading taken.zip must choose
    // another name.
    const auto folder = temp.file ("dl").getFullPathName();
    temp.file ("dl").createDirectory();
    temp.file ("dl/taken.zip").create();

    // Each password is its user name followed by pw, which the password check in the loop relies
    // on.
    const LoginInfo saved { "saved", "savedpw", "host" };
    const LoginInfo typed { "typed", "typedpw", "" };
    // An engaged but empty login, which is not the same as passing no login at all.
    const LoginInfo empty {};

    struct Case
    {
        const char* what;
        juce::String url, proposed, referer;
        HeaderMap headers;
        std::optional<LoginInfo> given, saved;
        const char* name;                 // the destination's file name
        const char* username;
        // refererOut and headersOut are the values expected after cleaning.
        juce::String refererOut;
        HeaderMap headersOut;
    };

    // A non-blank proposed name beats the URL's last path part, and the URL's query is dropped. A
    // blank proposal is ignored, a taken name gets _1 before its extension, and a proposal is cut
    // to its last path part. Cleaning trims leading space, removes CR and LF from the referer and
    // header values, and drops headers with an empty name. A given login, even an empty one, beats
    // the saved login.
    for (auto& c : { Case { "named after the URL", "http://host/a/file.iso?x=1", "", "", {}, {}, {}, "file.iso", "", "", {} },
                     Case { "the browser's name wins", "http://host/get?id=7", "report.pdf", "", {}, {}, {}, "report.pdf", "", "", {} },
                     Case { "a blank proposal is no name", "http://host/b.bin", "  ", "", {}, {}, {}, "b.bin", "", "", {} },
                     Case { "a taken name is made free", "http://host/taken.zip", "", "", {}, {}, {}, "taken_1.zip", "", "", {} },
                     Case { "the proposal is made safe", "http://host/x", "../../etc/passwd", "", {}, {}, {}, "passwd", "", "", {} },
                     Case { "saved login when none given", "http://host/c.bin", "", "", {}, {}, saved, "c.bin", "saved", "", {} },
                     Case { "given login wins", "http://host/c.bin", "", "", {}, typed, saved, "c.bin", "typed", "", {} },
                     Case { "given empty login still wins", "http://host/c.bin", "", "", {}, empty, saved, "c.bin", "", "", {} },
                     Case { "referer and headers cleaned", "http://host/d.bin", "", " http://page/\r\nX-Evil: 1",
                            { { "Cookie", "a=1\r\nX-Evil: 2" }, { "", "dropped" } }, {}, {}, "d.bin", "",
                            "http://page/X-Evil: 1", { { "Cookie", "a=1X-Evil: 2" } } } })
    {
        LinkRecordRequest request;
        request.url = c.url;
        request.proposedName = c.proposed;
        request.folder = folder;
        request.queueId = 3;
        request.referer = c.referer;
        request.headers = c.headers;
        // The schedule text is passed through unchanged, as the record.schedule check shows.
        request.schedule = "1,1,1,1,1,1,1,1,900,1700";
        request.givenLogin = c.given;

        const auto record = makeLinkRecord (request, c.saved);

        EXPECT_EQ (record.source, c.url) << c.what;
        EXPECT_EQ (record.original, c.url) << c.what;
        EXPECT_EQ (juce::File (record.destination).getParentDirectory().getFullPathName(), folder) << c.what;
        EXPECT_EQ (juce::File (record.destination).getFileName(), juce::String (c.name)) << c.what;
        EXPECT_EQ (record.queueId, 3) << c.what;
        EXPECT_EQ (record.username, juce::String (c.username)) << c.what;
        // The password must travel with whichever user was chosen; a record with no user has an
        // empty password.
        EXPECT_EQ (record.password, juce::String (c.username).isEmpty() ? "" : juce::String (c.username) + "pw") << c.what;
        EXPECT_EQ (record.referer, c.refererOut) << c.what;
        EXPECT_EQ (record.headers, c.headersOut) << c.what;
        EXPECT_EQ (record.schedule, request.schedule) << c.what;
        // Every new record needs its info fetched, has an unknown length of -1 and gets a
        // 32-character id.
        EXPECT_TRUE (record.needsInfo) << c.what;
        EXPECT_EQ (record.length, -1) << c.what;
        EXPECT_EQ (record.id.length(), 32) << c.what;
    }
}

TEST_F (TempHomeTest, AFolderTextIsTakenBelowTheHomeFolder)
{
    LinkRecordRequest request;
    request.url = "http://host/f.txt";
    request.folder = "Downloads/";

    EXPECT_EQ (makeLinkRecord (request, {}).destination,
               temp.getHome().getChildFile ("Downloads/f.txt").getFullPathName());
    // Two records from the same request get different ids, so the id does not come from the
    // request alone.
    EXPECT_NE (makeLinkRecord (request, {}).id, makeLinkRecord (request, {}).id);
}

TEST (LinkText, FillsTheAddDialogFromAText)
{
    struct Case { const char* text; const char* fill; bool multiple; };

    // CR, LF and CRLF all end a line. Lines are trimmed, blank lines are dropped, and multiple is
    // set when more than one line remains. A text whose first line is not a link fills nothing,
    // and so does a line holding two links. A later non-link line is kept.
    for (auto c : { Case { "http://a/1", "http://a/1", false },
                    Case { "  http://a/1 \n", "http://a/1", false },
                    Case { "http://a/1\nhttp://a/2\r\nhttp://a/3\rhttp://a/4\n\nhttp://a/5\n",
                           "http://a/1\nhttp://a/2\nhttp://a/3\nhttp://a/4\nhttp://a/5", true },
                    Case { "http://a/1\n  not a link  ", "http://a/1\nnot a link", true },   // shown, and flagged there
                    Case { "some words\nhttp://a/1", "", false },
                    Case { "http://a/1 http://a/2", "", false },
                    Case { "", "", false },
                    Case { "\n\n", "", false } })
    {
        const auto fill = linkFillFor (c.text);
        EXPECT_EQ (fill.text, juce::String (c.fill)) << c.text;
        EXPECT_EQ (fill.multiple, c.multiple) << c.text;
    }
}

TEST (LinkText, SplitsLinksAsTheDialogReadsThem)
{
    struct Case { const char* text; std::vector<const char*> links; };

    // Unlike linkFillFor, CRLF yields an empty entry between the links. A run of blank lines
    // collapses to one empty entry, trailing ones are dropped, and a newline inside double quotes
    // stays part of its link.
    for (auto& c : { Case { "", {} },
                     Case { "  http://a/1  ", { "http://a/1" } },
                     Case { "http://a/1\r\nhttp://a/2", { "http://a/1", "", "http://a/2" } },
                     Case { "http://a/1\n\nhttp://a/2\n\n", { "http://a/1", "", "http://a/2" } },
                     Case { "\"http://a/1\nb\"\nhttp://a/2", { "\"http://a/1\nb\"", "http://a/2" } } })
    {
        const auto lines = splitLinkLines (c.text);
        // ASSERT ends the case on a count mismatch before lines is indexed past its end.
        ASSERT_EQ ((size_t) lines.size(), c.links.size()) << c.text;
        for (size_t i = 0; i < c.links.size(); ++i)
            EXPECT_EQ (lines[(int) i], juce::String (c.links[i])) << c.text;
    }
}

TEST (LinkText, TellsACutOrLostPasteFromAWholeOne)
{
    // Returns exactly bytes characters of repeated link lines whose last strlen (tail) characters
    // are replaced by tail, so the text's length and ending are both controlled.
    const auto links = [] (int bytes, const char* tail)
    {
        juce::String line ("http://127.0.0.1:8080/files/file-000000.bin\n");
        auto text = juce::String::repeatedString (line, bytes / line.length() + 1).substring (0, bytes);
        return text.substring (0, bytes - (int) strlen (tail)) + tail;
    };

    struct Case { const char* what; juce::String text; bool holdsText; PasteVerdict verdict; };

    // Reaching clipboardReadLimitBytes counts as cut whatever the text ends with, even a line end
    // or a complete-looking link, while one byte less is whole. An empty result is lost only when
    // the clipboard reported holding text.
    for (auto& c : { Case { "a short paste", "http://a/1", true, PasteVerdict::whole },
                     Case { "a short paste of a fragment", "http://127.0.0", true, PasteVerdict::whole },
                     Case { "just under the limit", links (clipboardReadLimitBytes - 1, "http://a/b"), true, PasteVerdict::whole },
                     Case { "stopped mid-line at the limit", links (clipboardReadLimitBytes, "http://127.0.0"), true, PasteVerdict::cut },
                     Case { "a whole-looking link at the limit", links (clipboardReadLimitBytes, "http://a/b"), true, PasteVerdict::cut },
                     Case { "cut right at a line end", links (clipboardReadLimitBytes, "\n"), true, PasteVerdict::cut },
                     Case { "nothing from a clipboard with text", "", true, PasteVerdict::lost },
                     Case { "nothing from an empty clipboard", "", false, PasteVerdict::whole } })
    {
        EXPECT_EQ (checkPastedText (c.text, c.holdsText), c.verdict) << c.what;
    }
}

/*
 * Tests for AddDownloadComponent that drive it the way a user does: a fixture opens the dialog on
 * screen with a clipboard reader the test sets, types into rows with setValue, then runs the
 * message loop so the rows' reports reach the dialog. Each test then presses buttons or sends keys
 * and checks several things: the dialog's rows and the Add button, the download states the manager
 * holds, the logins and records in storage, and the settings. Calling open again replaces the
 * dialog, so each loop case starts from a freshly built one.
 */
#include "dialogs/AddDownloadComponent.h"
#include "dialogs/DialogTestFixture.h"
#include "engine/LinkText.h"
#include "forms/MultiLineTextFormValue.h"
#include "platform/ClipboardReader.h"
#include "records/Settings.h"
#include "service/AddDownloadInfo.h"
#include "support/MessageLoop.h"

using namespace qortest;
using Row = AddDownloadComponent::RowId;

namespace
{
    // Adds to the dialog test fixture a settable clipboard, the dialog under test, and helpers to
    // open it, type into a row and list what was added.
    class AddDownloadComponentTest  : public DialogTestFixture
    {
    protected:
        void SetUp() override
        {
            DialogTestFixture::SetUp();
            // Every test starts from a save-to location inside its temporary folder, unless the
            // test sets another.
            setSetting ("download_location", temp.file ("downloads").getFullPathName());
            // An empty clipboard means a dialog opens with empty rows; tests that want it filled
            // set the text before calling open.
            clipboard.setText ({});
        }

        void TearDown() override
        {
            // The dialog was built from the fixture's manager and storage, so it is destroyed
            // before the base teardown runs.
            dialog.reset();
            DialogTestFixture::TearDown();
        }

        /** A dialog on screen, its first reports delivered. */
        AddDownloadComponent& open (std::unique_ptr<AddDownloadComponent> d = {})
        {
            // A caller may pass a dialog built another way, for example from an AddDownloadInfo;
            // otherwise one is built that reads the fixture's clipboard. Assigning destroys any
            // dialog a previous open made.
            dialog = d != nullptr ? std::move (d) : std::make_unique<AddDownloadComponent> (*manager, *storage, clipboard);
            dialog->showDialog ("Add Download");
            // 50 ms lets the reports posted while the dialog opens arrive, such as the clipboard's
            // text filling a row and Add being enabled.
            runMessagesFor (50);
            return *dialog;
        }

        TextFormValue& textRow (int id)
        {
            // The row must be a TextFormValue, as the URL and multiple-URL rows are; any other row
            // makes the cast yield null.
            return *dynamic_cast<TextFormValue*> (dialog->rows[id]);
        }

        /** Types into a row as the user does: one report after the event. */
        void type (int id, const juce::String& text)
        {
            // The value is set first and then 20 ms of messages run, so the row's report has
            // reached the dialog before the test checks anything.
            dialog->setValue (id, text);
            runMessagesFor (20);
        }

        std::vector<DownloadInfo> added()
        {
            // The records come in the manager's order, which the tests compare against the order
            // of the links.
            std::vector<DownloadInfo> all;
            for (auto& s : manager->getAllDownloadStates())
                all.push_back (s.info);
            return all;
        }

        SettableClipboardReader clipboard;
        std::unique_ptr<AddDownloadComponent> dialog;
    };
}

TEST_F (AddDownloadComponentTest, OpensWithWhatTheClipboardHolds)
{
    // Each case gives the clipboard text, the rows it should fill, and whether Add starts enabled.
    struct Case { const char* clipboardText; const char* url; bool multiple; const char* multipleText; bool addEnabled; };

    // A single link is trimmed of surrounding space. Several lines switch to multiple mode, with
    // \r\n and empty lines dropped. A line that is not a link still opens multiple mode, but with
    // Add off.
    for (auto c : { Case { "http://a.example/1.zip", "http://a.example/1.zip", false, "http://a.example/1.zip", true },
                    Case { "  http://a.example/1.zip\n", "http://a.example/1.zip", false, "http://a.example/1.zip", true },
                    Case { "some words", "", false, "", false },
                    Case { "http://a.example/1\nhttp://a.example/2\r\nhttp://a.example/3\nhttp://a.example/4\n\nhttp://a.example/5\n",
                           "", true, "http://a.example/1\nhttp://a.example/2\nhttp://a.example/3\nhttp://a.example/4\nhttp://a.example/5", true },
                    Case { "http://a.example/1\nnot a link", "", true, "http://a.example/1\nnot a link", false } })
    {
        clipboard.setText (c.clipboardText);
        auto& d = open();

        EXPECT_EQ (d.isMultipleMode(), c.multiple) << c.clipboardText;
        EXPECT_EQ (d.getValue (Row::urlRow), juce::String (c.url)) << c.clipboardText;
        EXPECT_EQ (d.getValue (Row::multipleUrlsRow), juce::String (c.multipleText)) << c.clipboardText;
        EXPECT_EQ (d.isButtonEnabled (AddDownloadComponent::addButtonId), c.addEnabled) << c.clipboardText;
        // Multiple mode makes the dialog taller, 450 against 345, because the multiple-URL row is
        // shown.
        EXPECT_EQ (d.getHeight(), c.multiple ? 450 : 345) << c.clipboardText;
        EXPECT_EQ (d.rows[Row::multipleUrlsRow]->isVisible(), c.multiple) << c.clipboardText;
    }
}

TEST_F (AddDownloadComponentTest, LinkRulesDecideAdd)
{
    struct Case { const char* text; bool multiple; bool valid; };

    // Trailing empty lines pass in the multiple row; only an empty line between two links fails.
    for (auto c : { Case { "http://a.example/f", false, true },
                    Case { "  https://a.example/f  ", false, true },
                    Case { "ftp://a.example/f", false, true },
                    Case { "http://", false, false },
                    Case { "http://a.example/a b", false, false },
                    Case { "", false, false },
                    Case { "http://a/1\nhttp://a/2\n\n", true, true },
                    Case { "http://a/1\n\nhttp://a/2", true, false },       // an empty line between links fails
                    Case { "http://a/1\nwww.example.com", true, false },
                    Case { "\n\n", true, false } })
    {
        auto& d = open();
        // Clicking the link row switches to the multiple row before the text is typed into it.
        if (c.multiple)
            d.formValueLinkClicked (Row::multipleLinkRow);

        type (c.multiple ? Row::multipleUrlsRow : Row::urlRow, c.text);

        EXPECT_EQ (d.hasValidUrls(), c.valid) << c.text;
        EXPECT_EQ (d.isButtonEnabled (AddDownloadComponent::addButtonId), c.valid) << c.text;
    }
}

TEST_F (AddDownloadComponentTest, MultipleModeAddsEveryLinkInOrderWithOneLoginAndOneWrite)
{
    auto& d = open();
    type (Row::urlRow, "http://one.example/a.bin");
    d.formValueLinkClicked (Row::multipleLinkRow);

    EXPECT_TRUE (d.isMultipleMode());
    // Switching modes carries the single URL row's text over as the first line.
    EXPECT_EQ (d.getValue (Row::multipleUrlsRow), juce::String ("http://one.example/a.bin")) << "the URL row's text is carried over";

    type (Row::multipleUrlsRow, "http://one.example/a.bin\nhttp://two.example/b.bin\nhttp://one.example/c.bin\n");
    type (Row::refererRow, "http://page.example/");
    click (d, Row::useAuthRow);
    type (Row::usernameRow, "user");
    type (Row::passwordRow, "secret");
    // Clicking toggles the box, so it is clicked only when it is not already ticked.
    if (! d.getBoolValue (Row::saveDetailsRow))
        click (d, Row::saveDetailsRow);

    press (d, AddDownloadComponent::addButtonId);

    const auto records = added();
    ASSERT_EQ (records.size(), 3u);
    const char* urls[] { "http://one.example/a.bin", "http://two.example/b.bin", "http://one.example/c.bin" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (records[i].source, juce::String (urls[i]));
        EXPECT_EQ (records[i].referer, juce::String ("http://page.example/"));
        EXPECT_EQ (records[i].username, juce::String ("user"));
        EXPECT_EQ (records[i].password, juce::String ("secret"));
        EXPECT_EQ (records[i].schedule, d.getValue (Row::scheduleRow));
        // storedInfo reads the record back from storage, which shows each link was written and not
        // only held by the manager.
        EXPECT_EQ (storedInfo (records[i].id).source, juce::String (urls[i]));
    }

    // The three links fall under two domains, so one login is saved for each domain.
    for (auto domain : { "one.example", "two.example" })
    {
        const auto login = storage->findLogin (domain);
        ASSERT_TRUE (login.has_value()) << domain;
        EXPECT_EQ (login->username, juce::String ("user"));
    }

    EXPECT_EQ (d.getWindow(), nullptr) << "Add closes the dialog";
}

TEST_F (AddDownloadComponentTest, CredentialsFollowTheSavedLoginAndTheUsersChoice)
{
    // The login is saved before the dialog opens, so the URL row's report can find it.
    ASSERT_TRUE (storage->saveLogin ("saved.example", "kept", "pw"));

    // A saved login fills the rows once the URL row has reported.
    auto& d = open();
    type (Row::urlRow, "http://saved.example/f.iso");
    EXPECT_TRUE (d.getBoolValue (Row::useAuthRow));
    EXPECT_TRUE (controlEnabled (d, Row::usernameRow));
    EXPECT_EQ (d.getValue (Row::usernameRow), juce::String ("kept"));
    EXPECT_EQ (d.getValue (Row::passwordRow), juce::String ("pw"));

    // Another domain without one keeps what the rows hold.
    type (Row::urlRow, "http://other.example/f.iso");
    // Moving to a domain with no saved login leaves the rows as they were, not cleared.
    EXPECT_EQ (d.getValue (Row::usernameRow), juce::String ("kept"));

    // Unticked, the record carries none, and nothing is saved even when
    // "save these details" is ticked.
    click (d, Row::useAuthRow);
    EXPECT_FALSE (controlEnabled (d, Row::passwordRow));
    if (! d.getBoolValue (Row::saveDetailsRow))
        click (d, Row::saveDetailsRow);
    press (d, AddDownloadComponent::addButtonId);

    const auto records = added();
    ASSERT_EQ (records.size(), 1u);
    // With the use-login box unticked, the record carries no credentials, and no login is stored
    // even though saving details is ticked.
    EXPECT_EQ (records[0].username, juce::String());
    EXPECT_EQ (records[0].password, juce::String());
    EXPECT_FALSE (storage->findLogin ("other.example").has_value());
}

TEST_F (AddDownloadComponentTest, RememberLocationStoresTheFolderOrItsParent)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    home.getChildFile ("Existing").createDirectory();

    struct Case { juce::String typed; const char* stored; };

    // An existing folder is stored as it is; a folder that does not exist yet stores its existing
    // parent. Both are stored relative to home.
    for (auto& c : { Case { home.getChildFile ("Existing").getFullPathName(), "Existing/" },
                     Case { home.getChildFile ("Existing/NotYet").getFullPathName(), "Existing/" } })
    {
        // Each case starts from the same location, so the stored value comes only from that case.
        setSetting ("download_location", "Downloads/");
        auto& d = open();
        type (Row::urlRow, "http://a.example/f");
        type (Row::saveToRow, c.typed);
        if (! d.getBoolValue (Row::rememberPathRow))
            click (d, Row::rememberPathRow);
        // Ticking the box writes the setting at once, before Add is pressed.
        EXPECT_EQ (getSettingInt ("remember_location"), 1);

        press (d, AddDownloadComponent::addButtonId);
        EXPECT_EQ (getSetting ("download_location"), juce::String (c.stored)) << c.typed;
    }

    // Cancel keeps the box's new state and leaves the location alone.
    auto& d = open();
    type (Row::saveToRow, home.getChildFile ("Elsewhere").getFullPathName());
    click (d, Row::rememberPathRow);
    press (d, AddDownloadComponent::cancelButtonId);
    // The earlier cases left remember_location at 1, and the click turned it to 0. Cancel keeps
    // that, while the location stays the "Existing/" the last case stored.
    EXPECT_EQ (getSettingInt ("remember_location"), 0);
    EXPECT_EQ (getSetting ("download_location"), juce::String ("Existing/"));
}

TEST_F (AddDownloadComponentTest, ReturnAddsFromTheUrlRowButBreaksLinesInTheMultipleRow)
{
    // Return with invalid links adds nothing and keeps the dialog.
    auto& d = open();
    type (Row::urlRow, "not a link");
    d.formValueReturnKeyPressed (Row::urlRow);
    // Messages posted up to now are run so that anything Return posted has had its effect before
    // the checks.
    ASSERT_TRUE (runMessagesPostedSoFar());   // whatever the key posted is in
    EXPECT_TRUE (added().empty());
    EXPECT_NE (d.getWindow(), nullptr);

    d.formValueLinkClicked (Row::multipleLinkRow);
    type (Row::multipleUrlsRow, "http://a.example/1");
    auto& editor = textRow (Row::multipleUrlsRow).editor;
    editor.moveCaretToEnd();
    // True means the editor took Return itself, inserting a line break instead of pressing Add.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (runMessagesPostedSoFar());   // the editor posts its reports
    EXPECT_EQ (d.getValue (Row::multipleUrlsRow), juce::String ("http://a.example/1\n"));
    EXPECT_TRUE (added().empty());

    // From the URL row, Return presses Add once the link is valid.
    auto& single = open();
    type (Row::urlRow, "http://a.example/2");
    single.formValueReturnKeyPressed (Row::urlRow);
    runMessagesFor (20);
    ASSERT_EQ (added().size(), 1u);
    EXPECT_EQ (added()[0].source, juce::String ("http://a.example/2"));
    EXPECT_EQ (single.getWindow(), nullptr);
}

TEST_F (AddDownloadComponentTest, ALinkJoiningKeepsWhatTheUserTypedAndItsOwnHeaders)
{
    AddDownloadInfo first;
    DownloadLink a;
    a.url = "http://a.example/1.zip";
    a.referer = "http://page-a.example/";
    a.headers = { { "Cookie", "a=1" } };
    first.links.add (a);

    // The dialog is built around the first link, which fills the URL row along with its referer
    // and headers.
    auto& d = open (std::make_unique<AddDownloadComponent> (*manager, *storage, clipboard, first));
    EXPECT_EQ (d.getValue (Row::urlRow), a.url);

    DownloadLink b;
    b.url = "http://b.example/2.zip";
    b.headers = { { "Cookie", "b=2" } };
    d.addLink (b);
    runMessagesFor (20);

    EXPECT_TRUE (d.isMultipleMode());
    EXPECT_EQ (d.getValue (Row::multipleUrlsRow), juce::String ("http://a.example/1.zip\nhttp://b.example/2.zip"));

    // The user goes on typing; a third link lands after that line.
    type (Row::multipleUrlsRow, d.getValue (Row::multipleUrlsRow) + "\nhttp://typed.example/3.zip");
    DownloadLink c;
    c.url = "http://c.example/4.zip";
    c.referer = "http://page-c.example/";
    d.addLink (c);
    runMessagesFor (20);
    EXPECT_EQ (d.getValue (Row::multipleUrlsRow),
               juce::String ("http://a.example/1.zip\nhttp://b.example/2.zip\nhttp://typed.example/3.zip\nhttp://c.example/4.zip"));

    press (d, AddDownloadComponent::addButtonId);

    struct Expected { const char* url; const char* referer; HeaderMap headers; };
    // A link with no referer of its own takes the first link's referer. A typed line takes both
    // the first link's referer and its headers. Links that carry their own values keep them, so c
    // has its own referer and no headers.
    const Expected expected[] { { "http://a.example/1.zip", "http://page-a.example/", { { "Cookie", "a=1" } } },
                                { "http://b.example/2.zip", "http://page-a.example/", { { "Cookie", "b=2" } } },
                                { "http://typed.example/3.zip", "http://page-a.example/", { { "Cookie", "a=1" } } },
                                { "http://c.example/4.zip", "http://page-c.example/", {} } };
    const auto records = added();
    ASSERT_EQ (records.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (records[i].source, juce::String (expected[i].url));
        EXPECT_EQ (records[i].referer, juce::String (expected[i].referer)) << expected[i].url;
        EXPECT_EQ (records[i].headers, expected[i].headers) << expected[i].url;
    }
}

TEST_F (AddDownloadComponentTest, ACutOrLostPasteIsReportedNotAdded)
{
    juce::String line ("http://127.0.0.1:8080/files/file-000000.bin\n");
    // The text is built to exactly the read limit so that it ends mid-line. The line is 44
    // characters; if the limit were 1000, 1000 / 44 + 1 = 23 copies make 1012 characters, which
    // are cut to 1000.
    const auto cut = juce::String::repeatedString (line, clipboardReadLimitBytes / line.length() + 1)
                         .substring (0, clipboardReadLimitBytes);
    ASSERT_FALSE (cut.endsWithChar ('\n'));

    struct Case { const char* what; juce::String text; bool offersText; };

    // The second case is a clipboard that claims to hold text but yields an empty read, which is
    // treated like a cut paste.
    for (auto& c : { Case { "cut at the read limit", cut, true },
                     Case { "nothing from a clipboard with text", "", true } })
    {
        auto& d = open();
        d.formValueLinkClicked (Row::multipleLinkRow);
        type (Row::multipleUrlsRow, "http://typed.example/1");

        juce::SystemClipboard::copyTextToClipboard (c.text);
        // This sets whether the reader reports that the clipboard offers text, separately from
        // what it returns.
        clipboard.setOffersText (c.offersText);
        auto& row = textRow (Row::multipleUrlsRow);
        row.editor.moveCaretToEnd();
        row.editor.pasteChecked();
        runMessagesFor (20);

        EXPECT_EQ (d.getValue (Row::multipleUrlsRow), juce::String ("http://typed.example/1")) << c.what;
        EXPECT_EQ (row.getMessage(), juce::String ("Too large to paste whole, nothing was pasted: paste fewer links.")) << c.what;
        // The typed link is untouched by the refused paste, so Add stays enabled.
        EXPECT_TRUE (d.isButtonEnabled (AddDownloadComponent::addButtonId)) << c.what;
    }

    // An empty clipboard pastes nothing and says nothing; a whole paste lands.
    auto& d = open();
    // A clipboard that offers no text and holds nothing is taken as truly empty, so no message is
    // shown.
    clipboard.setOffersText (false);
    juce::SystemClipboard::copyTextToClipboard ({});
    textRow (Row::urlRow).editor.pasteChecked();
    EXPECT_EQ (textRow (Row::urlRow).getMessage(), juce::String());

    juce::SystemClipboard::copyTextToClipboard ("http://a.example/1");
    // A single complete link pastes into the URL row without switching to multiple mode.
    textRow (Row::urlRow).editor.pasteChecked();
    runMessagesFor (20);
    EXPECT_EQ (d.getValue (Row::urlRow), juce::String ("http://a.example/1"));
    EXPECT_FALSE (d.isMultipleMode());
}

TEST_F (AddDownloadComponentTest, SeveralLinesPastedIntoTheUrlRowGoToTheMultipleRow)
{
    auto& d = open();
    type (Row::urlRow, "http://typed.example/0");

    juce::SystemClipboard::copyTextToClipboard ("http://a.example/1\r\nhttp://a.example/2\n");
    textRow (Row::urlRow).editor.grabKeyboardFocus();
    // The command-V key press goes through the editor's own paste path, which is what moves
    // several lines to the multiple row.
    EXPECT_TRUE (textRow (Row::urlRow).editor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)));
    runMessagesFor (20);

    EXPECT_TRUE (d.isMultipleMode());
    // The text already typed becomes the first line; the pasted \r\n becomes \n and the trailing
    // line break is dropped.
    EXPECT_EQ (d.getValue (Row::multipleUrlsRow), juce::String ("http://typed.example/0\nhttp://a.example/1\nhttp://a.example/2"));
    EXPECT_TRUE (d.isButtonEnabled (AddDownloadComponent::addButtonId));
}

// The text filled from the clipboard is selected: a link typed next
// replaces it instead of running on from it into one link that looks valid.
TEST_F (AddDownloadComponentTest, TypingReplacesTheClipboardsText)
{
    struct Case { const char* clipboardText; int row; };
    for (auto c : { Case { "http://127.0.0.1:1/photo1.jpg", Row::urlRow },
                    Case { "http://127.0.0.1:1/photo1.jpg\nhttp://127.0.0.1:1/photo3.jpg", Row::multipleUrlsRow } })
    {
        clipboard.setText (c.clipboardText);
        auto& d = open();
        auto& editor = textRow (c.row).editor;
        // The whole filled text starts out selected, so the insert below replaces it.
        EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, editor.getTotalNumChars())) << c.clipboardText;

        editor.insertTextAtCaret ("http://127.0.0.1:1/photo2.jpg");
        runMessagesFor (20);
        EXPECT_EQ (d.getValue (c.row), juce::String ("http://127.0.0.1:1/photo2.jpg")) << c.clipboardText;
    }
}

// A joining link is appended to the text in place: the user's selection and
// caret stay where they were.
TEST_F (AddDownloadComponentTest, ALinkJoiningLeavesTheSelectionAndCaret)
{
    auto& d = open();
    auto& editor = textRow (Row::multipleUrlsRow).editor;
    // Joins a link the way an outside source does and waits for the dialog's reports.
    const auto join = [&] (const char* url)
    {
        DownloadLink link;
        link.url = url;
        d.addLink (link);
        runMessagesFor (20);
    };

    join ("http://a.example/1.zip");
    type (Row::multipleUrlsRow, d.getValue (Row::multipleUrlsRow) + "\nhttp://a.example/2.zip");
    // A range inside the first line; appending at the end must leave it as it was.
    editor.setHighlightedRegion ({ 7, 16 });
    join ("http://b.example/3.zip");
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (7, 16));

    editor.setCaretPosition (3);
    join ("http://b.example/4.zip");
    EXPECT_EQ (editor.getCaretPosition(), 3);

    // After a line break the user typed, no empty line.
    editor.moveCaretToEnd();
    editor.insertTextAtCaret ("\n");
    join ("http://b.example/5.zip");
    EXPECT_EQ (d.getValue (Row::multipleUrlsRow), juce::String ("http://a.example/1.zip\nhttp://a.example/2.zip\nhttp://b.example/3.zip\n"
                                                                "http://b.example/4.zip\nhttp://b.example/5.zip"));

    // A joined text that is no link turns Add off, as typed text does, until
    // the user's edit mends it.
    join ("not a link");
    EXPECT_FALSE (d.isButtonEnabled (AddDownloadComponent::addButtonId));
    type (Row::multipleUrlsRow, "http://a.example/1.zip");
    EXPECT_TRUE (d.isButtonEnabled (AddDownloadComponent::addButtonId));
}

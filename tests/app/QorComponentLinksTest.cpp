/*
 * Drives QorComponent with browser messages, toolbar clicks and dropped text, then inspects the
 * Add Download dialog it opens and the records the Manager ends up holding. The fixture builds the
 * component over the test's Manager and Storage, with a settable clipboard and a notifier that
 * records "title: message" and hands back no notification object. post wraps URLs into an
 * AddDownloadMessage and runs the message loop, so the component has handled it before the test
 * looks. The "add_downloads_using_defaults" setting chooses between opening the dialog (0) and
 * adding records straight away (1).
 */
#include "app/QorComponent.h"
#include "dialogs/AddDownloadComponent.h"
#include "platform/ClipboardReader.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "service/AddDownloadMessage.h"
#include "support/MessageLoop.h"
#include "views/ViewTestFixture.h"

using namespace qortest;
using Row = AddDownloadComponent::RowId;

namespace
{
    class QorComponentLinksTest  : public ViewTestFixture
    {
    protected:
        void SetUp() override
        {
            ViewTestFixture::SetUp();
            // The download folder is set before the component is built, and the folder is created
            // on disk, so every record's destination lands inside it.
            setSetting ("download_location", temp.file ("downloads").getFullPathName());
            temp.file ("downloads").createDirectory();
            // Each test starts with an empty clipboard. ClipboardLinesOpenTheDialogInMultipleMode
            // sets its own text before clicking Add.
            clipboard.setText ({});
            component = std::make_unique<QorComponent> (nullptr, QorComponent::Services {
                *manager, *storage, nullptr, &clipboard,
                [this] (const juce::String& title, const juce::String& message, int) -> SystemNotification*
                {
                    // Only the title and message are kept. Returning nullptr means the component
                    // gets no notification object it could later receive a click for.
                    notes.add (title + ": " + message);
                    return nullptr;
                },
                {} });
        }

        void TearDown() override
        {
            // Open dialogs are cancelled before the component is destroyed, so no modal loop is
            // left pointing at a deleted owner.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            component.reset();
            ViewTestFixture::TearDown();
        }

        /** A browser message, delivered as the service delivers it. */
        void post (std::initializer_list<const char*> urls)
        {
            AddDownloadInfo info;
            for (auto url : urls)
            {
                DownloadLink link;
                link.url = url;
                info.links.add (link);
            }
            // postMessage only queues the message. The loop run that follows lets the component
            // handle it before the caller inspects the dialog or the records.
            component->postMessage (new AddDownloadMessage (info));
            runMessagesFor (30);
        }

        AddDownloadComponent* dialog()
        {
            // Returns null both when no dialog is open and when the open one is not an
            // AddDownloadComponent.
            return dynamic_cast<AddDownloadComponent*> (component->getAddDownloadDialog());
        }

        std::vector<DownloadInfo> added()
        {
            std::vector<DownloadInfo> all;
            // Records come back in the Manager's order, which the tests compare position by
            // position.
            for (auto& s : manager->getAllDownloadStates())
                all.push_back (s.info);
            return all;
        }

        SettableClipboardReader clipboard;
        juce::StringArray notes;
        std::unique_ptr<QorComponent> component;
    };
}

TEST_F (QorComponentLinksTest, ALinkArrivingWhileTheDialogIsOpenJoinsIt)
{
    // 0 makes a browser link open the dialog rather than add a record directly.
    setSettingInt ("add_downloads_using_defaults", 0);

    post ({ "http://a.example/1.zip" });
    auto* first = dialog();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getValue (Row::urlRow), juce::String ("http://a.example/1.zip"));

    first->setValue (Row::refererRow, "typed by the user");
    // A second link while the dialog is open switches it to multiple mode, with both URLs one per
    // line in arrival order. The referer the user typed is kept.
    post ({ "http://b.example/2.zip" });

    ASSERT_EQ (dialog(), first) << "the open dialog stays";
    EXPECT_TRUE (first->isMultipleMode());
    EXPECT_EQ (first->getValue (Row::multipleUrlsRow), juce::String ("http://a.example/1.zip\nhttp://b.example/2.zip"));
    EXPECT_EQ (first->getValue (Row::refererRow), juce::String ("typed by the user"));

    // The toolbar's Add does not replace it either.
    component->toolbarButtonClicked (QorToolbar::addDownload);
    EXPECT_EQ (dialog(), first);

    // Once it has closed, the next link opens a dialog of its own.
    first->buttonPressed (AddDownloadComponent::addButtonId);
    runMessagesFor (30);
    EXPECT_EQ (added().size(), 2u);
    post ({ "http://c.example/3.zip" });
    ASSERT_NE (dialog(), nullptr);
    EXPECT_NE (dialog()->getWindow(), nullptr);
    EXPECT_FALSE (dialog()->isMultipleMode());
    EXPECT_EQ (dialog()->getValue (Row::urlRow), juce::String ("http://c.example/3.zip"));
}

TEST_F (QorComponentLinksTest, ClipboardLinesOpenTheDialogInMultipleMode)
{
    // Three links, one per line. The trailing newline must not yield a fourth, empty URL, so the
    // count stays 3 and Add is enabled.
    clipboard.setText ("http://a.example/1\nhttp://a.example/2\nhttp://a.example/3\n");
    component->toolbarButtonClicked (QorToolbar::addDownload);
    runMessagesFor (30);

    ASSERT_NE (dialog(), nullptr);
    EXPECT_TRUE (dialog()->isMultipleMode());
    EXPECT_EQ (dialog()->getUrls().size(), 3);
    EXPECT_TRUE (dialog()->isButtonEnabled (AddDownloadComponent::addButtonId));
}

TEST_F (QorComponentLinksTest, LinksWithDefaultsAndDropsBecomeRecordsWithTheSavedLogin)
{
    // The login is saved for the host login.example, so every record from that host gets username
    // "u" whatever its path is.
    ASSERT_TRUE (storage->saveLogin ("login.example", "u", "p"));
    setSettingInt ("add_downloads_using_defaults", 1);

    AddDownloadInfo info;
    DownloadLink link;
    link.url = "http://login.example/get?id=1";
    link.filename = "named.pdf";
    link.referer = "http://page.example/";
    link.headers = { { "Cookie", "c=1" } };
    info.links.add (link);
    // Called directly rather than posted. The records are read below without running any messages.
    component->addDownloadsFromLinks (info);

    // Both "\r\n" and "\n" split lines. "not a link" and the blank line add nothing, leaving three
    // records named after the last path segment of their URLs.
    component->textDropped ("http://login.example/a.bin\r\nnot a link\nhttp://other.example/b.bin\n\nhttp://login.example/c.bin", 0, 0);

    struct Expected { const char* url; const char* name; const char* user; const char* referer; };
    // The browser link comes first, then the dropped links in the order they were dropped. Only
    // other.example has no saved login, so its username is "".
    const Expected expected[] { { "http://login.example/get?id=1", "named.pdf", "u", "http://page.example/" },
                                { "http://login.example/a.bin", "a.bin", "u", "" },
                                { "http://other.example/b.bin", "b.bin", "", "" },
                                { "http://login.example/c.bin", "c.bin", "u", "" } };
    const auto records = added();
    ASSERT_EQ (records.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (records[i].source, juce::String (expected[i].url));
        EXPECT_EQ (juce::File (records[i].destination).getFileName(), juce::String (expected[i].name));
        EXPECT_EQ (records[i].username, juce::String (expected[i].user)) << expected[i].url;
        EXPECT_EQ (records[i].referer, juce::String (expected[i].referer)) << expected[i].url;
        // Every record, whether browser-sent or dropped, goes to queue 1.
        EXPECT_EQ (records[i].queueId, 1);
    }
    // Headers exist only on the browser link; dropped lines carry none.
    EXPECT_EQ (records[0].headers, (HeaderMap { { "Cookie", "c=1" } }));

    // Only the browser's link is announced.
    EXPECT_EQ (notes, juce::StringArray ("Download Added to QOR: named.pdf"));
}

TEST_F (QorComponentLinksTest, AMessageWithSeveralLinksAddsAndOpensNothing)
{
    // With either setting, a message with more than one link adds no record and sends no
    // notification.
    for (int defaults : { 0, 1 })
    {
        setSettingInt ("add_downloads_using_defaults", defaults);
        post ({ "http://a.example/1", "http://a.example/2" });
        // This second, empty message acts as a barrier: once the loop has run for it, any effect
        // of the first would already be visible.
        post ({});   // a later message: the first has been handled
        EXPECT_TRUE (added().empty());
        EXPECT_TRUE (notes.isEmpty());
    }
}

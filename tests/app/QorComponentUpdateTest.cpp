/*
 * Tests how QorComponent answers update checks, failed checks and downloads, against an
 * UpdateServerForTests that serves the release and records every message box the component would
 * show. SetUp builds a fresh component over the fixture's manager and storage, with the site's
 * recorder as its last service, so shown boxes land in site->boxes. The update prompt is driven by
 * clicking alert buttons, and the message loop is pumped until a condition holds. The second
 * argument of updateCheckFinished and updateCheckFailed marks a check the user asked for. TearDown
 * destroys the component before the site, then the fixture.
 */
#include "app/QorComponent.h"
#include "app/UpdateTestSupport.h"
#include "platform/ClipboardReader.h"
#include "support/CapturingLogger.h"
#include "views/ViewTestFixture.h"

#include <algorithm>

using namespace qortest;

namespace
{
    class QorComponentUpdateTest  : public ViewTestFixture
    {
    protected:
        void SetUp() override
        {
            // The site is made before the component because its recorder is handed to the
            // component's Services.
            ViewTestFixture::SetUp();
            site = std::make_unique<UpdateServerForTests>();
            // Emptied so each test starts with the same clipboard text.
            clipboard.setText ({});
            // The notification factory returns null for every request, so no popup window is made.
            component = std::make_unique<QorComponent> (nullptr, QorComponent::Services {
                *manager, *storage, nullptr, &clipboard,
                [] (const juce::String&, const juce::String&, int) -> SystemNotification* { return nullptr; },
                site->recorder() });
        }

        void TearDown() override
        {
            // The component goes first: its downloader and the recorder it was given both belong
            // to the site, which must still exist while the component is destroyed.
            component.reset();
            site.reset();
            ViewTestFixture::TearDown();
        }

        // Collects log lines, which the tests search with contains and getLines.
        CapturingLogger logger;
        SettableClipboardReader clipboard;
        std::unique_ptr<UpdateServerForTests> site;
        std::unique_ptr<QorComponent> component;
    };
}

TEST_F (QorComponentUpdateTest, UpdateNowStartsOneDownloadAndLaterAnswersAreIgnored)
{
    // Throttling keeps the download running long enough for the later answer and start to arrive
    // while it is still active.
    site->throttle();
    const auto info = site->info();

    component->updateCheckFinished (info, false);
    ASSERT_TRUE (component->isUpdatePromptOpen());
    ASSERT_TRUE (clickAlertButton ("Update Now"));
    // The downloader is made asynchronously after the click, so messages are pumped until it
    // exists.
    ASSERT_TRUE (runMessagesUntil ([&] { return component->getUpdateDownloader() != nullptr; }));

    auto* downloader = component->getUpdateDownloader();
    EXPECT_TRUE (downloader->isActive());
    // Proves the download has really reached the server before the extra answer is sent.
    ASSERT_TRUE (site->server.waitForRequests (1, 5000));

    // Another answer (the tray's check) and another start change nothing.
    component->updateCheckFinished (info, true);
    // An answer that arrives during a download opens no prompt and only writes a log line.
    EXPECT_FALSE (component->isUpdatePromptOpen());
    EXPECT_TRUE (logger.contains ("while the update is being downloaded; ignored"));
    component->startUpdateDownload (info);
    // A second start keeps the same downloader object instead of making another one.
    EXPECT_EQ (component->getUpdateDownloader(), downloader);

    // The barrier: the download's end, its thread joined and the end handled
    // on the message thread, all after the ignored start and answer.
    ASSERT_TRUE (clickAlertButton ("Cancel"));
    // The 20 s limit covers the thread join and the end being handled on the message thread.
    ASSERT_TRUE (runMessagesUntil ([&] { return ! downloader->isActive(); }, 20000));
    const auto lines = logger.getLines();
    // Exactly one such line shows that the ignored start began no second download.
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (auto& l) { return l.contains ("Downloading latest version from"); }), 1);

    // Once it has ended, a new answer prompts again.
    EXPECT_TRUE (site->boxes.empty());
    component->updateCheckFinished (info, true);
    EXPECT_TRUE (component->isUpdatePromptOpen());
}

// Box only for a user-asked failure. With the update_server setting emptied, the box changes from
// a warning to information.
TEST_F (QorComponentUpdateTest, FailedCheckShowsABoxOnlyWhenTheUserAsked)
{
    component->updateCheckFailed (false);
    EXPECT_TRUE (site->boxes.empty());

    component->updateCheckFailed (true);
    ASSERT_EQ (site->boxes.size(), 1u);
    EXPECT_EQ (site->boxes[0].message, juce::String ("Could not check for updates"));
    EXPECT_EQ (site->boxes[0].icon, juce::MessageBoxIconType::WarningIcon);

    // No server set (as shipped): the user is told so, as information.
    ASSERT_TRUE (setSetting ("update_server", ""));
    ASSERT_EQ (getSetting ("update_server"), juce::String());
    component->updateCheckFailed (false);
    // Not asked by the user: the count stays at one.
    EXPECT_EQ (site->boxes.size(), 1u);
    component->updateCheckFailed (true);
    ASSERT_EQ (site->boxes.size(), 2u);
    EXPECT_EQ (site->boxes[1].message, juce::String ("No update server is configured."));
    EXPECT_EQ (site->boxes[1].icon, juce::MessageBoxIconType::InfoIcon);
}

TEST_F (QorComponentUpdateTest, FailedDownloadShowsTheErrorBox)
{
    auto info = site->info();
    // The announced size is one byte more than the served file, so the download ends in failure.
    info.size += 1;

    component->startUpdateDownload (info);
    ASSERT_NE (component->getUpdateDownloader(), nullptr);
    ASSERT_TRUE (runMessagesUntil ([&] { return ! component->getUpdateDownloader()->isActive(); }, 20000));

    ASSERT_EQ (site->boxes.size(), 1u);
    EXPECT_EQ (site->boxes[0].message, juce::String ("The update could not be downloaded"));
}

// Skip stores the latest version. A later automatic check then stays silent, while a user-asked
// check still prompts. Remind me later keeps the stored value and starts nothing.
TEST_F (QorComponentUpdateTest, ASkippedVersionIsOfferedOnlyWhenTheUserAsks)
{
    const auto info = site->info();
    // One below the latest, so the first automatic check is not yet skipped.
    setSettingInt ("update_skip_version", info.latestVersion - 1);

    component->updateCheckFinished (info, false);
    ASSERT_TRUE (component->isUpdatePromptOpen());
    ASSERT_TRUE (clickAlertButton ("Skip this version"));
    ASSERT_TRUE (runMessagesUntil ([&] { return ! component->isUpdatePromptOpen(); }));
    EXPECT_EQ (getSettingInt ("update_skip_version"), info.latestVersion);

    component->updateCheckFinished (info, false);
    EXPECT_FALSE (component->isUpdatePromptOpen());
    EXPECT_TRUE (logger.contains ("User requested to skip this version"));

    component->updateCheckFinished (info, true);
    EXPECT_TRUE (component->isUpdatePromptOpen());
    ASSERT_TRUE (clickAlertButton ("Remind me later"));
    ASSERT_TRUE (runMessagesUntil ([&] { return ! component->isUpdatePromptOpen(); }));
    EXPECT_EQ (getSettingInt ("update_skip_version"), info.latestVersion);
    EXPECT_EQ (component->getUpdateDownloader(), nullptr);
}

TEST_F (QorComponentUpdateTest, RunningTheLatestIsToldOnlyWhenTheUserAsked)
{
    auto info = site->info();
    info.updateAvailable = false;
    info.latestVersion = info.currentVersion;

    component->updateCheckFinished (info, false);
    EXPECT_TRUE (site->boxes.empty());
    EXPECT_TRUE (logger.contains ("Already using the latest version (46)"));

    component->updateCheckFinished (info, true);
    ASSERT_EQ (site->boxes.size(), 1u);
    EXPECT_EQ (site->boxes[0].title, juce::String ("Check for updates"));
    // Compared with the translated key rather than a fixed text.
    EXPECT_EQ (site->boxes[0].message, qor::translate ("Update_RunningLatest"));
    EXPECT_FALSE (component->isUpdatePromptOpen());
}

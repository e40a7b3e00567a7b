/*
 * Tests DownloadUpdate against a local update server. Each test builds one from the server's
 * update info, starts it and pumps messages until it stops being active. It then checks which
 * installers the open callback got, which message boxes the server object recorded, the log, and
 * sometimes the update folder. SetUp clears the in-memory settings and re-registers languages
 * before making the server, and TearDown drops the server first.
 */
#include "app/DownloadUpdate.h"
#include "app/UpdateTestSupport.h"
#include "engine/UpdateInstaller.h"
#include "records/LanguageRegistry.h"
#include "support/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qortest;

namespace
{
    class DownloadUpdateTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            clearMemorySettings();
            LanguageRegistry::deleteInstance();
            LanguageRegistry::getInstance().registerLanguages();
            site = std::make_unique<UpdateServerForTests>();
        }

        void TearDown() override
        {
            site.reset();
            clearMemorySettings();
            LanguageRegistry::deleteInstance();
        }

        std::unique_ptr<DownloadUpdate> make (const UpdateInfo& info)
        {
            // The callback records each file instead of opening it and answers true for every
            // file. It captures this, so an update must not outlive the fixture.
            return std::make_unique<DownloadUpdate> (info, site->recorder(), [this] (const juce::File& f)
            {
                opened.add (f);
                return true;
            });
        }

        // Returns false if the update is still active after 20 s of message pumping, so tests
        // ASSERT on it before reading any results.
        bool ends (DownloadUpdate& d)    { return runMessagesUntil ([&] { return ! d.isActive(); }, 20000); }

        TempFolder temp;   // its own HOME: the private update folder lives there
        CapturingLogger logger;
        std::unique_ptr<UpdateServerForTests> site;
        juce::Array<juce::File> opened;
    };
}

TEST_F (DownloadUpdateTest, VerifiedInstallerIsOpenedWithoutABox)
{
    auto update = make (site->info());
    update->start();
    ASSERT_TRUE (ends (*update));

    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0].getParentDirectory(), UpdateInstaller::getUpdateFolder());
    EXPECT_TRUE (site->boxes.empty());
    EXPECT_TRUE (logger.contains ("Finished download!"));
}

TEST_F (DownloadUpdateTest, TamperedInstallerShowsTheErrorBoxAndOpensNothing)
{
    auto info = site->info();
    // The digest keeps its 64-character hex length but is not the served file's, so the download
    // itself runs and only the comparison fails.
    info.sha256 = juce::String::repeatedString ("0", 64);

    auto update = make (info);
    update->start();
    ASSERT_TRUE (ends (*update));

    EXPECT_TRUE (opened.isEmpty());
    ASSERT_EQ (site->boxes.size(), 1u);
    EXPECT_EQ (site->boxes[0].message, juce::String ("The update could not be downloaded"));
    EXPECT_EQ (site->boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (logger.contains ("Failed to download update"));
}

TEST_F (DownloadUpdateTest, CancelStopsTheDownloadAndShowsNothing)
{
    // Slowed so the download is still running while the window is inspected and Cancel is clicked.
    site->throttle();
    auto update = make (site->info());
    update->start();
    // The first request means start() has run and the modal progress window should exist.
    ASSERT_TRUE (site->server.waitForRequests (1, 5000));

    // The window: its title, a bar and the Cancel button.
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), juce::String ("Downloading update"));
    EXPECT_TRUE (std::any_of (window->getChildren().begin(), window->getChildren().end(),
                              [] (auto* c) { return dynamic_cast<juce::ProgressBar*> (c) != nullptr; }));

    ASSERT_TRUE (clickAlertButton ("Cancel"));
    ASSERT_TRUE (ends (*update));

    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (site->boxes.empty());
    EXPECT_TRUE (logger.contains ("Update cancelled"));
    // A cancelled download leaves no partial file or folder behind.
    EXPECT_EQ (UpdateInstaller::getUpdateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (DownloadUpdateTest, DestroyedWhileRunningStopsItsThread)
{
    site->throttle();
    auto update = make (site->info());
    update->start();
    ASSERT_TRUE (site->server.waitForRequests (1, 5000));
    // Gives the download time to be under way in its thread before the object is destroyed.
    runMessagesFor (200);

    update.reset();   // the component's end during a download

    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (logger.contains ("Update cancelled"));
}

/*
 * Tests for the browser add-on dialog: its fixed layout of three store panels, the store addresses
 * it reads from settings, and what its buttons do. Each panel's button is enabled when its
 * addon_store setting holds an address. A click hands that address to a fake opener that records
 * its arguments. With no address set at all, the dialog shows a one-line notice instead.
 */
#include "dialogs/ExtensionDetails.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "support/FakeOpener.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
    class ExtensionDetailsTest  : public ::testing::Test
    {
    protected:
        // Settings live in memory and are cleared before and after each test, so one test's store
        // addresses never reach another; the language registry is set up for each test and deleted
        // afterwards.
        void SetUp() override
        {
            clearMemorySettings();
            LanguageRegistry::getInstance().registerLanguages();
        }

        void TearDown() override
        {
            clearMemorySettings();
            LanguageRegistry::deleteInstance();
        }

        qortest::TempFolder temp;
    };
}

TEST_F (ExtensionDetailsTest, ThreePanelsWithTheirMarks)
{
    setSetting ("addon_store_firefox", "https://addons.example/firefox/qor");

    ExtensionDetails dialog;
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 550, 235));
    EXPECT_FALSE (dialog.isResizable());
    EXPECT_EQ (dialog.getDialogTitle(), juce::String ("Install Browser Addons"));

    struct Case { BrowserInfo* panel; int x; const char* caption; bool enabled; };
    // Panels are 183 pixels wide, placed at x = 0, 183 and 366, which fills 549 of the dialog's
    // 550 pixels.
    for (auto c : { Case { &dialog.chrome, 0, "Chrome", false },
                    Case { &dialog.firefox, 183, "Firefox", true },
                    Case { &dialog.opera, 366, "Opera", false } })
    {
        EXPECT_EQ (c.panel->getBounds(), juce::Rectangle<int> (c.x, 20, 183, 215)) << c.caption;
        EXPECT_EQ (c.panel->button.getButtonText(), juce::String (c.caption));
        EXPECT_EQ (c.panel->button.isEnabled(), c.enabled) << c.caption;
        ASSERT_NE (c.panel->logo, nullptr) << c.caption;   // the SVG parsed
        EXPECT_FALSE (c.panel->logo->getDrawableBounds().isEmpty()) << c.caption;

        // Mark in the band above, button 10 pixels above the bottom.
        EXPECT_EQ (c.panel->button.getBounds(), juce::Rectangle<int> (20, 170, 143, 35)) << c.caption;
        // After its transform, the logo must fit inside the band above the button; reduced(0.5f)
        // allows for rounding at the edges.
        EXPECT_TRUE (juce::Rectangle<float> (25, 5, 133, 140).contains (c.panel->logo->getDrawableBounds()
                         .transformedBy (c.panel->logo->getTransform()).reduced (0.5f))) << c.caption;
    }
}

TEST_F (ExtensionDetailsTest, ButtonsOpenTheStoreAddressAsOneArgument)
{
    qortest::FakeOpener opener (temp);
    const auto marker = temp.file ("x");

    // An address from the database never reaches a shell.
    const juce::String hostile ("https://addons.example/qor/$(touch " + marker.getFullPathName() + ")");
    setSetting ("addon_store_chrome", hostile);
    setSetting ("addon_store_opera", "https://addons.example/opera/qor");

    ExtensionDetails dialog;
    dialog.chrome.button.triggerClick();
    qortest::runMessagesFor (50);
    auto call = opener.waitForCall();
    ASSERT_EQ (call.size(), 3);
    EXPECT_EQ (call[0], juce::String ("1"));
    // The whole address, command text included, arrives as one argument, and the marker file that
    // the text names is never created.
    EXPECT_EQ (call[1], hostile);
    EXPECT_FALSE (marker.exists());

    // The test deletes opened.txt from the temp folder before the next click and relies on this so
    // that waitForCall returns the Opera call.
    temp.file ("opened.txt").deleteFile();
    dialog.opera.button.triggerClick();
    qortest::runMessagesFor (50);
    call = opener.waitForCall();
    ASSERT_EQ (call.size(), 3);
    EXPECT_EQ (call[1], juce::String ("https://addons.example/opera/qor"));

    // No address: nothing to open. An opener started for it would have
    // written its call once every opener started has ended.
    dialog.firefox.buttonClicked (&dialog.firefox.button);
    // Firefox has no address here, so calling its handler directly adds no call, and the record
    // still holds only the two earlier addresses.
    EXPECT_EQ (opener.allCalls().joinIntoString ("|"), hostile + "|https://addons.example/opera/qor");
}

TEST_F (ExtensionDetailsTest, NoAddressSetSaysSoInOneLine)
{
    {
        ExtensionDetails dialog;   // the default settings: no store address
        const auto& notice = dialog.getNotice();
        EXPECT_TRUE (notice.isVisible());
        EXPECT_EQ (notice.text, juce::String ("No add-on store addresses are set, so there is nothing to install from here."));
        EXPECT_EQ (notice.getBounds(), juce::Rectangle<int> (10, 0, 530, 20));   // above the panels
        for (auto* panel : { &dialog.chrome, &dialog.firefox, &dialog.opera })
            EXPECT_FALSE (panel->button.isEnabled());
    }

    // A single store address is enough to hide the notice.
    setSetting ("addon_store_opera", "https://addons.example/opera/qor");
    ExtensionDetails dialog;
    EXPECT_FALSE (dialog.getNotice().isVisible());
}

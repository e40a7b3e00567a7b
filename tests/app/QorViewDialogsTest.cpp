/*
 * Tests that QorComponent's footer and both download views open the dialogs owned by its
 * view-dialogs object, each shown as the current modal DialogWindow. SetUp builds the component
 * over the fixture's manager and storage, with an empty last service. TearDown cancels every modal
 * component before destroying the component, so no dialog window outlives the owner of its
 * content.
 */
#include "app/QorComponent.h"
#include "dialogs/DownloadSettings.h"
#include "dialogs/QueueDialogComponent.h"
#include "dialogs/ScheduleSettings.h"
#include "engine/DownloadMenuIds.h"
#include "platform/ClipboardReader.h"
#include "views/ViewTestFixture.h"

using namespace qortest;

namespace
{
    /** The main component over the test's Manager: the views it builds must
        reach the real dialogs, which it owns. */
    class QorViewDialogsTest  : public ViewTestFixture
    {
    protected:
        void SetUp() override
        {
            ViewTestFixture::SetUp();
            component = std::make_unique<QorComponent> (nullptr, QorComponent::Services {
                *manager, *storage, nullptr, &clipboard,
                [] (const juce::String&, const juce::String&, int) -> SystemNotification* { return nullptr; },
                {} });
        }

        void TearDown() override
        {
            // Closed first so no open dialog still points into the component being destroyed.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            component.reset();
            ViewTestFixture::TearDown();
        }

        static juce::DialogWindow* shownWindow()
        {
            // Null when nothing is modal or the modal component is not a DialogWindow.
            return dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        }

        SettableClipboardReader clipboard;
        std::unique_ptr<QorComponent> component;
    };
}

TEST_F (QorViewDialogsTest, ViewsAndFooterOpenTheAppsDialogs)
{
    const auto id = add ("a.bin");
    auto& dialogs = component->getViewDialogs();
    const auto state = *manager->getDownloadState (id);

    component->getFooter().toolbarButtonClicked (FooterToolbar::queueSettings);
    ASSERT_NE (shownWindow(), nullptr);
    EXPECT_EQ (shownWindow()->getName(), juce::String ("Queue Settings"));
    EXPECT_NE (dynamic_cast<QueueDialogComponent*> (dialogs.getQueueSettingsDialog()), nullptr);
    EXPECT_EQ (shownWindow()->getContentComponent(), dialogs.getQueueSettingsDialog());

    // Either view opens the one properties dialog; the other view's opening replaces it.
    component->getListView().performMenuCommand (DownloadMenuIds::properties, { state });
    // A SafePointer clears itself when its dialog is deleted, so the table's later opening can be
    // seen to have replaced this one.
    juce::Component::SafePointer<juce::Component> fromList (dialogs.getPropertiesDialog());
    ASSERT_NE (dynamic_cast<DownloadSettings*> (fromList.getComponent()), nullptr);
    // The properties window carries this same title, like the schedule dialog further down.
    EXPECT_EQ (shownWindow()->getName(), juce::String ("Schedule Downloads"));

    component->getTable().performMenuCommand (DownloadMenuIds::properties, { state });
    EXPECT_EQ (fromList, nullptr);
    EXPECT_NE (dynamic_cast<DownloadSettings*> (dialogs.getPropertiesDialog()), nullptr);
    // The new properties dialog is the window's content, not a second window.
    EXPECT_EQ (shownWindow()->getContentComponent(), dialogs.getPropertiesDialog());

    component->getTable().performMenuCommand (DownloadMenuIds::schedule, { state });
    EXPECT_NE (dynamic_cast<ScheduleSettings*> (dialogs.getScheduleDialog()), nullptr);
    EXPECT_EQ (shownWindow()->getName(), juce::String ("Schedule Downloads"));
    EXPECT_EQ (shownWindow()->getContentComponent(), dialogs.getScheduleDialog());
}

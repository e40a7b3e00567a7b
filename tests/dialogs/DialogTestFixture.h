#pragma once

#include "forms/BaseSettingsComponent.h"
#include "forms/CheckboxFormValue.h"
#include "forms/ComboFormValue.h"
#include "forms/ScheduleFormValue.h"
#include "forms/TextFormValue.h"
#include "support/TestContent.h"
#include "support/TestHttpServer.h"
#include "views/ViewTestFixture.h"

#include <atomic>

namespace qortest
{

/** The view fixture with a loopback server, a clock the test moves on, and
    helpers to read what a form shows and what the Manager and the database
    hold. */
class DialogTestFixture  : public ViewTestFixture
{
protected:
    void SetUp() override
    {
        ViewTestFixture::SetUp();
        manager->setClock ([this] { return clockMs.load(); });
        ASSERT_TRUE (server.start());
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ViewTestFixture::TearDown();   // stops whatever still runs
        server.stop();
    }

    /** One scheduling pass: the clock moves on a second and one cycle runs. */
    void pass()
    {
        clockMs = clockMs + 1000.0;
        manager->runCycle();
    }

    DownloadInfo infoOf (const juce::String& id)
    {
        const auto s = manager->getDownloadState (id);
        return s.has_value() ? s->info : DownloadInfo();
    }

    DownloadState stateOf (const juce::String& id)
    {
        return manager->getDownloadState (id).value_or (DownloadState());
    }

    /** The record as the database holds it. */
    DownloadInfo storedInfo (const juce::String& id)
    {
        std::vector<DownloadInfo> rows;
        EXPECT_TRUE (storage->getAllDownloads (rows).wasOk());
        for (auto& r : rows)
            if (r.id == id)
                return r;
        ADD_FAILURE() << "no stored record " << id;
        return {};
    }

    /** Whether the row's control takes input (not its label). */
    static bool controlEnabled (BaseSettingsComponent& form, int rowId)
    {
        auto* row = form.rows[rowId];
        if (auto* text = dynamic_cast<TextFormValue*> (row))        return text->editor.isEnabled();
        if (auto* box = dynamic_cast<CheckboxFormValue*> (row))     return box->toggle.isEnabled();
        if (auto* combo = dynamic_cast<ComboFormValue*> (row))      return combo->comboBox.isEnabled();
        if (auto* schedule = dynamic_cast<ScheduleFormValue*> (row)) return schedule->enableToggle.isEnabled();
        ADD_FAILURE() << "no row " << rowId;
        return false;
    }

    /** A click on the check box row, as the user makes it. */
    static void click (BaseSettingsComponent& form, int rowId)
    {
        auto* box = dynamic_cast<CheckboxFormValue*> (form.rows[rowId]);
        ASSERT_NE (box, nullptr);
        box->toggle.setToggleState (! box->toggle.getToggleState(), juce::sendNotificationSync);
    }

    /** A click on the button with this id. */
    static void press (BaseSettingsComponent& form, int buttonId)
    {
        for (auto* b : form.leftButtons)
            if (b->buttonId == buttonId)
            {
                form.buttonClicked (b);
                return;
            }
        ADD_FAILURE() << "no button " << buttonId;
    }

    std::atomic<double> clockMs { 0.0 };
    TestHttpServer server;
};

} // namespace qortest

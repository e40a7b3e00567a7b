/*
 * Tests ScheduleSettings, the form that sets one schedule on a given list of download ids. Cancel
 * changes no download. OK writes the form's schedule to both the manager's copy and the stored row
 * of each listed download, and to no other download. A schedule whose first field is "0" is stored
 * as empty. Toggling a day writes the "default_schedule" setting at once, whether the form is then
 * confirmed or cancelled.
 */
#include "dialogs/ScheduleSettings.h"
#include "DialogTestFixture.h"

#include "records/Settings.h"

namespace
{
    // The schedule the forms below open with.
    const juce::String weekdays = "1,0,1,1,1,1,1,0,900,1700";

    class ScheduleSettingsTest  : public qortest::DialogTestFixture {};
}

TEST_F (ScheduleSettingsTest, OkSetsTheScheduleOnEveryDownloadCancelOnNone)
{
    const juce::StringArray ids { add ("a.bin"), add ("b.bin"), add ("c.bin") };
    const auto untouched = add ("d.bin");
    setSetting ("default_schedule", "0,1,1,1,1,1,1,1,0,0");

    // Joins each listed download's in-memory and stored schedule with "|", so "| | |" means all
    // three are empty in both.
    auto schedules = [&]
    {
        juce::StringArray result;
        for (auto& id : ids)
            result.add (infoOf (id).schedule + "|" + storedInfo (id).schedule);
        return result.joinIntoString (" ");
    };

    {
        ScheduleSettings form (*manager, ids, weekdays);
        EXPECT_EQ (form.getWidth(), 500);
        EXPECT_EQ (form.getHeight(), 255);
        EXPECT_EQ (form.getValue (ScheduleSettings::scheduleRow), weekdays);

        // A day toggle writes the default schedule itself, kept on Cancel.
        auto* row = dynamic_cast<ScheduleFormValue*> (form.rows[ScheduleSettings::scheduleRow]);
        ASSERT_NE (row, nullptr);
        row->dayToggles[5].setToggleState (true, juce::sendNotificationSync);   // Saturday
        // Toggling dayToggles[5] changes the eighth field from 0 to 1.
        EXPECT_EQ (getSetting ("default_schedule"), juce::String ("1,0,1,1,1,1,1,1,900,1700"));

        press (form, ScheduleSettings::cancelButtonId);
        EXPECT_EQ (schedules(), juce::String ("| | |"));
    }
    // The setting outlives the cancelled form.
    EXPECT_EQ (getSetting ("default_schedule"), juce::String ("1,0,1,1,1,1,1,1,900,1700"));

    ScheduleSettings form (*manager, ids, weekdays);
    press (form, ScheduleSettings::okButtonId);
    const auto set = weekdays + "|" + weekdays;
    EXPECT_EQ (schedules(), set + " " + set + " " + set);
    EXPECT_EQ (infoOf (untouched).schedule, juce::String());

    // Switched off: stored as no schedule at all.
    ScheduleSettings off (*manager, ids, "0" + weekdays.substring (1));
    // The switched-off schedule clears any schedule that OK set earlier.
    press (off, ScheduleSettings::okButtonId);
    EXPECT_EQ (schedules(), juce::String ("| | |"));
}

/*
 * Tests the choice rows of the settings forms: replacing items in a ComboFormValue and parsing its
 * value, the fixed DownloadSpeedLimitValue items, the number and queue choice lists, and
 * ScheduleFormValue. The schedule tests cover its start and stop hour combos, value text, enabling
 * rules and layout. A rule that recurs is that setters called by code never report to listeners,
 * while a user pick reports once, after delivery, to the Recorder held by the Standalone wrapper.
 * Schedule values are ten comma-separated fields: an on switch, seven day flags, then start and
 * stop as the hour times 100. In these tests only toggle clicks store a value into the
 * default_schedule setting.
 */
#include "engine/Manager.h"
#include "forms/CheckboxFormValue.h"
#include "forms/DownloadSpeedLimitValue.h"
#include "forms/FormChoices.h"
#include "forms/ScheduleFormValue.h"
#include "forms/TextLinkFormValue.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "support/TempFolder.h"
#include "FormTestSupport.h"

#include <gtest/gtest.h>

using namespace formtest;

namespace
{
    struct Listed { juce::String text; int id; };

    // Collects each item's text and id in list order, so whole item lists can be compared.
    std::vector<Listed> listed (juce::ComboBox& box)
    {
        std::vector<Listed> result;
        for (int i = 0; i < box.getNumItems(); ++i)
            result.push_back ({ box.getItemText (i), box.getItemId (i) });
        return result;
    }

    class ChoiceRows  : public ::testing::Test
    {
    protected:
        // English is forced so item texts such as "No Limit" and the day names compare as written.
        void SetUp() override       { useEnglish(); clearMemorySettings(); }
        void TearDown() override    { clearMemorySettings(); }
    };
}

TEST_F (ChoiceRows, SetItemsKeepsTheSelection)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<const char*, int>> before;
        int selected;                                   // set before the new items (0: leave)
        std::initializer_list<std::pair<const char*, int>> after;
        int expected;
        int count;
    };

    // An empty box selects the first new id. A kept id stays selected only if the new list still
    // has it, and is cleared otherwise. None selected stays none. Items with empty text or id 0
    // are left out of the box.
    const Case cases[] = {
        { "empty box takes the first new id",   {},                          0, { { "a", 4 }, { "b", 5 } },   4, 2 },
        { "empty box, empty list",              {},                          0, {},                           0, 0 },
        { "kept id still there",                { { "a", 1 }, { "b", 2 } },  2, { { "x", 1 }, { "y", 2 } },   2, 2 },
        { "kept id gone",                       { { "a", 1 }, { "b", 2 } },  2, { { "x", 1 }, { "z", 3 } },   0, 2 },
        { "none selected stays none",           { { "a", 1 } },              0, { { "x", 1 } },               0, 1 },
        { "empty text and id 0 dropped",        {},                          0, { { "", 1 }, { "b", 0 }, { "c", 3 } }, 0, 1 },
    };

    for (const auto& c : cases)
    {
        Standalone<ComboFormValue> combo ("L", "");
        if (c.before.size() > 0)
        {
            combo.row.setItems (items (c.before));
            combo.row.setIntValue (c.selected);
        }

        combo.row.setItems (items (c.after));
        EXPECT_EQ (combo.row.getIntValue(), c.expected) << c.name;
        EXPECT_EQ (combo.row.comboBox.getNumItems(), c.count) << c.name;
        deliver();
        // Replacing items never reports a change, even when the selection moves or clears.
        EXPECT_TRUE (combo.recorder.changed.empty()) << c.name;
    }
}

TEST_F (ChoiceRows, SetValueReadsTheLeadingNumber)
{
    struct Case { const char* text; int expected; };
    // Leading spaces and a sign are allowed and trailing text is ignored, so "7abc" reads as 7.
    // Text with no digits leaves the earlier 3 in place.
    for (auto c : { Case { " 12", 12 }, Case { "+3", 3 }, Case { "-1", -1 }, Case { "7abc", 7 },
                    Case { "abc", 3 },                // not a number: unchanged
                    Case { "", 3 }, Case { " -", 3 },
                    Case { "99999999999", 0 } })      // saturates to an id no item has
    {
        ComboFormValue combo ("L", "", items ({ { "minus", -1 }, { "three", 3 }, { "seven", 7 }, { "twelve", 12 } }));
        combo.setIntValue (3);
        combo.setValue (c.text);
        EXPECT_EQ (combo.getIntValue(), c.expected) << c.text;
        // The value text is the selected id written in decimal.
        EXPECT_EQ (combo.getValue(), juce::String (c.expected)) << c.text;
    }
}

TEST_F (ChoiceRows, UnknownIdShowsNothing)
{
    DownloadSpeedLimitValue speed ("L", "");
    // 100000 bytes per second is not one of the items, so the row selects nothing and reads as 0
    // with empty box text.
    speed.setIntValue (100000);
    EXPECT_EQ (speed.getIntValue(), 0);
    EXPECT_EQ (speed.getValue(), juce::String ("0"));
    EXPECT_EQ (speed.comboBox.getText(), juce::String());
}

TEST_F (ChoiceRows, UserPickReportsOnceAndRepickingNothing)
{
    Standalone<ComboFormValue> combo ("L", "D", items ({ { "a", 1 }, { "b", 2 } }));
    combo.row.id = 6;
    // A row with a description prefers 65 pixels of height.
    EXPECT_EQ (combo.row.getPreferredHeight(), 65);

    // Arrow down, as a user moves the choice with the keyboard.
    EXPECT_TRUE (combo.row.comboBox.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (combo.recorder.changed.empty());   // after the event
    deliver();
    EXPECT_EQ (combo.recorder.changed, std::vector<int> { 6 });
    EXPECT_EQ (combo.row.getIntValue(), 2);

    // What the menu does when the selected item is picked again.
    combo.row.comboBox.setSelectedId (2, juce::sendNotificationAsync);
    deliver();
    // Picking the item already selected sends no second report.
    EXPECT_EQ (combo.recorder.changed.size(), 1u);
}

TEST_F (ChoiceRows, NoCodeSetterReports)
{
    Recorder recorder;
    ComboFormValue combo ("L", "", items ({ { "a", 1 }, { "b", 2 } }));
    DownloadSpeedLimitValue speed ("L", "");
    ScheduleFormValue schedule ("L", "");
    CheckboxFormValue check ("L", "");
    TextLinkFormValue link ("L");

    for (auto* row : std::initializer_list<BaseFormValue*> { &combo, &speed, &schedule, &check, &link })
        row->listeners.add (&recorder);

    combo.setIntValue (2);
    combo.setValue ("1");
    combo.setItems (items ({ { "c", 3 } }));
    speed.setIntValue (131072);
    speed.setValue ("-1");
    // Setting or clearing a schedule through code neither reports nor stores into
    // default_schedule, which the last check shows.
    schedule.setValue ("1,0,1,1,1,1,1,0,900,1700");
    schedule.setValue ("");
    schedule.refillStopTimes();
    check.setBoolValue (true);
    link.setValue ("other");
    deliver();

    EXPECT_TRUE (recorder.changed.empty());
    EXPECT_TRUE (recorder.links.empty());
    EXPECT_EQ (getSetting ("default_schedule"), getDefaultSetting ("default_schedule"));
}

TEST_F (ChoiceRows, SpeedLimitItems)
{
    DownloadSpeedLimitValue speed ("L", "");
    const auto got = listed (speed.comboBox);
    // Ids are bytes per second: 128 KB/s is 128 * 1024 = 131072, and each step doubles up to 32
    // MB/s. No Limit is -1.
    const std::vector<Listed> expected {
        { "No Limit", -1 }, { "128 KB/s", 131072 }, { "256 KB/s", 262144 }, { "512 KB/s", 524288 },
        { "1 MB/s", 1048576 }, { "2 MB/s", 2097152 }, { "4 MB/s", 4194304 }, { "8 MB/s", 8388608 },
        { "16 MB/s", 16777216 }, { "32 MB/s", 33554432 } };

    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ (got[i].text, expected[i].text) << i;
        EXPECT_EQ (got[i].id, expected[i].id) << i;
    }

    // A fresh speed row selects its first item.
    EXPECT_EQ (speed.getIntValue(), -1);
}

TEST_F (ChoiceRows, NumberChoices)
{
    const auto choices = getNumberChoices (3);
    ASSERT_EQ (choices.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Item i has the text and id i + 1, so choices run from 1 to n, and n = 0 gives an empty
        // list.
        EXPECT_EQ (choices[i].text, juce::String (i + 1));
        EXPECT_EQ (choices[i].id, i + 1);
    }
    EXPECT_TRUE (getNumberChoices (0).isEmpty());
}

TEST_F (ChoiceRows, QueueChoicesFollowTheManager)
{
    qortest::TempFolder temp;
    Storage storage (temp.file ("qor.db"));
    ASSERT_TRUE (storage.initialise().wasOk());
    {
        Manager manager (storage);
        ASSERT_TRUE (manager.loadQueues());
        QueueInfo night;
        night.name = "Night";
        const int nightId = manager.addQueue (night);
        ASSERT_GT (nightId, 1);

        // Queue choices list every queue in the manager's order, with each queue's id as the item
        // id.
        const auto choices = getQueueChoices (manager);
        const auto queues = manager.getQueues();
        ASSERT_EQ (choices.size(), (int) queues.size());
        for (int i = 0; i < choices.size(); ++i)
            EXPECT_EQ (choices[i].id, queues[(size_t) i].id);

        ComboFormValue combo ("L", "", choices);
        combo.setIntValue (QueueInfo::mainQueueId);
        EXPECT_EQ (combo.comboBox.getText(), juce::String ("Main Download Queue"));
        combo.setIntValue (nightId);
        EXPECT_EQ (combo.comboBox.getText(), juce::String ("Night"));
    }
}

//==============================================================================
TEST_F (ChoiceRows, StopHoursFollowTheStart)
{
    struct Case { int startHour; int sameDay; int nextDay; const char* firstText; const char* lastText; };
    for (auto c : { Case { 0,  23, 1,  "01:00",             "00:00 (Next Day)" },
                    Case { 9,  14, 10, "10:00",             "09:00 (Next Day)" },
                    Case { 23, 0,  24, "00:00 (Next Day)",  "23:00 (Next Day)" } })
    {
        ScheduleFormValue schedule ("L", "");
        // Start ids are the hour plus 1. The stop list is refilled by hand because the selection
        // was made without a notification.
        schedule.startCombo.setSelectedId (c.startHour + 1, juce::dontSendNotification);
        schedule.refillStopTimes();

        auto& stop = schedule.stopCombo;
        // Stop items always number 24 and run from the hour after the start round to the start
        // hour on the next day. A start of 9 gives 10:00 to 23:00 (14 same-day items) and then
        // 00:00 to 09:00 next day (10 items).
        ASSERT_EQ (stop.getNumItems(), 24) << c.startHour;
        EXPECT_EQ (stop.getItemText (0), juce::String (c.firstText)) << c.startHour;
        EXPECT_EQ (stop.getItemText (23), juce::String (c.lastText)) << c.startHour;

        int sameDay = 0;
        for (int i = 0; i < 24; ++i)
        {
            const int id = stop.getItemId (i);
            const auto text = stop.getItemText (i);
            // Stop ids are also the hour plus 1, so each item's text starts with id - 1 padded to
            // two digits.
            EXPECT_TRUE (text.startsWith (juce::String (id - 1).paddedLeft ('0', 2) + ":00")) << text;
            sameDay += text.contains ("Next Day") ? 0 : 1;
        }
        EXPECT_EQ (sameDay, c.sameDay) << c.startHour;
        EXPECT_EQ (24 - sameDay, c.nextDay) << c.startHour;

        // The separator sits between the two parts (JUCE's menus drop a
        // separator that would come first).
        auto* rootMenu = stop.getRootMenu();
        juce::PopupMenu::MenuItemIterator it (*rootMenu);
        int index = 0, separatorAt = -1;
        while (it.next())
        {
            if (it.getItem().isSeparator)
                separatorAt = index;
            ++index;
        }
        // The separator sits after the last same-day item. With a start of 23 there are none, so
        // no separator is found.
        EXPECT_EQ (separatorAt, c.sameDay > 0 ? c.sameDay : -1) << c.startHour;
    }
}

TEST_F (ChoiceRows, StopHourIsKeptAcrossAStartChangeWhichReportsButWritesNothing)
{
    Standalone<ScheduleFormValue> s ("L", "");
    s.row.id = 3;
    s.row.setValue ("1,1,1,1,1,1,1,1,900,1700");
    // A stop of 1700 selects stop id 17 + 1 = 18.
    ASSERT_EQ (s.row.stopCombo.getSelectedId(), 18);

    s.row.startCombo.setSelectedId (20, juce::sendNotificationAsync);   // a user pick: 19:00
    deliver();
    EXPECT_EQ (s.row.stopCombo.getSelectedId(), 18);
    EXPECT_EQ (s.row.stopCombo.getText(), juce::String ("17:00 (Next Day)"));
    // The stop id 18 stays selected while its text becomes next day, and the value's start field
    // becomes 19 * 100 = 1900.
    EXPECT_EQ (s.row.getValue(), juce::String ("1,1,1,1,1,1,1,1,1900,1700"));

    s.row.stopCombo.setSelectedId (22, juce::sendNotificationAsync);
    deliver();
    // Each user pick, start and stop, reports once, but neither writes default_schedule.
    EXPECT_EQ (s.recorder.changed, (std::vector<int> { 3, 3 }));
    EXPECT_EQ (getSetting ("default_schedule"), getDefaultSetting ("default_schedule"));
}

TEST_F (ChoiceRows, ScheduleRoundTrips)
{
    struct Case { const char* given; const char* back; bool innerEnabled; };
    // Minutes are dropped, so 1730 reads back as 1700. Empty or unreadable text gives switch off,
    // all days on, 0 and 0. A stop of 2400 and a start of -500 have no matching item and read back
    // as 0. The inner controls follow the first field, but the master switch stays enabled.
    for (auto c : { Case { "1,0,1,1,1,1,1,0,900,1700",  "1,0,1,1,1,1,1,0,900,1700", true },
                    Case { "1,0,1,1,1,1,1,0,900,1730",  "1,0,1,1,1,1,1,0,900,1700", true },
                    Case { "",                          "0,1,1,1,1,1,1,1,0,0",      false },
                    Case { "0,1,0,0,0,0,0,1,2300,2400", "0,1,0,0,0,0,0,1,2300,0",   false },   // no stop item for 24:00
                    Case { "1,1,1,1,1,1,1,1,-500,300",  "1,1,1,1,1,1,1,1,0,300",    true },
                    Case { "garbage",                   "0,1,1,1,1,1,1,1,0,0",      false },
                    Case { "1,x,y",                     "0,1,1,1,1,1,1,1,0,0",      false } })
    {
        ScheduleFormValue schedule ("L", "");
        schedule.setValue (c.given);
        EXPECT_EQ (schedule.getValue(), juce::String (c.back)) << c.given;
        EXPECT_EQ (schedule.startCombo.isEnabled(), c.innerEnabled) << c.given;
        EXPECT_EQ (schedule.dayToggles[0].isEnabled(), c.innerEnabled) << c.given;
        EXPECT_TRUE (schedule.enableToggle.isEnabled()) << c.given;
    }

    ScheduleFormValue defaults ("L", "");
    defaults.setValue ("");
    EXPECT_EQ (defaults.startCombo.getText(), juce::String ("00:00"));
    EXPECT_EQ (defaults.stopCombo.getText(), juce::String ("00:00 (Next Day)"));
}

TEST_F (ChoiceRows, FreshScheduleEditor)
{
    ScheduleFormValue schedule ("Enable", "Not shown");
    // Before any setValue every field reads 0, unlike setValue("") which turns all days on.
    EXPECT_EQ (schedule.getValue(), juce::String ("0,0,0,0,0,0,0,0,0,0"));
    EXPECT_EQ (schedule.enableToggle.getButtonText(), juce::String ("Enable"));
    EXPECT_EQ (schedule.dayToggles[0].getButtonText(), juce::String ("Monday"));
    EXPECT_EQ (schedule.dayToggles[6].getButtonText(), juce::String ("Sunday"));
    EXPECT_EQ (schedule.startLabel.text, juce::String ("Start At"));
    EXPECT_EQ (schedule.stopLabel.text, juce::String ("Stop At"));
    EXPECT_EQ (schedule.stopCombo.getText(), juce::String ("00:00 (Next Day)"));
    EXPECT_FALSE (schedule.stopCombo.isEnabled());
    // Label and description are never added as children; the switch carries the label text
    // instead.
    EXPECT_EQ (schedule.label.getParentComponent(), nullptr);
    EXPECT_EQ (schedule.description.getParentComponent(), nullptr);
    EXPECT_EQ (schedule.getPreferredHeight(), 160);
}

TEST_F (ChoiceRows, ToggleClickWritesTheDefaultScheduleThenReports)
{
    Standalone<ScheduleFormValue> s ("L", "");
    s.row.id = 8;
    s.row.setValue ("1,0,1,1,1,1,1,0,900,1700");

    juce::String seenWhenReported;
    struct SettingProbe  : Recorder
    {
        juce::String* seen = nullptr;
        // The setting is read while the report is being handled, which shows it was stored before
        // listeners were told.
        void formValueChanged (int id) override { *seen = getSetting ("default_schedule"); Recorder::formValueChanged (id); }
    } probe;
    probe.seen = &seenWhenReported;
    s.row.listeners.add (&probe);

    // Monday off, as a click does it: the state flips, then the click is sent.
    s.row.dayToggles[0].setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (probe.changed, std::vector<int> { 8 });   // at once
    // Only the third field changes, so Monday's flag is the third of the ten fields.
    EXPECT_EQ (seenWhenReported, juce::String ("1,0,0,1,1,1,1,0,900,1700"));

    // The master switch off disables the inner controls and is stored too.
    s.row.enableToggle.setToggleState (false, juce::sendNotificationSync);
    // Switching the master off stores the value at once, with its first field now 0.
    EXPECT_EQ (getSetting ("default_schedule"), juce::String ("0,0,0,1,1,1,1,0,900,1700"));
    EXPECT_FALSE (s.row.startCombo.isEnabled());
    EXPECT_FALSE (s.row.dayToggles[3].isEnabled());
}

TEST_F (ChoiceRows, ScheduleFieldEnabledRules)
{
    struct Case { bool master; bool field; bool switchEnabled; bool innerEnabled; };
    for (auto c : { Case { false, true,  true,  false },
                    Case { true,  true,  true,  true },
                    Case { true,  false, false, false },
                    Case { false, false, false, false } })
    {
        ScheduleFormValue schedule ("L", "");
        schedule.setValue (c.master ? "1,1,1,1,1,1,1,1,0,0" : "0,1,1,1,1,1,1,1,0,0");
        schedule.setFieldEnabled (c.field);
        // The master switch follows only the field's enabled state. The inner controls need both
        // the field enabled and the master switch on, and a disabled field is drawn at 0.8 alpha.
        EXPECT_EQ (schedule.enableToggle.isEnabled(), c.switchEnabled);
        EXPECT_EQ (schedule.stopCombo.isEnabled(), c.innerEnabled);
        EXPECT_EQ (schedule.dayToggles[6].isEnabled(), c.innerEnabled);
        EXPECT_EQ (schedule.startLabel.isEnabled(), c.innerEnabled);
        EXPECT_EQ (schedule.getAlpha(), c.field ? 1.0f : 0.8f);
    }
}

TEST_F (ChoiceRows, ScheduleLayout)
{
    using Bounds = juce::Rectangle<int>;
    ScheduleFormValue schedule ("L", "");
    schedule.setSize (400, 160);

    // The switch takes a full row 25 high. The days follow 5 lower in three columns of 400 / 3 =
    // 133, on rows at 30, 55 and 80, with Sunday alone on the last.
    EXPECT_EQ (schedule.enableToggle.getBounds(), Bounds (0, 0, 400, 25));
    EXPECT_EQ (schedule.dayToggles[0].getBounds(), Bounds (0, 30, 133, 25));     // Monday
    EXPECT_EQ (schedule.dayToggles[2].getBounds(), Bounds (266, 30, 133, 25));   // Wednesday
    EXPECT_EQ (schedule.dayToggles[3].getBounds(), Bounds (0, 55, 133, 25));     // Thursday
    EXPECT_EQ (schedule.dayToggles[6].getBounds(), Bounds (0, 80, 133, 25));     // Sunday
    // Labels sit at 80 + 25 + 5 = 110 and combos under them at 135, ending at 160, the preferred
    // height. Each half of 200 is cut by 5 at both sides, leaving 190 at x = 5 and x = 205.
    EXPECT_EQ (schedule.startLabel.getBounds(), Bounds (5, 110, 190, 25));
    EXPECT_EQ (schedule.startCombo.getBounds(), Bounds (5, 135, 190, 25));
    EXPECT_EQ (schedule.stopLabel.getBounds(), Bounds (205, 110, 190, 25));
    EXPECT_EQ (schedule.stopCombo.getBounds(), Bounds (205, 135, 190, 25));
}

/*
 * Builds a one-tab, two-button dialog around a single schedule row filled with the given text; OK
 * stores that text as the schedule of every given download, and either button closes the dialog.
 */
#include "dialogs/ScheduleSettings.h"

#include "engine/Manager.h"
#include "forms/ScheduleFormValue.h"
#include "records/LanguageRegistry.h"

ScheduleSettings::ScheduleSettings (Manager& m, const juce::StringArray& downloadIds, const juce::String& scheduleText)
    : manager (m), ids (downloadIds)
{
    addTab (qor::translate ("Tabs_General"));
    addFormValue (scheduleRow, new ScheduleFormValue (qor::translate ("Misc_EnableSchedule"), {}));

    addButton (qor::translate ("Button_OK"), okButtonId, false);
    addButton (qor::translate ("Button_Cancel"), cancelButtonId, false);

    // The row is filled only after it was added.
    setValue (scheduleRow, scheduleText);
    setSize (500, 255);
}

void ScheduleSettings::buttonPressed (int buttonId)
{
    if (buttonId == okButtonId)
    {
        // Read once, so every download gets the same text.
        const auto text = getValue (scheduleRow);
        for (auto& id : ids)
            manager.setDownloadSchedule (id, text);
    }

    closeDialog();
}

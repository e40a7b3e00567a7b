#pragma once

#include "forms/BaseSettingsComponent.h"

class Manager;

/** One schedule for one or more downloads; OK sets it on each of them.
    Modal, not resizable. Message thread only. */
class ScheduleSettings  : public BaseSettingsComponent
{
public:
    enum RowId
    {
        scheduleRow = 1
    };

    enum ButtonId
    {
        okButtonId = 1,
        cancelButtonId = 2
    };

    ScheduleSettings (Manager&, const juce::StringArray& downloadIds, const juce::String& scheduleText);

    void buttonPressed (int buttonId) override;

private:
    Manager& manager;
    const juce::StringArray ids;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScheduleSettings)
};

#pragma once

#include "forms/BaseFormValue.h"

/** The weekly schedule editor; its value is a Scheduler text. The label
    captions the master switch; the description is not shown.

    A click on the master switch or a day writes the setting
    "default_schedule" and reports at once; a new start or stop hour reports
    after the current event and writes nothing; code changes report nothing. */
class ScheduleFormValue  : public BaseFormValue,
                           public juce::ComboBox::Listener,
                           public juce::Button::Listener
{
public:
    ScheduleFormValue (const juce::String& labelText, const juce::String& descriptionText);
    ~ScheduleFormValue() override;

    juce::String getValue() override;
    void setValue (const juce::String&) override;
    /** The master switch follows; the inner controls only while it is on. */
    void setFieldEnabled (bool) override;
    int getPreferredHeight() override                   { return 160; }

    /** Rebuilds the stop hours from the start hour: the rest of the same
        day, a separator, then the next day up to the start. The chosen stop
        hour stays selected. */
    void refillStopTimes();

    juce::ComboBox startCombo, stopCombo;
    juce::ToggleButton enableToggle;
    /** Monday first. */
    juce::ToggleButton dayToggles[7];
    TextSpan startLabel, stopLabel;

protected:
    void layoutRow (int w, int h) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

private:
    /** Combo boxes, spans and days; never the master switch. */
    void setControlsEnabled (bool);
    /** The toggle of a day counted from Sunday (0) as Scheduler does. */
    juce::ToggleButton& toggleForDay (int dayFromSunday);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScheduleFormValue)
};

/*
 * Edits a weekly schedule made of a master switch, seven day toggles, and start and stop hour
 * combos, converted to and from Scheduler text by getValue and setValue. Combo item ids are the
 * hour plus one, and Scheduler times are hours times 100, so hour 7 is id 8 and time 700. The stop
 * list is rebuilt whenever the start changes. The inner controls are enabled only while the master
 * switch is on.
 */
#include "forms/ScheduleFormValue.h"
#include "records/LanguageRegistry.h"
#include "records/Scheduler.h"
#include "records/Settings.h"

namespace
{
    juce::String hourText (int hour)
    {
        return juce::String (hour).paddedLeft ('0', 2) + ":00";
    }
}

ScheduleFormValue::ScheduleFormValue (const juce::String& labelText, const juce::String& descriptionText)
    : BaseFormValue (labelText, descriptionText),
      startLabel (qor::translate ("Misc_StartAt")),
      stopLabel (qor::translate ("Misc_StopAt"))
{
    // The label and description are taken out of the row, and layoutRow never places them.
    removeChildComponent (&label);
    removeChildComponent (&description);

    enableToggle.setButtonText (labelText);

    // Keys are in Monday-first order to match dayToggles; toggleForDay maps Scheduler's
    // Sunday-first days onto it.
    static const char* const dayKeys[] = { "Misc_Mon", "Misc_Tue", "Misc_Wed", "Misc_Thu", "Misc_Fri", "Misc_Sat", "Misc_Sun" };
    for (int i = 0; i < 7; ++i)
        dayToggles[i].setButtonText (qor::translate (dayKeys[i]));

    for (auto* c : { &startCombo, &stopCombo })
    {
        addAndMakeVisible (*c);
        c->addListener (this);
    }

    addAndMakeVisible (enableToggle);
    enableToggle.addListener (this);

    for (auto& day : dayToggles)
    {
        addAndMakeVisible (day);
        day.addListener (this);
    }

    addAndMakeVisible (startLabel);
    addAndMakeVisible (stopLabel);

    // Ids are the hour plus one because a ComboBox id of 0 means no selection, so hour 0 is id 1.
    for (int hour = 0; hour < 24; ++hour)
        startCombo.addItem (hourText (hour), hour + 1);

    startCombo.setSelectedId (1, juce::dontSendNotification);
    refillStopTimes();
    setControlsEnabled (false);
}

ScheduleFormValue::~ScheduleFormValue()
{
    for (auto* c : { &startCombo, &stopCombo })
        c->removeListener (this);

    enableToggle.removeListener (this);

    for (auto& day : dayToggles)
        day.removeListener (this);
}

juce::ToggleButton& ScheduleFormValue::toggleForDay (int dayFromSunday)
{
    // Sunday (0) goes to index 6 and Monday (1) to index 0: (0+6)%7 = 6 and (1+6)%7 = 0.
    return dayToggles[(dayFromSunday + 6) % 7];
}

void ScheduleFormValue::refillStopTimes()
{
    // s is the start id, one more than the start hour, so the same-day stop hours begin an hour
    // after the start. With start 07:00 (id 8), stop offers 08:00 to 23:00, then 00:00 to 07:00
    // marked as the next day.
    const int s = startCombo.getSelectedId();
    // prev is the stop hour before the rebuild, or 0 while the combo is still empty. When nothing
    // is selected the id is 0, prev is -1, and prev + 1 then matches no item.
    const int prev = stopCombo.getNumItems() > 0 ? stopCombo.getSelectedId() - 1 : 0;

    stopCombo.clear (juce::dontSendNotification);

    for (int hour = s; hour <= 23; ++hour)
        stopCombo.addItem (hourText (hour), hour + 1);

    stopCombo.addSeparator();

    const auto nextDay = " (" + qor::translate ("Misc_NextDay") + ")";
    for (int hour = 0; hour <= s - 1; ++hour)
        stopCombo.addItem (hourText (hour) + nextDay, hour + 1);

    // Hours 0 to 23 each appear once on one side of the separator, so a previous stop hour always
    // finds its item again, though it may move between same day and next day.
    stopCombo.setSelectedId (prev + 1, juce::dontSendNotification);
}

void ScheduleFormValue::setControlsEnabled (bool enabled)
{
    startCombo.setEnabled (enabled);
    stopCombo.setEnabled (enabled);
    startLabel.setEnabled (enabled);
    stopLabel.setEnabled (enabled);

    for (auto& day : dayToggles)
        day.setEnabled (enabled);
}

juce::String ScheduleFormValue::getValue()
{
    Scheduler schedule;
    schedule.setEnabled (enableToggle.getToggleState());

    for (int day = 0; day < 7; ++day)
        schedule.setDayEnabled (day, toggleForDay (day).getToggleState());

    // Out of range (no selection) becomes 0 there.
    schedule.setStartTime (100 * (startCombo.getSelectedId() - 1));
    schedule.setEndTime (100 * (stopCombo.getSelectedId() - 1));
    return schedule.toString();
}

void ScheduleFormValue::setValue (const juce::String& text)
{
    Scheduler schedule;
    if (! schedule.fromString (text))
        schedule.reset();

    enableToggle.setToggleState (schedule.isEnabled(), juce::dontSendNotification);

    for (int day = 0; day < 7; ++day)
        toggleForDay (day).setToggleState (schedule.isDayEnabled (day), juce::dontSendNotification);

    // Integer division drops minutes: a time of 730 gives 7 + 1 = id 8, which is 07:00.
    startCombo.setSelectedId (schedule.getStartTime() / 100 + 1, juce::dontSendNotification);
    // The stop id is set before the refill, which reads it back as prev and keeps it selected in
    // the list rebuilt for the new start.
    stopCombo.setSelectedId (schedule.getEndTime() / 100 + 1, juce::dontSendNotification);
    refillStopTimes();
    setControlsEnabled (schedule.isEnabled());
}

void ScheduleFormValue::setFieldEnabled (bool enabled)
{
    BaseFormValue::setFieldEnabled (enabled);
    enableToggle.setEnabled (enabled);
    // The inner controls need both the row enabled and the master switch on.
    setControlsEnabled (enabled && enableToggle.getToggleState());
}

void ScheduleFormValue::layoutRow (int w, int h)
{
    int y = 0;
    int room = h;

    const int switchHeight = juce::jmin (room, 25);
    enableToggle.setBounds (0, 0, w, switchHeight);
    y += switchHeight;
    room -= switchHeight;

    const int gap = juce::jmin (room, 5);
    y += gap;
    room -= gap;

    // The seven days fill a three-by-three grid row by row, Monday to Wednesday first. The last
    // two cells stay empty, and each row is cut to the grid height left.
    const int gridHeight = juce::jmin (room, 75);
    {
        int rowY = y;
        int gridLeft = gridHeight;

        for (int row = 0; row < 3; ++row)
        {
            const int rowHeight = juce::jmin (gridLeft, 25);
            int x = 0;
            int widthLeft = w;

            for (int column = 0; column < 3; ++column)
            {
                const int cell = juce::jmin (widthLeft, w / 3);
                const int index = row * 3 + column;

                if (index < 7)
                    dayToggles[index].setBounds (x, rowY, cell, rowHeight);

                x += cell;
                widthLeft -= cell;
            }

            rowY += rowHeight;
            gridLeft -= rowHeight;
        }
    }
    y += gridHeight;
    room -= gridHeight;

    // The hour block sits inside a 5-pixel inset at the left, right and top.
    const int top = juce::jmin (room, 5);
    y += top;
    room -= top;

    const int innerWidth = w - 10;
    const int block = juce::jmin (room, 50);
    const int labelHeight = juce::jmin (block, 25);
    const int comboHeight = block - labelHeight;

    // With w 300, innerWidth is 290: start spans x 5 to 145 (width 140), and stop starts at 155
    // with width 140, leaving a 10-pixel gap between them.
    const int startWidth = innerWidth / 2 - 5;
    startLabel.setBounds (5, y, startWidth, labelHeight);
    startCombo.setBounds (5, y + labelHeight, startWidth, comboHeight);

    const int stopX = 5 + innerWidth / 2 + 5;
    const int stopWidth = juce::jmax (0, w - 5 - stopX);
    stopLabel.setBounds (stopX, y, stopWidth, labelHeight);
    stopCombo.setBounds (stopX, y + labelHeight, stopWidth, comboHeight);
}

void ScheduleFormValue::comboBoxChanged (juce::ComboBox* box)
{
    // The stop list is rebuilt before reporting, so a listener reading getValue sees the kept stop
    // hour.
    if (box == &startCombo)
        refillStopTimes();

    notifyChanged();
}

void ScheduleFormValue::buttonClicked (juce::Button* button)
{
    if (button == &enableToggle)
        setControlsEnabled (enableToggle.getToggleState());

    // getValue is read after setControlsEnabled, so the stored text carries the switch and day
    // states as they were just clicked.
    setSetting ("default_schedule", getValue());
    notifyChanged();
}

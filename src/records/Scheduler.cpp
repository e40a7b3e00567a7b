/*
 * Implements the weekly download window: it is read from and written to a token list of enabled
 * flag, seven day flags, start and end, and shouldStop combines today's window with the
 * after-midnight tail of yesterday's.
 */
#include "records/Scheduler.h"
#include "records/Settings.h"

Scheduler::LocalTime Scheduler::LocalTime::now()
{
    const auto t = juce::Time::getCurrentTime();
    // For example 14:05 becomes 1405.
    return { t.getDayOfWeek(), t.getHours() * 100 + t.getMinutes() };
}

void Scheduler::reset()
{
    enabled = false;
    days.fill (true);
    startTime = 0;
    endTime = 0;
}

bool Scheduler::deserialise (Reader& reader)
{
    reset();
    // A text with fewer than ten tokens keeps the reset values, so it reads as disabled.
    if (reader.size() < 10)
        return true;

    enabled = reader.readBool();
    for (auto& day : days)
        day = reader.readBool();
    startTime = reader.readInt();
    endTime = reader.readInt();
    return true;
}

void Scheduler::serialise (Writer& writer) const
{
    writer.writeBool (enabled);
    for (auto day : days)
        writer.writeBool (day);
    writer.writeInt (startTime);
    writer.writeInt (endTime);
}

bool Scheduler::isDayEnabled (int day) const noexcept
{
    return day >= 0 && day < (int) days.size() && days[(size_t) day];
}

void Scheduler::setDayEnabled (int day, bool shouldBeEnabled)
{
    // Appending a day would shift the start and end in the stored text.
    if (day >= 0 && day < (int) days.size())
        days[(size_t) day] = shouldBeEnabled;
}

void Scheduler::setStartTime (int hhmm)
{
    // The unsigned cast also sends negatives to 0: -5 becomes a huge value above 2359.
    startTime = (unsigned int) hhmm <= 2359u ? hhmm : 0;
}

void Scheduler::setEndTime (int hhmm)
{
    endTime = (unsigned int) hhmm <= 2359u ? hhmm : 0;
}

bool Scheduler::isActiveToday (LocalTime t) const
{
    // With start 2200 and end 0600, Monday 2300 is inside; a start of 0 with an end of 0, the
    // reset values, makes every minute of an enabled day active.
    return isDayEnabled (t.weekday)
        && t.hhmm >= startTime
        && (startTime >= endTime || t.hhmm < endTime);
}

bool Scheduler::isActiveFromYesterday (LocalTime t) const
{
    // The weekday before, not the weekday of now minus 24 hours, which is
    // wrong on days that change to or from daylight-saving time.
    const int yesterday = (t.weekday + 6) % 7;
    // This covers the part after midnight: with 2200 to 0600, Tuesday 0500 passes when Monday is
    // enabled.
    return isDayEnabled (yesterday) && startTime >= endTime && t.hhmm < endTime;
}

bool Scheduler::shouldStop (LocalTime t) const
{
    return enabled && ! isActiveToday (t) && ! isActiveFromYesterday (t);
}

juce::String getDefaultScheduleWithEnabled (bool enabled)
{
    Scheduler s;
    s.fromString (getSetting ("default_schedule"));
    s.setEnabled (enabled);
    return s.toString();
}

bool isScheduleEnabled (const juce::String& scheduleText)
{
    Scheduler s;
    s.fromString (scheduleText);
    return s.isEnabled();
}

#pragma once

#include "records/Serializable.h"

#include <array>

/** A weekly time window: day flags from Sunday, a start and an end as
    hour * 100 + minute. An end not after the start ends on the next day.
    The window blocks only when enabled and outside it. */
class Scheduler  : public Serializable
{
public:
    /** A moment in local time, as the window tests see it. */
    struct LocalTime
    {
        int weekday = 0;    // 0 = Sunday
        int hhmm = 0;       // hour * 100 + minute

        static LocalTime now();
    };

    Scheduler() { reset(); }

    /** Disabled, every day on, start and end 0. */
    void reset();

    bool deserialise (Reader&) override;
    void serialise (Writer&) const override;

    bool isEnabled() const noexcept             { return enabled; }
    void setEnabled (bool shouldBeEnabled)      { enabled = shouldBeEnabled; }

    /** False for an index outside 0..6. */
    bool isDayEnabled (int day) const noexcept;
    /** Ignored for an index outside 0..6. */
    void setDayEnabled (int day, bool shouldBeEnabled);

    int getStartTime() const noexcept           { return startTime; }
    int getEndTime() const noexcept             { return endTime; }
    /** Store the value when 0..2359, else 0. */
    void setStartTime (int hhmm);
    void setEndTime (int hhmm);

    bool isActiveToday (LocalTime) const;
    bool isActiveFromYesterday (LocalTime) const;
    /** Enabled, and the moment is in neither today's nor yesterday's window. */
    bool shouldStop (LocalTime) const;
    bool shouldStop() const                     { return shouldStop (LocalTime::now()); }

private:
    bool enabled = false;
    std::array<bool, 7> days {};
    int startTime = 0;
    int endTime = 0;
};

/** The setting default_schedule as a schedule text, with its enabled flag
    replaced. The setting is not written. */
juce::String getDefaultScheduleWithEnabled (bool enabled);

/** Whether a schedule text is enabled; false for an empty or short text. */
bool isScheduleEnabled (const juce::String& scheduleText);

#include "records/Scheduler.h"
#include "records/Settings.h"

#include <gtest/gtest.h>

namespace
{
    // The reset schedule: disabled, all seven days on, start 0, end 0.
    constexpr auto resetText = "0,1,1,1,1,1,1,1,0,0";

    // Day indices as setDayEnabled, isDayEnabled and LocalTime.weekday take them. Day d is token d
    // + 1 of the text, after the enabled flag.
    enum Day { sun, mon, tue, wed, thu, fri, sat };

    // Every text passed here must make fromString return true, including empty and short texts.
    Scheduler parse (const juce::String& text)
    {
        Scheduler s;
        EXPECT_TRUE (s.fromString (text)) << text;
        return s;
    }
}

TEST (Serializable, SplitsAtCommasOutsideQuotes)
{
    struct Case { const char* text; juce::StringArray tokens; };
    // Splits only at commas outside double quotes, and the quotes stay in the token. Spaces are
    // kept. Empty text gives no tokens, while a lone comma gives two empty ones. An unclosed quote
    // makes the rest of the text a single token.
    for (const auto& c : { Case { "", {} },
                           Case { "a", { "a" } },
                           Case { "a,b", { "a", "b" } },
                           Case { "a,,b", { "a", "", "b" } },
                           Case { ",", { "", "" } },
                           Case { "a,", { "a", "" } },
                           Case { " a , b ", { " a ", " b " } },
                           Case { "\"a,b\",c", { "\"a,b\"", "c" } },
                           Case { "x\"1,2\"y,z", { "x\"1,2\"y", "z" } },
                           Case { "\"open,x", { "\"open,x" } } })
        EXPECT_EQ (Serializable::splitTokens (c.text), c.tokens) << c.text;

    // Characters of several bytes stay whole.
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    EXPECT_EQ (Serializable::splitTokens (utf8 ("\xc3\xa9,\xe2\x82\xac\xc3\xbc,")),
               juce::StringArray (utf8 ("\xc3\xa9"), utf8 ("\xe2\x82\xac\xc3\xbc"), juce::String()));
}

TEST (Serializable, ReaderReadsAtoiValuesAndRunsPastTheEnd)
{
    // readBool is true only when the token reads as the number 1. So 01 is true, while 2, true, an
    // empty token and a quoted 1 are false. Reads past the six tokens give false.
    Serializable::Reader bools ({ "1", "01", "2", "true", "", "\"1\"" });
    for (bool expected : { true, true, false, false, false, false, false, false })
        EXPECT_EQ (bools.readBool(), expected);

    // readInt skips leading spaces and stops at the first non-digit, so " 7x" gives 7. A leading
    // quote gives 0, and so do reads past the end.
    Serializable::Reader ints ({ "-5", " 7x", "\"9\"" });
    for (int expected : { -5, 7, 0, 0 })
        EXPECT_EQ (ints.readInt(), expected);
    EXPECT_EQ (ints.readToken(), juce::String());

    Serializable::Writer w;
    w.writeBool (true);
    w.writeBool (false);
    w.writeInt (-42);
    EXPECT_EQ (w.getTokens(), juce::StringArray ({ "1", "0", "-42" }));
}

TEST (Scheduler, ResetStateAndRoundTrip)
{
    Scheduler s;
    EXPECT_EQ (s.toString(), juce::String (resetText));
    EXPECT_FALSE (s.isEnabled());
    for (int d = 0; d < 7; ++d)
        EXPECT_TRUE (s.isDayEnabled (d));

    s.setEnabled (true);
    s.setDayEnabled (sun, false);
    s.setDayEnabled (sat, false);
    s.setStartTime (930);
    s.setEndTime (1715);
    // Token order is the flag, Sunday to Saturday, then start and end. Sunday and Saturday off
    // therefore gives 1,0,1,1,1,1,1,0,930,1715.
    EXPECT_EQ (s.toString(), juce::String ("1,0,1,1,1,1,1,0,930,1715"));
    EXPECT_EQ (parse (s.toString()).toString(), s.toString());

    s.reset();
    EXPECT_EQ (s.toString(), juce::String (resetText));
}

TEST (Scheduler, ParsesTexts)
{
    struct Case { const char* text; const char* expected; };
    // Fewer than ten tokens leave the reset state, and tokens past ten are ignored. Values go
    // through the same readers, so 2, true and an empty token become 0, while " 900" and +1700
    // read as numbers. Out-of-clock times such as 9999 and -5 are kept here, unlike through the
    // setters. A quoted comma merges two tokens into nine, which resets.
    for (auto c : { Case { "", resetText },
                    Case { "0", resetText },
                    Case { "1,0,1,1,1,1,1,0,900", resetText },                   // nine tokens
                    Case { "1,0,1,1,1,1,1,0,900,1700", "1,0,1,1,1,1,1,0,900,1700" },
                    Case { "1,0,1,1,1,1,1,0,900,1700,5,6", "1,0,1,1,1,1,1,0,900,1700" },
                    Case { "01,2,true,,1,1,1,1, 900,+1700", "1,0,0,0,1,1,1,1,900,1700" },
                    Case { "1,1,1,1,1,1,1,1,9999,-5", "1,1,1,1,1,1,1,1,9999,-5" },  // stored as read
                    Case { "\"1\",1,1,1,1,1,1,1,\"900\",1700", "0,1,1,1,1,1,1,1,0,1700" },
                    Case { "\"1,0\",1,1,1,1,1,1,1,900", resetText } })           // a quoted comma joins tokens
        EXPECT_EQ (parse (c.text).toString(), juce::String (c.expected)) << c.text;

    // Parsing starts from the reset state, not from what was there.
    Scheduler s;
    s.fromString ("1,0,0,0,0,0,0,0,100,200");
    s.fromString ("");
    EXPECT_EQ (s.toString(), juce::String (resetText));
}

TEST (Scheduler, WindowsBlockOutsideTheirHours)
{
    struct Case { const char* text; int weekday, hhmm; bool stops; };
    // shouldStop gets a weekday and an hhmm time. A window opens at start on an enabled day, and
    // its end is exclusive. An end earlier than the start runs past midnight, and only the start
    // day must be enabled, so Saturday 01:59 passes though Saturday is off. Equal start and end
    // gives 24 hours.
    for (auto c : {
             // Monday to Friday, 09:00 to 17:00
             Case { "1,0,1,1,1,1,1,0,900,1700", sat, 1000, true },
             Case { "1,0,1,1,1,1,1,0,900,1700", mon, 859, true },
             Case { "1,0,1,1,1,1,1,0,900,1700", mon, 900, false },
             Case { "1,0,1,1,1,1,1,0,900,1700", fri, 1659, false },
             Case { "1,0,1,1,1,1,1,0,900,1700", mon, 1700, true },
             Case { "1,0,1,1,1,1,1,0,900,1700", tue, 100, true },
             // Friday only, 22:00 to 02:00 the next day
             Case { "1,0,0,0,0,0,1,0,2200,200", fri, 2300, false },
             Case { "1,0,0,0,0,0,1,0,2200,200", fri, 2200, false },
             Case { "1,0,0,0,0,0,1,0,2200,200", sat, 159, false },
             Case { "1,0,0,0,0,0,1,0,2200,200", sat, 200, true },
             Case { "1,0,0,0,0,0,1,0,2200,200", fri, 100, true },
             Case { "1,0,0,0,0,0,1,0,2200,200", sat, 2300, true },
             Case { "1,0,0,0,0,0,1,0,2200,200", thu, 2359, true },
             // Saturday night runs into Sunday: the day before Sunday is Saturday
             Case { "1,0,0,0,0,0,0,1,2300,100", sun, 30, false },
             Case { "1,0,0,0,0,0,0,1,2300,100", sun, 100, true },
             Case { "1,0,0,0,0,0,0,1,2300,100", sat, 30, true },
             // start == end: 24 hours from the start
             Case { "1,0,1,0,0,0,0,0,800,800", mon, 800, false },
             Case { "1,0,1,0,0,0,0,0,800,800", mon, 759, true },
             Case { "1,0,1,0,0,0,0,0,800,800", tue, 759, false },
             Case { "1,0,1,0,0,0,0,0,800,800", tue, 800, true },
             // the reset window, enabled: all day on every day
             Case { "1,1,1,1,1,1,1,1,0,0", wed, 0, false },
             Case { "1,1,1,1,1,1,1,1,0,0", wed, 2359, false },
             // enabled with no day: always blocks
             Case { "1,0,0,0,0,0,0,0,0,0", wed, 1200, true } })
    {
        const auto s = parse (c.text);
        EXPECT_EQ (s.shouldStop ({ c.weekday, c.hhmm }), c.stops)
            << c.text << " on day " << c.weekday << " at " << c.hhmm;
    }
}

TEST (Scheduler, DisabledNeverBlocks)
{
    // The flag alone decides. Empty text parses to the reset state, which is disabled.
    for (auto text : { "0,0,0,0,0,0,0,0,900,1700", "0,1,0,1,0,1,0,1,2200,200", "", "0,0,0,0,0,0,0,0,0,0" })
    {
        const auto s = parse (text);
        for (int day = 0; day < 7; ++day)
            for (int hhmm : { 0, 159, 200, 859, 900, 1200, 1700, 2200, 2359 })
                EXPECT_FALSE (s.shouldStop ({ day, hhmm })) << text << " " << day << " " << hhmm;
    }
}

TEST (Scheduler, TimesOutsideTheClockBecomeZero)
{
    struct Case { int value, stored; };
    // The setters keep values from 0 to 2359 and store 0 for anything outside, including the
    // lowest int.
    for (auto c : { Case { 0, 0 }, Case { 930, 930 }, Case { 2359, 2359 },
                    Case { 2360, 0 }, Case { 2400, 0 }, Case { -5, 0 }, Case { -2147483647 - 1, 0 } })
    {
        Scheduler s;
        s.setStartTime (c.value);
        s.setEndTime (c.value);
        EXPECT_EQ (s.getStartTime(), c.stored) << c.value;
        EXPECT_EQ (s.getEndTime(), c.stored) << c.value;
    }
}

TEST (Scheduler, DayIndexOutsideTheWeekIsIgnored)
{
    Scheduler s;
    s.setEnabled (true);
    s.setStartTime (900);
    s.setEndTime (1700);
    const auto before = s.toString();

    // Days outside 0 to 6 change nothing and always read as disabled, so the text keeps its ten
    // tokens.
    for (int day : { 7, 8, 100, -1, -7 })
    {
        s.setDayEnabled (day, false);
        s.setDayEnabled (day, true);
        EXPECT_FALSE (s.isDayEnabled (day)) << day;
    }

    EXPECT_EQ (s.toString(), before);
    EXPECT_EQ (Serializable::splitTokens (s.toString()).size(), 10);

    s.setDayEnabled (wed, false);
    EXPECT_FALSE (s.isDayEnabled (wed));
    // Wednesday is index 3, so it is token 4.
    EXPECT_EQ (s.toString(), juce::String ("1,1,1,1,0,1,1,1,900,1700"));
}

TEST (Scheduler, LocalTimeIsAClockReading)
{
    // now() reads the local clock: weekday from 0 to 6 and a valid hhmm.
    const auto t = Scheduler::LocalTime::now();
    EXPECT_GE (t.weekday, 0);
    EXPECT_LE (t.weekday, 6);
    EXPECT_GE (t.hhmm, 0);
    EXPECT_LE (t.hhmm, 2359);
    EXPECT_LT (t.hhmm % 100, 60);

    Scheduler s;
    s.setEnabled (true);
    // Without an argument, shouldStop uses the current time. The enabled reset window covers every
    // moment, so it never stops.
    EXPECT_FALSE (s.shouldStop());     // all day, every day
}

class DefaultSchedule  : public ::testing::Test
{
protected:
    // Settings are kept in memory and cleared around each test, so a default_schedule from one
    // test cannot reach another.
    void SetUp() override     { clearMemorySettings(); }
    void TearDown() override  { clearMemorySettings(); }
};

TEST_F (DefaultSchedule, ReadsTheSettingAndSetsTheFlag)
{
    // With no stored setting, the reset text is returned with its first token set to the flag.
    EXPECT_EQ (getDefaultScheduleWithEnabled (true), juce::String ("1,1,1,1,1,1,1,1,0,0"));
    EXPECT_EQ (getDefaultScheduleWithEnabled (false), juce::String (resetText));

    setSetting ("default_schedule", "0,0,1,1,1,1,1,0,900,1700");
    // The flag replaces the stored first token only in the returned text, and the stored setting
    // stays as written.
    EXPECT_EQ (getDefaultScheduleWithEnabled (true), juce::String ("1,0,1,1,1,1,1,0,900,1700"));
    EXPECT_EQ (getDefaultScheduleWithEnabled (false), juce::String ("0,0,1,1,1,1,1,0,900,1700"));
    EXPECT_EQ (getSetting ("default_schedule"), juce::String ("0,0,1,1,1,1,1,0,900,1700"));

    setSetting ("default_schedule", "garbage");
    // A setting that does not parse falls back to the reset window.
    EXPECT_EQ (getDefaultScheduleWithEnabled (true), juce::String ("1,1,1,1,1,1,1,1,0,0"));
}

TEST (Scheduler, IsScheduleEnabled)
{
    struct Case { const char* text; bool enabled; };
    // True only for text of at least ten tokens whose first token reads as 1. A quoted 1 reads as
    // 0.
    for (auto c : { Case { "", false },
                    Case { "1", false },
                    Case { "1,1,1,1,1,1,1,1,0", false },
                    Case { "1,0,1,1,1,1,1,0,900,1700", true },
                    Case { "0,0,1,1,1,1,1,0,900,1700", false },
                    Case { "\"1\",0,1,1,1,1,1,0,900,1700", false } })
        EXPECT_EQ (isScheduleEnabled (c.text), c.enabled) << c.text;
}

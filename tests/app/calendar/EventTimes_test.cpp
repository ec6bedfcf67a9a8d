#include "app/calendar/EventTimes.h"

#include "foundation/text/DateUtils.h"

#include <gtest/gtest.h>

// How the event editor's start, end, length and all-day fields follow one another, without
// a window.
namespace
{
TDateTime At(int day, int hour, int minute, int second = 0)
{
  return EncodeDateTime(2026, 3, day, hour, minute, second, 0);
}

// A shown timed event on the 4th (a Wednesday), from..to given as hours and minutes.
TEventTimes Timed(int fromHour, int fromMinute, int toHour, int toMinute, bool keep)
{
  TEventTimes times;
  times.KeepDuration = keep;
  times.Load(At(4, fromHour, fromMinute), At(4, toHour, toMinute), false);
  return times;
}

// The user types a new start time (the day stays).
void TypeStartTime(TEventTimes& times, int hour, int minute)
{
  times.StartTime = At(4, hour, minute);
  times.TimeChange(true);
}

std::string Text(TDateTime value)
{
  return value.ToQDateTime().toString("dd HH:mm:ss.zzz").toStdString();
}
}

TEST(EventTimesTest, ANewEventStartsAtTheNextTenMinuteMarkRoundingHalvesToEven)
{
  const struct
  {
    int Hour, Minute, Second;
    int StartHour, StartMinute;
  } cases[] = {
    {10, 3, 0, 10, 10},  {10, 9, 0, 10, 10}, {10, 9, 59, 10, 10}, {10, 0, 1, 10, 10},
    // Exactly on a mark: step 60 is even and stays, step 61 is odd and moves on.
    {10, 0, 0, 10, 0},   {10, 10, 0, 10, 20}, {23, 55, 0, 0, 0},
  };
  for (const auto& c : cases)
  {
    const TDateTime start = TEventTimes::NextTenMinuteStep(At(4, c.Hour, c.Minute, c.Second));
    const TDateTime expected = c.StartHour == 0 && c.Hour == 23 ? At(5, 0, 0) : At(4, c.StartHour, c.StartMinute);
    EXPECT_EQ(Text(start), Text(expected)) << c.Hour << ":" << c.Minute << ":" << c.Second;
  }
}

TEST(EventTimesTest, AStoredAllDayEventShowsItsLastDayAsTheEndDate)
{
  TEventTimes times;
  times.Load(At(5, 0, 0), At(7, 0, 0), true);
  EXPECT_TRUE(times.AllDay);
  EXPECT_EQ(Text(times.EndDate), Text(At(6, 0, 0)));
  EXPECT_TRUE(times.StartTime.IsNone());
  EXPECT_TRUE(times.EndTime.IsNone());
  // Two days long, and stored again as it came.
  EXPECT_EQ(times.Duration, 2);
  EXPECT_EQ(Text(times.GetEndTime()), Text(At(7, 0, 0)));
}

TEST(EventTimesTest, MovingTheStartMovesTheEndByTheToggle)
{
  const struct
  {
    bool Keep;
    int ToHour, ToMinute;
    int EndHour, EndMinute;
  } cases[] = {
    // Kept length: the hour moves along.
    {true, 14, 30, 15, 30},
    // Free end: it stays while it is after the start, else it meets the start.
    {false, 10, 30, 11, 0},
    {false, 11, 30, 11, 30},
    {false, 14, 30, 14, 30},
  };
  for (const auto& c : cases)
  {
    TEventTimes times = Timed(10, 0, 11, 0, c.Keep);
    TypeStartTime(times, c.ToHour, c.ToMinute);
    EXPECT_EQ(Text(times.EndTime), Text(At(4, c.EndHour, c.EndMinute))) << c.Keep << " " << c.ToHour << ":" << c.ToMinute;
    EXPECT_EQ(times.EndDate.ToQDate(), times.EndTime.ToQDate());
  }
}

TEST(EventTimesTest, MovingTheEndMovesTheStartOnlyWhileTheLengthIsKept)
{
  const struct
  {
    bool Keep;
    int ToHour;
    int StartHour, EndHour;
    double Hours;
  } cases[] = {
    {true, 16, 15, 16, 1},
    {false, 16, 10, 16, 6},
    // A free end before the start meets the start.
    {false, 9, 10, 10, 0},
  };
  for (const auto& c : cases)
  {
    TEventTimes times = Timed(10, 0, 11, 0, c.Keep);
    times.EndTime = At(4, c.ToHour, 0);
    times.EndTimeChange();
    EXPECT_EQ(Text(times.StartTime), Text(At(4, c.StartHour, 0))) << c.Keep << " " << c.ToHour;
    EXPECT_EQ(Text(times.EndTime), Text(At(4, c.EndHour, 0))) << c.Keep << " " << c.ToHour;
    EXPECT_NEAR(times.Duration * 24, c.Hours, 1e-9);
  }

  // A later end date keeps the end's time of day.
  TEventTimes days = Timed(10, 0, 11, 0, false);
  days.EndDate = At(6, 0, 0);
  days.EndDateChange();
  EXPECT_EQ(Text(days.EndTime), Text(At(6, 11, 0)));
}

TEST(EventTimesTest, ATimeTypedIntoAnAllDayEventMakesItTimedAtThatTime)
{
  for (const bool keep : {true, false})
  {
    TEventTimes times;
    times.KeepDuration = keep;
    times.Load(At(4, 0, 0), At(5, 0, 0), true);
    TypeStartTime(times, 9, 15);
    EXPECT_FALSE(times.AllDay) << keep;
    EXPECT_EQ(Text(times.GetStartTime()), Text(At(4, 9, 15))) << keep;
    EXPECT_GE(times.EndTime, times.StartTime) << keep;
  }
}

TEST(EventTimesTest, TheLengthListOffersTheKindsEntriesAndAddsAnOddLength)
{
  // A 25-minute event: the twelve lengths and its own, chosen.
  TEventTimes odd = Timed(10, 0, 10, 25, true);
  ASSERT_EQ(odd.DurationEntries.size(), 13u);
  EXPECT_EQ(odd.DurationIndex, 12);
  // Choosing it again keeps the 25 minutes.
  odd.DurationChosen(12);
  EXPECT_EQ(Text(odd.EndTime), Text(At(4, 10, 25)));
  EXPECT_EQ(odd.DurationEntries.size(), 13u);
  EXPECT_EQ(odd.DurationIndex, 12);

  // An hour is in the list; choosing 2 hours moves the end and leaves the toggle as it was.
  TEventTimes hour = Timed(10, 0, 11, 0, true);
  EXPECT_EQ(hour.DurationEntries.size(), 12u);
  EXPECT_EQ(hour.DurationIndex, 6);
  hour.DurationChosen(7);
  EXPECT_EQ(Text(hour.EndTime), Text(At(4, 12, 0)));
  EXPECT_TRUE(hour.KeepDuration);

  // A zero-length event takes the first entry, not an added one.
  EXPECT_EQ(Timed(10, 0, 10, 0, true).DurationIndex, 0);

  // An all-day event: eight day counts; three days chosen end two days later.
  TEventTimes allDay;
  allDay.Load(At(4, 0, 0), At(5, 0, 0), true);
  EXPECT_EQ(allDay.DurationEntries.size(), 8u);
  EXPECT_EQ(allDay.DurationIndex, 0);
  allDay.DurationChosen(2);
  EXPECT_EQ(Text(allDay.EndDate), Text(At(6, 0, 0)));
  EXPECT_EQ(Text(allDay.GetEndTime()), Text(At(7, 0, 0)));
}

TEST(EventTimesTest, AllDayOnAnEventEndingAtMidnightEndsTheDayBefore)
{
  TEventTimes times;
  times.Load(At(4, 22, 0), At(5, 0, 0), false);
  times.AllDayClick(true);
  EXPECT_EQ(Text(times.EndDate), Text(At(4, 0, 0)));
  EXPECT_EQ(times.Duration, 1);
  // A one-day all-day event is stored as start + 1.
  EXPECT_EQ(Text(times.GetEndTime()), Text(At(5, 0, 0)));

  // Ending later in the day, the day stays.
  TEventTimes later = Timed(10, 0, 11, 0, true);
  later.AllDayClick(true);
  EXPECT_EQ(Text(later.EndDate), Text(At(4, 0, 0)));
  // And switched back, it spans the whole day from midnight.
  later.AllDayClick(false);
  EXPECT_FALSE(later.AllDay);
  EXPECT_EQ(Text(later.StartTime), Text(At(4, 0, 0)));
  EXPECT_EQ(Text(later.EndTime), Text(At(5, 0, 0)));
}

TEST(EventTimesTest, TheStartDateMovesTheRuleAndTheRemindersButTheToggleLeavesTheRuleAlone)
{
  TEventTimes times = Timed(10, 0, 11, 0, true);
  std::vector<bool> resets;
  int moves = 0, rebuilds = 0;
  times.OnStartDate = [&](bool reset) { resets.push_back(reset); };
  times.OnStartMoved = [&] { ++moves; };
  times.OnRebuildReminders = [&] { ++rebuilds; };
  times.StartDate = At(9, 0, 0);
  times.DateChange(true);
  EXPECT_EQ(Text(times.EndTime), Text(At(9, 11, 0)));
  times.KeepDurationClick();
  EXPECT_FALSE(times.KeepDuration);
  EXPECT_EQ(resets, (std::vector<bool>{true, false}));
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(rebuilds, 2);
  // While the window is filled nothing chains.
  times.Showing = true;
  times.StartDate = At(10, 0, 0);
  times.DateChange(true);
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(rebuilds, 2);
}

TEST(EventTimesTest, AFixedReminderKeepsItsSecondThroughManyMovesOfTheStart)
{
  TEventTimes times = Timed(10, 0, 11, 0, true);
  TDateTime reminder = DateTimeTruncTo10Seconds(At(3, 18, 30, 0)) + 1.0 / 86400;
  ASSERT_TRUE(DateTimeHasOneSecond(reminder));
  times.OnStartMoved = [&] {};
  TDateTime start = times.GetStartTime();
  for (int i = 0; i < 500; ++i)
  {
    const int64_t before = TEventTimes::SecondsBefore(start, reminder);
    const int minute = 10 * 60 + (i % 2 == 0 ? 1 : 0) + (i / 2 % 3);
    TypeStartTime(times, minute / 60, minute % 60);
    start = times.GetStartTime();
    reminder = TEventTimes::ReminderTime(start, before);
  }
  EXPECT_TRUE(DateTimeHasOneSecond(reminder)) << Text(reminder);
  EXPECT_EQ(TEventTimes::SecondsBefore(start, reminder) % 10, 9);
}

#include "app/calendar/EventTimes.h"

#include "foundation/text/DateTexts.h"

#include <QStringList>
#include <cmath>

namespace
{
constexpr double Minute = 1.0 / 1440;
constexpr double Hour = 1.0 / 24;
constexpr int64_t MSecsPerMinute = 60000;
constexpr int64_t MSecsPerTenMinutes = 10 * MSecsPerMinute;

// Two lengths are the same entry when the list shows them alike: to the whole minute.
int64_t LengthKey(double days)
{
  return Round(std::fabs(days) * TDateTime::MSecsPerDay) / MSecsPerMinute;
}

// The day of one value at the time of day of another, counted in milliseconds so that the sum
// lands on the millisecond the two fields show.
TDateTime AtTimeOf(TDateTime day, TDateTime time)
{
  const int64_t dayMSecs = TDateTime(std::floor(day.Value())).ToMSecs();
  const int64_t timeMSecs = time.ToMSecs() - TDateTime(std::floor(time.Value())).ToMSecs();
  return TDateTime::FromMSecs(dayMSecs + timeMSecs);
}

// A length is a plain count of days, never a date: a negative one counts back (a date before
// 1899-12-30 would run its fraction forward).
TDateTime Plus(TDateTime value, double days)
{
  return TDateTime::FromMSecs(value.ToMSecs() + Round(days * TDateTime::MSecsPerDay));
}
}

const std::vector<double>& TEventTimes::TimedLengths()
{
  static const std::vector<double> lengths{1.0 / 172800000, 5 * Minute, 10 * Minute, 15 * Minute,
                                           30 * Minute,     45 * Minute, Hour,       2 * Hour,
                                           3 * Hour,        4 * Hour,    6 * Hour,   8 * Hour};
  return lengths;
}

const std::vector<double>& TEventTimes::AllDayLengths()
{
  static const std::vector<double> lengths{1, 2, 3, 4, 5, 7, 10, 14};
  return lengths;
}

int64_t TEventTimes::MSecOfDay(TDateTime value)
{
  return value.ToMSecs() - TDateTime(std::floor(value.Value())).ToMSecs();
}

TDateTime TEventTimes::DayAt(const QDate& day, int64_t msecOfDay)
{
  return TDateTime::FromMSecs(TDateTime::FromQDate(day).ToMSecs() + msecOfDay);
}

TDateTime TEventTimes::NextTenMinuteStep(TDateTime now)
{
  const int64_t msecs = now.ToMSecs();
  const int64_t steps = msecs / MSecsPerTenMinutes;
  // now × 144 + ½ lies in [steps + ½, steps + 1½): past the half it rounds up; exactly on a
  // step the half goes to the even neighbour.
  const bool onStep = msecs % MSecsPerTenMinutes == 0;
  const int64_t rounded = !onStep || steps % 2 != 0 ? steps + 1 : steps;
  return TDateTime::FromMSecs(rounded * MSecsPerTenMinutes);
}

TDateTime TEventTimes::ReminderTime(TDateTime start, int64_t secondsBefore)
{
  return TDateTime::FromMSecs(start.ToMSecs() - secondsBefore * 1000);
}

int64_t TEventTimes::SecondsBefore(TDateTime start, TDateTime reminderTime)
{
  return (start.ToMSecs() - reminderTime.ToMSecs()) / 1000;
}

TDateTime TEventTimes::DateOf(TDateTime value)
{
  return TDateTime(std::floor(value.Value()));
}

double TEventTimes::TimeOf(TDateTime value)
{
  return value.Value() - std::floor(value.Value());
}

void TEventTimes::Load(TDateTime start, TDateTime end, bool allDay)
{
  const bool wasShowing = Showing;
  Showing = true;
  StartTime = start;
  EndTime = allDay ? end - 1 : end;
  StartDate = start;
  EndDate = EndTime;
  if (allDay != AllDay)
  {
    AllDay = allDay;
    AllDayClick(allDay);
  }
  DateChange(false);
  SetDuration();
  Showing = wasShowing;
}

TDateTime TEventTimes::GetStartTime() const
{
  return AllDay ? DateOf(StartDate) : StartTime;
}

TDateTime TEventTimes::GetEndTime() const
{
  return AllDay ? DateOf(EndDate) + 1 : EndTime;
}

TDateTime TEventTimes::EndDateMinimum() const
{
  return KeepDuration ? TDateTime(1) : DateOf(StartDate);
}

void TEventTimes::DateChange(bool fromUser, bool resetRule)
{
  // The end date's picker holds no day before its minimum.
  if (DateOf(EndDate) < EndDateMinimum())
    EndDate = AtTimeOf(EndDateMinimum(), EndDate);
  if (OnStartDate)
    OnStartDate(fromUser && resetRule);
  TimeChange(fromUser);
  if (!Showing && OnRebuildReminders)
    OnRebuildReminders();
}

void TEventTimes::TimeChange(bool fromUser)
{
  if (!Showing && !StartTime.IsNone() && AllDay)
  {
    // A time typed into an all-day event makes it timed at that time.
    AllDay = false;
  }
  if (!AllDay)
    StartTime = AtTimeOf(StartDate, StartTime);
  if (Showing)
    return;
  if (KeepDuration)
  {
    if (AllDay)
      EndDate = DateOf(Plus(DateOf(StartDate), Duration - 1));
    else
    {
      EndDate = Plus(AtTimeOf(StartDate, StartTime), Duration);
      EndTime = EndDate;
    }
  }
  else
  {
    if (AllDay ? DateOf(EndDate) < DateOf(StartDate) : EndTime < StartTime)
    {
      EndDate = AllDay ? DateOf(StartDate) : DateOf(StartTime);
      if (!AllDay)
        EndTime = StartTime;
    }
    if (fromUser)
      SetDuration();
  }
  StartMoved();
}

void TEventTimes::StartMoved()
{
  if (!Showing && OnStartMoved)
    OnStartMoved();
}

void TEventTimes::EndDateChange()
{
  if (Showing)
    return;
  if (KeepDuration)
  {
    Showing = true;
    if (AllDay)
      StartDate = DateOf(EndDate) - Duration + 1;
    else
    {
      EndTime = AtTimeOf(EndDate, EndTime);
      StartDate = Plus(EndTime, -Duration);
      StartTime = StartDate;
    }
    Showing = false;
    // The start moved with the end: the rule and the fixed-time reminders follow it.
    if (OnStartDate)
      OnStartDate(false);
    StartMoved();
    return;
  }
  if (DateOf(EndDate) < DateOf(StartDate))
    EndDate = AtTimeOf(StartDate, EndDate);
  if (!AllDay)
    EndTime = AtTimeOf(EndDate, EndTime);
  EndTimeChange();
}

void TEventTimes::EndTimeChange()
{
  if (Showing)
    return;
  if (!EndTime.IsNone() && AllDay)
  {
    // A time typed into the end of an all-day event makes it timed, from midnight of its day.
    AllDay = false;
    StartTime = DateOf(StartDate);
  }
  if (!AllDay)
    EndTime = AtTimeOf(EndDate, EndTime);
  if (KeepDuration)
  {
    StartDate = AllDay ? DateOf(EndDate) - Duration + 1 : Plus(EndTime, -Duration);
    if (!AllDay)
      StartTime = StartDate;
    DateChange(true);
    return;
  }
  if (!AllDay && StartTime > EndTime)
  {
    EndTime = StartTime;
    EndDate = EndTime;
  }
  SetDuration();
}

void TEventTimes::SetDuration()
{
  const std::vector<double>& lengths = AllDay ? AllDayLengths() : TimedLengths();
  DurationEntries = lengths;
  Duration = AllDay ? DateOf(EndDate).Value() + 1 - DateOf(StartDate).Value()
                    : double(EndTime.ToMSecs() - StartTime.ToMSecs()) / TDateTime::MSecsPerDay;
  DurationIndex = -1;
  for (size_t i = 0; i < DurationEntries.size() && DurationIndex < 0; ++i)
    if (LengthKey(DurationEntries[i]) == LengthKey(Duration))
      DurationIndex = static_cast<int>(i);
  if (DurationIndex < 0)
  {
    DurationEntries.push_back(Duration);
    DurationIndex = static_cast<int>(DurationEntries.size()) - 1;
  }
  if (OnModified)
    OnModified();
}

void TEventTimes::DurationChosen(int index)
{
  if (index < 0 || index >= static_cast<int>(DurationEntries.size()))
    return;
  const bool keep = KeepDuration;
  KeepDuration = false;
  const double length = DurationEntries[index];
  EndDate = Plus(GetStartTime(), length);
  if (AllDay)
    EndDate = EndDate - 1;
  else
    EndTime = EndDate;
  SetDuration();
  KeepDuration = keep;
}

void TEventTimes::AllDayClick(bool checked)
{
  const bool wasShowing = Showing;
  AllDay = checked;
  if (checked)
  {
    Showing = true;
    StartTime = TDateTime();
    EndTime = TDateTime();
    StartDate = DateOf(StartDate);
    // An event that ended at midnight ended with the day before.
    const bool endsAtMidnight = TimeOf(EndDate) == 0;
    EndDate = KeepDuration && !wasShowing && endsAtMidnight ? DateOf(EndDate) - 1 : DateOf(EndDate);
    if (EndDate < StartDate)
      EndDate = StartDate;
    Showing = wasShowing;
  }
  else if (!wasShowing)
  {
    Showing = true;
    StartTime = DateOf(StartDate);
    EndTime = KeepDuration ? DateOf(EndDate) + 1 : StartTime;
    EndDate = EndTime;
    Showing = wasShowing;
  }
  SetDuration();
  if (!Showing && OnRebuildReminders)
    OnRebuildReminders();
}

void TEventTimes::KeepDurationClick()
{
  KeepDuration = !KeepDuration;
  // Only the end follows: switching the toggle leaves a rule the user shaped as it is.
  DateChange(true, false);
}

QStringList TEventTimes::DurationTexts() const
{
  QStringList texts;
  for (const double length : DurationEntries)
    texts << FormatDuration(length, false);
  return texts;
}

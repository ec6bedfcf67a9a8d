#pragma once

#include <QDate>

#include "foundation/core/DateTime.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// The start, end, length and all-day state of the event editor's date and time fields, and how
// they follow one another, without the widgets: the editor writes what the user changed into
// the fields here, calls the change, and shows the fields again. Dates are held as their
// pickers hold them (the date part counts); times hold a full date-time, and 0 is the no-time
// state of an all-day event.
class TEventTimes
{
public:
  // The length lists, in days: a zero length that still is an entry (half a millisecond), then
  // the usual lengths of a timed event; the day counts of an all-day event.
  static const std::vector<double>& TimedLengths();
  static const std::vector<double>& AllDayLengths();

  // The next 10-minute mark of the moment: now × 144 + ½ rounded to the nearest step, halves
  // to the even one (so a moment on an odd step moves on to the next).
  static TDateTime NextTenMinuteStep(TDateTime now);
  // A reminder the given seconds before the start, and the seconds between a reminder and the
  // start, both in whole milliseconds: day fractions would drift off the fixed-time second.
  static TDateTime ReminderTime(TDateTime start, int64_t secondsBefore);
  static int64_t SecondsBefore(TDateTime start, TDateTime reminderTime);
  // The milliseconds since midnight of a moment, and a day at such a time: in whole
  // milliseconds, as the time fields move them, so no day fraction drifts.
  static int64_t MSecOfDay(TDateTime value);
  static TDateTime DayAt(const QDate& day, int64_t msecOfDay);

  // The fields of a loaded event (its stored end; an all-day event shows the day before).
  void Load(TDateTime start, TDateTime end, bool allDay);

  // The start the reminders and the rule count from: the start date of an all-day event, else
  // the start time.
  TDateTime GetStartTime() const;
  // The end as stored: an all-day event ends at the midnight after its last day.
  TDateTime GetEndTime() const;
  // The earliest end date the end date's picker takes: any while the length is kept, else the
  // start's day.
  TDateTime EndDateMinimum() const;

  // The user changed the start date (fromUser: not by the editor's own code; resetRule: the
  // rule of a single event or master starts again from the new date).
  void DateChange(bool fromUser, bool resetRule = true);
  void TimeChange(bool fromUser);
  void EndDateChange();
  void EndTimeChange();
  // An entry of the length list was chosen.
  void DurationChosen(int index);
  void AllDayClick(bool checked);
  void KeepDurationClick();
  // Rebuilds the length list for the kind and selects the current length, appended when the
  // list lacks it.
  void SetDuration();

  // The length list's texts, by the language's duration words.
  QStringList DurationTexts() const;

  TDateTime StartDate;
  TDateTime StartTime;
  TDateTime EndDate;
  TDateTime EndTime;
  bool AllDay = false;
  bool KeepDuration = true;
  // While the window is filled the handlers don't chain.
  bool Showing = false;
  double Duration = 0;
  std::vector<double> DurationEntries;
  int DurationIndex = -1;

  // The start date moved: the rule takes it (resetRule: and starts again from it) and the
  // repeat panel shows it.
  std::function<void(bool resetRule)> OnStartDate;
  // The start moved while the window is shown: fixed-time reminders follow it.
  std::function<void()> OnStartMoved;
  // The kind or the start changed while the window is shown: the reminder rows are rebuilt
  // with their chosen lengths.
  std::function<void()> OnRebuildReminders;
  std::function<void()> OnModified;

private:
  static TDateTime DateOf(TDateTime value);
  static double TimeOf(TDateTime value);
  void StartMoved();
};

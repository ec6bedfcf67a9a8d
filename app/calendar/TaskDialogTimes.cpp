#include "app/calendar/TaskDialog.h"

#include "controls/MyTimeCombo.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/DateUtils.h"
#include "model/types/Reminder.h"
#include "model/types/Task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QToolButton>
#include <cmath>

// The start, end, length and all-day fields: every change is read into the times object, which
// moves the other fields, and the fields show its values again.
namespace
{
constexpr int KeepDurationHintText = /*lang*/ 847;

// A date picker's day at the time of day a value had: the picker holds the day alone.
TDateTime DayAtTimeOf(const QDate& day, TDateTime time)
{
  const int64_t timeOfDay = time.ToMSecs() - TDateTime(std::floor(time.Value())).ToMSecs();
  return TDateTime::FromMSecs(TDateTime::FromQDate(day).ToMSecs() + timeOfDay);
}

TDateTime TimeOf(const TMyTimeCombo* combo)
{
  return combo->IsNone() ? TDateTime() : combo->Time();
}
}

void TTaskDialog::ShowTimes()
{
  const bool wasSetting = FSettingFields;
  FSettingFields = true;
  const QSignalBlocker blockStart(DateDTP), blockEnd(EndDateDTP), blockDuration(DurationCB);
  DateDTP->setDate(FTimes.StartDate.ToQDate());
  EndDateDTP->setMinimumDate(FTimes.EndDateMinimum().ToQDate());
  EndDateDTP->setDate(FTimes.EndDate.ToQDate());
  if (FTimes.AllDay)
  {
    TimeDTP->SetNone();
    EndTimeDTP->SetNone();
  }
  else
  {
    TimeDTP->SetTime(FTimes.StartTime);
    EndTimeDTP->SetTime(FTimes.EndTime);
  }
  AllDayCB->setChecked(FTimes.AllDay);
  KeepDurationBtn->setChecked(FTimes.KeepDuration);
  DurationCB->clear();
  DurationCB->addItems(FTimes.DurationTexts());
  DurationCB->setCurrentIndex(FTimes.DurationIndex);
  FSettingFields = wasSetting;
}

void TTaskDialog::DateDTPChange()
{
  if (FSettingFields || !FFilled)
    return;
  FTimes.StartDate = TDateTime::FromQDate(DateDTP->date());
  FTimes.DateChange(true);
  ShowTimes();
}

void TTaskDialog::TimeDTPChange()
{
  if (FSettingFields || !FFilled)
    return;
  const TDateTime typed = TimeOf(TimeDTP);
  // The box tells its value again when it loses the focus: no change then.
  if (typed == FTimes.StartTime)
    return;
  FTimes.StartTime = typed;
  FTimes.TimeChange(true);
  ShowTimes();
}

void TTaskDialog::EndDateDTPChange()
{
  if (FSettingFields || !FFilled)
    return;
  FTimes.EndDate = DayAtTimeOf(EndDateDTP->date(), FTimes.EndDate);
  FTimes.EndDateChange();
  ShowTimes();
}

void TTaskDialog::EndTimeDTPChange()
{
  if (FSettingFields || !FFilled)
    return;
  const TDateTime typed = TimeOf(EndTimeDTP);
  if (typed == FTimes.EndTime)
    return;
  FTimes.EndTime = typed;
  FTimes.EndTimeChange();
  ShowTimes();
}

void TTaskDialog::DurationCBChange(int index)
{
  if (FSettingFields || !FFilled)
    return;
  FTimes.DurationChosen(index);
  ShowTimes();
}

void TTaskDialog::AllDayCBClick(bool checked)
{
  if (FSettingFields || !FFilled)
    return;
  FTimes.AllDayClick(checked);
  ShowTimes();
}

void TTaskDialog::KeepDurationBtnClick()
{
  FTimes.KeepDurationClick();
  UpdateKeepDurationHint();
  ShowTimes();
}

void TTaskDialog::UpdateKeepDurationHint()
{
  KeepDurationBtn->setToolTip(GetLangSubStr(KeepDurationHintText, FTimes.KeepDuration ? 1 : 0));
}

bool TTaskDialog::IsSingleOrMaster() const
{
  return FTask->GetidParent() == 0 || FTask->GetidParent() == FTask->GetidItem();
}

void TTaskDialog::StartDateMoved(bool resetRule)
{
  if (!FRepeatInfo)
    return;
  const TDateTime day(std::floor(FTimes.StartDate.Value()));
  if (resetRule && IsSingleOrMaster())
  {
    // A single event or a master starts its rule again from the new day, of the same kind.
    // Moved as a daily rule, the start lands on that very day rather than on the first of
    // the old weekdays turned along.
    const TRepeatType kind = FRepeatInfo->GetRepeatType();
    FRepeatInfo->SetRepeatType(rtDaily);
    FRepeatInfo->SetStartDate(day);
    FRepeatInfo->SetRepeatType(kind);
    FRepeatInfo->Reset();
    RepeatInfoChange(false);
  }
  // A start moved onto the rule's own first date (after the rule dialog) leaves the weekdays
  // where they are; any other day turns them along with it, and an occurrence keeps its
  // series' rule.
  else if (day != FRepeatInfo->GetDate(0))
    FRepeatInfo->SetStartDate(day);
  UpdateRepeatInfo();
}

void TTaskDialog::FixedRemindersFollowStart()
{
  // A reminder at a fixed moment keeps its distance to the start, in whole milliseconds, so that
  // it stays on its marking second however often the start moves.
  const TDateTime start = FTimes.GetStartTime();
  for (TReminderRow& row : FReminderRows)
  {
    const TDateTime time = row.Reminder->GetTime();
    if (time.IsNone() || !DateTimeHasOneSecond(time))
      continue;
    const int64_t seconds = row.Combo->currentData().toLongLong();
    row.Reminder->SetTime(TEventTimes::ReminderTime(start, seconds));
    SetReminder(row);
  }
}

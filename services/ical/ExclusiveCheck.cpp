/*
 * Finds which busy events an imported task overlaps and settles what happens to them. The task is
 * turned into time spans, the busy events are tested against these, and conflicts go to the
 * installed prompt unless the mode already answers for it. An import answer clears the events'
 * Exclusive flag in the database and drops them from the caller's list, so the next task is
 * checked against what is left.
 */
#include "services/ical/ExclusiveCheck.h"

#include <QStringList>
#include <cmath>

#include "foundation/db/DB.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"

namespace
{
TExclusivePrompt& Prompt()
{
  static TExclusivePrompt Installed;
  return Installed;
}

// The spans the task covers: itself, or each occurrence of its series at its time of day.
std::vector<std::pair<TDateTime, TDateTime>> Spans(TTask& Task)
{
  std::vector<std::pair<TDateTime, TDateTime>> Result;
  const double Length = Task.FEndTime - Task.FStartTime;
  const bool Series = Task.FidParent != 0 && Task.GetRepeatInfo().DateCount() > 0;
  if (!Series)
  {
    Result.emplace_back(Task.FStartTime, Task.FEndTime);
    return Result;
  }
  const double TimeOfDay = Task.FStartTime.Value() - std::floor(Task.FStartTime.Value());
  for (const TDateTime Date : Task.GetRepeatInfo().GetDates())
  {
    const TDateTime Start(std::floor(Date.Value()) + TimeOfDay);
    Result.emplace_back(Start, Start + Length);
  }
  return Result;
}
}

void SetExclusivePrompt(TExclusivePrompt Prompt_)
{
  Prompt() = std::move(Prompt_);
}

int ExclusiveCheck(TDB& DB, TTask& Task, TTaskList& Busy, int Mode)
{
  const auto TaskSpans = Spans(Task);
  std::vector<TTask*> Conflicts;
  for (int I = 0; I < Busy.Count(); ++I)
  {
    TTask* Other = Busy.Items(I);
    if (Other->GetidItem() == Task.GetidItem())
      continue;
    // Members of one series do not conflict with each other.
    if (Task.FidParent != 0 && Other->FidParent == Task.FidParent)
      continue;
    // An all-day task conflicts only with other all-day events.
    if (Task.GetAllDay() && !Other->GetAllDay())
      continue;
    // The bounds are exclusive: 10:00 to 11:00 and 11:00 to 12:00 do not overlap. The first hit
    // ends the loop, so an event is listed once however many occurrences it meets.
    for (const auto& [Start, End] : TaskSpans)
      if (Other->FEndTime > Start && Other->FStartTime < End)
      {
        Conflicts.push_back(Other);
        break;
      }
  }
  if (Conflicts.empty())
    return erNoConflict;
  int Result = Mode;
  if (Mode != erSkipAll && Mode != erImportAll)
    Result = Prompt() ? Prompt()(Task, Conflicts) : erSkip;
  if (Result == erImport || Result == erImportAll)
  {
    QStringList IDs;
    for (TTask* Other : Conflicts)
      IDs << QString::number(Other->GetidItem());
    DB.ExecSQLBatch(1, QStringLiteral("update TaskEditView set Exclusive=0 where idTask=:P0"), IDs.join(QLatin1Char(',')),
                    true);
    // The position is looked up afresh for each event, as a deletion shifts those behind it.
    for (TTask* Other : Conflicts)
      Busy.Delete(Busy.IndexOfItem(Other->GetidItem()));
  }
  return Result;
}

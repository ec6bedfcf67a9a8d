/*
 * Counts events and to-dos per day, deletes and restores events, and carries out the edits a user
 * makes on a selection, such as moving, recategorising and dropping on a date. A series is held
 * together by idParent, which in the master equals its own id, and most branches turn on whether a
 * task is the master, an occurrence or neither. Deletes first raise the list's events on the
 * objects in memory, then change the rows, so that an undo recorder still finds the former state.
 * Questions to the user come before the write transaction of the same operation. The day counters
 * are shared by their readers and stay as filled until another day range or database is asked for
 * or they are cleared.
 */
#include "model/types/TaskOperations.h"

#include "foundation/core/Clock.h"

#include <QBuffer>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/WeekStart.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemUtils.h"
#include "model/items/ParamStore.h"
#include "model/items/UndoStack.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Calendar.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"

namespace
{
// FillDayCounts begins the window half this many days before the day asked for, so one fill
// answers from 200 days before it to 199 days after it.
constexpr int CacheDays = 400;
constexpr int MaxLocations = 20;
// Times are fractions of a day. Taking this off an end at midnight puts the end on the day before,
// where the item was last running.
constexpr double OneMSec = 1.0 / 86400000.0;

// Counts[0] belongs to the day Start and Counts[K] to the day K days later. The counters mean
// something only while Filled is set and idDB is the database asked about.
struct TDayCountCache
{
  TDateTime Start;
  std::array<int32_t, CacheDays> Counts{};
  int32_t idDB = 0;
  bool Filled = false;
};

// One cache serves all callers, who get it by reference and change it in place.
TDayCountCache& DayCounts()
{
  static TDayCountCache Cache;
  return Cache;
}

// The whole part of the value: 45000.75 gives 45000.
int64_t DayOf(TDateTime Value)
{
  return static_cast<int64_t>(std::trunc(Value.Value()));
}

bool HasTimeOfDay(TDateTime Value)
{
  return Value.Value() != std::trunc(Value.Value());
}

// Adds one to the counters of the days first .. last (relative to the cache start).
void CountDays(TDayCountCache& Cache, int64_t First, int64_t Last)
{
  // Both ends are cut to the window, so an event that began earlier or runs on later counts for
  // its days inside. An event wholly outside leaves First above Last, for example 500 and 399, and
  // the loop does not run.
  First = std::max<int64_t>(First, 0);
  Last = std::min<int64_t>(Last, CacheDays - 1);
  for (int64_t K = First; K <= Last; ++K)
    ++Cache.Counts[K];
}

// Counts in two passes, events and then to-dos, into the same counters. The old counts are thrown
// away and the window moves so that Day lies in its middle.
void FillDayCounts(TDB& DB, TDayCountCache& Cache, TDateTime Day)
{
  Cache.Start = TDateTime(static_cast<double>(DayOf(Day) - CacheDays / 2));
  Cache.Counts.fill(0);
  const int64_t S = DayOf(Cache.Start);
  {
    // Reads live events only, of calendars that are selected or have no selection stored.
    TSQL& SQL = DB.PrepareReadSQL(QStringLiteral(
      "select StartTime,EndTime from TaskEditView where EndTime>:P0 and StartTime<:P1 and Status=0 and Calendar "
      "in(select idCalendar from CalendarFullView where Selected=1 or Selected is null)"));
    TStatementCloser Closer(SQL);
    SetAsDateTime(SQL.Params(0), Cache.Start);
    // The bound lies one day past the window; what that reads too much is cut off again by
    // CountDays.
    SetAsDateTime(SQL.Params(1), Cache.Start + (CacheDays + 1));
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
    {
      const TDateTime Start = AsDateTime(SQL.Fields(0));
      const TDateTime End = AsDateTime(SQL.Fields(1));
      // An event from day 10 at midnight to day 11 at midnight counts for day 10 only. LaterOf is
      // for events without length: start and end at day 10 would otherwise end on day 9, before
      // they start, and not count at all.
      CountDays(Cache, DayOf(Start) - S, DayOf(LaterOf(Start, IncDays(End, -OneMSec))) - S);
    }
  }
  {
    TSQL& SQL = DB.PrepareReadSQL(
      QStringLiteral("select StartTime,EndTime from ToDoEditView where (EndTime>=:P0 or EndTime=:P1) and "
                     "StartTime<:P2 and Status=0 and ShowInSch=1"));
    TStatementCloser Closer(SQL);
    SetAsDateTime(SQL.Params(0), Cache.Start);
    // The empty date is bound here so that to-dos without a due time pass the condition on EndTime
    // too.
    SetAsDateTime(SQL.Params(1), TDateTime());
    SetAsDateTime(SQL.Params(2), Cache.Start + (CacheDays + 1));
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
    {
      TDateTime T = AsDateTime(SQL.Fields(0));
      TDateTime U = AsDateTime(SQL.Fields(1));
      // Without a start the to-do counts for its due day alone: due at 45000.5 it starts at 45000,
      // and due at 45001.0 it starts at 45000 as well.
      if (T.IsNone())
        // A due date at midnight is the day before's.
        T = HasTimeOfDay(U) ? TDateTime(static_cast<double>(DayOf(U))) : U - 1;
      // Without a due time the to-do counts for its start day alone: the end becomes the next
      // midnight, which the millisecond taken off below brings back to the start day.
      if (U.IsNone())
        U = TDateTime(static_cast<double>(DayOf(T) + 1));
      CountDays(Cache, DayOf(T) - S, DayOf(U - OneMSec) - S);
    }
  }
  // The counters are bound to this database; CachedTaskCount compares the id and refills for
  // another one.
  Cache.idDB = DB.idDB();
  Cache.Filled = true;
}

// Runs a count statement whose parameters Bind sets.
template <typename F>
int Count(TDB& DB, const QString& SQLText, F&& Bind)
{
  // Bind has to set each parameter of the text before the query runs. The closer ends the
  // statement on every way out, and a result without a row counts as 0.
  TSQL& SQL = DB.PrepareReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  Bind(SQL);
  SQL.ExecQuery();
  return SQL.Eof() ? 0 : SQL.Fields(0).AsInteger();
}
}

// Answers 0 without touching the cache when there is no connection or events are switched off.
// CachedTaskCount makes neither check, so its callers must have a connected database.
int TaskCount(TDB& DB, TDateTime Day)
{
  if (!DB.Connected() || !Params::IsItemEnabled(itTask))
    return 0;
  return CachedTaskCount(DB, Day);
}

int CachedTaskCount(TDB& DB, TDateTime Day)
{
  TDayCountCache& Cache = DayCounts();
  const int64_t D = DayOf(Day);
  const int64_t S = DayOf(Cache.Start);
  // Refills when nothing was counted yet, when the counters belong to another database or when the
  // day lies outside the window. The end is exclusive: with S = 45000 the last day answered is
  // 45399.
  if (!Cache.Filled || Cache.idDB != DB.idDB() || D < S || D >= S + CacheDays)
    FillDayCounts(DB, Cache, Day);
  // The start is read again because a refill moves it; S may still be the old one.
  return Cache.Counts[D - DayOf(Cache.Start)];
}

void ClearTaskCountCache()
{
  // An empty cache has Filled unset, so the next question reads the database again.
  DayCounts() = TDayCountCache();
}

// Counts live events of one calendar that overlap the time. The comparisons are strict, so an
// event ending at 10:00 does not collide with one starting at 10:00. ExcludeID keeps an event
// being edited from colliding with itself, and all-day events are compared only with all-day ones.
int TaskCount(TDB& DB, bool AllDay, int32_t idCalendar, TDateTime StartTime, TDateTime EndTime, int64_t ExcludeID)
{
  return Count(DB,
               QStringLiteral("select count(idTask) from TaskEditView where idTask<>:P0 and EndTime>:P1 and "
                              "StartTime<:P2 and Status=0 and Calendar=:P3") +
                 (AllDay ? QStringLiteral(" and AllDay=1") : QStringLiteral(" and AllDay<>1")),
               [&](TSQL& SQL) {
                 SQL.Params(0).SetAsInt64(ExcludeID);
                 SetAsDateTime(SQL.Params(1), StartTime);
                 SetAsDateTime(SQL.Params(2), EndTime);
                 SQL.Params(3).SetAsInteger(idCalendar);
               });
}

// Unlike TaskCount, an equal start is enough here: an exclusive event from 10:00 to 10:00 has no
// time to overlap, yet it blocks another that starts at 10:00. A timed event is also checked
// against exclusive all-day events, while an all-day one meets only all-day ones.
int ExclusiveTaskCount(TDB& DB, bool AllDay, int32_t idCalendar, TDateTime StartTime, TDateTime EndTime,
                       int64_t ExcludeID)
{
  return Count(DB,
               QStringLiteral("select count(idTask) from TaskEditView where idTask<>:P0 and (EndTime>:P1 and "
                              "StartTime<:P2 or StartTime=:P3) and Exclusive=1 and Status=0 and Calendar=:P4") +
                 (AllDay ? QStringLiteral(" and AllDay=1") : QString()),
               [&](TSQL& SQL) {
                 SQL.Params(0).SetAsInt64(ExcludeID);
                 SetAsDateTime(SQL.Params(1), StartTime);
                 SetAsDateTime(SQL.Params(2), EndTime);
                 SetAsDateTime(SQL.Params(3), StartTime);
                 SQL.Params(4).SetAsInteger(idCalendar);
               });
}

// ---------------------------------------------------------------------------------------------
// Deleting

namespace
{
// A series cut at an occurrence: its rule ends the day before, so that the next rewrite of the
// series does not bring the deleted occurrences back. Cut at its master, nothing of the series
// is left, nor of its rule. Runs in the caller's write transaction 1.
void EndSeriesBefore(TDB& DB, TTask& Task, TTask* Master)
{
  const int64_t idMaster = Task.FidParent;
  if (Task.GetidItem() == idMaster)
  {
    DB.ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), idMaster, true);
    return;
  }
  // A cut at an occurrence starting at 45010.375 gives the end date 45009, so the day of the cut
  // is no longer part of the rule.
  const TDateTime End(std::trunc(Task.FStartTime.Value()) - 1);
  TSQL& Update =
    DB.PrepareWriteSQL(1, QStringLiteral("update RepeatInfo set RepeatEndType=:P0,EndDate=:P1 where idTask=:P2"));
  // The end type must change along with the date: a series that had another kind of end now ends
  // by date.
  Update.Params(0).SetAsInteger(retDate);
  SetAsDateTime(Update.Params(1), End);
  Update.Params(2).SetAsInt64(idMaster);
  Update.ExecQuery();
  // A master held in memory keeps the rule as written, for its next store.
  if (Master && Master != &Task && !Master->GetRepeatInfo().GetStartDate().IsNone())
    Master->GetRepeatInfo().SetEndDate(End);
}
}

// The rows of a series a delete takes or changes by its master's id, which no object of the
// list may stand for: each goes through the list's delete or before-change event like the
// listed ones, so that whoever records the list's changes (undo) has them all. Going: the rows
// (from the task's start on when Following) go, and the master whose rule that ends changes.
// Otherwise the master goes alone and the other rows change to the next one.
void NoteSeriesRows(TTask& Task, bool Going, bool Following)
{
  // Must run before the rows are deleted or given a new master, since it finds them in the
  // database by the old idParent and loads them as they are.
  TZELKItemList& List = *Task.GetList();
  // Without both handlers nobody records the changes, and the reads below are spared.
  if (!List.OnDelete || !List.OnBeforeChange)
    return;
  TDB& DB = Task.GetDB();
  // The ids of the series' rows of a status the delete takes or changes.
  const auto SeriesIDs = [&](int Status) {
    // Builds one of three selects: the occurrences without their master when only the master goes,
    // the rows from the task's start on for a cut, or the whole series.
    QStringList IDs;
    QString SQLText = QStringLiteral("select idTask from TaskEditView where idParent=:P0 and Status=%1").arg(Status);
    if (!Going)
      SQLText += QStringLiteral(" and idTask<>idParent");
    else if (Following)
      SQLText += QStringLiteral(" and StartTime>=:P1");
    TSQL& SQL = DB.PrepareReadSQL(SQLText);
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(Task.FidParent);
    if (Going && Following)
      SetAsDateTime(SQL.Params(1), Task.FStartTime);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
      IDs << QString::number(SQL.Fields(0).AsInt64());
    return IDs.join(u',');
  };
  // A scratch list with the caller's handlers. The events are raised on its objects, while the
  // rows themselves are changed later by the statements of DeleteTask.
  TTaskList Rows(DB);
  Rows.OnBeforeChange = List.OnBeforeChange;
  Rows.OnDelete = List.OnDelete;
  if (Going && Following && Task.FidParent != Task.GetidItem())
  {
    Rows.Load(QString::number(Task.FidParent));
    if (Rows.Count() > 0)
      Rows.Items(0)->DoBeforeChange();
    // The master stays in the database, so it must not be among the rows announced as deleted
    // below.
    Rows.Clear();
  }
  Rows.Load(SeriesIDs(0));
  for (int I = 0; I < Rows.Count(); ++I)
    if (Going)
      Rows.Items(I)->DoDelete();
    else
      Rows.Items(I)->DoBeforeChange();
  // The trashed rows of occurrences deleted alone earlier go with the series as well, or change
  // to the next master with the others.
  TTaskList Trashed(DB, true);
  Trashed.OnBeforeChange = List.OnBeforeChange;
  Trashed.OnDelete = List.OnDelete;
  Trashed.Load(SeriesIDs(1));
  for (int I = 0; I < Trashed.Count(); ++I)
    if (Going)
      Trashed.Items(I)->DoDelete();
    else
      Trashed.Items(I)->DoBeforeChange();
}

// Works in write transaction 1 and leaves the commit to the caller. The row keeps its idParent, so
// a later delete or restore of the series still reaches it, and Repeating=2 keeps it out of
// selects for the regular occurrences.
void TrashOccurrence(TDB& DB, int64_t idTask)
{
  TSQL& Mark =
    DB.PrepareWriteSQL(1, QStringLiteral("update TaskEditView set Status=1,Deleted=:P0,Repeating=2 where idTask=:P1"));
  SetAsDateTime(Mark.Params(0), Clock::Now());
  Mark.Params(1).SetAsInt64(idTask);
  Mark.ExecQuery();
  DB.ExecWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0 and ItemType=3"), idTask, true);
}

// Goes in three stages that must keep their order: the objects in memory are cancelled and
// announced, NoteSeriesRows announces the rows that have no object, and then the statements run. A
// null task is passed over, which lets callers hand in the result of a lookup unchecked.
void DeleteTask(TTask* Task, int DeleteType, bool ToTrash, bool InTransaction)
{
  Q_UNUSED(ToTrash);
  if (!Task)
    return;
  // May be null. Then the task alone is announced in the branches below, while the statements
  // further down still find the series by FidParent.
  TZELKItem* Master = Task->GetParent();
  if (DeleteType == tdtSerie && Master)
  {
    Master->DoCancel();
    Master->DoDelete();
  }
  else if (DeleteType == tdtFollowing && Master)
  {
    TZELKItemList& List = *Task->GetList();
    // Counting down keeps the indexes still to visit right even if an item leaves the list on the
    // way.
    for (int I = List.Count() - 1; I >= 0; --I)
    {
      auto* Item = dynamic_cast<TTask*>(List.Get(I));
      if (!Item || Item->FidParent != Task->FidParent || IsBefore(Item->FStartTime, Task->FStartTime))
        continue;
      // The cancel is raised only where the cut begins; the later occurrences are just announced
      // as deleted.
      if (Item->FStartTime == Task->FStartTime)
        Item->DoCancel();
      Item->DoDelete();
    }
  }
  else
  {
    Task->DoCancel();
    Task->DoDelete();
  }
  // Following at the master covers the whole series, so it is passed on as not Following and the
  // select gets no bound on the start. An occurrence deleted alone needs neither call: it was
  // announced above, and the other rows keep their master.
  if (Task->FidParent != 0 && DeleteType != tdtThis)
    NoteSeriesRows(*Task, true, DeleteType == tdtFollowing && Task->FidParent != Task->GetidItem());
  else if (Task->FidParent != 0 && Task->FidParent == Task->GetidItem())
    NoteSeriesRows(*Task, false, false);
  TDB& DB = Task->GetDB();
  // InTransaction says that the caller has the transaction open already, as DeleteTasks does
  // around its loop.
  TWriteTransaction Transaction(DB, InTransaction);
  const int64_t ID = Task->GetidItem();
  const int64_t Parent = Task->FidParent;
  // A master deleted alone hands its series to the earliest live occurrence. With master 10 and
  // occurrences 11 and 12, all three rows get idParent 11, the repeat rule moves from 10 to 11,
  // and the last branch below then deletes row 10 by its own id.
  if (Parent == ID && DeleteType == tdtThis)
  {
    // The next master is looked for inside the open transaction, which sees its own pending
    // work: nothing of the caller's is committed on the way.
    int64_t Next = 0;
    {
      // Sorted after the parent's rows were found, not read along the start's index (every event).
      TSQL& SQL = DB.PrepareWriteSQL(1, QStringLiteral("select first 1 idTask from TaskEditView where idParent=:P0 "
                                                       "and Status=0 and idTask<>idParent order by StartTime+0"));
      SQL.Params(0).SetAsInt64(ID);
      SQL.ExecQuery();
      if (!SQL.Eof())
        Next = SQL.Fields(0).AsInt64();
      SQL.Close();
    }
    if (Next != 0)
    {
      // There is no condition on Status, so occurrences trashed earlier follow to the new master
      // and keep blocking their dates.
      TSQL& Update = DB.PrepareWriteSQL(
        1, QStringLiteral("update TaskEditView set idParent=:P0,LastChanged=current_timestamp where idParent=:P1"));
      Update.Params(0).SetAsInt64(Next);
      Update.Params(1).SetAsInt64(ID);
      Update.ExecQuery();
      // A rule row the occurrence may have of its own goes first, or it would stand beside the one
      // moved here from the old master.
      DB.ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), Next, true);
      TSQL& Move = DB.PrepareWriteSQL(1, QStringLiteral("update RepeatInfo set idTask=:P0 where idTask=:P1"));
      Move.Params(0).SetAsInt64(Next);
      Move.Params(1).SetAsInt64(ID);
      Move.ExecQuery();
    }
  }
  // A series' occurrences go by their master, so which events went is not known here.
  TChangedItems::Note(DB, itTask, DeleteType == tdtThis ? ID : 0, icDeleted);
  if (Parent != 0 && DeleteType == tdtSerie)
    DB.ExecWriteSQL(1, QStringLiteral("delete from TaskEditView where idParent=:P0"), Parent, true);
  else if (Parent != 0 && DeleteType == tdtFollowing)
  {
    // Takes changed and trashed occurrences from this start on as well, since neither Repeating
    // nor Status is asked about. The rule is ended right after it in the same transaction, so rows
    // and rule cannot part.
    TSQL& Delete =
      DB.PrepareWriteSQL(1, QStringLiteral("delete from TaskEditView where idParent=:P0 and StartTime>=:P1"));
    Delete.Params(0).SetAsInt64(Parent);
    SetAsDateTime(Delete.Params(1), Task->FStartTime);
    Delete.ExecQuery();
    EndSeriesBefore(DB, *Task, dynamic_cast<TTask*>(Master));
  }
  else if (Parent != 0 && Parent != ID)
  {
    // An occurrence deleted alone stays as a trashed occurrence changed on its own: a rewrite of
    // the series never makes an occurrence on the date a changed one stands for, and every
    // reader of events (the views, the phones, the calendar files, which write the date as an
    // exception) reads only rows of status 0. Its reminders go.
    TrashOccurrence(DB, ID);
  }
  else
    DB.ExecWriteSQL(1, QStringLiteral("delete from TaskEditView where idTask=:P0"), ID, true);
  // The master is still there when an occurrence went or the series was cut, and its series has
  // changed, so it gets a new change time. After a delete of the whole series there is no row left
  // to mark.
  if (Parent != 0 && Parent != ID && DeleteType != tdtSerie)
    SetItemLastChanged(DB, true, Parent);
  Transaction.Commit();
}

void DeleteTask(TTask* Task, bool Serie, bool ToTrash, bool InTransaction)
{
  DeleteTask(Task, Serie ? tdtSerie : tdtThis, ToTrash, InTransaction);
}

void DeleteTasks(TDB& DB, const QString& IDs, bool ToTrash)
{
  if (SplitIDs(IDs).isEmpty())
    return;
  TTaskList List(DB);
  // The events are loaded into a list of its own because DeleteTask works on objects; the caller
  // needs only the ids.
  List.Load(IDs);
  // Masters go last, once their occurrences of the list are gone.
  std::vector<TTask*> Order;
  std::vector<TTask*> Masters;
  for (int I = 0; I < List.Count(); ++I)
  {
    TTask* Task = List.Items(I);
    (Task->FidParent == Task->GetidItem() ? Masters : Order).push_back(Task);
  }
  // A master deleted first would pass its role on in the database while the loaded objects still
  // name it as parent. With master 10 and occurrence 11 both listed, 11 would have become the
  // master, yet be trashed as an occurrence of 10.
  Order.insert(Order.end(), Masters.begin(), Masters.end());
  // One transaction spans the loop and DeleteTask joins it, so the listed events go together or
  // not at all.
  TWriteTransaction Transaction(DB, false);
  for (TTask* Task : Order)
    DeleteTask(Task, tdtThis, ToTrash, true);
  Transaction.Commit();
}

// Deletes through the caller's own objects, so the handlers of that list see it. An id the list
// does not hold gives a null task, which DeleteTask passes over.
void DeleteTasks(TTaskList& List, const QString& IDs, bool ToTrash)
{
  const QStringList Parts = SplitIDs(IDs);
  if (Parts.isEmpty())
    return;
  TWriteTransaction Transaction(List.GetDB(), false);
  for (const QString& ID : Parts)
    DeleteTask(static_cast<TTask*>(List.FindItem(ID.trimmed().toLongLong())), tdtThis, ToTrash, true);
  Transaction.Commit();
}

void UndeleteTasks(TDB& DB, const QString& IDs, int32_t idCalendar)
{
  const QString Numbers = NumericIDList(IDs);
  if (Numbers.isEmpty())
    return;
  // A calendar of 0 asks for the default one. It is used only for events whose own calendar is
  // gone.
  if (idCalendar == 0)
    idCalendar = GetDefaultCalendar(DB, 0, false);
  TWriteTransaction Transaction(DB, false);
  // The id is compared with idTask and with idParent, so restoring a master also brings back its
  // trashed occurrences, while restoring an occurrence brings back that one.
  DB.ExecSQLBatch(1, QStringLiteral("update TaskEditView set Status=0 where Status=1 and (idTask=:P0 or idParent=:P1)"),
                  Numbers, true);
  // The occurrences come back with their masters, unread.
  TChangedItems::Note(DB, itTask, 0, icRestored);
  // Not limited to the ids given: it moves any live event whose calendar is no longer found, so
  // that no event is left without one.
  DB.ExecWriteSQL(1,
                  QStringLiteral("update TaskEditView set Calendar=%1 where Status=0 and Calendar not in(select "
                                 "idCalendar from CalendarEditView)")
                    .arg(idCalendar),
                  true);
  Transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// Texts and small services

QString FormatTaskTime(TDateTime StartTime, TDateTime EndTime)
{
  const TFormatSettings Settings = DefaultFormatSettings();
  // With one end missing there is no common date to put in front, so each time is formatted with
  // its date.
  if (StartTime.IsNone() || EndTime.IsNone())
    return FormatTimeInterval(Settings.ShortDateFormat + u' ' + Settings.ShortTimeFormat, StartTime, EndTime);
  QString Result = Settings.Locale.toString(StartTime.ToQDate(), Settings.ShortDateFormat);
  // Start and end both at midnight are shown as a date alone. A time of day at either end adds the
  // interval, after the date of the start.
  if (HasTimeOfDay(StartTime) || HasTimeOfDay(EndTime))
    Result += u' ' + FormatTimeInterval(Settings.ShortTimeFormat, StartTime, EndTime);
  return Result;
}

void GetLocations(TDB& DB, QStringList& Strings)
{
  Strings.clear();
  TSQL& SQL = DB.ExecReadSQL(QStringLiteral(
    "select Location,LastChanged,Status from (select Location,LastChanged,Status from TaskEditView union all select "
    "Location,LastChanged,Status from ToDoEditView) where Status=0 and Location<>'' order by LastChanged desc"));
  TStatementCloser Closer(SQL);
  // The rows come newest first, so of several spellings that differ only in case the one used last
  // is kept. Reading stops at the limit, and the closer ends the statement with rows still unread.
  for (; !SQL.Eof() && Strings.size() < MaxLocations; SQL.Next())
  {
    const QString Location = SQL.Fields(0).AsUTF8String();
    if (!Strings.contains(Location, Qt::CaseInsensitive))
      Strings << Location;
  }
}

void StoreLocations(TDB& DB, const QStringList& Strings)
{
  StoreParam(DB, QStringLiteral("Locations"), Strings.join(QLatin1String("\r\n")));
}

QString GetTasksRepeat(TDB& DB, const QString& IDs, bool All)
{
  // The ids go into the text of the statement rather than into parameters, hence the reduction to
  // numbers. An empty list must return here, as "in()" is not valid SQL.
  const QString Numbers = NumericIDList(IDs);
  if (Numbers.isEmpty())
    return QString();
  // IDs are those of masters, since they are compared with idParent. Without All only rows with
  // Repeating=1 are given, which leaves out occurrences changed on their own.
  TSQL& SQL = DB.ExecReadSQL(QStringLiteral("select idTask from TaskEditView where idParent in(%1)").arg(Numbers) +
                             (All ? QString() : QStringLiteral(" and Repeating=1")));
  TStatementCloser Closer(SQL);
  QStringList Result;
  for (; !SQL.Eof(); SQL.Next())
    Result << QString::number(SQL.Fields(0).AsInt64());
  return Result.join(u',');
}

void TaskStoreToStream(TZELKItem* Item, QBuffer* Stream)
{
  if (!Item || !Stream)
    return;
  // Emptied first, or a shorter item would leave the tail of the previous one behind it in the
  // buffer.
  Stream->buffer().clear();
  Stream->seek(0);
  Item->StoreToStream(*Stream);
}

void TaskLoadFromStream(TZELKItem* Item, QBuffer* Stream)
{
  if (!Item || !Stream)
    return;
  // The position stands at the end after a store, so reading has to go back to the beginning.
  Stream->seek(0);
  Item->LoadFromStream(*Stream);
}

// Deletes the live events and to-dos of a category, except read-only ones, which stay as they are.
// The ids are read first and the items loaded from them, because whether one is read-only is known
// only from the object.
void DeleteItemsOfCategory(TDB& DB, int32_t idCategory)
{
  auto idsOf = [&](const QString& SQLText)
  {
    QStringList IDs;
    TSQL& SQL = DB.PrepareReadSQL(SQLText);
    SQL.Params(0).SetAsInteger(idCategory);
    SQL.ExecQuery();
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      IDs << QString::number(SQL.Fields(0).AsInt64());
    return IDs.join(u',');
  };
  auto writable = [](const TZELKItemList& List)
  {
    QStringList IDs;
    for (int I = 0; I < List.Count(); ++I)
      if (!List.Get(I)->GetReadOnly())
        IDs << QString::number(List.Get(I)->GetidItem());
    return IDs.join(u',');
  };
  TTaskList Tasks(DB);
  Tasks.Load(idsOf(QStringLiteral("select idTask from TaskEditView where Category=:P0 and Status=0")));
  DeleteTasks(Tasks, writable(Tasks), true);
  TToDoList ToDos(DB);
  ToDos.Load(idsOf(QStringLiteral("select idToDo from ToDoEditView where Category=:P0 and Status=0")));
  DeleteToDos(DB, writable(ToDos), true);
}

// ---------------------------------------------------------------------------------------------
// Operations on a selection

TDateTime TaskDate;
// The kind chosen last for a series, without the part for all series. TaskDelete starts its next
// question from it.
int LastSeriesChoice = 0;

namespace
{
// These are numbers of language texts, turned into the words shown by GetLangStr.
constexpr int ErrorCaptionNumber = /*lang*/ 80;
constexpr int WarningCaptionNumber = /*lang*/ 81;
constexpr int QuestionCaptionNumber = /*lang*/ 82;
constexpr int SomeReadOnlyText = /*lang*/ 245;
constexpr int DeleteEventsText = /*lang*/ 835;
constexpr int AllReadOnlyText = /*lang*/ 840;
constexpr int BusyEventInTheWayText = /*lang*/ 890;
constexpr int TimeNotFreeText = /*lang*/ 891;
constexpr int DeleteSeriesText = /*lang*/ 954;
constexpr int SeriesChoicesText = /*lang*/ 955;
constexpr int MoveSeriesCaptionText = /*lang*/ 956;
constexpr int MoveSeriesText = /*lang*/ 957;
// Added to a choice that is meant for all series: 102 is kind 2 for all, as 102 % 100 = 2 and 102
// is not below 100.
constexpr int ApplyToAll = 100;
constexpr int TitleInQuestion = 30;

// Holds an empty function until SetAskForUpdate installs one.
TAskForUpdate& InstalledAskForUpdate()
{
  static TAskForUpdate Ask;
  return Ask;
}

// One event of a delete and what goes with it.
struct TPlannedDelete
{
  TTask* Task;
  int DeleteType;
};

// The question and answers of a series, with the title of the event asked about.
bool AskSeries(int CaptionNumber, int TextNumber, const TTask& Task, bool ApplyToAllBox, int& Choice)
{
  // False means cancelled, and also that no prompt is installed, so callers then change nothing.
  // Choice is both the starting value and the answer.
  IPrompt* Prompt = GetPrompt();
  return Prompt && Prompt->ChooseOne(GetLangStr(CaptionNumber),
                                     FormatText(GetLangStr(TextNumber), {TruncStr(Task.GetTitle(), TitleInQuestion)}),
                                     GetLangStr(SeriesChoicesText), ApplyToAllBox, Choice);
}

// Whether repeating events of more than one series follow one another among the events of the
// selection: then one answer may be given for all of them.
bool HoldsSeveralSeries(TTaskList& List, const QStringList& IDs)
{
  // Each repeating event is compared with the one before it: parents 10, 10, 20 give true at the
  // third. Events without repetition and ids not in the list are passed over.
  int64_t Previous = 0;
  for (const QString& ID : IDs)
  {
    const auto* Task = dynamic_cast<TTask*>(List.FindItem(ID.toLongLong()));
    if (!Task || Task->GetRepeating() == 0)
      continue;
    if (Previous != 0 && Task->FidParent != Previous)
      return true;
    Previous = Task->FidParent;
  }
  return false;
}

// Runs a field's update over the listed events and to-dos and the members of their series.
void SetTaskField(QString IDs, TTaskList& List, TUndoStack* Undo, bool AllMembers, const QString& TaskSQL,
                  const QString& ToDoSQL)
{
  // Runs in this order: widen the ids to the series, load the members the list lacks, update the
  // rows, then record the undo. The loading must come before the update, since the loaded objects
  // are what holds the former values.
  TDB& DB = List.GetDB();
  const int OldCount = List.Count();
  // The members loaded only to record their former state leave the list again, whatever happens.
  struct TDropLoaded
  {
    // Declared before the load, so its destructor also runs when that or a statement throws, and
    // only after the undo step has seen the items. It drops from the end so that the indexes stay
    // right.
    TTaskList& List;
    int From;
    ~TDropLoaded()
    {
      for (int I = List.Count() - 1; I >= From; --I)
        List.DropFromList(I);
    }
  } DropLoaded{List, OldCount};
  // With occurrence 11 selected and all members wanted, the parent is 10, its rows are 10, 11 and
  // 12, and the new ids are 10 and 12.
  const QString Extra = GetNewIDs(IDs, GetTasksRepeat(DB, TaskGetParent(List, IDs), AllMembers));
  if (!Extra.isEmpty())
  {
    IDs += u',' + Extra;
    QStringList Missing;
    for (const QString& ID : SplitIDs(Extra))
      if (!List.FindItem(ID.toLongLong()))
        Missing << ID;
    List.Load(Missing.join(u','));
  }
  TWriteTransaction Transaction(DB, false);
  DB.ExecSQLBatch(1, TaskSQL, IDs, true);
  if (!ToDoSQL.isEmpty())
    DB.ExecSQLBatch(1, ToDoSQL, IDs, true);
  Transaction.Commit();
  TChangedItems::Note(DB, itTask, 0, icChanged);
  if (!ToDoSQL.isEmpty())
    TChangedItems::Note(DB, itToDo, 0, icChanged);
  // The statements changed only the database. The objects in the list still have the old values,
  // and these are what is recorded here.
  if (Undo)
    Undo->AddItems(IDs, List, iaModify);
}
}

void SetAskForUpdate(TAskForUpdate Ask)
{
  InstalledAskForUpdate() = std::move(Ask);
}

int AskForUpdate(TBaseTask& Item, bool Cancel)
{
  const TAskForUpdate& Ask = InstalledAskForUpdate();
  // Without an installed function the answer is -1, which is not IDYES, so TaskDelete then
  // notifies nobody.
  return Ask ? Ask(Item, Cancel) : -1;
}

// Gives the master ids of the series the listed events belong to, each once. Events outside a
// series have a parent of 0 and add nothing, nor do to-dos or ids the list does not hold.
QString TaskGetParent(TTaskList& List, const QString& IDs)
{
  QStringList Parents;
  for (const QString& ID : SplitIDs(IDs))
    if (const auto* Task = dynamic_cast<TTask*>(List.FindItem(ID.toLongLong())); Task && Task->FidParent != 0)
      Parents << QString::number(Task->FidParent);
  Parents.sort();
  Parents.removeDuplicates();
  return Parents.join(u',');
}

// EditIDs are the items of the selection WholeIDs that may be changed. False means that the user
// cancelled or nothing could be deleted, and in that case nothing was touched.
bool TaskDelete(TTaskList& List, const QString& EditIDs, const QString& WholeIDs, bool ToTrash)
{
  QStringList IDs = SplitIDs(EditIDs);
  bool Asked = false;
  // The two are compared as texts, so the caller has to build them in the same order and form.
  if (EditIDs != WholeIDs)
  {
    if (IDs.isEmpty())
    {
      PromptMessageBox(GetLangStr(AllReadOnlyText), GetLangStr(WarningCaptionNumber), MB_OK | MB_ICONWARNING);
      return false;
    }
    if (PromptMessageBox(GetLangStr(SomeReadOnlyText), GetLangStr(QuestionCaptionNumber),
                         MB_YESNO | MB_ICONQUESTION) != IDYES)
      return false;
    // This answer also confirms the delete, so the plain question further down is left out.
    Asked = true;
  }

  // Collects the items whose participants shall hear of the delete. Whether there are any decides
  // about the transactions below.
  std::set<int64_t> Notify;
  for (const QString& ID : IDs)
    if (auto* Item = dynamic_cast<TBaseTask*>(List.FindItem(ID.toLongLong())); Item && AskForUpdate(*Item, true) == IDYES)
      Notify.insert(Item->GetidItem());

  // Masters first, so that an answer for a whole series is given at its master.
  QStringList Masters;
  QStringList Others;
  bool HasSingle = false;
  for (const QString& ID : IDs)
  {
    const TZELKItem* Item = List.FindItem(ID.toLongLong());
    if (Item && Item->GetidParent() == Item->GetidItem())
      Masters << ID;
    else
      Others << ID;
    // Only items outside a series need the plain question; a series gets its own.
    if (Item && Item->GetidParent() == 0)
      HasSingle = true;
  }
  IDs = Masters + Others;
  if (HasSingle && !Asked &&
      PromptMessageBox(GetLangStr(DeleteEventsText), GetLangStr(QuestionCaptionNumber), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
    return false;

  // Every question is answered before anything is deleted: a Cancel part-way leaves the vault
  // as it was, and the answer says so.
  const bool ApplyToAllBox = HoldsSeveralSeries(List, IDs);
  std::vector<TPlannedDelete> Plan;
  // The kind chosen for each series by its master's id, so that several selected occurrences of
  // one series lead to one question.
  std::map<int64_t, int> SeriesChoice;
  int Choice = 0;
  for (const QString& ID : IDs)
  {
    // To-dos have no part in the plan; they are deleted at the end by id.
    if (GetItemType(ID.toLongLong()) != itTask)
      continue;
    auto* Task = dynamic_cast<TTask*>(List.FindItem(ID.toLongLong()));
    if (!Task)
      continue;
    const int Hundreds = Choice / ApplyToAll * ApplyToAll;
    if (Task->GetRepeating() == 0)
      Choice = Hundreds;
    else if (const auto Known = SeriesChoice.find(Task->FidParent); Known != SeriesChoice.end())
    {
      Choice = Hundreds + Known->second;
      // The step planned for the whole series already takes this event with it.
      if (Known->second == tdtSerie)
        continue;
    }
    else
    {
      if (Choice < ApplyToAll)
      {
        Choice = LastSeriesChoice;
        if (!AskSeries(QuestionCaptionNumber, DeleteSeriesText, *Task, ApplyToAllBox, Choice))
          return false;
        LastSeriesChoice = Choice % ApplyToAll;
      }
      int Kind = Choice % ApplyToAll;
      // From the master on is the whole series. Recording it as such also lets the other selected
      // members be skipped above.
      if (Kind == tdtFollowing && Task->FidParent == Task->GetidItem())
        Kind = tdtSerie;
      SeriesChoice[Task->FidParent] = Kind;
      Plan.push_back({Task, Kind});
      continue;
    }
    int Kind = Choice % ApplyToAll;
    if (Kind == tdtFollowing && Task->FidParent == Task->GetidItem())
      Kind = tdtSerie;
    Plan.push_back({Task, Kind});
  }

  TDB& DB = List.GetDB();
  {
    // Items whose participants get a cancellation are deleted each in a transaction of its own.
    const bool OneTransaction = Notify.empty() && !IDs.isEmpty();
    // Either this transaction is opened and the steps join it, or it is passed as already open and
    // each DeleteTask opens and commits one of its own.
    TWriteTransaction Transaction(DB, !OneTransaction);
    for (const TPlannedDelete& Step : Plan)
      DeleteTask(Step.Task, Step.DeleteType, ToTrash, OneTransaction);
    Transaction.Commit();
  }
  // The to-dos go by id through their own list; the ones this list holds are announced first,
  // so that whoever records its changes (undo) keeps them.
  const QString ToDoIDs = GetItemTypeIDs(IDs, itToDo);
  for (const QString& ID : SplitIDs(ToDoIDs))
    if (TZELKItem* Item = List.FindItem(ID.toLongLong()))
    {
      Item->DoCancel();
      Item->DoDelete();
    }
  DeleteToDos(DB, ToDoIDs, ToTrash);
  return true;
}

// Regular occurrences of a selected event's series change with it, while those changed on their
// own keep their priority unless selected. Rows that have the value already are left out, so their
// change time stays.
void TaskSetPriority(const QString& IDs, TTaskList& List, int Priority, TUndoStack* Undo)
{
  SetTaskField(IDs, List, Undo, false,
               QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Priority=%1 where idTask=:P0 and "
                              "Priority<>%1")
                 .arg(Priority),
               QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,Priority=%1 where idToDo=:P0 and "
                              "Priority<>%1")
                 .arg(Priority));
}

// Reaches the same rows as TaskSetPriority: the selection and the regular members of its series.
void TaskSetCategory(const QString& IDs, TTaskList& List, int32_t idCategory, TUndoStack* Undo)
{
  SetTaskField(IDs, List, Undo, false,
               QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Category=%1 where idTask=:P0 and "
                              "Category<>%1")
                 .arg(idCategory),
               QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,Category=%1 where idToDo=:P0 and "
                              "Category<>%1")
                 .arg(idCategory));
}

// Here all members follow, also occurrences changed on their own, so a series never ends up spread
// over two calendars by this call. The empty second statement makes SetTaskField leave to-dos
// alone.
void TaskSetCalendar(const QString& IDs, TTaskList& List, int32_t idCalendar, TUndoStack* Undo)
{
  if (List.Count() == 0)
    return;
  SetTaskField(IDs, List, Undo, true,
               QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Calendar=%1 where idTask=:P0 and "
                              "Calendar<>%1")
                 .arg(idCalendar),
               QString());
}

void TaskSetCompletion(TDB& DB, const QString& IDs, int Completion)
{
  if (SplitIDs(IDs).isEmpty())
    return;
  Completion = std::clamp(Completion, -1, 100);
  // Reaching 100 also stamps the time of completion. The condition skips events that are complete
  // already, so a second call does not overwrite that time; lower values leave it as it is.
  if (Completion == 100)
    DB.ExecSQLBatch(1,
                    QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Completion=100,"
                                   "Completed=current_timestamp where idTask=:P0 and Completion<>100"),
                    IDs, false);
  else
    DB.ExecSQLBatch(1,
                    QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Completion=%1 where "
                                   "idTask=:P0 and Completion<>%1")
                      .arg(Completion),
                    IDs, false);
  TChangedItems::Note(DB, itTask, 0, icChanged);
  // Gets the full list of ids and picks the to-dos from it itself.
  ToDoSetCompletion(DB, IDs, Completion, 0);
}

void ToDoSetCompletion(TDB& DB, const QString& IDs, int Completion, int32_t /*idAccount*/)
{
  const QString ToDoIDs = GetItemTypeIDs(IDs, itToDo);
  if (ToDoIDs.isEmpty())
    return;
  // To-dos are changed through their objects and stored by the list, not by an update over the
  // rows as events are.
  TToDoList List(DB);
  List.Load(ToDoIDs);
  if (List.Count() == 0)
    return;
  for (int I = 0; I < List.Count(); ++I)
    List.Items(I)->SetCompletion(Completion);
  TWriteTransaction Transaction(DB, false);
  List.Store(true);
  // Runs inside the transaction of the store, so it sees the completion just written and is
  // committed together with it.
  if (Completion >= 100)
    List.DeleteCompletedToDos(true);
  Transaction.Commit();
}

// True means the time may be used. An exclusive event in the way always blocks; with Busy any live
// event of the calendar and kind does. The message is shown here, so a caller only has to leave
// the item where it is.
bool CheckOccupied(TDB& DB, bool Busy, bool AllDay, int32_t idCalendar, TDateTime StartTime, TDateTime EndTime,
                   int64_t ExcludeID)
{
  if (ExclusiveTaskCount(DB, AllDay, idCalendar, StartTime, EndTime, ExcludeID) > 0)
  {
    PromptMessageBox(GetLangStr(BusyEventInTheWayText), GetLangStr(ErrorCaptionNumber), MB_OK | MB_ICONERROR);
    return false;
  }
  if (Busy && TaskCount(DB, AllDay, idCalendar, StartTime, EndTime, ExcludeID) > 0)
  {
    PromptMessageBox(GetLangStr(TimeNotFreeText), GetLangStr(ErrorCaptionNumber), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

// Gives -1 when the user cancels. With 0 only the reminders and a to-do's rule have been adapted,
// and setting the new times is left to the caller. Another value is the kind chosen for a series,
// whose rows have then been written here.
int TaskMove(TBaseTask& Item, TUndoStack* Undo, bool InTransaction, TDateTime NewStart, TDateTime NewEnd)
{
  auto* Task = dynamic_cast<TTask*>(&Item);
  int Choice = 0;
  // Asked only for a regular member of a series whose time really changes; an occurrence changed
  // on its own moves alone.
  if (Task && Task->GetRepeating() == 1 && (NewStart != Item.FStartTime || NewEnd != Item.FEndTime) &&
      !AskSeries(MoveSeriesCaptionText, MoveSeriesText, *Task, false, Choice))
    return -1;
  Choice %= ApplyToAll;
  TDB& DB = Item.GetDB();
  if (Choice == 0)
  {
    Item.GetReminders().ChangeTime(DaysBetween(Item.GetCalendarStartTime(), NewStart));
    if (auto* ToDo = dynamic_cast<TToDo*>(&Item); ToDo && ToDo->IsRepeating())
    {
      TToDoRepeatInfo& Rule = ToDo->GetRepeatInfo();
      Rule.Load();
      // A to-do without a start repeats by its due time, so the rule then begins there.
      Rule.SetStartDate(!Item.FStartTime.IsNone() ? NewStart : NewEnd);
      Rule.Store(InTransaction);
    }
    return 0;
  }

  // Task cannot be null here: a choice other than 0 comes only from the question above, which is
  // put only for an event.
  const int64_t Master = Task->FidParent;
  const bool Following = Choice == tdtFollowing && Master != Task->GetidItem();
  QStringList IDs;
  {
    // Occurrences changed on their own, among them the ones trashed alone, have Repeating=2 and
    // stay where they are.
    TSQL& SQL = DB.PrepareReadSQL(
      Following ? QStringLiteral("select idTask from TaskEditView where idParent=:P0 and StartTime>=:P1 and Repeating<>2")
                : QStringLiteral("select idTask from TaskEditView where idParent=:P0 and Repeating<>2"));
    SQL.Params(0).SetAsInt64(Master);
    if (Following)
      SetAsDateTime(SQL.Params(1), Task->FStartTime);
    SQL.ExecQuery();
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      IDs << QString::number(SQL.Fields(0).AsInt64());
  }
  TTaskList Rows(DB);
  Rows.Load(IDs.join(u','));
  // Recorded before the update, while the rows just loaded still have their old times.
  if (Undo)
    Undo->AddItems(IDs.join(u','), Rows, iaModify);
  // Start and end have shifts of their own so that a new length carries over: 9:00 to 10:00 moved
  // to 11:00 to 13:00 shifts starts by two hours and ends by three, and each row becomes an hour
  // longer.
  const double StartShift = DaysBetween(Task->FStartTime, NewStart);
  const double EndShift = DaysBetween(Task->FEndTime, NewEnd);
  TWriteTransaction Transaction(DB, InTransaction);
  TSQL& Update = DB.PrepareWriteSQL(
    1, QStringLiteral("update TaskEditView set LastChanged=current_timestamp,StartTime=:P0,EndTime=:P1 where idTask=:P2"));
  bool MasterMoved = false;
  for (int I = 0; I < Rows.Count(); ++I)
  {
    TTask* Row = Rows.Items(I);
    // Rows are shifted rather than set to the new time, which keeps the distances between the
    // occurrences.
    SetAsDateTime(Update.Params(0), IncDays(Row->FStartTime, StartShift));
    SetAsDateTime(Update.Params(1), IncDays(Row->FEndTime, EndShift));
    Update.Params(2).SetAsInt64(Row->GetidItem());
    Update.ExecQuery();
    MasterMoved = MasterMoved || Row->GetidItem() == Master;
  }
  // The rule's start belongs to the master, so it moves only if the master's row did, and by the
  // same shift. It is loaded first, as the shift starts from its stored date.
  if (MasterMoved)
  {
    TTask* MasterRow = static_cast<TTask*>(Rows.FindItem(Master));
    TTaskRepeatInfo& Rule = MasterRow->GetRepeatInfo();
    Rule.Load();
    Rule.SetStartDate(IncDays(Rule.GetStartDate(), StartShift));
    Rule.StoreInfo();
  }
  Transaction.Commit();
  TChangedItems::Note(DB, itTask, 0, icChanged);
  return Choice;
}

int DayOfTheConfiguredWeek(TDateTime Date)
{
  // With FirstDayOfWeek 6, day 7 gives (7 - 1 - 6 + 7) % 7 + 1 = 1 and day 1 gives 2. The added 7
  // keeps the dividend from going negative, for which % would give a negative rest.
  return (DayOfTheWeek(Date) - 1 - FirstDayOfWeek.load() + 7) % 7 + 1;
}

// Gives the to-do a start at the drop time and a due time that fits, then stores it. An empty Time
// keeps the old start, or takes today if there was none.
void ToDoDropToTime(TToDo& ToDo, int SlotCode, TDateTime Time)
{
  const TDateTime OldStart = ToDo.FStartTime;
  const TDateTime OldDue = ToDo.FEndTime;
  // Is 0 when either end is missing, and an existing due time is then left as it is.
  const double Duration = !OldStart.IsNone() && !OldDue.IsNone() ? DaysBetween(OldStart, OldDue) : 0;
  TDateTime Start = OldStart;
  if (!Time.IsNone())
  {
    // Reminders can only be shifted from an old start; without one there is no distance to move
    // them by.
    if (!OldStart.IsNone())
      ToDo.GetReminders().ChangeTime(DaysBetween(OldStart, Time));
    Start = Time;
  }
  else if (OldStart.IsNone())
    Start = TDateTime::FromQDate(Clock::Today());
  TDateTime Due = OldDue;
  if (OldDue.IsNone())
  {
    // The length of one slot by its code: code 2 is 15 minutes, or 15 / 1440 of a day. Codes
    // outside 0 to 4 count as an hour. A start at midnight gets a whole day instead.
    static constexpr int SlotMinutes[] = {5, 10, 15, 20, 30};
    const bool AllDay = !HasTimeOfDay(Start);
    if (Time.IsNone())
      Due = IncDays(TDateTime(std::trunc(Start.Value())), 1);
    else if (AllDay)
      Due = IncDays(Start, 1);
    else
      Due = IncDays(Start, (SlotCode >= 0 && SlotCode < 5 ? SlotMinutes[SlotCode] : 60) / 1440.0);
  }
  else if (Duration != 0)
    Due = IncDays(Start, Duration);
  // Moving from 9:00-10:00 to 14:00-15:00, the start would pass the old due time if it were set
  // first, so the due time goes ahead. Moving to an earlier time needs the opposite order.
  if (!OldStart.IsNone() && IsBefore(OldStart, Start))
  {
    ToDo.SetEndTime(Due);
    ToDo.SetStartTime(Start);
  }
  else
  {
    ToDo.SetStartTime(Start);
    ToDo.SetEndTime(Due);
  }
  ToDo.SetShowInSchedule(true);
  ToDo.Store(false);
}

// Moves the selected items to another date and keeps their time of day and length. Gives the
// earliest time of day among the moved items as a fraction of a day, or -1 if none moved.
double DropTasksToDate(TBaseTaskList& List, const QString& IDs, TDateTime Date)
{
  const QStringList Selected = SplitIDs(IDs);
  // The last millisecond of a day, so that the time of any moved item can lower it.
  double Earliest = 1 - 1.0 / TDateTime::MSecsPerDay;
  bool AnyMoved = false;
  for (int I = 0; I < List.Count(); ++I)
  {
    TBaseTask* Item = List.Items(I);
    if (!Selected.contains(QString::number(Item->GetidItem())))
      continue;
    const TDateTime OldStart = Item->GetCalendarStartTime();
    // Subtracting the floor gives a fraction from 0 up to but not including 1, for negative values
    // too.
    const double TimeOfDay = OldStart.Instant() - std::floor(OldStart.Instant());
    const TDateTime NewStart = IncDays(TDateTime(std::trunc(Date.Value())), TimeOfDay);
    const TDateTime NewEnd = IncDays(NewStart, DaysBetween(OldStart, Item->GetCalendarEndTime()));
    auto* Event = dynamic_cast<TTask*>(Item);
    const int32_t idCalendar = Event ? Event->GetidCalendar() : Item->FidCalendar;
    // An item that finds its time taken stays where it is, and the loop goes on with the others.
    // It is excluded by its own id, or it could collide with its present place.
    if (!CheckOccupied(List.GetDB(), Event && Event->FExclusive, Item->GetAllDay(), idCalendar, NewStart, NewEnd,
                       Item->GetidItem()))
      continue;
    // An item starting at 45000.375 and dropped on 45003 goes to 45003.375, a shift of 3. The
    // shift comes from the calendar times but is applied to the stored ones, where an empty start
    // or due time has to stay empty.
    const double Shift = DaysBetween(OldStart, NewStart);
    const auto Moved = [Shift](TDateTime Value) { return Value.IsNone() ? Value : IncDays(Value, Shift); };
    const TDateTime Start = Moved(Item->FStartTime);
    const TDateTime End = Moved(Item->FEndTime);
    // A to-do's due time is held at or after its start: moving on, the due time goes first.
    if (!Event && Shift > 0)
    {
      Item->SetEndTime(End);
      Item->SetStartTime(Start);
    }
    else
    {
      Item->SetStartTime(Start);
      Item->SetEndTime(End);
    }
    Item->GetReminders().ChangeTime(Shift);
    Earliest = std::min(Earliest, TimeOfDay);
    AnyMoved = true;
  }
  if (!AnyMoved)
    return -1;
  // Opened only after the loop, so no transaction is held while CheckOccupied shows its messages.
  TWriteTransaction Transaction(List.GetDB(), false);
  // Goes by the modified state and not by the selection, so an item of the list changed before
  // this call is stored too.
  for (int I = 0; I < List.Count(); ++I)
    if (List.Items(I)->GetModified())
      List.Items(I)->Store(true);
  Transaction.Commit();
  return Earliest;
}

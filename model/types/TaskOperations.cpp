#include "model/types/TaskOperations.h"

#include "foundation/core/Clock.h"

#include <QBuffer>
#include <array>
#include <cmath>

#include "foundation/core/Clock.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemUtils.h"
#include "model/items/ParamStore.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Calendar.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"

namespace
{
constexpr int CacheDays = 400;
constexpr int MaxLocations = 20;
constexpr double OneMSec = 1.0 / 86400000.0;

struct TDayCountCache
{
  TDateTime Start;
  std::array<int32_t, CacheDays> Counts{};
  int32_t idDB = 0;
  bool Filled = false;
};

TDayCountCache& DayCounts()
{
  static TDayCountCache Cache;
  return Cache;
}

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
  First = std::max<int64_t>(First, 0);
  Last = std::min<int64_t>(Last, CacheDays - 1);
  for (int64_t K = First; K <= Last; ++K)
    ++Cache.Counts[K];
}

void FillDayCounts(TDB& DB, TDayCountCache& Cache, TDateTime Day)
{
  Cache.Start = TDateTime(static_cast<double>(DayOf(Day) - CacheDays / 2));
  Cache.Counts.fill(0);
  const int64_t S = DayOf(Cache.Start);
  {
    TSQL& SQL = DB.PrepareReadSQL(QStringLiteral(
      "select StartTime,EndTime from TaskEditView where EndTime>:P0 and StartTime<:P1 and Status=0 and Calendar "
      "in(select idCalendar from CalendarFullView where Selected=1 or Selected is null)"));
    TStatementCloser Closer(SQL);
    SetAsDateTime(SQL.Params(0), Cache.Start);
    SetAsDateTime(SQL.Params(1), Cache.Start + (CacheDays + 1));
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
    {
      const TDateTime Start = AsDateTime(SQL.Fields(0));
      const TDateTime End = AsDateTime(SQL.Fields(1));
      CountDays(Cache, DayOf(Start) - S, DayOf(LaterOf(Start, IncDays(End, -OneMSec))) - S);
    }
  }
  {
    TSQL& SQL = DB.PrepareReadSQL(
      QStringLiteral("select StartTime,EndTime from ToDoEditView where (EndTime>=:P0 or EndTime=:P1) and "
                     "StartTime<:P2 and Status=0 and ShowInSch=1"));
    TStatementCloser Closer(SQL);
    SetAsDateTime(SQL.Params(0), Cache.Start);
    SetAsDateTime(SQL.Params(1), TDateTime());
    SetAsDateTime(SQL.Params(2), Cache.Start + (CacheDays + 1));
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
    {
      TDateTime T = AsDateTime(SQL.Fields(0));
      TDateTime U = AsDateTime(SQL.Fields(1));
      if (T.IsNone())
        // A due date at midnight is the day before's.
        T = HasTimeOfDay(U) ? TDateTime(static_cast<double>(DayOf(U))) : U - 1;
      if (U.IsNone())
        U = TDateTime(static_cast<double>(DayOf(T) + 1));
      CountDays(Cache, DayOf(T) - S, DayOf(U - OneMSec) - S);
    }
  }
  Cache.idDB = DB.idDB();
  Cache.Filled = true;
}

// Runs a count statement whose parameters Bind sets.
template <typename F>
int Count(TDB& DB, const QString& SQLText, F&& Bind)
{
  TSQL& SQL = DB.PrepareReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  Bind(SQL);
  SQL.ExecQuery();
  return SQL.Eof() ? 0 : SQL.Fields(0).AsInteger();
}
}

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
  if (!Cache.Filled || Cache.idDB != DB.idDB() || D < S || D >= S + CacheDays)
    FillDayCounts(DB, Cache, Day);
  return Cache.Counts[D - DayOf(Cache.Start)];
}

void ClearTaskCountCache()
{
  DayCounts() = TDayCountCache();
}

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
  const TDateTime End(std::trunc(Task.FStartTime.Value()) - 1);
  TSQL& Update =
    DB.PrepareWriteSQL(1, QStringLiteral("update RepeatInfo set RepeatEndType=:P0,EndDate=:P1 where idTask=:P2"));
  Update.Params(0).SetAsInteger(retDate);
  SetAsDateTime(Update.Params(1), End);
  Update.Params(2).SetAsInt64(idMaster);
  Update.ExecQuery();
  // A master held in memory keeps the rule as written, for its next store.
  if (Master && Master != &Task && !Master->GetRepeatInfo().GetStartDate().IsNone())
    Master->GetRepeatInfo().SetEndDate(End);
}
}

void DeleteTask(TTask* Task, int DeleteType, bool ToTrash, bool InTransaction)
{
  Q_UNUSED(ToTrash);
  if (!Task)
    return;
  TZELKItem* Master = Task->GetParent();
  if (DeleteType == tdtSerie && Master)
  {
    Master->DoCancel();
    Master->DoDelete();
  }
  else if (DeleteType == tdtFollowing && Master)
  {
    TZELKItemList& List = *Task->GetList();
    for (int I = List.Count() - 1; I >= 0; --I)
    {
      auto* Item = dynamic_cast<TTask*>(List.Get(I));
      if (!Item || Item->FidParent != Task->FidParent || IsBefore(Item->FStartTime, Task->FStartTime))
        continue;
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
  TDB& DB = Task->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  const int64_t ID = Task->GetidItem();
  const int64_t Parent = Task->FidParent;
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
      TSQL& Update = DB.PrepareWriteSQL(
        1, QStringLiteral("update TaskEditView set idParent=:P0,LastChanged=current_timestamp where idParent=:P1"));
      Update.Params(0).SetAsInt64(Next);
      Update.Params(1).SetAsInt64(ID);
      Update.ExecQuery();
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
    TSQL& Mark = DB.PrepareWriteSQL(
      1, QStringLiteral("update TaskEditView set Status=1,Deleted=:P0,Repeating=2 where idTask=:P1"));
    SetAsDateTime(Mark.Params(0), Clock::Now());
    Mark.Params(1).SetAsInt64(ID);
    Mark.ExecQuery();
    DB.ExecWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0 and ItemType=3"), ID, true);
  }
  else
    DB.ExecWriteSQL(1, QStringLiteral("delete from TaskEditView where idTask=:P0"), ID, true);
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
  List.Load(IDs);
  // Masters go last, once their occurrences of the list are gone.
  std::vector<TTask*> Order;
  std::vector<TTask*> Masters;
  for (int I = 0; I < List.Count(); ++I)
  {
    TTask* Task = List.Items(I);
    (Task->FidParent == Task->GetidItem() ? Masters : Order).push_back(Task);
  }
  Order.insert(Order.end(), Masters.begin(), Masters.end());
  TWriteTransaction Transaction(DB, false);
  for (TTask* Task : Order)
    DeleteTask(Task, tdtThis, ToTrash, true);
  Transaction.Commit();
}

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
  if (idCalendar == 0)
    idCalendar = GetDefaultCalendar(DB, 0, false);
  TWriteTransaction Transaction(DB, false);
  DB.ExecSQLBatch(1, QStringLiteral("update TaskEditView set Status=0 where Status=1 and (idTask=:P0 or idParent=:P1)"),
                  Numbers, true);
  // The occurrences come back with their masters, unread.
  TChangedItems::Note(DB, itTask, 0, icRestored);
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
  if (StartTime.IsNone() || EndTime.IsNone())
    return FormatTimeInterval(Settings.ShortDateFormat + u' ' + Settings.ShortTimeFormat, StartTime, EndTime);
  QString Result = Settings.Locale.toString(StartTime.ToQDate(), Settings.ShortDateFormat);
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
  const QString Numbers = NumericIDList(IDs);
  if (Numbers.isEmpty())
    return QString();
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
  Stream->buffer().clear();
  Stream->seek(0);
  Item->StoreToStream(*Stream);
}

void TaskLoadFromStream(TZELKItem* Item, QBuffer* Stream)
{
  if (!Item || !Stream)
    return;
  Stream->seek(0);
  Item->LoadFromStream(*Stream);
}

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

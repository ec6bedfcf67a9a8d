/*
 * Loads, stores, deletes, restores and pastes to-dos, and finds the list that new ones join. The
 * constructor sets the SQL texts and a status filter; the loads here add their own condition to
 * that filter and hand the rows to LoadFromSQL. Storing and the removal of completed to-dos first
 * sort by level, so that parents and sub-to-dos are handled in the right order. The default list
 * and its read mask are looked up when needed and then kept.
 */
#include "model/types/ToDoList.h"

#include <QIODevice>
#include <QSet>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/items/ItemUtils.h"
#include "model/items/Link.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Reminder.h"
#include "model/types/TaskField.h"

namespace
{
constexpr int StoringToDosText = /*lang*/ 1003;
constexpr int NewListText = /*lang*/ 1926;
}

// ---------------------------------------------------------------------------------------------
// TToDoList

const QString& TToDoList::StoreNewSQL()
{
  // The placeholders stand in the same order as in StoreUpdSQL, with the id last (:P22), so the
  // same binding fits both statements. A new column has to go into both texts at the same
  // position.
  static const QString SQL = QStringLiteral(
    "insert into ToDoEditView (idParent,idList,Created,LastChanged,Title,Text,StartTime,EndTime,Location,Priority,"
    "Completion,Completed,Category,ShowInSch,ReadAccess,WriteAccess,Text2,Tags,FieldsData,FieldsData2,Floating,"
    "FollowUpID,idToDo) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,"
    ":P19,:P20,:P21,:P22)");
  return SQL;
}

const QString& TToDoList::StoreUpdSQL()
{
  static const QString SQL = QStringLiteral(
    "update ToDoEditView set idParent=:P0,idList=:P1,Created=:P2,LastChanged=:P3,Title=:P4,Text=:P5,StartTime=:P6,"
    "EndTime=:P7,Location=:P8,Priority=:P9,Completion=:P10,Completed=:P11,Category=:P12,ShowInSch=:P13,"
    "ReadAccess=:P14,WriteAccess=:P15,Text2=:P16,Tags=:P17,FieldsData=:P18,FieldsData2=:P19,Floating=:P20,"
    "FollowUpID=:P21 where idToDo=:P22");
  return SQL;
}

const QString& TToDoList::UserDataNewSQL()
{
  static const QString SQL =
    QStringLiteral("insert into ToDoUserDataView (Expanded,ToDoIndex,idToDo) values(:P0,:P1,:P2)");
  return SQL;
}

const QString& TToDoList::UserDataUpdSQL()
{
  static const QString SQL = QStringLiteral("update ToDoUserDataView set Expanded=:P0,ToDoIndex=:P1 where idToDo=:P2");
  return SQL;
}

TToDoList::TToDoList(TDB& DB, bool Deleted) : TBaseTaskList(DB, itToDo)
{
  FStoreNewSQL = StoreNewSQL();
  FStoreUpdSQL = StoreUpdSQL();
  FUserDataUpdSQL = UserDataUpdSQL();
  FUserDataNewSQL = UserDataNewSQL();
  // LoadWhere and LoadFollowUpFor put this filter into their queries, so they bring in either
  // active to-dos (0) or those in the trash (1).
  FSelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
}

TToDo* TToDoList::AddNew()
{
  return static_cast<TToDo*>(Add(std::make_unique<TToDo>(this)));
}

TBaseTask* TToDoList::AddNew(TItemType ItemType)
{
  if (ItemType == itToDo)
    return AddNew();
  return TBaseTaskList::AddNew(ItemType);
}

// The default list depends on the account, so a change sets it back to 0 and GetDefaultidList
// looks it up again at its next call. Setting the same account keeps the list already found.
void TToDoList::SetDefaultidAccount(int32_t Value)
{
  if (Value == FDefaultidAccount)
    return;
  FDefaultidAccount = Value;
  FDefaultidList = 0;
  FDefaultListAccess = 0;
}

int32_t TToDoList::GetDefaultidList()
{
  // 0 stands for not looked up yet. The lookup may have to store a new list; passing on whether a
  // transaction is open lets that write join it.
  if (FDefaultidList == 0)
    SetDefaultidList(GetDefaultToDoList(GetDB(), FDefaultidAccount, GetDB().InTransaction(1)));
  return FDefaultidList;
}

void TToDoList::SetDefaultidList(int32_t Value)
{
  if (Value == FDefaultidList)
    return;
  FDefaultidList = Value;
  FDefaultListAccess = GetToDoListAccess(GetDB(), Value);
}

int64_t TToDoList::GetListAccess(int32_t idList)
{
  // Id 0 is not answered from the kept values, because 0 marks them as unset. For other ids a run
  // from one list costs one query: asking for 7, 7, 7, 9, none of them the default, reads two
  // masks.
  if (idList == FDefaultidList && idList != 0)
    return FDefaultListAccess;
  if (idList != FLastidList || FLastidList == 0)
  {
    FLastidList = idList;
    FLastListAccess = GetToDoListAccess(GetDB(), idList);
  }
  return FLastListAccess;
}

void TToDoList::LoadWhere(const QString& Condition)
{
  TSQL& SQL = GetDB().ExecReadSQL(
    QStringLiteral("select %1 from %2 where %3 and %4").arg(FLoadFields, FLoadTable, FSelectStr, Condition));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TToDoList::LoadAccount(int32_t idAccount)
{
  SetDefaultidAccount(idAccount);
  LoadWhere(QStringLiteral("idList in(select idToDoList from ToDoListEditView where idAccount=%1)").arg(idAccount));
}

void TToDoList::LoadList(int32_t idList)
{
  LoadWhere(QStringLiteral("idList=%1").arg(idList));
}

void TToDoList::LoadRepeat()
{
  LoadWhere(QStringLiteral("idToDo in(select idTask from RepeatInfo)"));
}

void TToDoList::LoadFloating()
{
  LoadWhere(QStringLiteral("Completion<100 and Floating=1"));
}

void TToDoList::LoadFollowUpFor(int64_t idItem)
{
  Clear();
  TSQL& SQL = GetDB().PrepareReadSQL(
    QStringLiteral("select %1 from %2 where %3 and FollowUpID=:P0").arg(FLoadFields, FLoadTable, FSelectStr));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idItem);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

void TToDoList::LoadAssignees()
{
  if (!Params::IsItemEnabled(itContact))
    return;
  for (int I = 0; I < Count(); ++I)
    Items(I)->LoadAssignees();
}

void TToDoList::ClearAssigneesLoaded()
{
  for (int I = 0; I < Count(); ++I)
    Items(I)->ForgetAssignees();
}

void TToDoList::DeleteItem(TZELKItem* Item, bool ToTrash, TFbSQL* Statement, bool InTransaction)
{
  // Read before the base class deletes the item, since Item may not be usable afterwards. A null
  // item counts as having no parent.
  const int64_t idParent = Item ? Item->FidParent : 0;
  TBaseTaskList::DeleteItem(Item, ToTrash, Statement, InTransaction);
  if (!TToDoOptions::CompletionRollUp || idParent == 0)
    return;
  // FindItem searches this list, so a parent that isn't loaded gets no update here.
  if (auto* Parent = dynamic_cast<TToDo*>(FindItem(idParent)))
    UpdateCompletion(Parent);
}

bool TToDoList::DeleteCompletedToDos(bool InTransaction)
{
  const int Days = TToDoOptions::DeleteCompletedDays;
  if (Count() == 0 || Days < 0)
    return false;
  SortByLevel(false);
  // With 30 days, a to-do completed 31 days ago goes and one completed 29 days ago stays. With 0
  // days, whatever was completed up to now goes.
  const TDateTime Threshold = Clock::Now() - Days;
  bool Deleted = false;
  TWriteTransaction Transaction(GetDB(), InTransaction);
  TSQL& SQL = GetDB().PrepareWriteSQL(1, QStringLiteral("delete from ToDoEditView where idToDo=:P0"));
  // Walks the level order backwards, so sub-to-dos go before their parents and a removed item
  // doesn't shift the indexes still to be visited.
  for (int I = Count() - 1; I >= 0; --I)
  {
    TToDo* ToDo = Items(I);
    if (ToDo->FCompletion >= 100 && !(ToDo->FCompleted > Threshold))
    {
      DeleteItem(ToDo, false, &SQL, true);
      Deleted = true;
    }
  }
  Transaction.Commit();
  return Deleted;
}

void TToDoList::Store(bool InTransaction)
{
  if (Count() == 0)
    return;
  TStatusText Status(QString(), GetLangStr(StoringToDosText), false);
  SortByLevel(false);
  TWriteTransaction Transaction(GetDB(), InTransaction);
  GetFields().Store(true);
  for (int I = 0; I < Count(); ++I)
  {
    Items(I)->Store(true);
    StatusProgress(I, Count() - 1);
  }
  Transaction.Commit();
}

void TToDoList::LoadFromStream(QIODevice& Stream)
{
  TBaseTaskList::LoadFromStream(Stream);
  // A to-do read as stored would share its id with the existing row, so it gets a new one. The
  // sub-to-dos are repointed in the same step, while the old id is still known: when parent 5
  // becomes 900, each FidParent of 5 becomes 900.
  for (int I = 0; I < Count(); ++I)
  {
    TToDo* ToDo = Items(I);
    if (!ToDo->GetIsStored())
      continue;
    const int64_t OldID = ToDo->GetidItem();
    const int64_t NewID = CreateID(itToDo);
    for (int J = 0; J < Count(); ++J)
      if (Items(J)->FidParent == OldID)
        Items(J)->FidParent = NewID;
    ToDo->SetidItem(NewID);
    // Reminders and links carry ids of their own, which the originals still use, so the copies
    // need fresh ones too.
    if (ToDo->HasReminderList())
    {
      TReminderList& Reminders = ToDo->GetReminders();
      for (int R = 0; R < Reminders.Count(); ++R)
        Reminders.Items(R)->FidReminder = GetRandInt64();
    }
    if (ToDo->HasNonTextLinks())
    {
      TLinkList& Links = ToDo->GetNonTextLinks();
      for (int L = 0; L < Links.Count(); ++L)
        Links[L]->FidLink = GetRandInt64();
    }
  }
  // Collected after the renumbering, so that new parent ids are found. A parent id from outside
  // the paste is missing here and is cleared to 0.
  QSet<int64_t> IDs;
  for (int I = 0; I < Count(); ++I)
    IDs.insert(Items(I)->GetidItem());
  for (int I = 0; I < Count(); ++I)
    if (Items(I)->FidParent > 0 && !IDs.contains(Items(I)->FidParent))
      Items(I)->FidParent = 0;
}

// ---------------------------------------------------------------------------------------------
// TToDoListInfoList

TToDoListInfoList::TToDoListInfoList(TDB& DB) : TTreeInfoList(DB, itToDoList)
{
  FNewName = GetLangStr(NewListText) + u' ';
  UseViews(QStringLiteral("ToDoList"), QStringLiteral("SelectedToDo"), QStringLiteral("ListIndex"));
}

// ---------------------------------------------------------------------------------------------
// Free routines

int32_t GetDefaultToDoList(TDB& DB, int32_t idAccount, bool InTransaction)
{
  return TToDoListInfoList(DB).GetDefault(idAccount, InTransaction);
}

int64_t GetToDoListAccess(TDB& DB, int32_t idList)
{
  return DB.ReadFieldAsInt64(QStringLiteral("select ReadAccess from ToDoListEditView where idToDoList=:P0"), idList);
}

void DeleteToDos(TDB& DB, const QString& IDs, bool ToTrash)
{
  if (SplitIDs(IDs).isEmpty())
    return;
  TToDoList ToDos(DB);
  ToDos.LoadAll();
  ToDos.DeleteItems(IDs, ToTrash, false);
}

void UndeleteToDos(TDB& DB, const QString& IDs, int32_t idList)
{
  const QStringList List = SplitIDs(IDs);
  if (List.isEmpty())
    return;
  // Account 0 searches the lists of every account. This comes before the transaction below, so a
  // newly made list is stored on its own.
  if (idList == 0)
    idList = GetDefaultToDoList(DB, 0, false);
  TWriteTransaction Transaction(DB, false);
  TSQL& Undelete = DB.PrepareWriteSQL(1, QStringLiteral("update ToDoEditView set Status=0 where idToDo=:P0"));
  for (const QString& ID : List)
  {
    Undelete.Params(0).SetAsInt64(ID.trimmed().toLongLong());
    Undelete.ExecQuery();
  }
  NoteWrittenItems(DB, itToDo, IDs, icRestored);
  // Only a completion of exactly 100 goes back to 0; a to-do at 60 keeps its progress.
  TSQL& Reopen =
    DB.PrepareWriteSQL(1, QStringLiteral("update ToDoEditView set Completion=0 where idToDo=:P0 and Completion=100"));
  for (const QString& ID : List)
  {
    Reopen.Params(0).SetAsInt64(ID.trimmed().toLongLong());
    Reopen.ExecQuery();
  }
  // Has to follow the status update, so that the restored to-dos count as active. It covers every
  // active to-do whose list is gone, not just the given ids.
  DB.ExecWriteSQL(1,
                  QStringLiteral("update ToDoEditView set idList=%1 where Status=0 and idList not in(select "
                                 "idToDoList from ToDoListEditView)")
                    .arg(idList),
                  true);
  // Also relies on the status update: a parent restored in the same call is already active, so its
  // sub-to-do stays below it. Restored without its parent, the sub-to-do moves to the top level.
  DB.ExecWriteSQL(1,
                  QStringLiteral("update ToDoEditView set idParent=0 where idParent<>0 and Status=0 and idParent not "
                                 "in(select idToDo from ToDoEditView where Status=0)"),
                  true);
  Transaction.Commit();
}

void DeleteCompletedToDos(TDB& DB, bool InTransaction)
{
  const int Days = TToDoOptions::DeleteCompletedDays;
  if (Days < 0)
    return;
  TWriteTransaction Transaction(DB, InTransaction);
  // One statement covers all matching rows, whether or not a list has them loaded.
  TSQL& SQL =
    DB.PrepareWriteSQL(1, QStringLiteral("delete from ToDoEditView where Completion>=100 and Completed<=:P0"));
  SetAsDateTime(SQL.Params(0), Clock::Now() - Days);
  SQL.ExecQuery();
  // Which to-dos went is not read: every view of to-dos looks again.
  TChangedItems::Note(DB, itToDo, 0, icDeleted);
  Transaction.Commit();
}

/*
 * Loads, streams and stores lists of events and to-dos. The load methods differ mainly in their
 * select; the rows then pass through LoadFromSQL, which makes one item per id and fills in the
 * categories. TBaseTaskList handles both kinds, while TTaskList adds the event statements,
 * remembered calendar defaults, series and deletion. Items hold pointers to a calendar list owned
 * elsewhere, so its deletions have to be followed. Some loads clear the list first and others
 * append to it, which callers combining them must mind.
 */
#include "model/types/TaskList.h"

#include <QIODevice>
#include <map>
#include <set>

#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/TaskField.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDoList.h"

namespace
{
constexpr int StoringEventsText = /*lang*/ 1002;

// Gives a select without a where clause; callers append their own.
QString LoadSelect(TItemType Type)
{
  const TItemTypeInfo& Info = GetItemTypeInfo(Type);
  return QStringLiteral("select %1 from %2").arg(QLatin1String(Info.LoadFields), QLatin1String(Info.LoadTable));
}
}

// ---------------------------------------------------------------------------------------------
// TBaseTaskList

TBaseTaskList::TBaseTaskList(TDB& DB, TItemType ItemType)
  : TZELKItemList(DB, ItemType), FFields(std::make_unique<TTaskFieldList>(DB, ItemType))
{
}

// Takes over the field definitions of Like instead of loading them again. The two lists then share
// one object, so definitions read from a stream into one are seen by the other. The items are not
// copied.
TBaseTaskList::TBaseTaskList(TDB& DB, const TBaseTaskList& Like)
  : TZELKItemList(DB, Like.GetItemType()), FFields(Like.FFields)
{
}

TBaseTaskList::~TBaseTaskList()
{
  // The items read the definitions and the calendar list while they go.
  SetCalendars(nullptr);
  // Members are destroyed before the base class, so items left for the base to clear would outlive
  // FFields.
  Clear();
}

// Items keep a plain pointer to their calendar. It is reset when the list is exchanged, when that
// one calendar is deleted and when the calendar list is cleared; otherwise it would dangle.
void TBaseTaskList::SetCalendars(TCalendarList* Value)
{
  if (FCalendars)
    for (int I = 0; I < Count(); ++I)
      Items(I)->FCalendar = nullptr;
  FCalendars = Value;
  if (!Value)
    return;
  Value->OnDelete = [this](TZELKItem& Calendar) {
    for (int I = 0; I < Count(); ++I)
      if (Items(I)->FCalendar == &Calendar)
        Items(I)->FCalendar = nullptr;
  };
  Value->OnClear = [this](TZELKItemList&) {
    for (int I = 0; I < Count(); ++I)
      Items(I)->FCalendar = nullptr;
  };
}

TBaseTask* TBaseTaskList::AddNew(TItemType ItemType)
{
  if (ItemType == itToDo)
  {
    TBaseTask* ToDo = static_cast<TBaseTask*>(Add(std::make_unique<TToDo>(this)));
    // A to-do has no calendar of its own choosing in an event list, so it is given the one set
    // aside for to-dos.
    if (auto* Events = dynamic_cast<TTaskList*>(this))
      ToDo->SetidCalendar(Events->GetToDosidCalendar());
    return ToDo;
  }
  // The cast is not checked: an event may only be asked of a list that really is a TTaskList.
  // LoadFromStream tests this before it calls.
  return static_cast<TBaseTask*>(Add(std::make_unique<TTask>(static_cast<TTaskList*>(this))));
}

// Makes an item that is to be filled from a row and is not in the list yet. Unlike AddNew, it sets
// no calendar.
std::unique_ptr<TZELKItem> TBaseTaskList::MakeItem(TItemType Kind)
{
  if (Kind == itToDo)
    return std::make_unique<TToDo>(this, TZELKItem::TFromRow{});
  return std::make_unique<TTask>(static_cast<TTaskList*>(this), TZELKItem::TFromRow{});
}

// Appends the rows from the current one to the last and closes the statement, so a caller cannot
// read on from it afterwards.
void TBaseTaskList::LoadFromSQL(TFbSQL& Statement)
{
  // Negative when the select has no such column; then no row is held back as private.
  const int ReadAccess = Statement.FieldIndex(QStringLiteral("ReadAccess"));
  // Counted from the end because the selects for events and to-dos may differ in length: with 40
  // columns the reminder time is at index 34.
  const int ShowTime = Statement.FieldCount() - 6;
  // The view joins every reminder of an item: one item per id, with its earliest reminder.
  std::map<int64_t, TBaseTask*> Loaded;
  for (; !Statement.Eof(); Statement.Next())
  {
    if (!FLoadPrivate && ReadAccess >= 0 && Statement.Fields(ReadAccess).AsInt64() == 0)
      continue;
    const int64_t ID = Statement.Fields(0).AsInt64();
    // Only repeated rows of this one statement are merged, as the map starts empty with each call.
    if (const auto Found = Loaded.find(ID); Found != Loaded.end())
    {
      const TDateTime Time = AsDateTime(Statement.Fields(ShowTime));
      TReminder& Own = Found->second->GetReminder();
      // A row without a time never replaces a reminder. Rows with 10:00, 9:00 and no time leave
      // the one at 9:00.
      if (!Time.IsNone() && (Own.GetTime().IsNone() || IsBefore(Time, Own.GetTime())))
        Own.LoadFromSQL(Statement);
      continue;
    }
    // The kind comes from the id itself, so one statement reader serves both kinds.
    std::unique_ptr<TZELKItem> Item = MakeItem(::GetItemType(ID));
    if (!Item)
      continue;
    Item->LoadFromSQL(Statement);
    Loaded[ID] = static_cast<TBaseTask*>(Add(std::move(Item)));
  }
  // Closed before the categories are loaded, as that runs a read of its own.
  Statement.Close();
  LoadCategories();
}

// Appends to the list without clearing it. Each id is read on its own, and an id with no matching
// row adds nothing.
void TBaseTaskList::Load(const QString& IDs)
{
  const QStringList List = SplitIDs(IDs);
  if (List.isEmpty())
    return;
  const QString SQLText =
    QStringLiteral("select %1 from %2 where %3 and %4=:P0")
      .arg(FLoadFields, FLoadTable, FSelectStr, QLatin1String(GetItemTypeInfo(GetItemType()).IDField));
  for (const QString& ID : List)
    LoadOne(SQLText, ID);
  LoadCategories();
}

void TBaseTaskList::LoadOne(const QString& SQLText, const QString& ID)
{
  TSQL& SQL = GetDB().PrepareReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  // Text that is not a number converts to 0, so it is looked up as id 0 instead of raising an
  // error.
  SQL.Params(0).SetAsInt64(ID.trimmed().toLongLong());
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

// Sorts the ids by the kind they name and appends events first, then to-dos, whatever their order
// in IDs. Ids of a kind not asked for are skipped, as are to-dos not shown in the schedule.
void TBaseTaskList::Load(const QString& IDs, uint8_t Kinds)
{
  const QStringList List = SplitIDs(IDs);
  if (List.isEmpty())
    return;
  const auto Run = [&](TItemType Type, const QString& SQLText) {
    for (const QString& ID : List)
      if (::GetItemType(ID.trimmed().toLongLong()) == Type)
        LoadOne(SQLText, ID);
  };
  if (Kinds & tkEvents)
    Run(itTask, LoadSelect(itTask) + QStringLiteral(" where %1 and idTask=:P0").arg(FSelectStr));
  if ((Kinds & tkToDos))
    Run(itToDo, LoadSelect(itToDo) + QStringLiteral(" where %1 and idToDo=:P0 and ShowInSch=1").arg(FSelectStr));
  LoadCategories();
}

// Replaces the contents. The state is fixed to Status=0 here, so FSelectStr plays no part, even in
// a list made for deleted items.
void TBaseTaskList::Load(uint8_t Kinds)
{
  Clear();
  const auto Run = [&](const QString& SQLText) {
    TSQL& SQL = GetDB().ExecReadSQL(SQLText);
    TStatementCloser Closer(SQL);
    LoadFromSQL(SQL);
  };
  if (Kinds & tkEvents)
    Run(LoadSelect(itTask) + QStringLiteral(" where Status=0"));
  if ((Kinds & tkToDos))
    Run(LoadSelect(itToDo) + QStringLiteral(" where Status=0 and ShowInSch=1"));
}

void TBaseTaskList::LoadTimeInterval(TDateTime FromTime, TDateTime ToTime, uint8_t Kinds)
{
  Clear();
  if (Kinds & tkEvents)
    LoadWindow(LoadSelect(itTask) + QStringLiteral(" where (EndTime>:P0 or EndTime=:P1 and EndTime=StartTime) and "
                                                   "StartTime<:P2 and Status=0"),
               FromTime, FromTime, ToTime);
  // A scheduled to-do without due time (end 0) is in every window it starts before.
  if ((Kinds & tkToDos))
    LoadWindow(LoadSelect(itToDo) +
                 QStringLiteral(" where (EndTime>:P0 or EndTime=:P1) and StartTime<:P2 and Status=0 and ShowInSch=1"),
               FromTime, TDateTime(), ToTime);
}

// The text must have exactly the parameters P0 to P2, in the order in which they are bound here.
void TBaseTaskList::LoadWindow(const QString& SQLText, TDateTime P0, TDateTime P1, TDateTime P2)
{
  TSQL& SQL = GetDB().PrepareReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  SetAsDateTime(SQL.Params(0), P0);
  SetAsDateTime(SQL.Params(1), P1);
  SetAsDateTime(SQL.Params(2), P2);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

// Appends the children of an item, level by level if Recursively. ExcludeID applies to the first
// level only, as the calls below it pass 0.
void TBaseTaskList::LoadChilds(int64_t idParent, int64_t ExcludeID, bool Recursively)
{
  const int First = Count();
  {
    // The block ends the use of this statement before the recursion prepares the same text again.
    TSQL& SQL = GetDB().PrepareReadSQL(
      QStringLiteral("select %1 from %2 where %3 and idParent=:P0 and %4<>:P1 order by StartTime,EndTime")
        .arg(FLoadFields, FLoadTable, FSelectStr, QLatin1String(GetItemTypeInfo(GetItemType()).IDField)));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(idParent);
    SQL.Params(1).SetAsInt64(ExcludeID);
    SQL.ExecQuery();
    LoadFromSQL(SQL);
  }
  if (!Recursively)
    return;
  // The end is fixed before the recursion appends more. If two children land at 3 and 4, only
  // those are walked here; grandchildren from 5 on are handled by the inner calls.
  const int Last = Count();
  for (int I = First; I < Last; ++I)
    // An item that is its own parent (a series master) has no further children to walk.
    if (Get(I)->GetidItem() != idParent)
      LoadChilds(Get(I)->GetidItem(), 0, true);
}

// Replaces the bare category ids of the items by full categories, with one read for the whole
// list. An id that is not found keeps what the item had.
void TBaseTaskList::LoadCategories()
{
  if (Count() == 0)
    return;
  TCategoryList Categories(GetDB());
  Categories.Load(AllCategoryTypes);
  for (int I = 0; I < Count(); ++I)
  {
    TCategory& Category = Items(I)->GetCategory();
    if (Category.FidCategory == 0)
      continue;
    if (TCategory* Found = Categories.FindCategory(Category.FidCategory))
    {
      // The handler is taken off during Assign, so that filling in loaded data does not reach the
      // item as a change. It is set to null explicitly because a moved-from std::function may
      // still hold something.
      auto Handler = std::move(Category.FOnChanged);
      Category.FOnChanged = nullptr;
      Category.Assign(Found, true);
      Category.FOnChanged = std::move(Handler);
    }
  }
}

// Writes the field definitions, the count, and then a kind byte before each item. LoadFromStream
// reads in the same order, so both must change together.
void TBaseTaskList::StoreToStream(QIODevice& Stream)
{
  FFields->StoreToStream(Stream);
  StoreValueToStream<int32_t>(Stream, Count());
  for (int I = 0; I < Count(); ++I)
  {
    StoreValueToStream<uint8_t>(Stream, ::GetItemType(Get(I)->GetidItem()));
    Get(I)->StoreToStream(Stream);
  }
}

// Replaces the contents. When it throws, the items read so far stay in the list, and the caller
// has to clear them as ReadTaskClipboard does.
void TBaseTaskList::LoadFromStream(QIODevice& Stream)
{
  Clear();
  FFields->LoadFromStream(Stream);
  const int32_t Number = LoadCountFromStream(Stream, 1);
  for (int32_t I = 0; I < Number; ++I)
  {
    const auto Kind = static_cast<TItemType>(LoadValueFromStream<uint8_t>(Stream));
    // The bytes may come from any program: an item of a kind the list cannot hold is refused,
    // not made into an item of the wrong class.
    if (Kind != itToDo && (Kind != itTask || !dynamic_cast<TTaskList*>(this)))
      throw EReadError(QStringLiteral("Stream read error: an item of kind %1 in a list of kind %2")
                         .arg(int(Kind))
                         .arg(int(GetItemType())));
    TBaseTask* Item = AddNew(Kind);
    Item->LoadFromStream(Stream);
    // Its id is looked up in the vault by the kind it names, whose ids may be of another width.
    if (Item->GetidItem() > 0 && ::GetItemType(Item->GetidItem()) != Kind)
      throw EReadError(QStringLiteral("Stream read error: an item of kind %1 with the id of kind %2")
                         .arg(int(Kind))
                         .arg(int(::GetItemType(Item->GetidItem()))));
  }
}

// ---------------------------------------------------------------------------------------------
// TTaskList

TTaskList::TTaskList(TDB& DB, bool Deleted) : TBaseTaskList(DB, itTask)
{
  InitStatements(Deleted);
}

// Takes over the calendar defaults and their access as well, which spares the new list the
// lookups.
TTaskList::TTaskList(TDB& DB, const TTaskList& Like)
  : TBaseTaskList(DB, Like), FDefaultidAccount(Like.FDefaultidAccount), FDefaultidCalendar(Like.FDefaultidCalendar),
    FDefaultCalendarAccess(Like.FDefaultCalendarAccess), FLastidCalendar(Like.FLastidCalendar),
    FLastCalendarAccess(Like.FLastCalendarAccess), FToDosidCalendar(Like.FToDosidCalendar)
{
  // Whether Like holds deleted items is told from its condition text, so this literal must match
  // the one InitStatements sets.
  InitStatements(Like.FSelectStr == QLatin1String("Status=1"));
}

// The insert, short insert and update use the same number for the same column, so one binding
// order fits all of them.
void TTaskList::InitStatements(bool Deleted)
{
  FStoreNewSQL = QStringLiteral(
    "insert into TaskEditView (idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Category,"
    "Completion,Exclusive,Repeating,AllDay,Completed,idContact,idField,ReadAccess,WriteAccess,Text2,Tags,Calendar,"
    "GoogleMeeting,FieldsData,FieldsData2,RepeatRule,idTask) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,"
    ":P12,:P13,:P14,:P15,:P16,:P17,:P18,:P19,:P20,:P21,:P22,:P23,:P24,:P25,:P26)");
  // Leaves out Text2, FieldsData2 and RepeatRule, and with them P19, P24 and P25; the other
  // numbers are not closed up.
  FStoreNewShortSQL = QStringLiteral(
    "insert into TaskEditView (idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Category,"
    "Completion,Exclusive,Repeating,AllDay,Completed,idContact,idField,ReadAccess,WriteAccess,Tags,Calendar,"
    "GoogleMeeting,FieldsData,idTask) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,"
    ":P16,:P17,:P18,:P20,:P21,:P22,:P23,:P26)");
  FStoreUpdSQL = QStringLiteral(
    "update TaskEditView set idParent=:P0,Created=:P1,LastChanged=:P2,StartTime=:P3,EndTime=:P4,Title=:P5,"
    "Location=:P6,Text=:P7,Priority=:P8,Category=:P9,Completion=:P10,Exclusive=:P11,Repeating=:P12,AllDay=:P13,"
    "Completed=:P14,idContact=:P15,idField=:P16,ReadAccess=:P17,WriteAccess=:P18,Text2=:P19,Tags=:P20,Calendar=:P21,"
    "GoogleMeeting=:P22,FieldsData=:P23,FieldsData2=:P24,RepeatRule=:P25 where idTask=:P26");
  FUserDataUpdSQL = QStringLiteral("update TaskUserDataView set TaskIndex=:P0 where idTask=:P1");
  FUserDataNewSQL = QStringLiteral("insert into TaskUserDataView (TaskIndex,idTask) values(:P0,:P1)");
  FSelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
}

TTask* TTaskList::AddNew()
{
  return static_cast<TTask*>(Add(std::make_unique<TTask>(this)));
}

TBaseTask* TTaskList::AddNew(TItemType ItemType)
{
  if (ItemType == itTask)
    return AddNew();
  return TBaseTaskList::AddNew(ItemType);
}

// Looked up on first use, within the default account. 0 stands for not known yet, so a lookup that
// finds nothing is repeated at the next call.
int32_t TTaskList::GetDefaultidCalendar()
{
  if (FDefaultidCalendar == 0)
    SetDefaultidCalendar(GetDefaultCalendar(GetDB(), FDefaultidAccount, GetDB().InTransaction(1)));
  return FDefaultidCalendar;
}

int32_t TTaskList::GetToDosidCalendar()
{
  if (FToDosidCalendar == 0)
    FToDosidCalendar = GetToDosCalendar(GetDB(), GetDB().InTransaction(1));
  return FToDosidCalendar;
}

void TTaskList::SetDefaultidAccount(int32_t Value)
{
  if (Value == FDefaultidAccount)
    return;
  FDefaultidAccount = Value;
  // The default belongs to the former account, so it is dropped and looked up again when next
  // needed.
  FDefaultidCalendar = 0;
  FDefaultCalendarAccess = -1;
}

void TTaskList::SetDefaultidCalendar(int32_t Value)
{
  if (Value == FDefaultidCalendar)
    return;
  FDefaultidCalendar = Value;
  // Read together with the id, so that GetCalendarAccess can answer for the default calendar
  // without a lookup.
  FDefaultCalendarAccess = ::GetCalendarAccess(GetDB(), Value);
}

// Remembers two answers, for the default calendar and for the one last asked about. With default
// 3, asking for 5, 5, 7, 5 looks up three times. Id 0 is looked up each time, and a later change
// in the vault is not noticed while an answer is remembered.
int64_t TTaskList::GetCalendarAccess(int32_t idCalendar)
{
  if (idCalendar == FDefaultidCalendar && idCalendar != 0)
    return FDefaultCalendarAccess;
  if (idCalendar != FLastidCalendar || FLastidCalendar == 0)
  {
    FLastidCalendar = idCalendar;
    FLastCalendarAccess = ::GetCalendarAccess(GetDB(), idCalendar);
  }
  return FLastCalendarAccess;
}

void TTaskList::DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction)
{
  const QStringList List = SplitIDs(IDs);
  if (List.isEmpty())
    return;
  TWriteTransaction Transaction(GetDB(), InTransaction);
  for (const QString& ID : List)
  {
    // Only items in this list are deleted; other ids are passed over. The index is found anew for
    // each id, since Delete moves the items behind it.
    const int Index = IndexOfItem(ID.trimmed().toLongLong());
    if (Index < 0)
      continue;
    // The vault comes first, as the item is still needed for it and is gone after Delete.
    DeleteTask(Items(Index), 0, ToTrash, true);
    Delete(Index);
  }
  Transaction.Commit();
}

// Condition becomes part of the SQL text as it stands. The callers here build it from fixed text
// and integers.
void TTaskList::LoadWhere(const QString& Condition)
{
  Clear();
  TSQL& SQL = GetDB().ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and %4 order by StartTime,EndTime")
                                    .arg(FLoadFields, FLoadTable, FSelectStr, Condition));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TTaskList::LoadAccount(int32_t idAccount, TDateTime FromTime, TDateTime ToTime)
{
  Clear();
  // Also makes this the account in which the default calendar is looked for.
  SetDefaultidAccount(idAccount);
  const QString InAccount =
    QStringLiteral("Calendar in(select idCalendar from CalendarEditView where idAccount=%1)").arg(idAccount);
  // A window needs both ends; if either is missing, the whole account is loaded.
  if (FromTime.IsNone() || ToTime.IsNone())
  {
    LoadWhere(InAccount);
    return;
  }
  LoadWindow(QStringLiteral("select %1 from %2 where %3 and (EndTime>:P0 or EndTime=:P1 and EndTime=StartTime) and "
                            "StartTime<:P2 and %4 order by StartTime,EndTime")
               .arg(FLoadFields, FLoadTable, FSelectStr, InAccount),
             FromTime, FromTime, ToTime);
}

void TTaskList::LoadCalendar(int32_t idCalendar)
{
  LoadWhere(QStringLiteral("Calendar=%1").arg(idCalendar));
}

void TTaskList::LoadExclusive(int32_t idCalendar)
{
  LoadWhere(QStringLiteral("Calendar=%1 and Exclusive>0").arg(idCalendar));
}

void TTaskList::LoadForContactField(int32_t idField, int64_t idContact)
{
  // The ids are bound, never pasted: a pasted list once lost the blank before "order by".
  Clear();
  TSQL& SQL = GetDB().PrepareReadSQL(
    QStringLiteral("select %1 from %2 where %3 and idField=:P0 and idContact=:P1 order by StartTime,EndTime")
      .arg(FLoadFields, FLoadTable, FSelectStr));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idField);
  SQL.Params(1).SetAsInt64(idContact);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

// Appends without clearing. A master is its own parent, so it is found along with its occurrences.
void TTaskList::LoadSerie(int64_t idParent)
{
  TSQL& SQL =
    GetDB().PrepareReadSQL(QStringLiteral("select %1 from %2 where %3 and idParent=:P0 order by StartTime,EndTime")
                             .arg(FLoadFields, FLoadTable, FSelectStr));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idParent);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

// Adds the masters that the loaded occurrences refer to but the list lacks, and with DeleteChild
// removes the occurrences. If 71 and 72 belong to master 70, the set holds 70 once, both go and 70
// is loaded.
void TTaskList::LoadRepeating(bool DeleteChild)
{
  std::set<int64_t> IDs;
  // Runs backwards because Delete shifts the items behind the index.
  for (int I = Count() - 1; I >= 0; --I)
  {
    TTask* Task = Items(I);
    const int64_t Parent = Task->FidParent;
    if (Parent == 0)
      continue;
    // An occurrence changed individually does not call for its master, though DeleteChild removes
    // it all the same.
    if (Task->GetRepeating() != 2 && !FindItem(Parent))
      IDs.insert(Parent);
    // A master has its own id as parent and therefore stays.
    if (DeleteChild && Parent != Task->GetidItem())
      Delete(I);
  }
  if (IDs.empty())
    return;
  QStringList Numbers;
  for (int64_t ID : IDs)
    Numbers << QString::number(ID);
  TSQL& SQL = GetDB().ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and idTask in(%4)")
                                    .arg(FLoadFields, FLoadTable, FSelectStr, Numbers.join(u',')));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

// Writes the items within one transaction, or within the caller's when InTransaction is set. An
// exception from an item leaves before Commit is reached.
void TTaskList::Store(bool InTransaction, bool ShowStatus)
{
  if (Count() == 0)
    return;
  // Held by a pointer so that the status text exists only when asked for and goes away on every
  // way out.
  std::unique_ptr<TStatusText> Status;
  if (ShowStatus)
    Status = std::make_unique<TStatusText>(QString(), GetLangStr(StoringEventsText), false);
  TWriteTransaction Transaction(GetDB(), InTransaction);
  for (int I = 0; I < Count(); ++I)
  {
    Items(I)->Store(true);
    if (ShowStatus)
      StatusProgress(I, Count() - 1);
  }
  Transaction.Commit();
}

// Registers how to make a list for each of the two item types, so that code knowing only the type
// can get one. This has to run before such code asks.
void InstallTaskItemListMakers()
{
  SetItemListMaker(itTask, [](TDB& DB, bool Deleted) { return std::make_unique<TTaskList>(DB, Deleted); });
  SetItemListMaker(itToDo, [](TDB& DB, bool Deleted) { return std::make_unique<TToDoList>(DB, Deleted); });
}

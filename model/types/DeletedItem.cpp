#include "model/types/DeletedItem.h"

#include <QStringList>

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/TagText.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "model/items/WriteTransaction.h"

namespace
{
// How the live rows of one kind are read as light rows. The kinds are read in this order.
struct TAllItemsKind
{
  TItemType Type;
  const char* IDColumn;
  const char* ParentColumn;
  const char* SubjectColumn;
  const char* Masks;
  const char* LastColumn;
  const char* View;
  bool Filtered;  // has a trash status to leave out
};

constexpr TAllItemsKind AllItemsKinds[] = {
  {itContact, "idContact", "0", "Subject", "ReadAccess,WriteAccess", "0", "ContactEditView", true},
  {itContGroup, "idContact", "idParent", "Subject", "ReadAccess,WriteAccess", "0", "GroupEditView", true},
  {itNote, "idNote", "idParent", "Title", "ReadAccess,WriteAccess", "0", "NoteEditView", true},
  {itTask, "idTask", "idParent", "Title", "ReadAccess,WriteAccess", "Repeating", "TaskEditView", true},
  {itToDo, "idToDo", "idParent", "Title", "ReadAccess,WriteAccess", "0", "ToDoEditView", true},
  {itNoteTab, "idNoteTab", "idNote", "Name", "ReadAccess,WriteAccess", "0", "NoteTabEditView", true},
  // Messages belong to their mailbox alone: no masks, no trash.
  {itMessage, "idMessage", "0", "Subject", "-1,-1", "0", "MessageView", false},
  {itPassEntry, "idPassEntry", "0", "Subject", "ReadAccess,WriteAccess", "0", "PassEntryEditView", true},
  {itPassGroup, "idPassGroup", "idParent", "Subject", "ReadAccess,WriteAccess", "0", "PassGroupEditView", true},
};

const TAllItemsKind* FindKind(TItemType Type)
{
  for (const TAllItemsKind& Kind : AllItemsKinds)
    if (Kind.Type == Type)
      return &Kind;
  return nullptr;
}

QString RowSelect(const TAllItemsKind& Kind)
{
  return QStringLiteral("select %1,%2,%3,Created,LastChanged,null,%4,null,%5,%6 from %7")
    .arg(QString::number(Kind.Type), QLatin1String(Kind.IDColumn), QLatin1String(Kind.ParentColumn),
         QLatin1String(Kind.SubjectColumn), QLatin1String(Kind.Masks), QLatin1String(Kind.LastColumn),
         QLatin1String(Kind.View));
}

// The where clause of a kind's rows in the all-items list: live rows only unless
// IncludeDeleted, and of events only single ones and series masters unless IncludeOccurrences.
QString RowsFilter(const TAllItemsKind& Kind, bool IncludeDeleted, bool IncludeOccurrences)
{
  QStringList Conditions;
  if (Kind.Filtered && !IncludeDeleted)
    Conditions << QStringLiteral("Status=0");
  if (Kind.Type == itTask && !IncludeOccurrences)
    Conditions << QStringLiteral("(idParent=0 or idParent=idTask)");
  return Conditions.isEmpty() ? QString() : QLatin1String(" where ") + Conditions.join(QLatin1String(" and "));
}

template <typename F>
void ForEachKind(TItemTypes ItemTypes, F&& Apply)
{
  for (const TAllItemsKind& Kind : AllItemsKinds)
    if ((ItemTypes & ItemTypeBit(Kind.Type)) != 0 && Params::IsItemEnabled(Kind.Type))
      Apply(Kind);
}

// The kinds whose earlier versions the vault keeps, with their history views.
template <typename F>
void ForEachHistoryView(F&& Apply)
{
  for (int Type = 0; Type < ItemTypeCount; ++Type)
  {
    const char* View = GetItemTypeInfo(static_cast<TItemType>(Type)).HistoryView;
    if (*View)
      Apply(QLatin1String(View));
  }
}
}

// ---------------------------------------------------------------------------------------------
// TDeletedItem

uint8_t TDeletedItem::GetStatus() const
{
  return ItemStatusOf(static_cast<int64_t>(FReadAccess));
}

QString TDeletedItem::GetAttachmentNames()
{
  if (!FAttNamesLoaded)
    UpdateAttachmentNames();
  return FAttachmentNames;
}

void TDeletedItem::UpdateAttachmentNames()
{
  // A series member keeps no attachments of its own: they are its master's.
  const int64_t Owner = GetItemType(FidItem) == itTask && FidParent != 0 ? FidParent : FidItem;
  FAttachmentNames = ReadAttachmentNames(FList->GetDB(), Owner, FItemType == itMessage);
  FAttNamesLoaded = true;
}

void TDeletedItem::LoadFromSQL(TFbSQL& Row)
{
  FItemType = static_cast<TItemType>(Row.Fields(0).AsInteger());
  FidItem = Row.Fields(1).AsInt64();
  FidParent = Row.Fields(2).AsInt64();
  FCreated = AsDateTime(Row.Fields(3));
  if (FItemType == itMessage)
    FCreated = UTCToLocalDateTime(FCreated);
  FLastChanged = AsDateTime(Row.Fields(4));
  FDeleted = AsDateTime(Row.Fields(5));
  FSubject = Row.Fields(6).AsUTF8String();
  if (FItemType == itNote || FItemType == itTask || FItemType == itToDo)
    FSubject = TagTextToText(FSubject);
  FPath = Row.Fields(7).AsUTF8String();
  if (Row.FieldCount() > 9)
  {
    FReadAccess = static_cast<uint64_t>(Row.Fields(8).AsInt64());
    FWriteAccess = static_cast<uint64_t>(Row.Fields(9).AsInt64());
  }
}

// ---------------------------------------------------------------------------------------------
// TDeletedItemList

void TDeletedItemList::LoadFromSQL(TFbSQL& SQL)
{
  for (; !SQL.Eof(); SQL.Next())
    // The whole mask decides: an item shared only with users of the upper 32 bits is no
    // private item.
    if (FLoadPrivate || SQL.FieldCount() < 9 || SQL.Fields(8).AsInt64() != 0)
      Append(std::make_unique<TDeletedItem>(this))->LoadFromSQL(SQL);
  SQL.Close();
}

void TDeletedItemList::LoadAll()
{
  Clear();
  TSQL& SQL = FDB.ExecReadSQL(QStringLiteral("select * from TrashView"));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TDeletedItemList::Load(int64_t idItem)
{
  TSQL& SQL = FDB.ExecReadSQL(QStringLiteral("select * from TrashView where idItem=") + QString::number(idItem));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

// ---------------------------------------------------------------------------------------------
// TAllItemList

void TAllItemList::Load(TItemTypes ItemTypes, bool IncludeDeleted, bool IncludeOccurrences)
{
  Clear();
  ForEachKind(ItemTypes, [&](const TAllItemsKind& Kind) {
    TSQL& SQL = GetDB().ExecReadSQL(RowSelect(Kind) + RowsFilter(Kind, IncludeDeleted, IncludeOccurrences));
    TStatementCloser Closer(SQL);
    LoadFromSQL(SQL);
  });
}

void TAllItemList::LoadByID(bool IncludeDeleted, int64_t ID)
{
  const TAllItemsKind* Kind = FindKind(GetItemType(ID));
  if (!Kind || !Params::IsItemEnabled(Kind->Type))
    return;
  QString SQLText =
    RowSelect(*Kind) + QLatin1String(" where ") + QLatin1String(Kind->IDColumn) + u'=' + QString::number(ID);
  if (Kind->Filtered && !IncludeDeleted)
    SQLText += QLatin1String(" and Status=0");
  TSQL& SQL = GetDB().ExecReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

// ---------------------------------------------------------------------------------------------
// Counts and history

int AllItemsCount(TDB& DB, TItemTypes ItemTypes, bool IncludeDeleted, bool IncludeOccurrences)
{
  int Count = 0;
  ForEachKind(ItemTypes, [&](const TAllItemsKind& Kind) {
    Count += DB.ReadFieldAsInteger(
      QStringLiteral("select count(%1) from %2").arg(QLatin1String(Kind.IDColumn), QLatin1String(Kind.View)) +
      RowsFilter(Kind, IncludeDeleted, IncludeOccurrences));
  });
  return Count;
}

int GetHistoryCount(TDB& DB)
{
  int Count = 0;
  ForEachHistoryView([&](const QString& View) {
    Count += DB.ReadFieldAsInteger(QLatin1String("select count(idHistory) from ") + View);
  });
  return Count;
}

void DeleteItemsHistory(TDB& DB, int Days, int Count)
{
  // Both limits 0 mean "keep without limit", not "keep nothing": the main window prunes with
  // the configured days at every close, and a user who set no limit loses no versions.
  if (Days <= 0 && Count <= 0)
    return;
  TWriteTransaction Transaction(DB, false);
  for (int Type = 0; Type < ItemTypeCount; ++Type)
  {
    const TItemTypeInfo& Info = GetItemTypeInfo(static_cast<TItemType>(Type));
    if (!*Info.HistoryView)
      continue;
    const QLatin1String View(Info.HistoryView);
    if (Days > 0)
      DB.ExecWriteSQL(1, QStringLiteral("delete from %1 where LastChanged+%2<current_timestamp").arg(View).arg(Days),
                      true);
    // The newest Count of each item stay: one busy item must not take the history of the others.
    if (Count > 0)
      DB.ExecWriteSQL(1,
                      QStringLiteral("delete from %1 H where (select count(*) from %1 N where N.%3=H.%3 and "
                                     "N.idHistory>H.idHistory)>=%2")
                        .arg(View)
                        .arg(Count)
                        .arg(QLatin1String(Info.IDField)),
                      true);
  }
  Transaction.Commit();
}

void DeleteAllItemsHistory(TDB& DB)
{
  TWriteTransaction Transaction(DB, false);
  ForEachHistoryView([&](const QString& View) { DB.ExecWriteSQL(1, QLatin1String("delete from ") + View, true); });
  Transaction.Commit();
}

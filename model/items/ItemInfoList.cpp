/*
 * Loads id, last change, reminder time and parent of many items with one select, and finds records
 * by id. Both Load calls empty the list and end in LoadRows, which tells the columns apart by
 * their number and by WithShowTime, so the column order of the select is a contract between them.
 * Add marks the index as out of date, and IndexOfItem rebuilds it when next asked.
 */
#include "model/items/ItemInfoList.h"

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"

#include <algorithm>

namespace
{
// The view that loads a type in full, or empty when there is none.
QString ItemInfoFullView(TItemType ItemType)
{
  // Indexed by the item type's number, so the names must stay in step with the enumeration. An
  // empty name makes a full Load of that type throw.
  static const char* const Views[ItemTypeCount] = {
    "ContactEditView",   "GroupEditView",     "NoteFullView",       "TaskFullView",        "ToDoFullView",
    "AttachmentFullView", "NoteTabEditView",  "MessageView",        "",                    "",
    "PassEntryEditView", "PassGroupEditView", "NoteTreeEditView",   "ToDoListEditView",    "MailIdentityView",
    "MailSMTPServerView", "AnchorFullView",   "CalendarFullView",
  };
  return ItemType < ItemTypeCount ? QString::fromLatin1(Views[ItemType]) : QString();
}
}

void TZELKItemInfoList::Load(TDB& DB, TItemType ItemType, bool Full, const QString& Filter)
{
  // Cleared before the type and view are checked, so a Load that throws there leaves the list
  // empty.
  Clear();
  const TItemTypeInfo& Info = GetItemTypeInfo(ItemType);
  const QString Table = Full ? ItemInfoFullView(ItemType) : QString::fromLatin1(Info.EditView);
  if (Table.isEmpty())
    throw Exception(QStringLiteral("Items of type %1 cannot be listed in full").arg(int(ItemType)));
  const bool WithShowTime = Full && (ItemType == itTask || ItemType == itToDo);
  QString Tail = WithShowTime ? QStringLiteral(",ShowTime") : QString();
  const QString Parent = ParentIDField(ItemType);
  if (!Parent.isEmpty())
    Tail += ',' + Parent;
  QString SQLText = QStringLiteral("select %1,LastChanged%2 from %3").arg(QLatin1String(Info.IDField), Tail, Table);
  if (!Filter.isEmpty())
    SQLText += QStringLiteral(" where ") + Filter;
  LoadRows(DB, SQLText, WithShowTime);
}

void TZELKItemInfoList::Load(TDB& DB, const QString& SQLText)
{
  Clear();
  LoadRows(DB, SQLText, false);
}

void TZELKItemInfoList::LoadRows(TDB& DB, const QString& SQLText, bool WithShowTime)
{
  TSQL& SQL = DB.ExecReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  const int Columns = SQL.FieldCount();
  for (; !SQL.Eof(); SQL.Next())
  {
    TZELKItemInfo Info;
    Info.idItem = SQL.Fields(0).IsNull() ? 0 : SQL.Fields(0).AsInt64();
    Info.LastChanged = AsDateTime(SQL.Fields(1)).Value();
    if (WithShowTime && Columns > 2)
      Info.ReminderTime = AsDateTime(SQL.Fields(2)).Value();
    // The parent, when selected, is the last column. Three columns with ShowTime hold no parent;
    // three without it have the parent in column 2; four have ShowTime in column 2 and the parent
    // in column 3.
    if (Columns > 2 && !(WithShowTime && Columns == 3))
      Info.idParent = SQL.Fields(Columns - 1).IsNull() ? 0 : SQL.Fields(Columns - 1).AsInt64();
    Add(Info);
  }
}

int TZELKItemInfoList::Add(const TZELKItemInfo& Info)
{
  FIndexed = false;
  return TMemList::Add(std::make_unique<TZELKItemInfo>(Info));
}

int TZELKItemInfoList::IndexOfItem(int64_t idItem)
{
  if (Count() == 0)
    return -1;
  if (!FIndexed)
  {
    FIDs.clear();
    FIDs.reserve(Count());
    for (int I = 0; I < Count(); ++I)
      FIDs.emplace_back((*this)[I]->idItem, I);
    std::sort(FIDs.begin(), FIDs.end());
    FIndexed = true;
  }
  // -1 sorts before every real index, so the search lands on the first pair of that id. With (5,1)
  // and (7,0), asking for 7 finds (7,0) and returns 0; asking for 6 also lands on (7,0), whose id
  // differs, and returns -1.
  const auto It = std::lower_bound(FIDs.begin(), FIDs.end(), std::make_pair(idItem, -1));
  return It != FIDs.end() && It->first == idItem ? It->second : -1;
}

void TZELKItemInfoList::Clear()
{
  TMemList::Clear();
  FIDs.clear();
  FIndexed = false;
}

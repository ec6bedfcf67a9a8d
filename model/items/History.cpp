/*
 * Lists the earlier versions of an item and copies one back into the item's row. Both directions
 * depend on the HistoryColumns table: a type without an entry there loads as an empty list and
 * cannot be restored. Load reads the history view of the item's type into THistoryItem entries,
 * and Restore builds a merge from history view to edit view out of the entry's idHistory and the
 * table's column list. A note is the special case in both, as its versions may consist of changed
 * tabs.
 */
#include "model/items/History.h"

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/TagText.h"
#include "model/items/ItemType.h"
#include "model/items/WriteTransaction.h"

namespace
{
// The item of a version is gone, or the user may not change it.
constexpr int NotRestorableText = /*lang*/ 3406;

struct THistoryColumns
{
  TItemType ItemType;
  const char* Title;
  const char* Restored;
};

// The types that keep history: the column that titles a version and the columns a restore
// copies back.
const THistoryColumns HistoryColumns[] = {
  {itContact, "Subject", "idContact,Subject,FieldsData,ReadAccess,WriteAccess,FieldsData2,Tags,Picture"},
  {itContGroup, "Subject", "idContact,Subject,FieldsData,ReadAccess,WriteAccess,FieldsData2,Tags"},
  {itNote, "Title", "idNote,Title,IconIndex,ReadAccess,WriteAccess,Tags"},
  {itTask, "Title",
   "idTask,StartTime,EndTime,Title,Location,Text,Priority,Completion,Exclusive,Repeating,AllDay,Completed,Category,"
   "idEditor,ReadAccess,WriteAccess,Text2,Tags,Calendar"},
  {itToDo, "Title",
   "idToDo,Title,Text,StartTime,EndTime,Location,Priority,Completion,Completed,Category,ShowInSch,ReadAccess,"
   "WriteAccess,Text2,Tags,FieldsData,FieldsData2,Floating"},
  {itNoteTab, "Name", "idNoteTab,Name,Text,FormatedText,Color,ReadAccess,WriteAccess,Text2,BackColor"},
  {itPassEntry, "Subject", "idPassEntry,Subject,FieldsData,ReadAccess,WriteAccess,FieldsData2,Tags,IconIndex"},
};

// Gives null for a type without history, which callers must check. Restore relies on the itNoteTab
// entry without checking, so that entry has to stay in the table.
const THistoryColumns* FindColumns(TItemType ItemType)
{
  for (const THistoryColumns& Columns : HistoryColumns)
    if (Columns.ItemType == ItemType)
      return &Columns;
  return nullptr;
}

QString Latin(const char* Text)
{
  return QString::fromLatin1(Text);
}
}

QString GetUpdateFields(const QString& Columns)
{
  // Each part starts with a comma because the result is appended to a set list that already holds
  // LastChanged: "idNote,Title" gives ",C.idNote=H.idNote,C.Title=H.Title". Setting the id changes
  // nothing, as the merge joins on it.
  QString Result;
  for (const QString& Column : Columns.split(',', Qt::SkipEmptyParts))
    Result += QStringLiteral(",C.%1=H.%1").arg(Column.trimmed());
  return Result;
}

THistoryItem* THistoryList::AddNew()
{
  return Append(std::make_unique<THistoryItem>(this));
}

void THistoryList::Load(int64_t idItem)
{
  Clear();
  const TItemType ItemType = GetItemType(idItem);
  const THistoryColumns* Columns = FindColumns(ItemType);
  if (!Columns)
    return;
  const TItemTypeInfo& Info = GetItemTypeInfo(ItemType);
  // Both queries give the same five columns in the same order, as the loop reads them by number.
  // The fifth is the tab name, null for other types. The left join keeps note versions without tab
  // rows and repeats a version for each of its tabs, so several entries can share one idHistory.
  const QString SQLText =
    ItemType == itNote
      ? QStringLiteral("select N.idHistory,N.LastChanged,N.idEditor,N.Title,T.Name from HistNoteView N "
                       "left join HistNoteTabView T on N.idHistory=T.idNoteHistory where N.idNote=:P0 "
                       "order by N.idHistory desc")
      : QStringLiteral("select idHistory,LastChanged,idEditor,%1,null from %2 where %3=:P0 order by idHistory desc")
          .arg(Latin(Columns->Title), Latin(Info.HistoryView), Latin(Info.IDField));
  TSQL& SQL = FDB.PrepareReadSQL(SQLText);
  SQL.Params(0).SetAsInt64(idItem);
  TStatementCloser Closer(SQL);
  for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
  {
    THistoryItem* Version = AddNew();
    Version->idHistory = SQL.Fields(0).AsInteger();
    Version->LastChanged = AsDateTime(SQL.Fields(1));
    Version->idEditor = SQL.Fields(2).IsNull() ? 0 : SQL.Fields(2).AsInteger();
    Version->FName = TagTextToText(SQL.Fields(3).IsNull() ? QString() : SQL.Fields(3).AsUTF8String());
    if (!SQL.Fields(4).IsNull())
      Version->FName += QStringLiteral(" - ") + SQL.Fields(4).AsUTF8String();
  }
}

void THistoryItem::Restore(int64_t idItem)
{
  TDB& DB = FList->DB();
  // idItem serves only to find the type; the row to change is found through the id column stored
  // in the version. An id of another type would look up idHistory in the wrong view. The list is
  // left as it is, so this entry stays in it until Load runs again.
  const TItemType ItemType = GetItemType(idItem);
  const THistoryColumns* Columns = FindColumns(ItemType);
  if (!Columns)
    throw Exception(GetLangStr(NotRestorableText));
  const TItemTypeInfo& Info = GetItemTypeInfo(ItemType);

  TWriteTransaction Transaction(DB, false);
  QString Merge;
  if (ItemType == itNote &&
      DB.ReadFieldAsInteger(QStringLiteral("select first 1 idHistory from HistNoteTabView where idNoteHistory=:P0"),
                            idHistory) > 0)
  {
    // A version recorded by a change of a tab brings back the tabs that changed in it; the
    // note's own row stays as it is. A version of the note's own values restores those.
    Merge = QStringLiteral("merge into NoteTabEditView C using (select * from HistNoteTabView where idNoteHistory=%1) H "
                           "on (C.idNoteTab=H.idNoteTab) when matched then update set LastChanged=current_timestamp%2")
              .arg(idHistory)
              .arg(GetUpdateFields(Latin(FindColumns(itNoteTab)->Restored)));
  }
  else
    Merge = QStringLiteral("merge into %1 C using (select * from %2 where idHistory=%3) H on (C.%4=H.%4) "
                           "when matched then update set LastChanged=current_timestamp%5")
              .arg(Latin(Info.EditView), Latin(Info.HistoryView))
              .arg(idHistory)
              .arg(Latin(Info.IDField), GetUpdateFields(Latin(Columns->Restored)));
  // The merge has no branch for unmatched rows, so a missing target row is not created but shows
  // as 0 rows affected. Throwing here skips both the delete and the commit.
  if (DB.ExecWriteSQL(1, Merge, true).RowsAffected() == 0)
    throw Exception(GetLangStr(NotRestorableText));
  // The version goes only after the merge, which reads its values from this row. Both statements
  // belong to one transaction, so the version is not lost without its values having been restored.
  DB.ExecWriteSQL(1, QStringLiteral("delete from %1 where idHistory=%2").arg(Latin(Info.HistoryView)).arg(idHistory), true);
  Transaction.Commit();
}

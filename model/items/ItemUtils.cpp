/*
 * Works on stored items by bare id, without loading item objects. The id's own type, from
 * GetItemType, picks the edit view, the key column or the image, so a caller often needs nothing
 * but the number. Id lists travel as comma text and are cut by SplitIDs. Writes run in write
 * transaction 1, and deletes and restores are then reported through NoteWrittenItems. Bulk lookups
 * pair IDListTable, which builds the parameter list, with ReadForIDs, which fills it; the two must
 * agree on the number of parameters.
 */
#include "model/items/ItemUtils.h"

#include <algorithm>

#include "foundation/core/ItemID.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/text/StringUtils.h"
#include "model/items/ItemType.h"
#include "model/items/WriteTransaction.h"

QString ParentIDField(TItemType ItemType)
{
  switch (ItemType)
  {
  case itContGroup:
  case itNote:
  case itTask:
  case itToDo:
  case itAttachment:
  case itPassGroup:
  case itAnchor: return QStringLiteral("idParent");
  case itNoteTab: return QStringLiteral("idNote");
  default: return QString();
  }
}

QStringList SplitIDs(const QString& IDs)
{
  QStringList Values = CommaTextToStrings(IDs);
  Values.removeAll(QString());
  return Values;
}

// Prints the parsed number, not the entry's own text, so nothing but digits, minus signs and
// commas reaches the statement: "7,x,08" gives "7,8".
QString NumericIDList(const QString& IDs)
{
  QStringList Numbers;
  for (const QString& ID : SplitIDs(IDs))
  {
    bool IsNumber = false;
    const int64_t Value = ID.trimmed().toLongLong(&IsNumber);
    if (IsNumber)
      Numbers << QString::number(Value);
  }
  return Numbers.join(u',');
}

// EditViewSQL fills %1 and %2 from the id's type; :P0 stays in the text and is bound to the id
// below.
bool ItemIsStored(TDB& DB, int64_t idItem)
{
  TSQL& SQL = DB.PrepareReadSQL(EditViewSQL(GetItemType(idItem), "select %2 from %1 where %2=:P0"));
  SQL.Params(0).SetAsInt64(idItem);
  TStatementCloser Closer(SQL);
  SQL.ExecQuery();
  return !SQL.Eof();
}

namespace
{
void ExecPerID(TDB& DB, const char* Format, const QString& IDs, TItemType ItemType, bool InTransaction)
{
  // An empty list would leave the batch without a value for :P0. Testing the split entries also
  // catches a text of commas alone.
  if (SplitIDs(IDs).isEmpty())
    return;
  DB.ExecSQLBatch(1, EditViewSQL(ItemType, Format), IDs, InTransaction);
}
}

// The change is noted after the statement, so a delete that raises reports nothing.
void DeleteItemRows(TDB& DB, const QString& IDs, TItemType ItemType, bool InTransaction)
{
  ExecPerID(DB, "delete from %1 where %2=:P0", IDs, ItemType, InTransaction);
  NoteWrittenItems(DB, ItemType, IDs, icDeleted);
}

void UndeleteItemRows(TDB& DB, const QString& IDs, TItemType ItemType, bool InTransaction)
{
  ExecPerID(DB, "update %1 set Status=0 where %2=:P0", IDs, ItemType, InTransaction);
  NoteWrittenItems(DB, ItemType, IDs, icRestored);
}

void NoteWrittenItems(TDB& DB, TItemType ItemType, const QString& IDs, TItemChange Change)
{
  for (const QString& ID : SplitIDs(IDs))
    TChangedItems::Note(DB, ItemType, ID.trimmed().toLongLong(), Change);
}

QString GetItemTypeIDs(const QStringList& IDs, TItemType ItemType)
{
  QStringList Result;
  // An entry that matches keeps its text as given. One that is no number parses as 0 and is judged
  // by the type of id 0.
  for (const QString& ID : IDs)
    if (GetItemType(ID.trimmed().toLongLong()) == ItemType)
      Result << ID;
  return Result.join(',');
}

QString GetItemTypeIDs(const QString& IDs, TItemType ItemType)
{
  return GetItemTypeIDs(SplitIDs(IDs), ItemType);
}

// Replaces the whole membership: the old rows go first, so an empty Members just clears it. A
// malformed id raises before Commit is reached. Duplicates in Members are not filtered here.
void StoreAssignees(TDB& DB, const QStringList& Members, bool InTransaction, int64_t idOwner)
{
  TWriteTransaction Transaction(DB, InTransaction);
  DB.ExecWriteSQL(1, QStringLiteral("delete from Assignees where idTask=:P0"), idOwner, true);
  if (!Members.isEmpty())
  {
    TSQL& SQL = DB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
    for (const QString& Member : Members)
    {
      bool Ok = false;
      const int64_t idMember = Member.trimmed().toLongLong(&Ok);
      if (!Ok)
        throw Exception(QStringLiteral("\"%1\" is not a valid item id").arg(Member));
      SQL.Params(0).SetAsInt64(idOwner);
      SQL.Params(1).SetAsInt64(idMember);
      SQL.ExecQuery();
    }
  }
  Transaction.Commit();
}

QStringList ReadAssignees(TDB& DB, int64_t idOwner)
{
  QStringList IDs;
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select idContact from Assignees where idTask=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idOwner);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    IDs << QString::number(SQL.Fields(0).AsInt64());
  return IDs;
}

bool IsItemRepeating(TDB& DB, int64_t idItem)
{
  if (GetItemType(idItem) == itTask)
  {
    // Occurrences carry their master's id as parent; the rule is stored under the master.
    const int64_t idMaster =
      DB.ReadFieldAsInt64(QStringLiteral("select idParent from TaskEditView where idTask=:P0"), idItem);
    // -1 means that no parent was read. The id then stays as it is, which is how a master finds
    // the rule stored under itself.
    if (idMaster != -1)
      idItem = idMaster;
  }
  return DB.ReadFieldAsInt64(QStringLiteral("select idTask from RepeatInfo where idTask=:P0"), idItem) != -1;
}

// Cuts at the first bar: "cid:ab|pic.png" gives "pic.png", "cid:ab" gives an empty text, and any
// further bar stays in the name.
QString ExtractAttachmentFileName(const QString& Value)
{
  if (!Value.startsWith(QLatin1String("cid:")))
    return Value;
  const qsizetype Bar = Value.indexOf('|');
  return Bar < 0 ? QString() : Value.mid(Bar + 1);
}

QString ReadAttachmentNames(TDB& DB, int64_t idOwner, bool SkipInline)
{
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select FileName from AttachmentNameView where idParent=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idOwner);
  SQL.ExecQuery();
  QStringList Names;
  for (; !SQL.Eof(); SQL.Next())
  {
    const QString Stored = SQL.Fields(0).AsUTF8String();
    if (SkipInline && Stored.startsWith(QLatin1String("cid:")))
      continue;
    const QString Name = ExtractAttachmentFileName(Stored);
    if (!Name.isEmpty())
      Names << Name;
  }
  return Names.join(QLatin1String(", "));
}

// Positive priorities count down from image 10 (1 gives 10, 2 gives 9) and negative ones count up
// from 11 (-1 gives 11, -2 gives 12), so the two runs never meet. 0 has no image.
int GetPriorityImageIndex(int Priority)
{
  if (Priority > 0)
    return 11 - Priority;
  if (Priority < 0)
    return 10 - Priority;
  return -1;
}

// Only events and to-dos query the database; with a null DB they get their plain image, 21 or 22.
int GetItemTypeImageIndex(TDB* DB, int64_t idItem)
{
  switch (GetItemType(idItem))
  {
  case itContact: return 24;
  case itContGroup: return 30;
  case itNote: return 23;
  case itTask: return DB && IsItemRepeating(*DB, idItem) ? 28 : 21;
  case itToDo: return DB && IsItemRepeating(*DB, idItem) ? 29 : 22;
  case itNoteTab: return 23;
  case itMessage: return 25;
  case itPassEntry:
  case itPassGroup: return 26;
  case itAnchor: return 41;
  default: return -1;
  }
}

namespace
{
// Ids asked about by one read of ReadForIDs; the last read repeats its last id to fill up, so
// that every read runs the one prepared statement.
constexpr size_t IDListReadSize = 200;
}

// rdb$database holds one row, so each select yields exactly one id. The cast gives the parameter a
// type, which the engine cannot infer in a select list. The markers run from :P0 to :P199, the
// positions ReadForIDs binds.
QString IDListTable()
{
  QStringList IDs;
  for (size_t I = 0; I < IDListReadSize; ++I)
    IDs << QStringLiteral("select cast(:P%1 as bigint) as ID from rdb$database").arg(I);
  return IDs.join(QLatin1String(" union all "));
}

// For 450 ids it makes three reads, of 200, 200 and 50 ids; the third binds its last id another
// 150 times. The set swallows the repeated rows this may bring. No ids means no read.
std::unordered_set<int64_t> ReadForIDs(TDB& DB, const QString& SQLText, const std::vector<int64_t>& IDs)
{
  std::unordered_set<int64_t> Found;
  for (size_t Start = 0; Start < IDs.size(); Start += IDListReadSize)
  {
    const size_t End = std::min(Start + IDListReadSize, IDs.size());
    TSQL& SQL = DB.PrepareReadSQL(SQLText);
    // Declared inside the loop so that each read is closed before the same statement is prepared
    // again.
    TStatementCloser Closer(SQL);
    for (size_t I = 0; I < IDListReadSize; ++I)
      SQL.Params(static_cast<int>(I)).SetAsInt64(IDs[std::min(Start + I, End - 1)]);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
      Found.insert(SQL.Fields(0).AsInt64());
  }
  return Found;
}

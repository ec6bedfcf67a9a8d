/*
 * Reads and changes who may see and write stored items, with SQL run straight on the edit view of
 * the item's type. ItemStatusOf holds the rule that turns a read mask into a sharing state, and
 * GetItemStatus applies it to a stored row. The two batch setters share one shape: leave early
 * without ids, open a write transaction, run the updates, note the ids as changed, commit. The
 * name and parent look-ups for an item find its type from the id and read a single field of its
 * row.
 */
#include "model/items/ItemAccess.h"

#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "model/items/User.h"
#include "model/items/WriteTransaction.h"

namespace
{
// Who may read or change an item, as a list shows it.
constexpr int MeText = /*lang*/ 179;
constexpr int AllUsersText = /*lang*/ 3404;

QString ForID(int64_t idItem, const char* Format)
{
  return EditViewSQL(GetItemType(idItem), Format);
}
}

TItemStatus ItemStatusOf(int64_t ReadAccess)
{
  // 0 is tested first, so a private item stays private even where Access::MultiUser is off. A mask
  // of 6 is shared with MultiUser on and public with it off.
  if (ReadAccess == 0)
    return isPrivate;
  if (ReadAccess == -1 || !Access::MultiUser)
    return isPublic;
  return isShared;
}

TItemStatus GetItemStatus(TDB& DB, int64_t idItem)
{
  return ItemStatusOf(GetItemType(idItem) == itMessage
                        ? -1
                        : DB.ReadFieldAsInt64(ForID(idItem, "select ReadAccess from %1 where %2=:P0"), idItem));
}

void SetItemsStatus(TDB& DB, TItemType ItemType, TItemStatus Status, const QString& IDs)
{
  if (SplitIDs(IDs).isEmpty())
    return;
  TWriteTransaction Transaction(DB, false);
  // The where clauses skip rows that already hold the value, so these keep their LastChanged.
  // Going private leaves WriteAccess as it was.
  if (Status == isPrivate)
    DB.ExecSQLBatch(
      1, EditViewSQL(ItemType, "update %1 set LastChanged=current_timestamp,ReadAccess=0 where %2=:P0 and ReadAccess<>0"),
      IDs, true);
  else if (Status == isPublic)
  {
    // Two statements, so that a row with one mask already at -1 is still brought to -1 in the
    // other.
    DB.ExecSQLBatch(
      1, EditViewSQL(ItemType, "update %1 set LastChanged=current_timestamp,ReadAccess=-1 where %2=:P0 and ReadAccess<>-1"),
      IDs, true);
    DB.ExecSQLBatch(
      1, EditViewSQL(ItemType, "update %1 set LastChanged=current_timestamp,WriteAccess=-1 where %2=:P0 and WriteAccess<>-1"),
      IDs, true);
  }
  else
  {
    const QString Mask = QString::number(Access::DefReadAccess.load());
    // EditViewSQL fills %1 and %2 and leaves %3, which the single arg call then replaces at every
    // place it occurs.
    DB.ExecSQLBatch(1,
                    EditViewSQL(ItemType,
                                "update %1 set LastChanged=current_timestamp,ReadAccess=%3,WriteAccess=%3 "
                                "where %2=:P0 and (ReadAccess<>%3 or WriteAccess<>%3)")
                      .arg(Mask),
                    IDs, true);
  }
  NoteWrittenItems(DB, ItemType, IDs, icChanged);
  Transaction.Commit();
}

void SetItemsStatusReadOnly(TDB& DB, TItemType ItemType, bool ReadOnly, const QString& IDs)
{
  if (SplitIDs(IDs).isEmpty())
    return;
  TWriteTransaction Transaction(DB, false);
  if (ReadOnly)
    DB.ExecSQLBatch(
      1, EditViewSQL(ItemType, "update %1 set LastChanged=current_timestamp,WriteAccess=0 where %2=:P0 and WriteAccess<>0"),
      IDs, true);
  else
  {
    // Readable rows take their read mask first: ReadAccess 6 with WriteAccess 0 becomes 6 and 6.
    // What the second statement still finds at WriteAccess 0 are private rows, which get
    // Access::WriteAccessMask.
    DB.ExecSQLBatch(1,
                    EditViewSQL(ItemType,
                                "update %1 set LastChanged=current_timestamp,WriteAccess=ReadAccess "
                                "where %2=:P0 and ReadAccess<>0 and WriteAccess<>ReadAccess"),
                    IDs, true);
    DB.ExecSQLBatch(1,
                    EditViewSQL(ItemType,
                                "update %1 set LastChanged=current_timestamp,WriteAccess=%3 where %2=:P0 and WriteAccess=0")
                      .arg(QString::number(Access::WriteAccessMask.load())),
                    IDs, true);
  }
  NoteWrittenItems(DB, ItemType, IDs, icChanged);
  Transaction.Commit();
}

QString GetUserName(TDB& DB, int32_t idUser)
{
  if (idUser == DB.UserID())
    return GetLangStr(MeText);
  return DB.ReadFieldAsString(QStringLiteral("select Name from Users where idUser=:P0 /*$NoCr*/"), idUser).trimmed();
}

QString GetItemCreatorName(TDB& DB, int64_t idItem)
{
  return GetUserName(DB, DB.ReadFieldAsInteger(ForID(idItem, "select idCreator from %1 where %2=:P0"), idItem));
}

QString GetItemEditorName(TDB& DB, int64_t idItem)
{
  return GetUserName(DB, DB.ReadFieldAsInteger(ForID(idItem, "select idEditor from %1 where %2=:P0"), idItem));
}

QString GetItemUsers(TDB& DB, int64_t ReadAccess)
{
  if (!Access::MultiUser)
    return QString();
  if (ReadAccess == -1)
    return GetLangStr(AllUsersText);
  TUserInfoList Users;
  Users.Load(DB);
  QStringList Names;
  // A user is listed when the masks share a bit: with user masks 1, 2 and 4, a ReadAccess of 5
  // names the first and the third. 0 names nobody and gives an empty text.
  for (int I = 0; I < Users.Count(); ++I)
    if (Users[I]->Mask & ReadAccess)
      Names << Users[I]->FullName;
  return Names.join(QStringLiteral(", "));
}

void SetItemLastChanged(TDB& DB, bool InTransaction, int64_t idItem)
{
  DB.ExecWriteSQL(1, ForID(idItem, "update %1 set LastChanged=current_timestamp where %2=:P0"), idItem, InTransaction);
  TChangedItems::Note(DB, GetItemType(idItem), idItem, icChanged);
}

int64_t GetItemParentID(TDB& DB, int64_t idItem)
{
  const TItemType ItemType = GetItemType(idItem);
  const QString Parent = ParentIDField(ItemType);
  if (Parent.isEmpty())
    return 0;
  return DB.ReadFieldAsInt64(EditViewSQL(ItemType, "select %3 from %1 where %2=:P0").arg(Parent), idItem);
}

/*
 * Builds the plain text of one item. The overload for a URL takes the id and type out of it and
 * calls the other, which checks the type and the item's privacy before it reads any text. The
 * type's item class then lays the text out; a type without a list maker yields text only if it is
 * a note tab. An item that fails a check gives an empty string.
 */
#include "model/items/ItemText.h"

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/Params.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/items/ZELKItemList.h"

namespace
{
QString NoteTabText(TDB& DB, int64_t idTab)
{
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select Name,Text,Text2 from NoteTabEditView where idNoteTab=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idTab);
  SQL.ExecQuery();
  if (SQL.Eof())
    return QString();
  // The bytes are joined before decoding, since a UTF-8 character split between Text and Text2
  // would be lost if each were decoded alone.
  return SQL.Fields(0).AsUTF8String() + QLatin1String(":\r\n") +
         QString::fromUtf8(SQL.Fields(1).AsBytes() + SQL.Fields(2).AsBytes());
}
}

QString GetItemText(TDB& DB, int ItemType, bool Deleted, int64_t idItem, int64_t idTab)
{
  Q_UNUSED(idTab);
  const int Type = ItemType == -1 ? GetItemType(idItem) : ItemType;
  if (Type < 0 || Type >= ItemTypeCount)
    return QString();
  if (GetItemStatus(DB, idItem) == isPrivate && Params::HidePrivateOf(static_cast<TItemType>(Type)))
    return QString();
  // The item's own class lays its text out, with its secrets blanked.
  if (const TItemListMaker& Maker = GetItemListMaker(static_cast<TItemType>(Type)))
  {
    std::unique_ptr<TZELKItemList> List = Maker(DB, Deleted);
    List->Load(QString::number(idItem));
    if (List->Count() == 0)
      return QString();
    TZELKItem* Item = List->Get(0);
    // Must come before GetFullText, which lays out the values the item holds at that moment.
    Item->BlankSecrets();
    return Item->GetFullText();
  }
  switch (Type)
  {
  case itNoteTab: return NoteTabText(DB, idItem);
  default:
    // The other types' texts are laid out by their item classes.
    return QString();
  }
}

QString GetItemText(TDB& DB, const QString& URL)
{
  const int64_t idItem = URLExtactItemID(URL);
  if (idItem == 0)
    return QString();
  return GetItemText(DB, URLExtactItemType(URL), false, idItem, URLExtactParams(URL).toLongLong());
}

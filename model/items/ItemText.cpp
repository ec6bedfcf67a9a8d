#include "model/items/ItemText.h"

#include <algorithm>
#include <vector>

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/items/PackedFields.h"
#include "model/items/TagStore.h"
#include "model/items/ZELKItemList.h"

namespace
{
constexpr int PasswordFieldID = 803;
constexpr int NotesFieldID = 899;
constexpr int NotesFieldText = /*lang*/ 226;
// A stock field (id below 1000) without a stored name shows the text of this number plus its
// id - 801: the stock fields 801, 802, 803 and 805 reach 6851, 6852, 6853 and 6855.
constexpr int StockFieldNameText = /*lang*/ 6851;
constexpr int FirstStockFieldID = 801;

// A password field in use, in display order.
struct TEntryField
{
  int32_t idField;
  QString Name;
  bool Masked;
};

// The fields in use for the current user, in display order, the notes field last.
std::vector<TEntryField> LoadEntryFields(TDB& DB)
{
  std::vector<TEntryField> Fields;
  TSQL& SQL = DB.ExecReadSQL(QStringLiteral(
    "select idField,Enabled,Name,FieldType from PassEntryFieldFullView order by FieldIndex,DefFieldIndex"));
  TStatementCloser Closer(SQL);
  for (; !SQL.Eof(); SQL.Next())
  {
    if (SQL.Fields(1).AsInteger() <= 0)
      continue;
    const int32_t ID = SQL.Fields(0).AsInteger();
    QString Name = SQL.Fields(2).AsUTF8String();
    if (Name.isEmpty() && ID < 1000)
      Name = GetLangStr(StockFieldNameText + ID - FirstStockFieldID);
    Fields.push_back({ID, Name, SQL.Fields(3).AsInteger() == 1});
  }
  Fields.push_back({NotesFieldID, GetLangStr(NotesFieldText), false});
  return Fields;
}

// Every field in use with a value, "name: value" per line, then the tags. Masked fields are
// left out whole, and so is the password, even where the user has unmasked its field.
QString PassEntryText(TDB& DB, bool Deleted, int64_t idItem)
{
  QByteArray Packed;
  QString Tags;
  {
    TSQL& SQL = DB.PrepareReadSQL(QStringLiteral(
      "select FieldsData,FieldsData2,Tags from PassEntryFullView where Status=:P0 and idPassEntry=:P1"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInteger(Deleted ? 1 : 0);
    SQL.Params(1).SetAsInt64(idItem);
    SQL.ExecQuery();
    if (SQL.Eof())
      return QString();
    Packed = SQL.Fields(0).AsBytes() + SQL.Fields(1).AsBytes();
    Tags = SQL.Fields(2).AsUTF8String();
  }
  const std::vector<TEntryField> Fields = LoadEntryFields(DB);
  const std::vector<TPackedField> Values = UnpackFields(Packed);
  QString Text;
  for (const TEntryField& Field : Fields)
  {
    if (Field.Masked || Field.idField == PasswordFieldID)
      continue;
    const auto Value = std::find_if(Values.begin(), Values.end(),
                                    [&](const TPackedField& V) { return V.idField == Field.idField; });
    if (Value == Values.end())
      continue;
    const QString Plain = TagTextToText(QString::fromUtf8(Value->Value));
    if (!Plain.isEmpty())
      Text += Field.Name + QLatin1String(": ") + Plain + QLatin1String("\r\n");
  }
  return (Text + QLatin1String("\r\n") + TagsForDisplay(Tags)).trimmed();
}

QString NoteTabText(TDB& DB, int64_t idTab)
{
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select Name,Text,Text2 from NoteTabEditView where idNoteTab=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idTab);
  SQL.ExecQuery();
  if (SQL.Eof())
    return QString();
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
    Item->BlankSecrets();
    return Item->GetFullText();
  }
  switch (Type)
  {
    case itNoteTab:
      return NoteTabText(DB, idItem);
    case itPassEntry:
      // Until the entries' class installs its list maker.
      return PassEntryText(DB, Deleted, idItem);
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

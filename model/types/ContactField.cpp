#include "model/types/ContactField.h"

#include <QIODevice>

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/items/StreamValue.h"

namespace
{
constexpr int NotesFieldText = /*lang*/ 226;
// A stock field without a stored name shows the text of this number plus its id; an address
// part the text of this number plus its offset in the block.
constexpr int StockFieldTextBase = 250;
constexpr int AddressPartTextBase = 256;
constexpr int32_t FirstUserBlockID = 1000;
constexpr int32_t StockBlocks[] = {6, 27, 44, 85};

bool InStockBlock(int32_t id, int32_t& first)
{
  for (const int32_t block : StockBlocks)
    if (id >= block && id <= block + 4)
    {
      first = block;
      return true;
    }
  return false;
}
}

TContactField::TContactField(TBaseFieldList* List) : TBaseField(List)
{
  while (List && List->FindField(FidField + 1))
    FidField = static_cast<int32_t>(CreateID(10000));
}

TFieldType TContactField::GetType() const
{
  static const QList<int32_t> Phones = {3, 4, 23, 24, 32, 38, 39, 40, 41, 42, 50, 56, 57, 58, 59, 81, 82};
  static const QList<int32_t> Internet = {5,  11, 12, 13, 14, 18, 25, 26, 33, 34, 35, 36,
                                          49, 51, 52, 53, 54, 55, 61, 62, 63, 83, 84};
  if (FidField < 88)
  {
    int32_t first = 0;
    if (InStockBlock(FidField, first))
      return ftAddress;
    if (Phones.contains(FidField))
      return ftPhone;
    if (Internet.contains(FidField))
      return ftInternet;
    if (FidField == ContactField::Birthday || FidField == ContactField::Anniversary)
      return ftDate;
  }
  if (FidField < 1001 && FType == ftAddress)
    return ftText;
  return FType;
}

int32_t TContactField::GetidParent() const
{
  if (GetType() != ftAddress)
    return 0;
  if (FidParent != 0)
    return FidParent;
  int32_t first = 0;
  if (InStockBlock(FidField, first))
    FidParent = first;
  else if (const auto* before = dynamic_cast<const TContactField*>(FList->FindField(FidField - 1));
           before && before->GetType() == ftAddress)
    FidParent = before->GetidParent();
  else
    FidParent = FidField;
  return FidParent;
}

QString TContactField::GetName() const
{
  if (FidField == ContactField::Notes)
    return GetLangStr(NotesFieldText);
  const bool address = GetType() == ftAddress;
  const int32_t block = address ? GetidParent() : 0;
  // A block's first field names the block; as a field it is the block's first part.
  QString name = address && block == FidField ? QString() : FName;
  if (name.isEmpty() && FidField < FirstUserBlockID)
    name = GetLangStr(StockFieldTextBase + FidField);
  if (!address)
    return name;
  if (name.isEmpty())
    name = GetLangStr(AddressPartTextBase + (FidField - block));
  if (block >= FirstUserBlockID)
  {
    const TBaseField* head = FList->FindField(block);
    name = ((head ? head->FName : QString()) + u' ' + name).trimmed();
  }
  return name;
}

void TContactField::SetTaskCategory(int32_t Value)
{
  if (Value == FTaskCategory)
    return;
  FTaskCategory = Value;
  Stamp();
}

void TContactField::SetShowAtBottom(bool Value)
{
  if (Value == FShowAtBottom)
    return;
  FShowAtBottom = Value;
  Stamp();
}

void TContactField::LoadFromSQL(TFbSQL& Row)
{
  FidField = Row.Fields(0).AsInteger();
  FidParent = Row.Fields(1).IsNull() ? 0 : Row.Fields(1).AsInteger();
  FEnabled = static_cast<int8_t>(Row.Fields(3).AsInteger());
  FName = Row.Fields(4).AsUTF8String();
  const bool alwaysText =
    FidField == ContactField::FirstName || FidField == ContactField::LastName || FidField == ContactField::Company;
  FType = alwaysText ? ftText : static_cast<TFieldType>(Row.Fields(5).AsInteger());
  FTaskCategory = Row.Fields(6).AsInteger();
  FShowAtBottom = Row.Fields(7).AsInteger() == 1;
  FIndex = Row.Fields(8).AsInteger();
  FValues.LoadText(Row.Fields(9).AsUTF8String());
  FLastChanged = AsDateTime(Row.Fields(2));
  FModified = false;
  FUserDataModified = false;
}

void TContactField::StoreToSQL(TFbSQL& Statement)
{
  SetAsDateTime(Statement.Params(0), FLastChanged);
  Statement.Params(1).SetAsInteger(FEnabled);
  Statement.Params(2).SetAsUTF8String(FName);
  Statement.Params(3).SetAsInteger(static_cast<const TContactFieldList*>(FList)->FGroup ? -1 : 0);
  Statement.Params(4).SetAsInteger(FType);
  Statement.Params(5).SetAsInteger(FTaskCategory);
  Statement.Params(6).SetAsInteger(FShowAtBottom ? 1 : 0);
  Statement.Params(7).SetAsUTF8String(FValues.Text());
  Statement.Params(8).SetAsInteger(FidParent);
  Statement.Params(9).SetAsInteger(FidField);
  Statement.ExecQuery();
  FModified = false;
}

void TContactField::StoreToStream(QIODevice& Stream)
{
  TBaseField::StoreToStream(Stream);
  StoreValueToStream<int32_t>(Stream, FidParent);
  StoreValueToStream<int32_t>(Stream, FTaskCategory);
  StoreValueToStream<uint8_t>(Stream, FShowAtBottom ? 1 : 0);
}

void TContactField::LoadFromStream(QIODevice& Stream)
{
  TBaseField::LoadFromStream(Stream);
  FidParent = LoadValueFromStream<int32_t>(Stream);
  FTaskCategory = LoadValueFromStream<int32_t>(Stream);
  FShowAtBottom = LoadValueFromStream<uint8_t>(Stream) != 0;
}

void TContactField::Assign(const TBaseField& Field)
{
  TBaseField::Assign(Field);
  if (const auto* contact = dynamic_cast<const TContactField*>(&Field))
  {
    SetTaskCategory(contact->FTaskCategory);
    SetShowAtBottom(contact->FShowAtBottom);
  }
}

TContactFieldList::TContactFieldList(TDB& DB, bool Group) : TBaseFieldList(DB), FGroup(Group)
{
  FLoadTable = QStringLiteral("ContactFieldFullView");
  FLoadFields = QStringLiteral(
    "idField,idParent,LastChanged,Enabled,Name,FieldType,TaskCategory,ShowAtBottom,FieldIndex,FieldValues");
  FidNoteField = ContactField::Notes;
  FSelectStr = Group ? QStringLiteral("GrIndex<0") : QStringLiteral("GrIndex>=0");
  Init();
  FUserDataTable = QStringLiteral("ContactFieldUserDataView");
  FDeleteTable = QStringLiteral("ContactFields");
  FUpdateSQL = QStringLiteral("update ContactFields set LastChanged=:P0,Enabled=:P1,Name=:P2,GrIndex=:P3,FieldType=:P4,"
                              "TaskCategory=:P5,ShowAtBottom=:P6,FieldValues=:P7,idParent=:P8 where idField=:P9");
  FInsertSQL =
    QStringLiteral("insert into ContactFields (LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,ShowAtBottom,"
                   "FieldValues,idParent,idField) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9)");
}

TBaseField* TContactFieldList::AddNew()
{
  return Append(std::make_unique<TContactField>(this));
}

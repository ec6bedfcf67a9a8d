/*
 * Defines the fields a contact can have: their kind, their name, and how runs of five ids make
 * address blocks. Much is derived on request: GetType lets a stock id overrule the stored type,
 * GetidParent finds the block of an address part, and the naming methods build on that block. A
 * block's name is held by its first field, so a part reaches it through the list.
 * TContactFieldList finds, adds and deletes single fields and whole blocks, and it sets the type
 * and parent of a further part before naming it, because the name is cut according to the block.
 */
#include "model/types/ContactField.h"

#include <QIODevice>
#include <algorithm>
#include <iterator>

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"

namespace
{
constexpr int NotesFieldText = /*lang*/ 226;
// A stock field without a stored name shows the text of this number plus its id; an address
// part the text of this number plus its offset in the block.
constexpr int StockFieldTextBase = 250;
constexpr int AddressPartTextBase = 256;
constexpr int32_t FirstUserBlockID = 1000;
constexpr int32_t FirstNewBlockID = 10000;
// These are the first ids of the blocks 6-10, 27-31, 44-48 and 85-89. The highest must stay last,
// because StockFieldsEnd is taken from it: 85 + 5 = 90.
constexpr int32_t StockBlocks[] = {6, 27, 44, 85};
// The names of the stock blocks, in the order above.
constexpr int StockBlockNames[] = {/*lang*/ 616, /*lang*/ 617, /*lang*/ 618, /*lang*/ 619};
// The first field of a block and the four parts that follow it.
constexpr int32_t BlockSize = 5;
// The stock fields, the parts of the last stock block included, lie below this id.
constexpr int32_t StockFieldsEnd = std::end(StockBlocks)[-1] + BlockSize;

// Leaves first untouched when the id lies in no stock block.
bool InStockBlock(int32_t id, int32_t& first)
{
  for (const int32_t block : StockBlocks)
    if (id >= block && id < block + BlockSize)
    {
      first = block;
      return true;
    }
  return false;
}
}

TContactField::TContactField(TBaseFieldList* List) : TBaseField(List)
{
  // The id after the new one must be free. GetidParent counts an address field without a stored
  // parent to the block of the field one id below, so a new address field placed there would draw
  // it into its own block.
  while (List && List->FindField(FidField + 1))
    FidField = static_cast<int32_t>(CreateID(10000));
}

TFieldType TContactField::GetType() const
{
  static const QList<int32_t> Phones = {3, 4, 23, 24, 32, 38, 39, 40, 41, 42, 50, 56, 57, 58, 59, 81, 82};
  static const QList<int32_t> Internet = {5,  11, 12, 13, 14, 18, 25, 26, 33, 34, 35, 36,
                                          49, 51, 52, 53, 54, 55, 61, 62, 63, 83, 84};
  // Below 90 the id decides before the stored type is looked at: field 3 is a phone whatever FType
  // says. Stock ids in none of these groups fall through to FType.
  if (FidField < StockFieldsEnd)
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
  // Outside the stock blocks an address type counts from id 1001 up; field 2 stored as an address
  // is treated as text.
  if (FidField < 1001 && FType == ftAddress)
    return ftText;
  return FType;
}

// Gives 0 for a field that is no address, even if a parent is stored. A missing parent is worked
// out once and kept in FidParent without stamping the field. The search steps down one id at a
// time: with nothing stored, 10002 asks 10001, which asks 10000; if 9999 is no address field,
// 10000 is its own block and all three keep 10000.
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
  // Only the five parts of a block have a text of their own; a further part has its name.
  if (name.isEmpty() && FidField >= block && FidField - block < BlockSize)
    name = GetLangStr(AddressPartTextBase + (FidField - block));
  // A user block's name goes in front of the part's: in block 10000 named "Office", the unnamed
  // part 10001 shows "Office" and text 257. Trimming drops the blank when either half is empty.
  if (block >= FirstUserBlockID)
  {
    const TBaseField* head = FList->FindField(block);
    name = ((head ? head->FName : QString()) + u' ' + name).trimmed();
  }
  return name;
}

QString TContactField::GetAddressName() const
{
  if (GetType() != ftAddress)
    return QString();
  const int32_t block = GetidParent();
  // The first field may not be in the list; a stock block then still gets its language text below,
  // any other block an empty name.
  const TBaseField* head = block == FidField ? this : FList->FindField(block);
  if (head && !head->FName.isEmpty())
    return head->FName;
  for (size_t I = 0; I < std::size(StockBlocks); ++I)
    if (StockBlocks[I] == block)
      return GetLangStr(StockBlockNames[I]);
  return QString();
}

void TContactField::SetAddressName(const QString& Value)
{
  if (GetType() != ftAddress || !EditingAllowed() || GetAddressName() == Value)
    return;
  TBaseField* head = GetidParent() == FidField ? this : FList->FindField(GetidParent());
  if (!head)
    return;
  // Written directly, since SetName would cut the block's present name out of the new one: "Office
  // 2" for the block "Office" would leave "2".
  head->FName = Value;
  head->Stamp();
}

void TContactField::SetName(const QString& Value)
{
  // Compared with the shown name, so handing back a derived name unchanged does not store it.
  if (!EditingAllowed() || GetName() == Value)
    return;
  if (GetType() != ftAddress)
  {
    TBaseField::SetName(Value);
    return;
  }
  QString name = Value;
  const QString block = GetAddressName();
  // In the block "Office" the name "Office Street" is stored as "Street", as GetName adds the
  // block's name again for user blocks. A name equal to the block's is kept whole, or nothing
  // would be left of it.
  if (name != block && !block.isEmpty())
  {
    const qsizetype at = name.indexOf(block);
    if (at >= 0)
      name.remove(at, block.size());
    name = name.trimmed();
  }
  const int32_t offset = FidField - GetidParent();
  // A part's standard text is stored as an empty name, so that GetName goes on taking it from the
  // language texts.
  if (offset >= 0 && offset < BlockSize && name == GetLangStr(AddressPartTextBase + offset))
    name.clear();
  TBaseField::SetName(name);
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
  // 0 means not known yet; GetidParent works it out when first asked.
  FidParent = Row.Fields(1).IsNull() ? 0 : Row.Fields(1).AsInteger();
  FEnabled = static_cast<int8_t>(Row.Fields(3).AsInteger());
  FName = Row.Fields(4).AsUTF8String();
  // These three stay text whatever type the row holds.
  const bool alwaysText =
    FidField == ContactField::FirstName || FidField == ContactField::LastName || FidField == ContactField::Company;
  FType = alwaysText ? ftText : static_cast<TFieldType>(Row.Fields(5).AsInteger());
  FTaskCategory = Row.Fields(6).AsInteger();
  FShowAtBottom = Row.Fields(7).AsInteger() == 1;
  FIndex = Row.Fields(8).AsInteger();
  FValues.LoadText(Row.Fields(9).AsUTF8String());
  FLastChanged = AsDateTime(Row.Fields(2));
  // The members were set directly from the row, so the field now equals what is stored.
  FModified = false;
  FUserDataModified = false;
}

// The update and the insert number their parameters alike, so one binding serves both. The id
// comes last because the update needs it in its where clause.
void TContactField::StoreToSQL(TFbSQL& Statement)
{
  SetAsDateTime(Statement.Params(0), FLastChanged);
  Statement.Params(1).SetAsInteger(FEnabled);
  Statement.Params(2).SetAsUTF8String(FName);
  // The sign of GrIndex separates the two kinds of list and must match FSelectStr: group fields
  // are read back by GrIndex<0, contact fields by GrIndex>=0.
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

// Reads in the order and widths StoreToStream writes, the base part first; a change to one needs
// the same change in the other.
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
  // The parent is not copied here, which is why adding a block or a part sets it explicitly.
  if (const auto* contact = dynamic_cast<const TContactField*>(&Field))
  {
    SetTaskCategory(contact->FTaskCategory);
    SetShowAtBottom(contact->FShowAtBottom);
  }
}

TContactFieldList::TContactFieldList(TDB& DB, bool Group) : TBaseFieldList(DB), FGroup(Group)
{
  FLoadTable = QStringLiteral("ContactFieldFullView");
  // LoadFromSQL reads these columns by position, so their order is tied to its field numbers.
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

int TContactFieldList::IndexOfField(const QString& Name, TFieldType FieldType, bool EnabledOnly) const
{
  if (Name.isEmpty())
    return -1;
  // Fields in use stand at the front of the list, so stopping early leaves out the others.
  const int Last = EnabledOnly ? std::min(FEnabledCount, Count()) : Count();
  for (int I = 0; I < Last; ++I)
  {
    const TContactField* Field = Items(I);
    // Every part of a block answers with the block's name, so an address search gives the first
    // part in list order, not necessarily the block's first field.
    if (Field->GetType() == FieldType && (FieldType == ftAddress ? Field->GetAddressName() : Field->GetName()) == Name)
      return I;
  }
  return -1;
}

int TContactFieldList::AddField(const QString& Name, TFieldType FieldType)
{
  if (!TBaseField::EditingAllowed())
    return -1;
  // Id 0 asks for a new block, even if one of that name exists.
  if (FieldType == ftAddress)
    return AddAddress(Name, 0);
  // Fields out of use are searched too, so that one of the same name and type is put back in use
  // instead of doubled.
  int Index = IndexOfField(Name, FieldType, false);
  if (Index < 0)
  {
    TContactField* Field = static_cast<TContactField*>(AddNew());
    Index = Count() - 1;
    Field->FIndex = Index;
    Field->SetName(Name);
    Field->SetType(FieldType);
  }
  return PutInUse(Index);
}

int TContactFieldList::AddAddress(const QString& Name, int32_t FirstID)
{
  if ((Name.isEmpty() && FirstID == 0) || !TBaseField::EditingAllowed())
    return -1;
  if (FirstID == 0)
  {
    // Also wants the id on either side free, so that no neighbour is taken for a part: for 20000
    // it checks 19999 to 20005.
    const auto Taken = [this](int32_t First) {
      for (int32_t id = First - 1; id <= First + BlockSize; ++id)
        if (FindField(id))
          return true;
      return false;
    };
    do
      FirstID = static_cast<int32_t>(CreateID(FirstNewBlockID));
    while (Taken(FirstID));
  }
  // A block that exists keeps its name unless another is given; the name is the block's, not
  // that of its first part.
  TContactField* Existing = FindField(FirstID);
  const bool Renamed = !Name.isEmpty() && Existing && Existing->GetType() == ftAddress;
  if (Renamed)
    Existing->SetAddressName(Name);
  for (int32_t Offset = 0; Offset < BlockSize; ++Offset)
  {
    const int Index = TBaseFieldList::AddField(Offset == 0 && !Renamed ? Name : QString(), FirstID + Offset);
    TContactField* Field = Items(Index);
    Field->SetType(ftAddress);
    // Stored with the row, so that the block survives a copy that does not see its neighbours.
    if (Field->FidParent != FirstID)
    {
      Field->FidParent = FirstID;
      Field->Stamp();
    }
  }
  return IndexOfField(FirstID);
}

int TContactFieldList::IndexOfAddressField(const QString& Name, int32_t idParent, bool EnabledOnly) const
{
  const int Last = EnabledOnly ? std::min(FEnabledCount, Count()) : Count();
  for (int I = 0; I < Last; ++I)
  {
    const TContactField* Field = Items(I);
    // The block's first field is left out. The name is compared as GetName shows it, for a user
    // block with the block's name in front.
    if (Field->GetType() == ftAddress && Field->GetidField() != idParent && Field->GetidParent() == idParent &&
        Field->GetName() == Name)
      return I;
  }
  return -1;
}

int TContactFieldList::AddAddressField(const QString& Name, int32_t idParent, int32_t idField)
{
  if ((Name.isEmpty() && idField == 0) || !TBaseField::EditingAllowed())
    return -1;
  int Index = -1;
  // A given id settles which field is meant; without one, a part of that name is reused before a
  // new field is made.
  if (idField != 0)
    Index = TBaseFieldList::AddField(QString(), idField);
  else
  {
    Index = IndexOfAddressField(Name, idParent);
    if (Index < 0)
      Index = TBaseFieldList::AddField(QString(), 0);
  }
  TContactField* Field = Items(Index);
  Field->SetType(ftAddress);
  if (Field->FidParent != idParent)
  {
    Field->FidParent = idParent;
    Field->Stamp();
  }
  // Named as a part of its block now, so that a name holding the block's name keeps only the
  // part's own.
  if (!Name.isEmpty())
    Field->SetName(Name);
  return Index;
}

void TContactFieldList::DeleteField(int32_t idField, bool DeleteInDB, bool InTransaction)
{
  if (!TBaseField::EditingAllowed())
    return;
  const int Index = TBaseFieldList::IndexOfField(idField);
  if (Index < 0)
    return;
  const TContactField* Field = Items(Index);
  // An address field is treated by its place in the block. In block 10000, deleting 10000 removes
  // the whole block, 10003 is merely taken out of use, and a further part such as 20500 is deleted
  // alone.
  const int32_t Block = Field->GetidParent();
  if (Block == 0)
  {
    TBaseFieldList::DeleteField(idField, DeleteInDB, InTransaction);
    return;
  }
  if (Block == idField)
  {
    // Ids are collected before anything is deleted, since deleting shifts positions and a parent
    // may still have to be derived from a neighbour.
    QList<int32_t> Members;
    for (int I = Count() - 1; I >= 0; --I)
      if (Items(I)->GetidParent() == Block)
        Members << Items(I)->GetidField();
    // One transaction spans the block, so the single deletions are told that they already run
    // inside one.
    TWriteTransaction Transaction(GetDB(), InTransaction);
    for (const int32_t Member : Members)
      TBaseFieldList::DeleteField(Member, DeleteInDB, true);
    Transaction.Commit();
    return;
  }
  // The four parts after the first belong to the block's fixed shape, so their definitions stay.
  if (idField > Block && idField - Block < BlockSize)
  {
    TakeOutOfUse(Index);
    return;
  }
  TBaseFieldList::DeleteField(idField, DeleteInDB, InTransaction);
}

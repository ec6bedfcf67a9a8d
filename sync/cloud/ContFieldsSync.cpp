/*
 * Merges the contact or group field definitions of this vault with their CSV file in the cloud
 * store. SyncContFields reads the file into rows, hands rows and local fields to TContFieldsKind,
 * and lets the shared merge decide what is added, copied or deleted on which side; the merged rows
 * are then written through the callback bound to the store. The sync records are the shared state:
 * they pair local field ids with row ids, and address parts, which find their block through them,
 * depend on the block being paired first. TCardFieldIDs later reads the same pairs to translate
 * ids for the address book cards.
 */
#include "sync/cloud/ContFieldsSync.h"

#include <QSet>
#include <algorithm>
#include <limits>

#include "foundation/core/ItemID.h"
#include "model/items/SyncInfo.h"
#include "model/types/ContactField.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CategoriesSync.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"
#include "sync/cloud/FieldsSync.h"

namespace
{
using namespace CloudFiles;
using namespace CloudContFields;
using CloudRows::Partner;

// An address block is its first field and the four parts after it.
constexpr int32_t BlockParts = 4;
constexpr int32_t StockBlocks[] = {6, 27, 44, 85};
// First and last name, the organisation, a group's name: what every contact and group is named
// by. Another vault's deletion of their rows never takes them from this one.
constexpr int32_t Protected[] = {ContactField::FirstName, ContactField::LastName, ContactField::Company,
                                 ContactField::GroupName};

// The values stand in the order of the columns in Header. Name and Values are quoted because they
// are free text, and Values holds line breaks of its own.
QString RowText(const TCDContField& Row)
{
  return CSVRow({QString::number(Row.ID), DateText(Row.LastChanged), QuotedStr(Row.Name), QString::number(Row.FieldType),
                 QString::number(Row.TaskCategory), CloudRows::Flag(Row.ShowAtBottom), QuotedStr(Row.Values),
                 QString::number(Row.Index), QString::number(Row.idParent)});
}

// A block's first field is its own parent, in the vault as in the file (idParent equal to ID); its
// parts carry the first field's id instead.
bool IsBlockHead(const TContactField& Field)
{
  return Field.GetType() == ftAddress && Field.GetidParent() == Field.GetidField();
}

// A date's category in the other side's numbering: 0 and the stock ones as they are, one of the
// user's own through the categories' pairs (0 without a pair). Without the pairs (the profile
// carries no categories) Kept, what the receiving side has.
int32_t Category(const TSyncInfoList* Categories, int32_t Value, bool FromLocal, int32_t Kept)
{
  if (Value < CloudCategories::FirstOwnID)
    return Value;
  if (!Categories)
    return Kept;
  return static_cast<int32_t>(Partner(Categories, Value, FromLocal));
}

// Presents the rows as the remote side and the vault's fields as the local side of the merge.
// FItems only points at fields that FLocal holds, so a field removed from FLocal has to leave
// FItems as well.
class TContFieldsKind : public TCloudItemsKind<TCDContField, TContactField>
{
public:
  TContFieldsKind(TContactFieldList& Local, const TSyncInfoList* Categories, int Dropped)
    : TCloudItemsKind(FirstOwnID), FLocal(Local), FCategories(Categories), FDropped(Dropped)
  {
    // Only enabled fields take part. The notes field is left out here and its row is set aside in
    // SyncContFields; doing just one of the two would make it look missing on the other side.
    for (int I = 0; I < Local.EnabledCount(); ++I)
      if (Local.Items(I)->GetidField() != NotesID)
        FItems.push_back(Local.Items(I));
  }
  // Must run before the merge, since pairing, adding and copying address parts look up their block
  // here. Only the pointer is kept, so the list has to outlive the merge.
  void SetRecords(const TSyncInfoList& Records) { FRecords = &Records; }

  QString Noun() const override { return QStringLiteral("CDField"); }
  TPairing Pairing() const override { return pmWithin5Seconds; }
  bool MayChangeLocal() const override { return TBaseField::EditingAllowed(); }
  // Rows left out while reading are still in the file but not in memory, so the two already differ
  // before the merge changes anything.
  bool RemoteDirty() const override { return FDropped > 0; }

  int64_t RemoteParentID(TRemote Record) const override
  {
    // A block's first row names itself as parent, which would make it its own child, so it answers
    // 0. With a block at 70000, row 70000 gives 0 and row 70001 gives 70000.
    const TCDContField* R = Row(Record);
    return R->idParent == R->ID ? 0 : R->idParent;
  }
  int64_t LocalParentID(TLocal Item) const override
  {
    const int32_t Block = Field(Item)->GetidParent();
    return Block == Field(Item)->GetidField() ? 0 : Block;
  }

  // Stock fields by id; the user's own by kind and name, an address part within the block its
  // row names.
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    const TCDContField* R = Row(Record);
    const TContactField* L = Field(Item);
    const int32_t l = L->GetidField();
    // As soon as one side is a stock field only equal ids pair, so a field of the user's own that
    // happens to bear a stock field's name is never taken for it.
    if (R->ID < FirstOwnID || l < FirstOwnID)
      return R->ID == l;
    if (R->FieldType != L->GetType())
      return false;
    if (L->GetType() != ftAddress)
      return R->Name == L->GetName();
    const bool Head = IsBlockHead(*L);
    if (Head != (R->idParent == R->ID))
      return false;
    if (Head)
      return R->Name == L->GetAddressName();
    // An unpaired block yields 0, which matches no part whose row names a block; parts therefore
    // pair only after their block has.
    return R->Name == L->GetName() && Partner(FRecords, L->GetidParent(), true) == R->idParent;
  }

  // A stock field keeps its id; an address part sits at its distance from its block's row, as
  // the block's first row leaves room for four; the user's own fields get fresh ids.
  TRemote AddRemoteFor(TLocal Item) override
  {
    const TContactField* L = Field(Item);
    const int32_t l = L->GetidField();
    // 0 stands for "no id chosen yet"; own fields that are not address fields keep it and get
    // their id from AddRemote.
    int64_t ID = l < FirstOwnID ? l : 0;
    if (L->GetType() == ftAddress && !IsBlockHead(*L))
    {
      // With local block 1500 paired with row 70000, part 1502 has offset 2 and becomes row 70002.
      // A part without a paired block, or more than four away from it, gets 0 and so an ordinary
      // fresh id.
      const int32_t Offset = l - L->GetidParent();
      const int64_t Block = Partner(FRecords, L->GetidParent(), true);
      ID = Block != 0 && Offset > 0 && Offset <= BlockParts ? Block + Offset : 0;
    }
    else if (ID == 0 && IsBlockHead(*L))
    {
      // Checks five ids, the first row's and the four after it, so that the parts find their
      // places free later.
      const auto Taken = [this](int64_t First) {
        for (int32_t Part = 0; Part <= BlockParts; ++Part)
          if (HasRow(First + Part))
            return true;
        return false;
      };
      // The bound leaves room for ID + 4 within int32_t. Ids below FirstOwnID are drawn again
      // because they would read as stock fields.
      do
        ID = Random64(std::numeric_limits<int32_t>::max() - BlockParts);
      while (ID < FirstOwnID || Taken(ID));
    }
    // A chosen id that another row already has is given up for a fresh one, so two rows never
    // share an id.
    return ID != 0 && !HasRow(ID) ? AddRow(ID) : AddRemote();
  }

  TLocal AddLocalFor(TRemote Record) override
  {
    const TCDContField* R = Row(Record);
    int Index = -1;
    if (R->FieldType == ftAddress && R->idParent == R->ID)
      Index = FLocal.AddAddress(R->Name, R->ID < FirstOwnID ? R->ID : 0);
    else if (R->FieldType == ftAddress && R->idParent != 0)
    {
      const auto Block = static_cast<int32_t>(Partner(FRecords, R->idParent, false));
      if (Block == 0)
        return nullptr;  // its block is not here yet: the row waits for a later run
      // Widened before subtracting, as both ids come from the file and their difference might not
      // fit 32 bits. Row 70003 of block 70000 becomes field 1503 when the local block is 1500;
      // outside 1 to 4 the part is added by name with no id asked for.
      const int64_t Offset = int64_t(R->ID) - R->idParent;
      Index = Offset > 0 && Offset <= BlockParts ? FLocal.AddAddressField(QString(), Block, Block + int32_t(Offset))
                                                 : FLocal.AddAddressField(R->Name, Block, 0);
    }
    else
      // A stock field under its id; one of the user's own under a fresh id of this vault.
      Index = FLocal.TBaseFieldList::AddField(QString(), R->ID < FirstOwnID ? R->ID : 0);
    if (Index < 0)
      return nullptr;
    TContactField* Item = FLocal.Items(Index);
    // The list may have handed back a field the run already holds; a second entry would offer it
    // to the merge twice.
    if (std::find(FItems.begin(), FItems.end(), Item) == FItems.end())
      FItems.push_back(Item);
    return Item;
  }
  // Without a row neither the type nor the block of a new field is known, so local fields are made
  // by AddLocalFor alone.
  TLocal AddLocal() override { return nullptr; }

  int64_t LocalID(TLocal Item) const override { return Field(Item)->GetidField(); }
  TDateTime LocalLastChanged(TLocal Item) const override { return Field(Item)->FLastChanged; }
  QString LocalName(TLocal Item) const override
  {
    return IsBlockHead(*Field(Item)) ? Field(Item)->GetAddressName() : Field(Item)->GetName();
  }
  void DeleteLocal(TLocal Item) override
  {
    const int32_t id = Field(Item)->GetidField();
    // Comes before the check for protected fields: such a field leaves this run's list but stays
    // in the vault.
    DropLocal(Item);
    if (std::find(std::begin(Protected), std::end(Protected), id) != std::end(Protected))
      return;
    // A block's first field takes its parts along: none of them may stay in the run's list.
    if (IsBlockHead(*Field(Item)))
      std::erase_if(FItems, [id](const TContactField* Part) { return Part->GetidParent() == id; });
    // Last, because the steps above still read the field and its parts.
    FLocal.DeleteField(id, true, true);
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const TCDContField* From = Row(Record);
    TContactField* To = Field(Item);
    // A stock field never renamed travels without a name: this vault's language text stays.
    if (!From->Name.isEmpty())
    {
      if (IsBlockHead(*To))
        To->SetAddressName(From->Name);
      else
        To->SetName(From->Name);
    }
    // A field never turns into an address or stops being one here, since that would break up its
    // block. Ordinals outside the enumeration are clamped: -1 becomes 0, and one past ftCheckList
    // becomes ftCheckList.
    if (From->FieldType != ftAddress && To->GetType() != ftAddress)
      To->SetType(TFieldType(std::clamp(From->FieldType, 0, int(ftCheckList))));
    To->SetTaskCategory(Category(FCategories, From->TaskCategory, false, To->GetTaskCategory()));
    To->SetShowAtBottom(From->ShowAtBottom);
    To->GetValues().SetText(From->Values);
    To->SetIndex(From->Index);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    const TContactField* From = Field(Item);
    TCDContField* To = Row(Record);
    const bool Head = IsBlockHead(*From);
    To->LastChanged = From->FLastChanged;
    // The stock date marks a definition that was never changed. Its name goes out empty, which
    // CopyToLocal in another vault takes as "keep your own text".
    To->Name = From->FLastChanged.Value() == CloudFields::StockDate().Value() ? QString()
               : Head                                                          ? From->GetAddressName()
                                                                               : From->GetName();
    To->FieldType = From->GetType();
    To->TaskCategory = Category(FCategories, From->GetTaskCategory(), true, To->TaskCategory);
    To->ShowAtBottom = From->GetShowAtBottom();
    To->Values = From->GetValues().Text();
    To->Index = From->GetIndex();
    // The first row points at itself, so its ID must be set by now; a part points at its block's
    // row, which needs the block's pair in the records.
    if (From->GetType() != ftAddress)
      To->idParent = 0;
    else
      To->idParent = Head ? To->ID : static_cast<int32_t>(Partner(FRecords, From->GetidParent(), true));
  }
  void StoreLocal() override { FLocal.Store(true); }

protected:
  // The "::" reaches the free function; the bare name would find this member and call it without
  // end.
  QString RowText(const TCDContField& Row) const override { return ::RowText(Row); }

private:
  static TContactField* Field(TLocal Item) { return static_cast<TContactField*>(Item); }

  TContactFieldList& FLocal;
  const TSyncInfoList* FCategories;
  const TSyncInfoList* FRecords = nullptr;
  const int FDropped;
};
}  // namespace

namespace CloudContFields
{
std::vector<TCDContField> ReadCDFields(const QByteArray& File, int* Dropped)
{
  std::vector<TCDContField> Rows;
  QSet<int32_t> IDs;
  int Left = 0;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    const auto ID = static_cast<int32_t>(CloudRows::RowID(Table, "ID"));
    // The first row of an id wins: ids 1000, 1001, 1000 give two rows and a count of 1.
    if (int(Rows.size()) >= MaxRows || IDs.contains(ID))
    {
      ++Left;
      return;
    }
    IDs.insert(ID);
    // A missing column and text that is no number both read as 0, so files with fewer columns
    // still load.
    const auto Number = [&Table](const char* Name) {
      TextDB::TField* Column = Table.FindField(Name);
      return Column ? Column->AsString().trimmed().toInt() : 0;
    };
    TCDContField Row;
    Row.ID = ID;
    Row.LastChanged = ParseDateText(Table.FieldByName("LastChanged")->AsString());
    Row.Name = Table.FieldByName("Name")->AsString();
    Row.FieldType = std::find(std::begin(StockBlocks), std::end(StockBlocks), ID) != std::end(StockBlocks)
                      ? int32_t(ftAddress)
                      : Number("FieldType");
    Row.TaskCategory = Number("TaskCategory");
    Row.ShowAtBottom = Number("ShowAtBottom") == 1;
    if (TextDB::TField* Values = Table.FindField("Values"))
      Row.Values = Values->AsString();
    Row.Index = Number("Index");
    Row.idParent = Number("idParent");
    Rows.push_back(std::move(Row));
  });
  if (Dropped)
    *Dropped = Left;
  return Rows;
}

QByteArray WriteCDFields(const std::vector<TCDContField>& Rows)
{
  return CloudRows::WriteIndex(Header, Rows, ::RowText);
}

// From this vault's field id to the row id: if field 1500 is paired with row 70000, CardOf(1500)
// is 70000 and FieldOf(70000) is 1500.
int32_t TCardFieldIDs::CardOf(int32_t idField) const
{
  return static_cast<int32_t>(Partner(&FRecords, idField, true));
}

int32_t TCardFieldIDs::FieldOf(int32_t Number) const
{
  return static_cast<int32_t>(Partner(&FRecords, Number, false));
}

bool SyncContFields(TDB& DB, TContactFieldList& Local, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                    const TSyncInfoList* Categories, const TCloudMergeSettings& Settings)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  Log(QStringLiteral("SyncContFields %1").arg(Local.FGroup ? 1 : 0));
  const QString FileName = QString::fromLatin1(Local.FGroup ? GroupsFile : ContactsFile);
  const QByteArray File = Store.Load(FileName, false);
  int Dropped = 0;
  std::vector<TCDContField> Rows = CloudRows::ReadIndex(FileName, [&] { return ReadCDFields(File, &Dropped); });
  // Built only after the rows are read, as parsing fills Dropped and the constructor copies its
  // value.
  TContFieldsKind Kind(Local, Categories, Dropped);
  // The notes field's row stays in the file as it is: every vault has that field.
  Kind.SetRowsAside(std::move(Rows), [](const TCDContField& Row) { return Row.ID == NotesID; });
  // WithAside puts the notes row back among the merged ones; without it the first write would
  // remove that row from the file.
  Kind.BindIndex(Store, FileName, false, [&Kind](const std::vector<TCDContField>& Merged) {
    return WriteCDFields(Kind.WithAside(Merged));
  });
  Log(QStringLiteral("CDFields.Count %1").arg(Kind.RemoteCount()));
  TSyncInfoList SyncInfo(DB, SyncType);
  // Contact and group fields keep their pairs in separate partitions, so equal ids of the two
  // kinds do not mix.
  SyncInfo.Load(idDevice, Local.FGroup ? GroupsSyncInfoDatabase : ContactsSyncInfoDatabase);
  Kind.SetRecords(SyncInfo);
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  Log(QStringLiteral("Fields.Count %1").arg(Kind.LocalCount()));
  return CloudRows::MergeLoaded(DB, Kind, SyncInfo, Settings);
}
}

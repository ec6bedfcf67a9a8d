/*
 * Merges the field definitions of a local list with a CSV index file in a cloud store.
 * SyncItemFields picks file, record partition and list by item type; SyncFields then parses the
 * file into rows, loads the sync records and passes both to the shared merge, which works on the
 * two sides through TFieldsKind. Ids below FirstOwnID mean the same field on both sides, while
 * higher ids are local to each side and are matched by name.
 */
#include "sync/cloud/FieldsSync.h"

#include <QDate>
#include <algorithm>
#include <memory>

#include "foundation/core/ItemID.h"
#include "model/items/SyncInfo.h"
#include "model/types/BaseFieldList.h"
#include "model/types/PassEntryField.h"
#include "model/types/TaskField.h"
#include "platform/core/Exception.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"

namespace
{
using namespace CloudFiles;
using CloudFields::FirstOwnID;
using CloudFields::StockDate;

QString RowText(const TWDField& Row)
{
  // The values stand in the order of Header's columns. ReadWDFields looks columns up by name, so a
  // value moved here without its heading would be read back as another column.
  return CSVRow({QString::number(Row.ID), DateText(Row.LastChanged), QuotedStr(Row.Name), QString::number(Row.Index),
                 QString::number(Row.FieldType), QuotedStr(Row.Values)});
}

// Presents both sides to the merge as opaque handles, which Row and Field cast back. The local
// handles point to fields held by the caller's list, so that list must outlive this object.
class TFieldsKind : public TCloudItemsKind<TWDField, TBaseField>
{
public:
  explicit TFieldsKind(TBaseFieldList& Local) : TCloudItemsKind(FirstOwnID), FLocal(Local)
  {
    // The index runs over the first EnabledCount() items, which relies on the list keeping its
    // enabled definitions in front.
    for (int I = 0; I < Local.EnabledCount(); ++I)
      FItems.push_back(Local.Items(I));
  }

  QString Noun() const override { return QStringLiteral("Field"); }
  TPairing Pairing() const override { return pmWithin5Seconds; }
  bool MayChangeLocal() const override { return TBaseField::EditingAllowed(); }
  // Stock fields by id, the user's own by name.
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    // Row 12 pairs with local field 12 whatever their names. Row 1003 "Color" pairs with local
    // 1050 "Color", but not with a stock field of that name.
    const int32_t r = Row(Record)->ID;
    const int32_t l = Field(Item)->GetidField();
    if (r < FirstOwnID)
      return r == l;
    return l >= FirstOwnID && Row(Record)->Name == Field(Item)->GetName();
  }
  // A stock field keeps its id; the user's own gets a fresh one.
  TRemote AddRemoteFor(TLocal Item) override
  {
    // Stock field 12 gets row 12 while no row has that id; otherwise AddRemote makes the row.
    const int32_t l = Field(Item)->GetidField();
    return l < FirstOwnID && !HasRow(l) ? AddRow(l) : AddRemote();
  }
  TLocal AddLocalFor(TRemote Record) override
  {
    // The row's id of a user's own field may belong to another field here, so new ids are drawn
    // until the list has none with it. A stock id is taken as it is.
    int32_t id = Row(Record)->ID;
    if (id >= FirstOwnID)
      do
        id = CreateID(FirstOwnID);
      while (FLocal.FindField(id));
    // Added without a name, which CopyToLocal sets from the row.
    const int Index = FLocal.AddField(QString(), id);
    if (Index < 0)
      return nullptr;
    TBaseField* Item = FLocal.Items(Index);
    FItems.push_back(Item);
    return Item;
  }
  // A new field needs its row's id to tell stock from own, so fields are made in AddLocalFor.
  TLocal AddLocal() override { return nullptr; }

  int64_t LocalID(TLocal Item) const override { return Field(Item)->GetidField(); }
  TDateTime LocalLastChanged(TLocal Item) const override { return Field(Item)->FLastChanged; }
  QString LocalName(TLocal Item) const override { return Field(Item)->GetName(); }
  void DeleteLocal(TLocal Item) override
  {
    const int32_t id = Field(Item)->GetidField();
    DropLocal(Item);
    FLocal.DeleteField(id, true, true);
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const TWDField* From = Row(Record);
    TBaseField* To = Field(Item);
    To->SetName(From->Name);
    To->SetIndex(From->Index);
    // An ordinal outside the known types is pulled to the nearest end: -1 becomes 0, and one above
    // ftCheckList becomes ftCheckList.
    To->SetType(TFieldType(std::clamp(From->FieldType, 0, int(ftCheckList))));
    To->GetValues().SetText(From->Values);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    const TBaseField* From = Field(Item);
    TWDField* To = Row(Record);
    To->Index = From->GetIndex();
    // Only the exact stock date counts as unchanged. Such a field still writes its index and type,
    // but leaves name and choices empty.
    const bool Changed = From->FLastChanged.Value() != StockDate().Value();
    To->Name = Changed ? From->GetName() : QString();
    To->FieldType = From->GetType();
    To->Values = Changed ? From->GetValues().Text() : QString();
    To->LastChanged = From->FLastChanged;
  }
  void StoreLocal() override { FLocal.Store(true); }

protected:
  // Without the leading :: the name would find this member, which would then call itself without
  // end.
  QString RowText(const TWDField& Row) const override { return ::RowText(Row); }

private:
  static TBaseField* Field(TLocal Item) { return static_cast<TBaseField*>(Item); }

  TBaseFieldList& FLocal;
};
}  // namespace

namespace CloudFields
{
TDateTime StockDate()
{
  return TDateTime::FromQDate(QDate(2001, 1, 1));
}

std::vector<TWDField> ReadWDFields(const QByteArray& File)
{
  std::vector<TWDField> Rows;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    TextDB::TField* Type = Table.FindField("Type");
    TextDB::TField* Values = Table.FindField("Values");
    // The braces fill TWDField by position, so the values must keep the order of its members.
    Rows.push_back({static_cast<int32_t>(CloudRows::RowID(Table, "ID", true)),
                    ParseDateText(Table.FieldByName("LastChanged")->AsString()), Table.FieldByName("Name")->AsString(),
                    Table.FieldByName("Index")->GetAsInteger(), Type ? Type->GetAsInteger() : int32_t(ftText),
                    Values ? Values->AsString() : QString()});
  });
  return Rows;
}

QByteArray WriteWDFields(const std::vector<TWDField>& Fields)
{
  return CloudRows::WriteIndex(Header, Fields, ::RowText);
}

bool SyncFields(TDB& DB, TBaseFieldList& Local, ICloudStore& Store, const QString& FileName, int32_t idDatabase,
                TSyncType SyncType, int32_t idDevice, const TCloudMergeSettings& Settings)
{
  // Settings.Log may be unset, hence the test before each line.
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  Log(QStringLiteral("SyncFields"));
  TFieldsKind Kind(Local);
  const QByteArray File = Store.Load(FileName, false);
  Kind.SetRows(CloudRows::ReadIndex(FileName, [&] { return ReadWDFields(File); }));
  Kind.BindIndex(Store, FileName, false, WriteWDFields);
  Log(QStringLiteral("WDFields.Count %1").arg(Kind.RemoteCount()));
  // Both kinds of field count their own ids from the same FirstOwnID, so the partition keeps the
  // records of a password field and a to-do field with equal ids apart.
  TSyncInfoList SyncInfo(DB, SyncType);
  SyncInfo.Load(idDevice, idDatabase);
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  Log(QStringLiteral("Fields.Count %1").arg(Kind.LocalCount()));
  return CloudRows::MergeLoaded(DB, Kind, SyncInfo, Settings);
}

TFieldsKindInfo FieldsKindOf(TItemType ItemType)
{
  switch (ItemType)
  {
  case itPassEntry: return {CloudFiles::PassFieldsFile, PassSyncInfoDatabase};
  case itToDo: return {CloudFiles::TaskFieldsFile, ToDoSyncInfoDatabase};
  default: break;
  }
  throw Exception(QStringLiteral("No field definitions travel for items of type %1").arg(int(ItemType)));
}

bool SyncItemFields(TDB& DB, TItemType ItemType, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                    const TCloudMergeSettings& Settings)
{
  // Comes first because it throws for any other type, so the else branch below is reached for
  // itToDo alone.
  const TFieldsKindInfo Kind = FieldsKindOf(ItemType);
  std::unique_ptr<TBaseFieldList> Local;
  if (ItemType == itPassEntry)
    Local = std::make_unique<TPassEntryFieldList>(DB);
  else
    Local = std::make_unique<TTaskFieldList>(DB, ItemType);
  return SyncFields(DB, *Local, Store, QString::fromLatin1(Kind.FileName), Kind.idDatabase, SyncType, idDevice,
                    Settings);
}
}

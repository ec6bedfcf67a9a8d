/*
 * Merges the vault's categories with one index file in the cloud store. SyncCategories loads the
 * file, parses it into rows, hands them to a TCategoriesKind bound to that file, and passes the
 * kind with the device's sync records to MergeLoaded. FirstOwnID splits the ids: those below it
 * are stock categories, the others the user's own, and that split decides how rows pair, which id
 * an added entry gets and whether an empty name has a meaning.
 */
#include "sync/cloud/CategoriesSync.h"

#include <QSet>

#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "model/items/SyncInfo.h"
#include "model/types/Category.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"

namespace
{
using namespace CloudFiles;
using CloudCategories::FirstOwnID;

// The values have to stand in the order of Header's columns, since ReadWDCategories looks each
// field up by its column name.
QString RowText(const TWDCategory& Row)
{
  return CSVRow({QString::number(Row.ID), DateText(Row.LastChanged), QuotedStr(Row.Name), QString::number(Row.Color)});
}

// A stock category the user never renamed shows each vault's own language text: its row
// carries no name.
bool UnnamedStock(const TCategory& Category)
{
  return Category.FidCategory < FirstOwnID && Category.FName.isEmpty();
}

class TCategoriesKind : public TCloudItemsKind<TWDCategory, TCategory>
{
public:
  TCategoriesKind(TDB& DB, int Dropped) : TCloudItemsKind(FirstOwnID), FLocal(DB), FDropped(Dropped)
  {
    FLocal.Load(CategoryTypeBit(ctCategory));
    for (int I = 0; I < FLocal.Count(); ++I)
      FItems.push_back(FLocal.Items(I));
  }

  QString Noun() const override { return QStringLiteral("Category"); }
  TPairing Pairing() const override { return pmWithin5Seconds; }
  // Rows left out while reading count as a change of the cloud side, even if the merge itself
  // alters no row.
  bool RemoteDirty() const override { return FDropped > 0; }
  bool MayChangeLocal() const override { return !Access::NoEditCategory; }
  // Stock categories by id; the user's own by name, never a stock one with a user's.
  bool Pairs(TRemote Record, TLocal Local) const override
  {
    const TWDCategory* From = Row(Record);
    const TCategory* To = Item(Local);
    if (From->ID < FirstOwnID)
      return From->ID == To->FidCategory;
    // Own ids may differ between the two sides: a row "Work" pairs with a local "Work" whatever
    // their own ids are, but not with "work", as the comparison is case-sensitive.
    return To->FidCategory >= FirstOwnID && From->Name == To->GetName();
  }
  // A stock category keeps its id; the user's own gets a fresh one.
  TRemote AddRemoteFor(TLocal Local) override
  {
    const int32_t id = Item(Local)->FidCategory;
    // A stock id that a row already holds cannot be used twice, so such a category goes through
    // AddRemote like an own one.
    return id < FirstOwnID && !HasRow(id) ? AddRow(id) : AddRemote();
  }
  TLocal AddLocalFor(TRemote Record) override
  {
    TCategory* Added = FLocal.AddNew();
    const int32_t id = Row(Record)->ID;
    // The row's stock id is taken over only while no local category holds it. Otherwise the new
    // category keeps the id AddNew gave it, redrawn until no other entry in FLocal has the same.
    if (id < FirstOwnID && !FLocal.FindCategory(id))
      Added->FidCategory = id;
    else
      while (TakenByOther(Added))
        Added->FidCategory = CreateID(FirstOwnID);
    // Stored even when its name and colour are the ones a new category has.
    Added->FModified = true;
    FItems.push_back(Added);
    return Added;
  }
  // A category is made only through AddLocalFor, which needs the row's id to tell stock from own.
  TLocal AddLocal() override { return nullptr; }

  int64_t LocalID(TLocal Local) const override { return Item(Local)->FidCategory; }
  TDateTime LocalLastChanged(TLocal Local) const override { return Item(Local)->FLastChanged; }
  QString LocalName(TLocal Local) const override { return Item(Local)->GetName(); }
  void DeleteLocal(TLocal Local) override
  {
    const int32_t id = Item(Local)->FidCategory;
    DropLocal(Local);
    FLocal.DeleteCategory(id, true);
  }
  void CopyToLocal(TRemote Record, TLocal Local) override
  {
    const TWDCategory* From = Row(Record);
    TCategory* To = Item(Local);
    if (From->Name.isEmpty() && To->FidCategory < FirstOwnID)
    {
      // Back to this vault's own stock name.
      if (!To->FName.isEmpty())
      {
        // The field is cleared directly, so Changed has to be called by hand, and only if there
        // was a name to clear.
        To->FName.clear();
        To->Changed();
      }
    }
    else
      To->SetName(From->Name);
    To->SetColor(From->Color);
  }
  void CopyToRemote(TLocal Local, TRemote Record) override
  {
    const TCategory* From = Item(Local);
    TWDCategory* To = Row(Record);
    // CopyToLocal reads an empty name on a stock row as "use the vault's own text", so a name
    // written here would fix one vault's language for the others.
    To->Name = UnnamedStock(*From) ? QString() : From->GetName();
    To->Color = From->FColor;
    To->LastChanged = From->FLastChanged;
  }
  void StoreLocal() override { FLocal.Store(true); }

protected:
  QString RowText(const TWDCategory& Row) const override { return ::RowText(Row); }

private:
  bool TakenByOther(const TCategory* Category) const
  {
    for (int I = 0; I < FLocal.Count(); ++I)
      if (FLocal.Items(I) != Category && FLocal.Items(I)->FidCategory == Category->FidCategory)
        return true;
    return false;
  }

  TCategoryList FLocal;
  const int FDropped;
};
}  // namespace

namespace CloudCategories
{
std::vector<TWDCategory> ReadWDCategories(const QByteArray& File, int* Dropped)
{
  std::vector<TWDCategory> Rows;
  QSet<int32_t> IDs;
  QSet<QString> Names;
  int Left = 0;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    const auto ID = static_cast<int32_t>(CloudRows::RowID(Table, "ID"));
    const QString Name = Table.FieldByName("Name")->AsString();
    // Stock rows pair by id alone (the unrenamed ones all have an empty name), own rows by name.
    const bool Own = ID >= FirstOwnID;
    // The first row wins: of two own rows named "Work" with different ids the second is skipped
    // and Left becomes 1. Rows past MaxRows are counted the same way.
    if (int(Rows.size()) >= MaxRows || IDs.contains(ID) || (Own && Names.contains(Name)))
    {
      ++Left;
      return;
    }
    IDs.insert(ID);
    if (Own)
      Names.insert(Name);
    // Text that is not an unsigned decimal number gives clNone instead of dropping the row: "255"
    // is read as 255, while "", "-1" and "red" become clNone.
    bool Number = false;
    const TColor Color = Table.FieldByName("Color")->AsString().trimmed().toUInt(&Number);
    Rows.push_back({ID, ParseDateText(Table.FieldByName("LastChanged")->AsString()), Name, Number ? Color : clNone});
  });
  if (Dropped)
    *Dropped = Left;
  return Rows;
}

QByteArray WriteWDCategories(const std::vector<TWDCategory>& Rows)
{
  return CloudRows::WriteIndex(Header, Rows, ::RowText);
}

bool SyncCategories(TDB& DB, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                    const TCloudMergeSettings& Settings)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  Log(QStringLiteral("SyncCategories"));
  const QString FileName = QString::fromLatin1(CategoriesFile);
  const QByteArray File = Store.Load(FileName, false);
  int Dropped = 0;
  std::vector<TWDCategory> Rows = CloudRows::ReadIndex(FileName, [&] { return ReadWDCategories(File, &Dropped); });
  // The kind copies Dropped into a const field, so the rows have to be read before it is
  // constructed.
  TCategoriesKind Kind(DB, Dropped);
  Kind.SetRows(std::move(Rows));
  Kind.BindIndex(Store, FileName, false, WriteWDCategories);
  Log(QStringLiteral("CDCategories.Count %1").arg(Kind.RemoteCount()));
  Log(QStringLiteral("Categories.Count %1").arg(Kind.LocalCount()));
  TSyncInfoList SyncInfo(DB, SyncType);
  SyncInfo.Load(idDevice, SyncInfoDatabase);
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  return CloudRows::MergeLoaded(DB, Kind, SyncInfo, Settings);
}
}

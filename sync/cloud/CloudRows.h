#pragma once

#include <QString>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/core/ItemID.h"
#include "foundation/settings/LangStr.h"
#include "platform/core/Exception.h"
#include "model/items/SyncInfo.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudMerge.h"
#include "sync/cloud/CloudStore.h"

// The remote side of a kind whose index file is a list of rows with an ID, a LastChanged and a
// Name: the rows as the merge sees them, owned here, and how a new row gets its id.
template <class TRow>
class TCloudRowsKind : public TCloudMergeKind
{
public:
  // New rows get a random 31-bit id of at least MinID that no other row has.
  explicit TCloudRowsKind(int32_t MinID) : FMinID(MinID) {}

  void SetRows(std::vector<TRow> Rows)
  {
    FRemote.clear();
    for (TRow& Row : Rows)
      FRemote.push_back(std::make_unique<TRow>(std::move(Row)));
  }
  std::vector<TRow> Rows() const
  {
    std::vector<TRow> Result;
    for (const auto& Row : FRemote)
      Result.push_back(*Row);
    return Result;
  }

  // The index file FileName of Store, which the rows were read from (Store.Load): whether it
  // was there, and how the merge writes it back (Write gives its bytes).
  void BindIndex(ICloudStore& Store, const QString& FileName, bool Encrypted,
                 std::function<QByteArray(const std::vector<TRow>&)> Write)
  {
    FIndexName = FileName;
    FIndexFound = Store.Found(FileName);
    OnStoreRemote = [this, &Store, FileName, Encrypted, Write = std::move(Write)] {
      try
      {
        Store.Store(FileName, Write(Rows()), Encrypted);
      }
      catch (const ECloudStoreConflict&)
      {
        try
        {
          DiscardNewFiles();
        }
        catch (const std::exception&)
        {
          // Left as an unused file; the conflict is what the caller must hear of.
        }
        throw;
      }
    };
  }
  // The index file raced another vault's store and was not written: the files this merge made
  // for new rows name no row and go again.
  virtual void DiscardNewFiles() {}
  void StoreRemote() override { OnStoreRemote(); }
  std::function<void()> OnStoreRemote;
  QString IndexName() const override { return FIndexName.isEmpty() ? this->Noun() : FIndexName; }
  bool IndexFound() const override { return FIndexFound; }

  int RemoteCount() const override { return static_cast<int>(FRemote.size()); }
  TRemote Remote(int Index) const override { return FRemote[size_t(Index)].get(); }
  int64_t RemoteID(TRemote Record) const override { return Row(Record)->ID; }
  TDateTime RemoteLastChanged(TRemote Record) const override { return Row(Record)->LastChanged; }
  // A row without a name is named by its id.
  QString RemoteName(TRemote Record) const override
  {
    if constexpr (requires(const TRow& Any) { Any.Name; })
      return Row(Record)->Name;
    else
      return QString::number(Row(Record)->ID);
  }
  int32_t RemoteHash(TRemote Record) const override { return CloudRecordHash(RowText(*Row(Record))); }
  TRemote AddRemote() override
  {
    int32_t ID;
    do
      ID = static_cast<int32_t>(Random64(0x7FFFFFFF));
    while (ID < FMinID || HasRow(ID));
    return AddRow(ID);
  }
  void RemoveRemote(TRemote Record) override
  {
    std::erase_if(FRemote, [Record](const auto& Row) { return Row.get() == Record; });
  }

  // Rows of the file that this merge leaves as they are (other vaults' items this vault holds
  // no part of): kept aside from Rows, and written back with the merged rows (WithAside).
  template <class TAside>
  void SetRowsAside(std::vector<TRow> Rows, TAside Aside)
  {
    std::vector<TRow> Taken;
    for (TRow& Row : Rows)
      (Aside(Row) ? FAside : Taken).push_back(std::move(Row));
    SetRows(std::move(Taken));
  }
  int AsideCount() const { return static_cast<int>(FAside.size()); }
  std::vector<TRow> WithAside(std::vector<TRow> Rows) const
  {
    Rows.insert(Rows.end(), FAside.begin(), FAside.end());
    return Rows;
  }

protected:
  // A new row with a random 63-bit id no other row has, for kinds whose ids are 64-bit.
  TRemote AddRow64()
  {
    int64_t ID;
    do
      ID = Random64(std::numeric_limits<int64_t>::max());
    while (ID == 0 || HasRow(ID));
    return AddRow(ID);
  }
  bool HasRow(int64_t ID) const
  {
    return std::any_of(FRemote.begin(), FRemote.end(), [&](const auto& Other) { return Other->ID == ID; });
  }
  TRemote AddRow(int64_t ID)
  {
    auto Record = std::make_unique<TRow>();
    Record->ID = static_cast<decltype(Record->ID)>(ID);
    FRemote.push_back(std::move(Record));
    return FRemote.back().get();
  }
  // The row as the file holds it.
  virtual QString RowText(const TRow& Row) const = 0;
  static TRow* Row(TRemote Record) { return static_cast<TRow*>(Record); }

private:
  const int32_t FMinID;
  QString FIndexName;
  bool FIndexFound = true;
  std::vector<std::unique_ptr<TRow>> FRemote;
  std::vector<TRow> FAside;
};

// The local side of a kind whose items are objects of a list of the vault: the items that take
// part, by pointer. Dropping one leaves the vault's list as it is.
template <class TRow, class TItem>
class TCloudItemsKind : public TCloudRowsKind<TRow>
{
public:
  using TLocal = TCloudMergeKind::TLocal;
  using TCloudRowsKind<TRow>::TCloudRowsKind;

  int LocalCount() const override { return static_cast<int>(FItems.size()); }
  TLocal Local(int Index) const override { return FItems[size_t(Index)]; }
  TLocal FindLocal(int64_t id) const override
  {
    for (auto It = FItems.rbegin(); It != FItems.rend(); ++It)
      if (this->LocalID(*It) == id)
        return *It;
    return nullptr;
  }
  void DropLocal(TLocal Item) override { std::erase(FItems, static_cast<TItem*>(Item)); }

protected:
  static TItem* Item(TLocal Local) { return static_cast<TItem*>(Local); }

  std::vector<TItem*> FItems;
};

// A row of an index file whose id cannot be read: the file is damaged (a flipped byte of an
// encrypted file garbles a block of rows), and no row of it may be taken as an item.
ZELK_DECLARE_EXCEPTION(ECloudRowDamaged, Exception)

namespace CloudRows
{
inline constexpr int DamagedFileText = /*lang*/ 4345;

// The id in column Name of the table's current row: a whole number, not 0 unless MayBeZero (a
// parent's id at the top).
inline int64_t RowID(TTextDB& Table, const char* Name, bool MayBeZero = false)
{
  bool Number = false;
  const int64_t ID = Table.FieldByName(Name)->AsString().trimmed().toLongLong(&Number);
  if (!Number || (ID == 0 && !MayBeZero))
    throw ECloudRowDamaged(QString::fromLatin1(Name));
  return ID;
}

// The rows Read gives of the index file FileName; a damaged row raises the error that names it.
template <class TRead>
auto ReadIndex(const QString& FileName, TRead&& Read)
{
  try
  {
    return Read();
  }
  catch (const ECloudRowDamaged&)
  {
    throw Exception(GetLangStr(DamagedFileText).replace(QLatin1String("%s"), FileName));
  }
}

// Kind's merge with its loaded records, unless the run is cancelled (false) or neither side
// holds an item: then nothing is written, and the kinds waiting for this one go on.
inline bool MergeLoaded(TDB& DB, TCloudMergeKind& Kind, TSyncInfoList& SyncInfo, const TCloudMergeSettings& Settings)
{
  if (Settings.Cancelled && Settings.Cancelled())
    return false;
  if (Kind.RemoteCount() == 0 && Kind.LocalCount() == 0)
  {
    if (Settings.OnLocalStored)
      Settings.OnLocalStored();
    return true;
  }
  return CloudMerge(DB, Kind, SyncInfo, Settings);
}

// The other id of a pair of Records: local to remote (FromLocal), or remote to local, never the
// other way round (a local id may equal another pair's remote id); 0 without one.
inline int64_t Partner(const TSyncInfoList* Records, int64_t id, bool FromLocal)
{
  const int Index = Records && id != 0 ? Records->IndexOfSyncInfo(FromLocal, id) : -1;
  if (Index < 0)
    return 0;
  return FromLocal ? Records->Get(Index)->FidRecord : Records->Get(Index)->FidLocalRecord;
}

// Icons: a stock icon (below 100) by its index, the same in every vault; a custom one through
// the note icons' pairs. False for a custom icon without a pair.
inline constexpr int32_t FirstCustomIcon = 100;
inline bool Icon(const TSyncInfoList* Icons, int32_t Index, bool FromLocal, int32_t& Other)
{
  if (Index < FirstCustomIcon)
  {
    Other = Index;
    return true;
  }
  Other = static_cast<int32_t>(Partner(Icons, Index, FromLocal));
  return Other != 0;
}

inline QString Flag(bool Value)
{
  return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// Calls Each for every record of the index file File (none for an empty file), with the table
// at that record; columns are found by name.
template <class TEach>
void ForEachRecord(const QByteArray& File, TEach&& Each)
{
  TTextDB Table;
  Table.SetSeparator(u';');
  Table.LoadFromBytes(File);
  for (int Record = 0; Record < Table.GetRecordCount(); ++Record)
  {
    Table.SetRecordNumber(Record);
    Each(Table);
  }
}

// An index file as it is stored: Header, then the text of each row.
template <class TRow, class TText>
QByteArray WriteIndex(const char* Header, const std::vector<TRow>& Rows, TText&& Text)
{
  QStringList Lines{QString::fromLatin1(Header)};
  for (const TRow& Row : Rows)
    Lines << Text(Row);
  return CloudFiles::CSVBytes(Lines);
}
}

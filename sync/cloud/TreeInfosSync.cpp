/*
 * Merges a list of local trees with the rows of one index file in a cloud store. The file's bytes
 * are parsed into plain rows, an adapter presents those rows and the local list to CloudMerge as
 * two sides of the same kind, and the row writer is bound to the adapter for putting the index
 * back. The account variant wraps this merge: it narrows the list beforehand and translates the
 * default tree's local id into its remote one afterwards.
 */
#include "sync/cloud/TreeInfosSync.h"

#include <algorithm>
#include <memory>

#include "model/items/ItemAccess.h"
#include "model/items/SyncInfo.h"
#include "model/types/TreeInfo.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"

namespace
{
using namespace CloudFiles;

using CloudRows::Flag;

QString RowText(const TWDTreeInfo& Row)
{
  // The order must match the columns of Header, as the reader finds its values by column name.
  return CSVRow({QString::number(Row.ID), DateText(Row.LastChanged), QuotedStr(Row.Name), QString::number(Row.Color),
                 Flag(Row.IsPrivate), Flag(Row.ReadOnly)});
}

class TTreeInfosKind : public TCloudRowsKind<TWDTreeInfo>
{
public:
  // Any 31-bit id, 0 included, as older copies of the program draw them.
  explicit TTreeInfosKind(TTreeInfoList& Local) : TCloudRowsKind(0), FLocal(Local) {}

  QString Noun() const override { return QStringLiteral("TreeInfo"); }
  TPairing Pairing() const override { return pmNewerWins; }

  int LocalCount() const override { return FLocal.Count(); }
  TLocal Local(int Index) const override { return FLocal.Items(Index); }
  TLocal FindLocal(int64_t id) const override { return FLocal.FindItem(id); }
  int64_t LocalID(TLocal Item) const override { return Tree(Item)->GetidItem(); }
  TDateTime LocalLastChanged(TLocal Item) const override { return Tree(Item)->GetLastChanged(); }
  QString LocalName(TLocal Item) const override { return Tree(Item)->GetName(); }
  TLocal AddLocal() override { return FLocal.AddNew(); }
  void DeleteLocal(TLocal Item) override { FLocal.DeleteItem(Tree(Item), false, nullptr, true); }
  void DropLocal(TLocal Item) override { FLocal.DropFromList(FLocal.IndexOfItem(Tree(Item)->GetidItem())); }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const TWDTreeInfo* From = Row(Record);
    TTreeInfo* To = Tree(Item);
    // The read-only flag is lowered before the other fields are written and takes the record's
    // value last, so no field is set while the tree still carries the flag.
    To->SetStatusReadOnly(false);
    To->SetName(From->Name);
    To->SetColor(From->Color);
    To->SetStatus(From->IsPrivate ? isPrivate : isPublic);
    To->SetStatusReadOnly(From->ReadOnly);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    const TTreeInfo* From = Tree(Item);
    TWDTreeInfo* To = Row(Record);
    To->Name = From->GetName();
    To->Color = From->GetColor();
    // Any status other than isPrivate is written as not private, and CopyToLocal turns that into
    // isPublic on the other side.
    To->IsPrivate = From->GetStatus() == isPrivate;
    To->ReadOnly = From->GetStatusReadOnly();
    To->LastChanged = From->GetLastChanged();
  }
  void StoreLocal() override { FLocal.Store(true); }

protected:
  // The :: is needed: an unqualified call would find this member, which hides the free function,
  // and recurse.
  QString RowText(const TWDTreeInfo& Row) const override { return ::RowText(Row); }

private:
  // The cast is unchecked, so Item must be a tree handed out by this adapter.
  static TTreeInfo* Tree(TLocal Item) { return static_cast<TTreeInfo*>(Item); }

  TTreeInfoList& FLocal;
};
}

namespace CloudTreeInfos
{
std::vector<TWDTreeInfo> ReadWDTreeInfos(const QByteArray& File)
{
  std::vector<TWDTreeInfo> Rows;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    // Null when the header lacks the column; the rows then read as not read-only.
    TextDB::TField* ReadOnly = Table.FindField("ReadOnly");
    // Only the value 1 counts as set for both flags; a 2 reads as false.
    Rows.push_back({static_cast<int32_t>(CloudRows::RowID(Table, "ID", true)),
                    ParseDateText(Table.FieldByName("LastChanged")->AsString()), Table.FieldByName("Name")->AsString(),
                    Table.FieldByName("Color")->GetAsInteger(), Table.FieldByName("IsPrivate")->GetAsInteger() == 1,
                    ReadOnly && ReadOnly->GetAsInteger() == 1});
  });
  return Rows;
}

QByteArray WriteWDTreeInfos(const std::vector<TWDTreeInfo>& Rows)
{
  return CloudRows::WriteIndex(Header, Rows, ::RowText);
}

bool SyncTreeInfos(TDB& DB, TTreeInfoList& Local, ICloudStore& Store, const QString& FileName,
                   TSyncInfoList& SyncInfo, const TCloudMergeSettings& Settings)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  Log(QStringLiteral("SyncTreeInfos"));
  Log(QStringLiteral("TreeInfos.Count %1").arg(Local.Count()));
  TTreeInfosKind Kind(Local);
  const QByteArray File = Store.Load(FileName, false);
  Kind.SetRows(CloudRows::ReadIndex(FileName, [&] { return ReadWDTreeInfos(File); }));
  Kind.BindIndex(Store, FileName, false, WriteWDTreeInfos);
  Log(QStringLiteral("WDTreeInfos.Count %1").arg(Kind.RemoteCount()));
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  return CloudMerge(DB, Kind, SyncInfo, Settings);
}

bool SyncTreesOfAccount(TDB& DB, TTreeInfoList& Local, int32_t idAccount, int32_t DefaultAccount, ICloudStore& Store,
                        const QString& FileName, TSyncInfoList& SyncInfo, int32_t& DefaultRemote,
                        const TCloudMergeSettings& Settings)
{
  // Cleared first, so that a merge that stops early leaves 0 and not the caller's old value.
  DefaultRemote = 0;
  const int32_t Default = Local.GetDefault(DefaultAccount, false);
  Local.LoadAccount(idAccount);
  if (!SyncTreeInfos(DB, Local, Store, FileName, SyncInfo, Settings))
    return false;
  // Looked up only after the merge, which may have just paired the default tree with a remote row.
  DefaultRemote = static_cast<int32_t>(CloudRows::Partner(&SyncInfo, Default, true));
  return true;
}
}

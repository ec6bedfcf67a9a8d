/*
 * Merges the vault's password groups with the rows of a csv index in a cloud store. SyncPassGroups
 * loads both sides, binds them to a TPassGroupsKind and hands that to CloudMerge, which works
 * through the kind's overrides. The two sides number things differently, so parents are translated
 * through the groups' sync records, members through the entries' records and icons through the
 * icons' records. The kind borrows these lists, so they must outlive the merge, and the local
 * groups must be loaded before the kind is built.
 */
#include "sync/cloud/PassGroupsSync.h"

#include <limits>

#include "foundation/core/ItemID.h"
#include "model/items/ItemAccess.h"
#include "model/items/SyncInfo.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"

namespace
{
using namespace CloudFiles;
using namespace CloudPassGroups;

using CloudRows::Flag;
using CloudRows::Partner;

// The values stand in the order of CloudPassGroups::Header, and ReadWDPassGroups finds them by
// those names, so a new column has to go into all three places. Name is free text and is quoted;
// PassEntries can go bare because it holds ids and commas.
QString RowText(const TWDPassGroup& Row)
{
  return CSVRow({QString::number(Row.ID), QString::number(Row.idParent), DateText(Row.LastChanged),
                 QuotedStr(Row.Name), Flag(Row.IsPrivate), QString::number(Row.IconIndex), Flag(Row.Expanded),
                 QString::number(Row.Index), Row.PassEntries, Flag(Row.ReadOnly)});
}

// Keeps the order and drops an id without a pair: with 4 paired to remote 71 and 9 unpaired, the
// local ids 4, 9 become 71 alone.
QStringList Translated(const QStringList& IDs, const TSyncInfoList& Records, bool FromLocal)
{
  QStringList Result;
  for (const QString& ID : IDs)
    if (const int64_t Other = Partner(&Records, ID.toLongLong(), FromLocal))
      Result << QString::number(Other);
  return Result;
}

class TPassGroupsKind : public TCloudItemsKind<TWDPassGroup, TPassGroup>
{
public:
  TPassGroupsKind(TPassGroupList& Local, const TSyncInfoList& Own, const TSyncInfoList& Entries,
                  const TSyncInfoList* Icons, const QSet<int64_t>* EntriesGone)
    : TCloudItemsKind(0), FLocal(Local), FOwn(Own), FEntries(Entries), FIcons(Icons), FEntriesGone(EntriesGone)
  {
    // A copy of the list as it is now; a group added to Local later has to be pushed here too, as
    // AddLocal does.
    for (int I = 0; I < Local.Count(); ++I)
      FItems.push_back(Local.Items(I));
  }

  QString Noun() const override { return QStringLiteral("PassGroup"); }
  // The group's values with each member (by its remote id) as an element of its set, so that
  // members added in two vaults both stay.
  bool HasValues() const override { return true; }
  bool StampCoversValues() const override { return false; }
  // Fills a blank row as if the group were to be written and reads the values off it, so that both
  // sides compare in remote ids. The blank row has no earlier members, so Unknown adds none. The
  // const_cast is there because CopyToRemote is not const.
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override
  {
    TWDPassGroup Scratch;
    Scratch.ID = 0;
    const_cast<TPassGroupsKind*>(this)->CopyToRemote(Item, &Scratch);
    return Values(Scratch);
  }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override { return Values(*Row(Record)); }
  // Applies a single value under a key that Values makes. For a member, a null Value takes it out
  // and any other puts it in, whatever its text; for the other keys the value comes from Record's
  // row and Value is not looked at.
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString* Value) override
  {
    const TWDPassGroup* From = Row(Record);
    TPassGroup* To = Group(Item);
    if (Key.startsWith(QLatin1String("+member:")))
    {
      // The prefix is eight characters long, so "+member:71" gives remote id 71. Without a local
      // pair there is nothing to add or take out.
      const int64_t Local = Partner(&FEntries, Key.mid(8).toLongLong(), false);
      if (Local == 0)
        return;
      if (!To->FPassEntriesRead)
        To->LoadPassEntries();
      const QString id = QString::number(Local);
      if (Value && !To->FPassEntries.contains(id))
        To->FPassEntries << id;
      else if (!Value)
        To->FPassEntries.removeAll(id);
      else
        return;
      To->FPassEntriesModified = true;
      return;
    }
    if (Key == QLatin1String("parent"))
      To->SetidParent(Partner(&FOwn, From->idParent, false));
    else if (Key == QLatin1String("name"))
      To->SetTitle(From->Name);
    else if (Key == QLatin1String("private"))
      To->SetStatus(From->IsPrivate ? isPrivate : isPublic);
    else if (Key == QLatin1String("readonly"))
      To->SetStatusReadOnly(From->ReadOnly);
    else if (Key == QLatin1String("icon"))
    {
      if (int32_t Icon; CloudRows::Icon(FIcons, From->IconIndex, false, Icon))
        To->SetIconIndex(Icon);
    }
  }
  TPairing Pairing() const override { return pmWithin5Seconds; }
  bool RemoteDirty() const override { return Rewrite; }
  // A row is unsettled while it names a member that is neither paired here nor gone.
  bool RemoteSettled(TRemote Record) const override { return Unknown(Row(Record)->PassEntries).isEmpty(); }
  int64_t RemoteParentID(TRemote Record) const override { return Row(Record)->idParent; }
  int64_t LocalParentID(TLocal Item) const override { return Group(Item)->GetidParent(); }
  QString LocalName(TLocal Item) const override { return Group(Item)->FSubject; }
  // The same name under parents that are a pair, or both at the top.
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    // Parents are compared in remote ids: a local "Bank" under parent 5, whose remote id is 12,
    // pairs with a row "Bank" whose idParent is 12. The names must match exactly, case included.
    const int64_t Parent = Group(Item)->GetidParent();
    return Row(Record)->Name == Group(Item)->FSubject &&
           (Parent == 0 ? Row(Record)->idParent == 0 : Partner(&FOwn, Parent, true) == Row(Record)->idParent);
  }
  TRemote AddRemote() override { return AddRow64(); }

  int64_t LocalID(TLocal Item) const override { return Group(Item)->FidItem; }
  TDateTime LocalLastChanged(TLocal Item) const override { return Group(Item)->FLastChanged; }
  TLocal AddLocal() override
  {
    TPassGroup* Item = FLocal.AddNew();
    FItems.push_back(Item);
    return Item;
  }
  // To the trash, where the user can still take it back.
  void DeleteLocal(TLocal Item) override
  {
    DropLocal(Item);
    FLocal.MoveToTrash(Group(Item), true);
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const TWDPassGroup* From = Row(Record);
    TPassGroup* To = Group(Item);
    To->SetidParent(Partner(&FOwn, From->idParent, false));
    To->SetTitle(From->Name);
    // The row knows private or not private and nothing more, so for a row that is not private a
    // status other than isPrivate is left as it is.
    if (From->IsPrivate)
      To->SetStatus(isPrivate);
    else if (To->GetStatus() == isPrivate)
      To->SetStatus(isPublic);
    if (int32_t Icon; CloudRows::Icon(FIcons, From->IconIndex, false, Icon))
      To->SetIconIndex(Icon);
    To->SetExpanded(From->Expanded);
    To->SetIndex(From->Index);
    To->SetStatusReadOnly(From->ReadOnly);
    // std::unique drops equal neighbours only, hence the sort, which goes by text: "10" comes
    // before "9". The comparison below counts the order too.
    QStringList Members = Translated(From->PassEntries.split(u',', Qt::SkipEmptyParts), FEntries, false);
    std::sort(Members.begin(), Members.end());
    Members.erase(std::unique(Members.begin(), Members.end()), Members.end());
    if (!To->FPassEntriesRead)
      To->LoadPassEntries();
    if (Members != To->FPassEntries)
    {
      // Written with the group by the list's store, in the run's transaction.
      To->FPassEntries = Members;
      To->FPassEntriesRead = true;
      To->FPassEntriesModified = true;
    }
  }
  // Must change nothing but Record, since LocalValues also calls it on a scratch row; the row's ID
  // is not set here. For a row with members "71,80,95", where 71 is still in the group, 80 has no
  // pair here and 95 is paired but was taken out of the group, the result is "71,80".
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    TPassGroup* From = Group(Item);
    TWDPassGroup* To = Row(Record);
    To->idParent = Partner(&FOwn, From->GetidParent(), true);
    To->Name = From->FSubject;
    To->IsPrivate = From->GetStatus() == isPrivate;
    // An icon that cannot be translated leaves the row's IconIndex as it was.
    if (int32_t Icon; CloudRows::Icon(FIcons, From->GetIconIndex(), true, Icon))
      To->IconIndex = Icon;
    To->Expanded = From->GetExpanded();
    To->Index = From->FIndex;
    To->ReadOnly = From->GetStatusReadOnly();
    // A member whose entry this vault has not fetched yet cannot have been taken out here: it
    // stays for the vaults that know it.
    To->PassEntries = (Translated(From->PassEntries(), FEntries, true) + Unknown(To->PassEntries)).join(u',');
    To->LastChanged = From->FLastChanged;
  }
  void StoreLocal() override { FLocal.Store(true); }
  bool Rewrite = false;

protected:
  QString RowText(const TWDPassGroup& Row) const override { return ::RowText(Row); }

private:
  static TPassGroup* Group(TLocal Item) { return static_cast<TPassGroup*>(Item); }
  // The members of a row whose entries have no pair here and are not gone from the entries.
  QStringList Unknown(const QString& Members) const
  {
    QStringList Result;
    for (const QString& ID : Members.split(u',', Qt::SkipEmptyParts))
      if (const int64_t Remote = ID.toLongLong();
          Partner(&FEntries, Remote, false) == 0 && !(FEntriesGone && FEntriesGone->contains(Remote)))
        Result << ID;
    return Result;
  }
  // Each key needs its branch in SetLocalValue. Expanded and Index are left out, so a difference
  // in these alone gives equal values on both sides. Members "71,80" become the keys "+member:71"
  // and "+member:80", which lets each be added or removed separately.
  static TSyncFingerprint::TValues Values(const TWDPassGroup& Row)
  {
    TSyncFingerprint::TValues Result{{QStringLiteral("parent"), QString::number(Row.idParent)},
                                     {QStringLiteral("name"), Row.Name},
                                     {QStringLiteral("private"), Flag(Row.IsPrivate)},
                                     {QStringLiteral("icon"), QString::number(Row.IconIndex)},
                                     {QStringLiteral("readonly"), Flag(Row.ReadOnly)}};
    for (const QString& Member : Row.PassEntries.split(u',', Qt::SkipEmptyParts))
      Result.insert(QStringLiteral("+member:") + Member, QStringLiteral("1"));
    return Result;
  }

  TPassGroupList& FLocal;
  const TSyncInfoList& FOwn;
  const TSyncInfoList& FEntries;
  const TSyncInfoList* FIcons;
  // Remote ids of entries that are gone; when null, each unpaired member counts as unknown and
  // stays in its row.
  const QSet<int64_t>* FEntriesGone;
};
}  // namespace

namespace CloudPassGroups
{
std::vector<TWDPassGroup> ReadWDPassGroups(const QByteArray& File)
{
  std::vector<TWDPassGroup> Rows;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    // The one column looked up with FindField and tested for null: a file without it reads as
    // groups that are not read-only.
    TextDB::TField* ReadOnly = Table.FindField("ReadOnly");
    TWDPassGroup Row;
    Row.ID = CloudRows::RowID(Table, "ID");
    Row.idParent = CloudRows::RowID(Table, "idParent", true);
    Row.LastChanged = ParseDateText(Table.FieldByName("LastChanged")->AsString());
    Row.Name = Table.FieldByName("Name")->AsString();
    Row.IsPrivate = Table.FieldByName("IsPrivate")->GetAsInteger() == 1;
    Row.IconIndex = Table.FieldByName("IconIndex")->GetAsInteger();
    Row.Expanded = Table.FieldByName("Expanded")->GetAsInteger() == 1;
    Row.Index = Table.FieldByName("Index")->GetAsInteger();
    // Written unquoted: only ids and commas are kept, so that a damaged value cannot break a row.
    for (const QChar C : Table.FieldByName("PassEntries")->AsString())
      if (C.isDigit() || C == u',' || C == u'-')
        Row.PassEntries += C;
    Row.ReadOnly = ReadOnly && ReadOnly->GetAsInteger() == 1;
    Rows.push_back(Row);
  });
  return Rows;
}

QByteArray WriteWDPassGroups(const std::vector<TWDPassGroup>& Groups)
{
  return CloudRows::WriteIndex(Header, Groups, ::RowText);
}

bool SyncPassGroups(TDB& DB, ICloudStore& Store, TSyncInfoList& SyncInfo, const TSyncInfoList& Entries,
                    const TSyncInfoList* Icons, const TCloudMergeSettings& Settings, bool Rewrite,
                    const QSet<int64_t>* EntriesGone)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  Log(QStringLiteral("SyncPassGroups"));
  const QByteArray File = Store.Load(PassGroupsFile, true);
  std::vector<TWDPassGroup> Rows = CloudRows::ReadIndex(PassGroupsFile, [&] { return ReadWDPassGroups(File); });
  Log(QStringLiteral("WDPassGroups.Count %1").arg(Rows.size()));
  TPassGroupList Local(DB);
  Local.LoadAll();
  Log(QStringLiteral("PassGroupsCount=%1").arg(Local.Count()));
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  // Both sides have only been read up to here, so stopping now leaves them as they were.
  if (Settings.Cancelled && Settings.Cancelled())
    return false;
  TPassGroupsKind Kind(Local, SyncInfo, Entries, Icons, EntriesGone);
  Kind.SetRows(std::move(Rows));
  Kind.Rewrite = Rewrite;
  Kind.BindIndex(Store, PassGroupsFile, true, WriteWDPassGroups);
  if (Kind.RemoteCount() == 0 && Kind.LocalCount() == 0)
    return true;
  return CloudMerge(DB, Kind, SyncInfo, Settings);
}
}

#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/core/ManualResetEvent.h"
#include "model/items/SyncInfo.h"
#include "platform/core/Exception.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CancelWatch.h"
#include "sync/cloud/DavResources.h"

class TCDItem;

// What the event and to-do workers need alike of the resources of a CalDAV collection.
namespace CloudDav
{
// A resource is known by its file name in the collection: the UID another client gave it may
// differ from the name, and a listing tells only the name.
int64_t RemoteIDOf(const QString& HRef);

// Whether a downloaded resource is one whole calendar holding a Component (an event with its
// start): a text cut on the way or damaged on the server is read as far as it goes, and taking
// that would empty the values it lost, here and, with the next store, in the cloud.
bool IsWhole(const TCDItem& Item, QStringView Component);

// What a listing leaves of the resources that did not come whole (Fetched lacks them): one with a
// record (unchanged, or unreadable) still stands in the collection and keeps its item, copied
// neither way; one that came damaged is reported, with or without a record, and its ETag stays
// the record's until it is mended. Each becomes an ETag-only copy of its listing entry, made by
// New, in Remotes; a damaged one also in DamagedOut, named by TitleOf (of its record's local id),
// as its own text cannot be read.
template <class TResource, class TNew, class TTitleOf>
void AddUnfetched(const QHash<int64_t, TCDItem*>& Listed, const QSet<int64_t>& Fetched, const QSet<int64_t>& Damaged,
                  const TSyncInfoList& Records, TNew&& New, TTitleOf&& TitleOf, QSet<const TResource*>& DamagedOut,
                  std::vector<TResource*>& Remotes)
{
  for (auto It = Listed.cbegin(); It != Listed.cend(); ++It)
  {
    const int Index = Records.IndexOfSyncInfo(false, It.key());
    if (Fetched.contains(It.key()) || (!Damaged.contains(It.key()) && Index < 0))
      continue;
    TResource* Resource = New();
    Resource->Assign(*It.value());
    Resource->FETagOnly = true;
    if (Damaged.contains(It.key()))
    {
      DamagedOut.insert(Resource);
      if (const QString Title = Index < 0 ? QString() : TitleOf(Records.Get(Index)->FidLocalRecord); !Title.isEmpty())
        Resource->FTitle = Title;
    }
    Remotes.push_back(Resource);
  }
}

// What the event and to-do kinds of a collection keep alike: the collection and its records,
// the resources of the run (FRemotes; FDamaged those that came damaged), this vault's items of
// the account (FLocal, FItems in the merge, FByID), and the merge's plain accessors of both.
template <class TResource, class TItem, class TItemList>
class TItemsKind : public TDavResourcesKind<TResource>
{
public:
  using TRemote = TCloudMergeKind::TRemote;
  using TLocal = TCloudMergeKind::TLocal;

  TItemsKind(TDB& DB, TCDCalendar& Calendar, TSyncInfoList& SyncInfo)
    : FCalendar(Calendar), FSyncInfo(SyncInfo), FLocal(DB)
  {
  }

  QString IndexName() const override { return FCalendar.GetBaseURL(); }
  TCloudMergeKind::TPairing Pairing() const override { return TCloudMergeKind::pmNewerWins; }

  int RemoteCount() const override { return static_cast<int>(FRemotes.size()); }
  TRemote Remote(int Index) const override { return FRemotes[Index]; }
  int64_t RemoteID(TRemote Record) const override { return RemoteIDOf(Res(Record)->FHRef); }
  QString RemoteName(TRemote Record) const override { return Res(Record)->FTitle; }
  int32_t RemoteHash(TRemote Record) const override { return CloudRecordHash(Res(Record)->FETag); }
  void RemoveRemote(TRemote Record) override
  {
    FRemotes.erase(std::find(FRemotes.begin(), FRemotes.end(), Res(Record)));
    this->NoteDelete(Res(Record));
  }

  int LocalCount() const override { return static_cast<int>(FItems.size()); }
  TLocal Local(int Index) const override { return FItems[Index]; }
  TLocal FindLocal(int64_t id) const override { return FByID.value(id); }
  int64_t LocalID(TLocal Item) const override { return Own(Item)->FidItem; }
  TDateTime LocalLastChanged(TLocal Item) const override { return Own(Item)->GetLastChanged(); }
  QString LocalName(TLocal Item) const override { return Own(Item)->GetTitle(); }
  TLocal AddLocal() override
  {
    TItem* New = FLocal.AddNew();
    Take(New);
    return New;
  }
  void DeleteLocal(TLocal Item) override
  {
    DropLocal(Item);
    FLocal.MoveToTrash(Own(Item), true);
  }
  void DropLocal(TLocal Item) override
  {
    FItems.erase(std::find(FItems.begin(), FItems.end(), Own(Item)));
    FByID.remove(Own(Item)->FidItem);
    Forget(Own(Item));
  }

protected:
  QString ResourceTitle(const TResource& Resource) const override { return Resource.FTitle; }
  // An item leaves the merge: what the kind noted of it goes too.
  virtual void Forget(TItem*) {}

  static TResource* Res(TRemote Record) { return static_cast<TResource*>(Record); }
  static TItem* Own(TLocal Item) { return static_cast<TItem*>(Item); }
  // The item takes part in the merge.
  void Take(TItem* Item)
  {
    FItems.push_back(Item);
    FByID.insert(Item->FidItem, Item);
  }
  // The title of the item of a record, for a report; empty when the item is gone.
  QString LocalTitle(int64_t idLocal) const
  {
    const TItem* Item = FByID.value(idLocal);
    return Item ? Item->GetTitle() : QString();
  }
  // A resource the merge may not read: one that came damaged (reported with UnreadableText, which
  // names it by "%s"), or one of which only the listing's ETag is known.
  void CheckReadable(TRemote Record, int UnreadableText) const
  {
    if (FDamaged.contains(Res(Record)))
      throw ECloudItemUnavailable(GetLangStr(UnreadableText).replace(QLatin1String("%s"), Res(Record)->FHRef));
    if (Res(Record)->FETagOnly)
      throw ECloudItemUnavailable(Res(Record)->FHRef);
  }

  TCDCalendar& FCalendar;
  TSyncInfoList& FSyncInfo;
  TItemList FLocal;
  std::vector<TItem*> FItems;
  QHash<int64_t, TItem*> FByID;
  std::vector<TResource*> FRemotes;
  QSet<const TResource*> FDamaged;
};

// MergeResources of a kind of Calendar's collection. A collection this run made drops the
// records of the earlier one first. Once Cancel is signalled the requests under way stop too,
// and a request cut short by it ends the merge as a cancel (false), nothing of it committed.
template <class TMakeKind>
bool MergeCalendar(TDB& DB, TCDCalendar& Calendar, TSyncInfoList& SyncInfo, const TCloudMergeSettings& Settings,
                   int Attempts, int KeptFromCloudText, bool CollectionCreated, TManualResetEvent* Cancel,
                   TMakeKind&& MakeKind)
{
  if (CollectionCreated && SyncInfo.Count() > 0)
  {
    if (Settings.Log)
      Settings.Log(QStringLiteral("NewCollection %1").arg(SyncInfo.Count()));
    SyncInfo.DeleteAll(SyncInfo.idDevice(), SyncInfo.idDatabase());
    SyncInfo.Clear();
  }
  TCancelWatch Watch(Cancel, [&Calendar] { Calendar.StopAllThreads(); });
  try
  {
    return MergeResources(DB, SyncInfo, Settings, Attempts, KeptFromCloudText, std::forward<TMakeKind>(MakeKind));
  }
  catch (const Exception&)
  {
    if (Cancel && Cancel->IsSet())
      return false;
    throw;
  }
}
}

#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/core/ManualResetEvent.h"
#include "foundation/net/WebDAV.h"
#include "model/items/Link.h"
#include "model/items/SyncInfo.h"
#include "platform/core/Exception.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CancelWatch.h"
#include "sync/cloud/DavResources.h"
#include "sync/cloud/LinksSync.h"

class TCDItem;

// What the event and to-do workers need alike of the resources of a CalDAV collection.
namespace CloudDav
{
// A resource is known by its file name in the collection: the UID another client gave it may
// differ from the name, and a listing tells only the name.
int64_t RemoteIDOf(const QString& HRef);

// The id a kind's links file names a resource's item by, which a link to the item carries in
// the cloud too ("/todos/<id>"): the resource's file name, whose hash is the item's remote id.
QString LinkIDOf(const QString& HRef);

// The formatted texts of a resource (its "X-ZELK-…HTML…" properties: title, text, custom text
// fields, and those of a series' changed occurrences) name items in the cloud by rows of the kind's links file, in the vault by item URLs.
// Into the vault's form, as the resource is read: the properties Known names (those this vault
// takes in) are rewritten; another vault's fields keep their row ids.
void LinksIn(TCDItem& Item, const TWDLinkList& Links, const std::function<bool(const QString& Name)>& Known);
// Into the cloud's form, as the resource is sent: the item's rows are made anew from its texts
// and its related items (Related; none: no related items travel). A row that a text left as it
// was still names (another vault's field) stays. Answers the item's rows as they were.
std::vector<TWDLink> LinksOut(TCDItem& Item, TLinkList* Related, TWDLinkList& Links);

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
  // The kind's links file, read before the merge, and the ids of the items that came down,
  // whose links the link mapping turns into this vault's ids. None: links do not travel.
  // The collection's sync token the last run kept (empty: none), and where the one this run
  // read goes (null: the collection is listed whole, and no token is read).
  void UseSyncToken(const QString& Token, QString* NewToken)
  {
    FSyncToken = Token;
    FNewSyncToken = NewToken;
  }
  void UseLinks(const CloudLinks::TRunLinks& Links)
  {
    FLinks = Links.Links;
    FSyncIDs = Links.SyncIDs;
  }
  // A resource whose store did not reach the server takes its rows back: its texts still name
  // them.
  void StoreRemote() override
  {
    TDavResourcesKind<TResource>::StoreRemote();
    for (auto It = FLinksBefore.cbegin(); It != FLinksBefore.cend(); ++It)
      if (!this->RemoteStored(It.key()))
        FLinks->RestoreLinks(LinkIDOf(It.key()->FHRef), It.value());
    FLinksBefore.clear();
  }

  int RemoteCount() const override { return static_cast<int>(FRemotes.size()); }
  TRemote Remote(int Index) const override { return FRemotes[Index]; }
  int64_t RemoteID(TRemote Record) const override { return RemoteIDOf(Res(Record)->FHRef); }
  QString RemoteName(TRemote Record) const override { return Res(Record)->FTitle; }
  int32_t RemoteHash(TRemote Record) const override { return ListedHash(*Res(Record)); }
  // The record keeps the resource's address: a run told only what changed still knows where the
  // others are, and a link names the item by the address's file name.
  QString RemoteKey(TRemote Record) const override
  {
    const QString& HRef = Res(Record)->FHRef;
    return IsAbsoluteURL(HRef) ? QUrl(HRef).path(QUrl::FullyEncoded) : HRef;
  }
  void RemoveRemote(TRemote Record) override
  {
    FRemotes.erase(std::find(FRemotes.begin(), FRemotes.end(), Res(Record)));
    if (FLinks)
      FLinks->DeleteLinks(LinkIDOf(Res(Record)->FHRef));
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
  // The collection's resources into Calendar's listing: with a sync token only what changed
  // since, else the whole collection (the token read first: what changes during the listing is
  // told by the next run).
  void ListCollection()
  {
    FCalendar.ClearEvents();
    FCalendar.ClearTasks();
    if (LoadChanges() || CloudDav::LoadWholeWithToken(FCalendar, FNewSyncToken))
      return;
    if (FNewSyncToken)
      *FNewSyncToken = FCalendar.GetSyncToken();
    FCalendar.LoadAllItemsETags();
  }
  // A resource that came damaged is read again by the next run: the token stays the one this
  // run started from, whose changes still name it (none: the next run lists the collection).
  // Past a newer token its record would stand for it unchanged, and another client's edit of
  // it would never arrive.
  void KeepSyncToken()
  {
    if (FNewSyncToken)
      *FNewSyncToken = FSyncToken;
  }
  // The fingerprint of a resource's version: of its ETag, or, for one the changes did not name
  // and that was not read, the one its record keeps.
  int32_t ListedHash(const TCDItem& Item) const
  {
    if (Item.FETagOnly && Item.FETag.isEmpty())
      if (const auto Kept = FUnchanged.constFind(RemoteIDOf(Item.FHRef)); Kept != FUnchanged.constEnd())
        return *Kept;
    return CloudRecordHash(Item.FETag);
  }

  // A fetched resource's formatted texts in the vault's form (Known: as LinksIn).
  void TakeLinks(TResource& Resource, const std::function<bool(const QString& Name)>& Known) const
  {
    if (FLinks)
      LinksIn(Resource, *FLinks, Known);
  }
  // After the item was copied into the resource: its links go with it.
  void SendLinks(TItem& Item, TResource& Resource)
  {
    if (!FLinks)
      return;
    TLinkList& Related = Item.GetNonTextLinks();
    Related.Load();
    std::vector<TWDLink> Before = LinksOut(Resource, &Related, *FLinks);
    if (!FLinksBefore.contains(&Resource))
      FLinksBefore.insert(&Resource, std::move(Before));
  }
  // After the resource was copied into the item: its related items come with it, and its links
  // are mapped to this vault's ids once the run's pairs are stored.
  void ReceiveLinks(const TResource& Resource, TItem& Item)
  {
    if (!FLinks)
      return;
    TLinkList& Related = Item.GetNonTextLinks();
    Related.Load();
    CloudLinks::CopyNonTextLink(*FLinks, LinkIDOf(Resource.FHRef), Related);
    MapLinksOf(Item.GetidItem());
  }
  // Whether the resource's texts or related items name anything through the links file.
  bool HoldsLinks(const TResource& Resource) const
  {
    return FLinks && !FLinks->LinksOf(LinkIDOf(Resource.FHRef)).empty();
  }
  // The stored item's links are mapped to this vault's ids once the run's pairs are stored.
  void MapLinksOf(int64_t idItem)
  {
    if (FSyncIDs && !FSyncIDs->contains(QString::number(idItem)))
      *FSyncIDs << QString::number(idItem);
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
  TWDLinkList* FLinks = nullptr;
  QStringList* FSyncIDs = nullptr;
  QString FSyncToken;
  QString* FNewSyncToken = nullptr;
  // Remote id → the record's fingerprint, of the resources the changes did not name.
  QHash<int64_t, int32_t> FUnchanged;
  // The rows of each resource sent, as they were before.
  QHash<TResource*, std::vector<TWDLink>> FLinksBefore;

private:
  // The changes since the last run's sync token into the collection's listing, and for every
  // record the answer does not name an entry of its resource as the record left it (without
  // text, standing for it unchanged): a run with few changes neither lists the collection nor
  // reads what did not change. False when the collection must be listed whole: no token, a
  // record of an older version without its resource's address, or a token the server refused.
  bool LoadChanges()
  {
    if (!FNewSyncToken || FSyncToken.isEmpty() || !RecordsKeepAddresses(FSyncInfo))
      return false;
    QString Token;
    QStringList Removed;
    if (!FCalendar.LoadChanges(FSyncToken, Token, Removed))
      return false;
    QSet<int64_t> Told;
    for (const QString& HRef : Removed)
      Told.insert(RemoteIDOf(HRef));
    for (const auto& Item : FCalendar.Items())
      Told.insert(RemoteIDOf(Item->FHRef));
    StandInForUntold(FSyncInfo, Told, [this](const TSyncInfo& Record) {
      TCDItem* Item = FCalendar.NewItem();
      Item->FHRef = Record.FID2Str;
      Item->FETagOnly = true;
      Item->FStored = true;
      FUnchanged.insert(Record.FidRecord, Record.FHash);
    });
    *FNewSyncToken = Token;
    return true;
  }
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

#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/settings/LangStr.h"
#include "model/items/SyncInfo.h"
#include "services/dav/DavPut.h"
#include "sync/cloud/CloudMerge.h"

// The cloud side of a kind whose records are the resources of a CalDAV or CardDAV collection
// (TItem: an event or a card). Each resource is stored on its own, naming the version it
// replaces: one the server refuses because another client changed it meanwhile keeps its
// record as it was (RemoteStored), and so does a deletion the server refuses, as a change wins
// over a deletion. A store the server refuses for any other reason (an error of its own, a rule
// against the method) keeps its item's edit and record too, is reported, and the run's other
// stores go on. The kind lists and fetches the resources itself (LoadRemote).
template <class TItem>
class TDavResourcesKind : public TCloudMergeKind
{
public:
  virtual void LoadRemote() = 0;

  // Stores and deletions refused for another client's change.
  int Stale() const { return static_cast<int>(FUnstored.size()) + FDeletesRefused; }
  // Stores refused otherwise: the resource's title and the server's answer.
  const std::vector<std::pair<QString, QString>>& Refused() const { return FRefused; }
  // Resources kept because another client changed them while this run deleted them.
  const QStringList& RefusedTitles() const { return FRefusedTitles; }
  const QStringList& StaleTitles() const { return FStaleTitles; }
  const QString& StaleError() const { return FStaleError; }

  bool RemoteStored(TRemote Record) const override
  {
    return !FUnstored.contains(Item(Record)) && !FNotTaken.contains(Item(Record));
  }
  // A merge some of whose stores were refused runs again, unless it is the last attempt: its
  // items then keep their unsent edits, and their records stay as they were.
  bool KeepMerge() const override { return Stale() == 0 || FLastAttempt; }
  void SetLastAttempt(bool Value) { FLastAttempt = Value; }
  void StoreRemote() override
  {
    for (TItem* Stored : FToStore)
      try
      {
        Stored->Store(false);
      }
      catch (const EDavStaleResource& E)
      {
        FUnstored.insert(Stored);
        FStaleTitles << ResourceTitle(*Stored);
        FStaleError = E.Message();
      }
      catch (const EDavProtocolError& E)
      {
        FNotTaken.insert(Stored);
        FRefused.emplace_back(ResourceTitle(*Stored), E.Message());
      }
    // Deleted last, and each one only once: Delete frees the resource's item. A resource another
    // client changed since the listing stays: its record goes with this run, so the next listing
    // brings it back here as a new item.
    for (TItem* Deleted : FToDelete)
    {
      const QString Title = ResourceTitle(*Deleted);
      try
      {
        Deleted->Delete(false);
      }
      catch (const EDavStaleResource&)
      {
        ++FDeletesRefused;
        FRefusedTitles << Title;
      }
    }
    FToDelete.clear();
  }

protected:
  virtual QString ResourceTitle(const TItem& Resource) const = 0;
  static TItem* Item(TRemote Record) { return static_cast<TItem*>(Record); }
  // The resource goes to the server with this run's store.
  void NoteStore(TItem* Resource)
  {
    if (std::find(FToStore.begin(), FToStore.end(), Resource) == FToStore.end())
      FToStore.push_back(Resource);
  }
  // The resource leaves the server with this run's store (RemoveRemote).
  void NoteDelete(TItem* Resource)
  {
    std::erase(FToStore, Resource);
    FToDelete.push_back(Resource);
  }

private:
  std::vector<TItem*> FToStore;
  std::vector<TItem*> FToDelete;
  QSet<const TItem*> FUnstored;
  QSet<const TItem*> FNotTaken;
  std::vector<std::pair<QString, QString>> FRefused;
  QStringList FStaleTitles;
  QString FStaleError;
  int FDeletesRefused = 0;
  QStringList FRefusedTitles;
  bool FLastAttempt = true;
};

namespace CloudDav
{
// The whole collection by the changes since no token (Client's LoadChanges): every resource and
// the token of that very moment in one request, which servers answer far sooner than a listing;
// the token goes to NewSyncToken when it is given. False when the server keeps no tokens or cut
// the answer: the caller lists the collection the older way.
template <class TClient>
bool LoadWholeWithToken(TClient& Client, QString* NewSyncToken)
{
  QString Token;
  QStringList Removed;
  if (!Client.LoadChanges(QString(), Token, Removed))
    return false;
  if (NewSyncToken)
    *NewSyncToken = Token;
  return true;
}

// Whether every record keeps its resource's address: a run told only what changed since a sync
// token needs it for the resources the answer leaves out (a record of an older version has none).
inline bool RecordsKeepAddresses(const TSyncInfoList& Records)
{
  for (int I = 0; I < Records.Count(); ++I)
    if (Records.Get(I)->FID2Str.isEmpty())
      return false;
  return true;
}

// The resources a sync-collection answer leaves out are as their records left them: StandIn is
// called once for each record whose remote id Told (the ids of the hrefs the answer names,
// changed or gone) lacks, to make an entry of its resource, at the record's address and without
// text; Told takes those ids too.
template <class TStandIn>
void StandInForUntold(const TSyncInfoList& Records, QSet<int64_t>& Told, TStandIn&& StandIn)
{
  for (int I = 0; I < Records.Count(); ++I)
  {
    const TSyncInfo& Record = *Records.Get(I);
    if (Told.contains(Record.FidRecord))
      continue;
    Told.insert(Record.FidRecord);
    StandIn(Record);
  }
}

// The merge of the kind MakeKind gives (anew for each attempt, its resources listed afresh): a
// merge some of whose stores were refused for another client's change keeps nothing here and runs
// again with the new versions, up to Attempts runs; then its items are reported as conflicts and
// keep their edits for the next run. A deletion refused so is reported with KeptFromCloudText.
// What a dropped attempt reported is not passed on. Answers whether the merge ran to its end (not
// cancelled).
template <class TMakeKind>
bool MergeResources(TDB& DB, TSyncInfoList& SyncInfo, const TCloudMergeSettings& Settings, int Attempts,
                    int KeptFromCloudText, TMakeKind&& MakeKind)
{
  for (int Attempt = 1;; ++Attempt)
  {
    const auto Kind = MakeKind();
    Kind->SetLastAttempt(Attempt == Attempts);
    Kind->LoadRemote();
    std::vector<TCloudChange> Changes;
    TCloudMergeSettings Merge = Settings;
    if (Settings.OnChange)
      Merge.OnChange = [&Changes](const TCloudChange& Change) { Changes.push_back(Change); };
    if (!CloudMerge(DB, *Kind, SyncInfo, Merge))
      return false;
    if (Kind->KeepMerge())
      for (const auto& [Title, Error] : Kind->Refused())
      {
        if (Settings.Log)
          Settings.Log(QStringLiteral("Refused%1 %2: %3").arg(Kind->Noun(), Title, Error));
        Changes.push_back({TCloudChange::Failed, false, Kind->Noun(), Title, Error});
      }
    if (Kind->KeepMerge() && Settings.OnChange)
      for (const TCloudChange& Change : Changes)
        Settings.OnChange(Change);
    if (Kind->Stale() == 0)
      return true;
    if (Settings.Log)
      Settings.Log(QStringLiteral("Stale%1s %2 attempt %3").arg(Kind->Noun()).arg(Kind->Stale()).arg(Attempt));
    if (Attempt == Attempts)
    {
      // Still changed by another client each time: the edits stay here, unsent, for the next run.
      if (Settings.OnChange)
      {
        for (const QString& Title : Kind->RefusedTitles())
          Settings.OnChange({TCloudChange::Conflict, true, Kind->Noun(), Title, GetLangStr(KeptFromCloudText)});
        for (const QString& Title : Kind->StaleTitles())
          Settings.OnChange({TCloudChange::Conflict, true, Kind->Noun(), Title, Kind->StaleError()});
      }
      return true;
    }
    SyncInfo.Load(SyncInfo.idDevice(), SyncInfo.idDatabase());
  }
}
}

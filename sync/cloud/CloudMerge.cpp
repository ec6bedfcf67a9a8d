#include "sync/cloud/CloudMerge.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "platform/core/Exception.h"
#include "model/items/SyncInfo.h"
#include "model/items/WriteTransaction.h"
#include "sync/cloud/ItemInfoList.h"

namespace
{
constexpr double FiveSeconds = 5.0 / 86400.0;
constexpr int IndexMissingText = /*lang*/ 4340;
constexpr int IndexEmptyText = /*lang*/ 4341;
constexpr int ManyDeletionsText = /*lang*/ 4342;
constexpr int CloudKeptText = /*lang*/ 4357;
constexpr int LocalKeptText = /*lang*/ 4358;
constexpr int KeptHereText = /*lang*/ 4359;
constexpr int KeptFromCloudText = /*lang*/ 4360;
constexpr int TieKeptText = /*lang*/ 4361;

using TValues = TSyncFingerprint::TValues;

QString Filled(int Text, const QString& Name, int Count)
{
  return GetLangStr(Text).replace(QLatin1String("%s"), Name).replace(QLatin1String("%d"), QString::number(Count));
}

// Whole seconds: the index files keep no more, so nothing finer may decide.
int64_t Seconds(TDateTime Time)
{
  return static_cast<int64_t>(std::floor(Time.Value() * 86400.0 + 0.0005));
}

// What the conflict list says of a value or item both sides changed: which side's was kept,
// and why. Both changed within one second can't be told apart, so the cloud's is kept and the
// list says so rather than calling it newer.
QString KeptText(int64_t CloudSeconds, int64_t LocalSeconds, const QString& Name)
{
  const int Text = CloudSeconds == LocalSeconds  ? TieKeptText
                   : CloudSeconds > LocalSeconds ? CloudKeptText
                                                 : LocalKeptText;
  return GetLangStr(Text).replace(QLatin1String("%s"), Name);
}

bool IsElement(const QString& Key)
{
  return Key.startsWith(u'+');
}

class TMerge
{
public:
  TMerge(TCloudMergeKind& Kind, TSyncInfoList& SyncInfo, const TCloudMergeSettings& Settings)
    : FKind(Kind), FSyncInfo(SyncInfo), FSettings(Settings), D(Settings.Direction), Del(Settings.DeleteItems)
  {
  }

  bool Run(TDB& DB);

private:
  bool Cancelled() const { return FSettings.Cancelled && FSettings.Cancelled(); }
  void NextStep() const
  {
    if (FSettings.ShowProgress)
      StatusNextStep();
  }
  void Progress(int Done, int Count) const
  {
    if (FSettings.ShowProgress)
      StatusProgress(Done, Count);
  }
  void Log(const QString& Tag, int64_t First, int64_t Second) const
  {
    if (FSettings.Log)
      FSettings.Log(Tag + " " + QString::number(First) + "  " + QString::number(Second));
  }
  void Log(const QString& Tag, int64_t Only) const
  {
    if (FSettings.Log)
      FSettings.Log(Tag + " " + QString::number(Only));
  }
  void Report(TCloudChange::TWhat What, bool InCloud, const QString& Title, const QString& Detail = {}) const
  {
    if (FSettings.OnChange)
      FSettings.OnChange({What, InCloud, FKind.Noun(), Title, Detail});
  }
  QString Tag(const char* Verb, const char* Number, bool Remote = false) const
  {
    return QLatin1String(Verb) + (Remote ? QStringLiteral("WD") : QString()) + FKind.Noun() + QLatin1String(Number);
  }
  void RemoveRemote(TCloudMergeKind::TRemote Record)
  {
    FKind.RemoveRemote(Record);
    FFileChanged = true;
  }
  void CopyToRemote(TCloudMergeKind::TLocal Item, TCloudMergeKind::TRemote Record)
  {
    FKind.CopyToRemote(Item, Record);
    FFileChanged = true;
  }
  // The fingerprint a record keeps of its row: the row's own, or, while the row is not settled
  // here, one no row has (never 0, which stands for a record without one).
  int32_t SyncedHash(TCloudMergeKind::TRemote Record) const
  {
    const int32_t Hash = FKind.RemoteHash(Record);
    // A vault that only sends never takes the rest in: its records keep the row's own.
    const bool Settled = D == 1 || !FKind.MayChangeLocal() || FKind.RemoteSettled(Record);
    return Settled ? Hash : Hash == -1 ? 1 : ~Hash;
  }
  void AddRecord(TCloudMergeKind::TLocal Item, TCloudMergeKind::TRemote Record, int64_t RemoteID)
  {
    const int Index = FSyncInfo.Add(RemoteID, FKind.LocalID(Item), SyncedHash(Record), QString());
    FPairs.push_back({FSyncInfo.Get(Index), Item, true, Record, 0});
  }
  bool LocalChanged(const TSyncInfo& Record, TCloudMergeKind::TLocal Item) const;
  bool RemoteChanged(const TSyncInfo& Record, TCloudMergeKind::TRemote Remote) const;
  void CheckEvidence();
  bool Deletions();
  void Remotes();
  void PairByName(const TItemInfo& Info);
  bool MergeBoth(TSyncInfo& Record, TCloudMergeKind::TRemote Remote, TCloudMergeKind::TLocal Item);
  void MergeValues(TCloudMergeKind::TRemote Remote, TCloudMergeKind::TLocal Item, const TSyncFingerprint& Base);
  // MergeValues; false when a value of the cloud's could not be had (reported): the record
  // stays as it was, so that the next run merges the item again.
  bool MergeValuesOf(TCloudMergeKind::TRemote Remote, TCloudMergeKind::TLocal Item, const TSyncFingerprint& Base);
  void NewLocals();
  void StampRecords();
  void KeepRemoteKeys();
  // Logs and reports a record whose content could not be had.
  void Unavailable(TCloudMergeKind::TRemote Remote, const ECloudItemUnavailable& E) const
  {
    if (FSettings.Log)
      FSettings.Log(
        QStringLiteral("Unavailable%1 %2: %3").arg(FKind.Noun()).arg(FKind.RemoteID(Remote)).arg(E.Message()));
    Report(TCloudChange::Failed, false, FKind.RemoteName(Remote), E.Message());
  }
  // CopyToLocal; false when the record's content could not be had (reported).
  bool TakeCloud(TCloudMergeKind::TRemote Remote, TCloudMergeKind::TLocal Item);
  // CopyToRemote; false when the item's content could not be sent (reported).
  bool Send(TCloudMergeKind::TLocal Item, TCloudMergeKind::TRemote Remote);

  // A sync record of this run with its local item, and whether the run matched the two again
  // (sent the item, stored the cloud's version in it, or paired them).
  struct TPair
  {
    TSyncInfo* Record;
    TCloudMergeKind::TLocal Item;
    bool Matched;
    TCloudMergeKind::TRemote Remote;
    int32_t HashBefore;  // the record's, as the run found it
  };

  TCloudMergeKind& FKind;
  TSyncInfoList& FSyncInfo;
  const TCloudMergeSettings& FSettings;
  const int D;
  const bool Del;
  TItemInfoList FInfos;
  TItemInfoList FNewItems;
  std::vector<TPair> FPairs;
  bool FFileChanged = false;
};

// The vault's own version stamp tells a local change: it moves with every store of the item,
// and the record keeps the one of the version last matched. A kind whose values change without
// it (a group's members) compares them with the record's fingerprint too.
bool TMerge::LocalChanged(const TSyncInfo& Record, TCloudMergeKind::TLocal Item) const
{
  if (Record.FLastChanged.Value() < FKind.LocalLastChanged(Item).Value())
    return true;
  if (!FKind.HasValues())
    return false;
  const TSyncFingerprint Base = TSyncFingerprint::FromText(Record.FIDStr);
  if (FKind.LocalOutgrown(Item, Base))
    return true;
  if (FKind.StampCoversValues())
    return false;
  return Base.IsValid() && TSyncFingerprint::Of(FKind.LocalValues(Item)).Whole() != Base.Whole();
}

bool TMerge::RemoteChanged(const TSyncInfo& Record, TCloudMergeKind::TRemote Remote) const
{
  return Record.FHash != 0 ? Record.FHash != FKind.RemoteHash(Remote)
                           : !WithinFiveSeconds(FKind.RemoteLastChanged(Remote), Record.FLastChanged);
}

// A record whose row is gone from a file that was not read whole, or a great many of them, is
// no evidence of a deletion: a damaged or replaced cloud folder would otherwise empty the vault.
void TMerge::CheckEvidence()
{
  if (D == 1 || !Del || !FKind.MayChangeLocal())
    return;
  // By sets of ids: a run of tens of thousands of records must not search lists per record.
  QSet<int64_t> Remote, Local;
  for (const TItemInfo& Info : FInfos)
    Remote.insert(Info.ID);
  for (int I = 0; I < FKind.LocalCount(); ++I)
    Local.insert(FKind.LocalID(FKind.Local(I)));
  int Gone = 0;
  int Total = 0;
  for (int I = 0; I < FSyncInfo.Count(); ++I)
  {
    const TSyncInfo* Record = FSyncInfo.Get(I);
    if (!Local.contains(Record->FidLocalRecord))
      continue;
    ++Total;
    if (!Remote.contains(Record->FidRecord))
      ++Gone;
  }
  if (Gone == 0)
    return;
  if (!FKind.IndexFound())
    throw Exception(Filled(IndexMissingText, FKind.IndexName(), Total));
  if (FKind.RemoteCount() == 0)
    throw Exception(Filled(IndexEmptyText, FKind.IndexName(), Total));
  if (Gone > 20 || (Gone >= 2 && Gone * 4 > Total))
  {
    if (FSettings.Log)
      FSettings.Log(QStringLiteral("AskDelete%1s %2 of %3").arg(FKind.Noun()).arg(Gone).arg(Total));
    if (!FSettings.ConfirmDeletions || !FSettings.ConfirmDeletions(FKind.Noun(), Gone, Total))
      throw Exception(Filled(ManyDeletionsText, FKind.IndexName(), Gone));
  }
}

bool TMerge::Deletions()
{
  CheckEvidence();
  const int Count = FSyncInfo.Count();
  for (int I = Count - 1; I >= 0; --I)
  {
    const TSyncInfo* Record = FSyncInfo.Get(I);
    const int Info = FInfos.IndexOfItemInfo(Record->FidRecord);
    TCloudMergeKind::TLocal Item = FKind.FindLocal(Record->FidLocalRecord);
    if (Info < 0 && !Item)
      FSyncInfo.Delete(I, true);
    else if (Info < 0)
    {
      if (D == 1)
        FSyncInfo.Delete(I, true);  // sent again as new below
      else if (Del && FKind.MayChangeLocal() && LocalChanged(*Record, Item))
      {
        // Changed here since the cloud lost it: the change is kept and sent again as new.
        Log(Tag("Keep", "1"), FKind.LocalID(Item));
        Report(TCloudChange::Conflict, false, FKind.Title(Item), GetLangStr(KeptHereText));
        FSyncInfo.Delete(I, true);
      }
      else if (Del && FKind.MayChangeLocal())
      {
        Log(Tag("Delete", "1"), FKind.LocalID(Item));
        Report(TCloudChange::Deleted, false, FKind.Title(Item));
        FKind.DeleteLocal(Item);
        FSyncInfo.Delete(I, true);
      }
      else
      {
        // It stays in the vault and its record stays stored, so it is not sent again.
        FKind.DropLocal(Item);
        FSyncInfo.DropFromList(I);
      }
    }
    else if (!Item)
    {
      const TItemInfo Dropped = FInfos.Get(Info);
      if (D == 2)
        FSyncInfo.Delete(I, true);  // fetched again as new below
      else if (Del && RemoteChanged(*Record, Dropped.Item))
      {
        // Changed in the cloud since this vault deleted it: fetched again as new below.
        Log(Tag("Keep", "1", true), Dropped.ID);
        Report(TCloudChange::Conflict, true, FKind.RemoteName(Dropped.Item), GetLangStr(KeptFromCloudText));
        FSyncInfo.Delete(I, true);
      }
      else
      {
        FInfos.Delete(Info);
        if (Del)
        {
          Log(Tag("Delete", "1", true), Dropped.ID);
          Report(TCloudChange::Deleted, true, FKind.RemoteName(Dropped.Item));
          RemoveRemote(Dropped.Item);
          FSyncInfo.Delete(I, true);
        }
        else
          FSyncInfo.DropFromList(I);
      }
    }
    Progress(Count - I, Count);
    if (Cancelled())
      return false;
  }
  return true;
}

void TMerge::PairByName(const TItemInfo& Info)
{
  const bool MayChange = FKind.MayChangeLocal();
  for (int I = FNewItems.Count() - 1; I >= 0; --I)
  {
    TCloudMergeKind::TLocal Item = FNewItems.Get(I).Item;
    if (!FKind.Pairs(Info.Item, Item))
      continue;
    const int64_t l = FKind.LocalID(Item);
    const TDateTime LocalTime = FKind.LocalLastChanged(Item);
    const TDateTime RemoteTime = FKind.RemoteLastChanged(Info.Item);
    bool Unsent = false;
    if (FKind.HasValues() && D == 0 && MayChange)
    {
      // Two items met for the first time: nothing tells which side changed what, so every value
      // either side holds is kept and a value they hold differently comes from the newer side.
      if (FKind.LocalValues(Item) != FKind.RemoteValues(Info.Item))
      {
        Log(Tag("Merge", "0"), l, Info.ID);
        Unsent = !MergeValuesOf(Info.Item, Item, TSyncFingerprint()) || !Send(Item, Info.Item);
      }
    }
    else if (FKind.Pairing() == TCloudMergeKind::pmNewerWins)
    {
      if (LocalTime.Value() > RemoteTime.Value() && D < 2)
      {
        Log(Tag("Copy", "01"), l, Info.ID);
        Unsent = !Send(Item, Info.Item);
      }
      else if (LocalTime.Value() < RemoteTime.Value() && D != 1 && MayChange)
      {
        Log(Tag("Copy", "01"), Info.ID, l);
        FKind.CopyToLocal(Info.Item, Item);
      }
    }
    else if (WithinFiveSeconds(LocalTime, RemoteTime) && WithinFiveSeconds(RemoteTime, LocalTime))
      Log(QStringLiteral("Add0"), l, Info.ID);
    else if (D == 1 || (D == 0 && LocalTime.Value() > RemoteTime.Value()))
    {
      Log(Tag("Copy", "01"), l, Info.ID);
      Unsent = !Send(Item, Info.Item);
    }
    else if (MayChange)
    {
      Log(Tag("Copy", "02"), Info.ID, l);
      FKind.CopyToLocal(Info.Item, Item);
    }
    // Unsent: no record, so the next run pairs and sends it again; not sent as new either.
    if (!Unsent)
      AddRecord(Item, Info.Item, Info.ID);
    FNewItems.Delete(I);
    return;
  }
  if (D != 1)
  {
    if (!MayChange)
      return;
    TCloudMergeKind::TLocal Item = FKind.AddLocalFor(Info.Item);
    if (!Item)
    {
      Log(Tag("Wait", "1", true), Info.ID);
      return;
    }
    Log(Tag("Copy", "1"), Info.ID, FKind.LocalID(Item));
    if (!TakeCloud(Info.Item, Item))
    {
      FKind.DiscardNewLocal(Item);
      return;
    }
    Report(TCloudChange::Added, false, FKind.Title(Item));
    AddRecord(Item, Info.Item, Info.ID);
  }
  else if (Del)
  {
    Log(Tag("Delete", "2", true), Info.ID);
    Report(TCloudChange::Deleted, true, FKind.RemoteName(Info.Item));
    RemoveRemote(Info.Item);
  }
}

// Value by value against the fingerprint of the last sync: a value only the cloud changed comes
// down, one only this vault changed stays (and goes up with the item); one both changed comes
// from the newer side. An element of a set is kept when either side added it and leaves when a
// side removed it. Without a fingerprint of the values (Base not valid) every element either
// side holds is kept.
void TMerge::MergeValues(TCloudMergeKind::TRemote Remote, TCloudMergeKind::TLocal Item, const TSyncFingerprint& Base)
{
  const TValues Local = FKind.LocalValues(Item);
  const TValues Cloud = FKind.RemoteValues(Remote);
  QStringList Keys = Local.keys();
  for (auto It = Cloud.cbegin(); It != Cloud.cend(); ++It)
    if (!Local.contains(It.key()))
      Keys << It.key();
  const int64_t CloudSeconds = Seconds(FKind.RemoteLastChanged(Remote));
  const int64_t LocalSeconds = Seconds(FKind.LocalLastChanged(Item));
  const bool CloudNewer = CloudSeconds >= LocalSeconds;
  bool CloudLost = false;
  for (const QString& Key : Keys)
  {
    const auto L = Local.constFind(Key);
    const auto C = Cloud.constFind(Key);
    const QString* LocalValue = L == Local.cend() ? nullptr : &*L;
    const QString* CloudValue = C == Cloud.cend() ? nullptr : &*C;
    if ((LocalValue && CloudValue && *LocalValue == *CloudValue) || (!LocalValue && !CloudValue))
      continue;
    const bool Known = Base.HasKeys();
    bool LocalKept = Known && Base.Held(Key, LocalValue);
    bool CloudKept = Known && Base.Held(Key, CloudValue);
    if (FKind.ValueKept(Remote, Item, Key, Base, LocalKept, CloudKept) && LocalKept && CloudKept)
      continue;
    bool TakeCloud;
    if (LocalKept != CloudKept)
      TakeCloud = LocalKept;
    else if (IsElement(Key))
      TakeCloud = !LocalValue;  // neither side is known to have removed it: it stays
    else
    {
      TakeCloud = CloudNewer;
      CloudLost = CloudLost || !TakeCloud;
      Report(TCloudChange::Conflict, !TakeCloud, FKind.Title(Item),
             KeptText(CloudSeconds, LocalSeconds, FKind.ValueName(Key)));
    }
    if (TakeCloud)
      FKind.SetLocalValue(Item, Remote, Key, CloudValue);
  }
  // This vault's losing values reach the history as the store replaces them; the cloud's only so.
  if (CloudLost)
    FKind.KeepLosingVersion(Remote, Item);
}

bool TMerge::MergeValuesOf(TCloudMergeKind::TRemote Remote, TCloudMergeKind::TLocal Item, const TSyncFingerprint& Base)
{
  try
  {
    MergeValues(Remote, Item, Base);
    return true;
  }
  catch (const ECloudItemUnavailable& E)
  {
    Unavailable(Remote, E);
    return false;
  }
}

bool TMerge::MergeBoth(TSyncInfo& Record, TCloudMergeKind::TRemote Remote, TCloudMergeKind::TLocal Item)
{
  if (FKind.HasValues())
  {
    Log(Tag("Merge", "3"), FKind.LocalID(Item), FKind.RemoteID(Remote));
    if (!MergeValuesOf(Remote, Item, TSyncFingerprint::FromText(Record.FIDStr)) || !Send(Item, Remote))
      return false;
    Report(TCloudChange::Changed, true, FKind.Title(Item));
    return true;
  }
  const int64_t CloudSeconds = Seconds(FKind.RemoteLastChanged(Remote));
  const int64_t LocalSeconds = Seconds(FKind.LocalLastChanged(Item));
  const bool CloudNewer = CloudSeconds >= LocalSeconds;
  Report(TCloudChange::Conflict, !CloudNewer, FKind.Title(Item),
         KeptText(CloudSeconds, LocalSeconds, FKind.Title(Item)));
  if (CloudNewer)
  {
    Log(Tag("Copy", "3"), FKind.RemoteID(Remote), FKind.LocalID(Item));
    return TakeCloud(Remote, Item);
  }
  Log(Tag("Copy", "2"), FKind.LocalID(Item), FKind.RemoteID(Remote));
  FKind.KeepLosingVersion(Remote, Item);
  return Send(Item, Remote);
}

void TMerge::Remotes()
{
  const TItemInfoList Infos(FInfos);
  int Done = 0;
  for (const TItemInfo& Info : Infos)
  {
    const int Index = FSyncInfo.IndexOfSyncInfo(false, Info.ID);
    TSyncInfo* Record = Index < 0 ? nullptr : FSyncInfo.Get(Index);
    TCloudMergeKind::TLocal Item = Record ? FKind.FindLocal(Record->FidLocalRecord) : nullptr;
    if (!Record)
      PairByName(Info);
    else if (Item)
    {
      const int64_t l = FKind.LocalID(Item);
      // Only a record this vault's version still stands for is sent again: one another vault
      // changed meanwhile is the newer, and this vault's older version must not replace it.
      const bool CloudChanged = RemoteChanged(*Record, Info.Item);
      const bool Resend = !CloudChanged && FKind.RemoteNeedsResend(Info.Item);
      const bool HereChanged = Resend || LocalChanged(*Record, Item);
      bool Taken = true;
      if (!FKind.MayChangeLocal())
      {
        if (HereChanged && D != 2)
        {
          Log(Tag("Copy", "6"), l, Info.ID);
          Taken = Send(Item, Info.Item);
        }
      }
      else if (CloudChanged && HereChanged && D == 0)
        Taken = MergeBoth(*Record, Info.Item, Item);
      else if ((CloudChanged && D != 1) || (HereChanged && D == 2))
      {
        Log(Tag("Copy", CloudChanged ? "3" : "7"), Info.ID, l);
        Taken = TakeCloud(Info.Item, Item);
        if (Taken)
          Report(TCloudChange::Changed, false, FKind.Title(Item));
      }
      else if (CloudChanged || HereChanged)
      {
        Log(Tag("Copy", CloudChanged ? "2" : "6"), l, Info.ID);
        Taken = Send(Item, Info.Item);
        if (Taken)
          Report(TCloudChange::Changed, true, FKind.Title(Item));
      }
      if (!Taken)
      {
        // The record stays as it was: the next run sees the cloud's change again.
        Progress(++Done, Infos.Count());
        continue;
      }
      const int32_t HashBefore = Record->FHash;
      if (CloudChanged || HereChanged)
        Record->FChanged = true;
      Record->SetHash(SyncedHash(Info.Item));
      FPairs.push_back({Record, Item, CloudChanged || HereChanged, Info.Item, HashBefore});
    }
    Progress(++Done, Infos.Count());
    if (Cancelled())
      return;
  }
}

bool TMerge::Send(TCloudMergeKind::TLocal Item, TCloudMergeKind::TRemote Remote)
{
  try
  {
    CopyToRemote(Item, Remote);
    return true;
  }
  catch (const ECloudItemUnavailable& E)
  {
    if (FSettings.Log)
      FSettings.Log(QStringLiteral("Unsent%1 %2: %3").arg(FKind.Noun()).arg(FKind.LocalID(Item)).arg(E.Message()));
    Report(TCloudChange::Failed, true, FKind.Title(Item), E.Message());
    return false;
  }
}

bool TMerge::TakeCloud(TCloudMergeKind::TRemote Remote, TCloudMergeKind::TLocal Item)
{
  try
  {
    FKind.CopyToLocal(Remote, Item);
    return true;
  }
  catch (const ECloudItemUnavailable& E)
  {
    Unavailable(Remote, E);
    return false;
  }
}

void TMerge::NewLocals()
{
  const TItemInfoList NewItems(FNewItems);
  int Done = 0;
  for (const TItemInfo& New : NewItems)
  {
    TCloudMergeKind::TLocal Item = New.Item;
    if (D != 2)
    {
      TCloudMergeKind::TRemote Record = FKind.AddRemoteFor(Item);
      const int64_t r = FKind.RemoteID(Record);
      Log(Tag("Copy", "8"), FKind.LocalID(Item), r);
      if (Send(Item, Record))
      {
        Report(TCloudChange::Added, true, FKind.Title(Item));
        AddRecord(Item, Record, r);
      }
      else
        FKind.RemoveRemote(Record);  // never in the file: the next run sends the item as new
    }
    else if (Del && FKind.MayChangeLocal())
    {
      Log(Tag("Delete", "2"), FKind.LocalID(Item));
      Report(TCloudChange::Deleted, false, FKind.Title(Item));
      FKind.DeleteLocal(Item);
    }
    Progress(++Done, NewItems.Count());
    if (Cancelled())
      return;
  }
}

// A record keeps the last-change time of the item version its pair was matched with, never the
// moment of the run: a local change in the same millisecond, or one made while the run went on
// (after the item was read), is later than that version and is sent by the next run, while the
// version the run itself stored in the vault is not. The times are read once the local changes
// are stored, as the stored version carries them. A record the run did not match keeps its time.
// A kind merged by values keeps their fingerprint beside it, also in a record an older version
// wrote without one.
void TMerge::StampRecords()
{
  for (const TPair& Pair : FPairs)
  {
    if (Pair.Matched && !FKind.RemoteStored(Pair.Remote))
    {
      // Not in the cloud: a new pair leaves no record (the next run pairs again), an old one
      // keeps its state, so that this vault's change still counts as unsent.
      if (Pair.Record->FIsNew)
        FSyncInfo.DropFromList(FSyncInfo.IndexOf(Pair.Record));
      else
      {
        Pair.Record->SetHash(Pair.HashBefore);
        Pair.Record->SetLastChanged(Pair.Record->FLastChanged);
      }
      continue;
    }
    // A store gives the record a new version (a server's new ETag).
    if (Pair.Matched)
      Pair.Record->SetHash(SyncedHash(Pair.Remote));
    Pair.Record->SetLastChanged(Pair.Matched ? FKind.LocalLastChanged(Pair.Item) : Pair.Record->FLastChanged);
    // An unmatched pair's values are the ones its fingerprint was taken of, when its stamp
    // covers them.
    if (FKind.HasValues() &&
        (Pair.Matched || !FKind.StampCoversValues() || !TSyncFingerprint::FromText(Pair.Record->FIDStr).IsValid()))
      Pair.Record->SetIDStr(TSyncFingerprint::Of(FKind.LocalValues(Pair.Item)).Text());
  }
}

// Every record whose remote record the run holds keeps that record's key, also one the run did
// not match or could not take (a record of an older version, without one).
// The width of the records' text id column, which holds the fingerprint and the key.
constexpr qsizetype IDStrColumnChars = 500;

void TMerge::KeepRemoteKeys()
{
  QHash<int64_t, QString> Keys;
  for (int I = 0; I < FKind.RemoteCount(); ++I)
    if (QString Key = FKind.RemoteKey(FKind.Remote(I)); !Key.isEmpty())
      Keys.insert(FKind.RemoteID(FKind.Remote(I)), std::move(Key));
  if (Keys.isEmpty())
    return;
  for (int I = 0; I < FSyncInfo.Count(); ++I)
    if (TSyncInfo* Record = FSyncInfo.Get(I); Record)
      if (const auto Key = Keys.constFind(Record->FidRecord); Key != Keys.constEnd() && *Key != Record->FID2Str)
      {
        // Both texts share the column: a fingerprint too long beside the key keeps only the hash
        // of the whole, and a key that cannot fit at all is not kept.
        const qsizetype Room = IDStrColumnChars - 1 - Key->size();
        if (Room < 12)
          continue;
        if (Record->FIDStr.size() > Room)
          Record->SetIDStr(TSyncFingerprint::FromText(Record->FIDStr).Text(int(Room)));
        Record->SetID2Str(*Key);
        // Its time stays: a record stored unstamped would take the moment of the store, and a
        // local change made before it would no longer count.
        Record->SetLastChanged(Record->FLastChanged);
      }
}

bool TMerge::Run(TDB& DB)
{
  for (int I = 0; I < FKind.RemoteCount(); ++I)
  {
    TCloudMergeKind::TRemote Record = FKind.Remote(I);
    FInfos.Add({FKind.RemoteID(Record), FKind.RemoteParentID(Record), Record});
  }
  FInfos.SortParentsFirst();
  if (Cancelled())
    return false;
  TWriteTransaction Transaction(DB, false);
  if (!Deletions())
    return false;
  NextStep();
  for (int I = 0; I < FKind.LocalCount(); ++I)
    if (TCloudMergeKind::TLocal Item = FKind.Local(I); FSyncInfo.IndexOfSyncInfo(true, FKind.LocalID(Item)) < 0)
      FNewItems.Add({FKind.LocalID(Item), FKind.LocalParentID(Item), Item});
  FNewItems.SortParentsFirst();
  if (FSettings.Log)
    FSettings.Log(QStringLiteral("NewItems.Count %1").arg(FNewItems.Count()));
  Remotes();
  if (Cancelled())
    return false;
  if (FSettings.Log)
    FSettings.Log(QStringLiteral("NewItems.Count %1").arg(FNewItems.Count()));
  NextStep();
  NewLocals();
  if (Cancelled())
    return false;
  FKind.BeforeStoreLocal();
  NextStep();
  // The local changes and the records are committed only once the index file holds this run's
  // rows: a store that raced another vault's (or failed) leaves the vault as it was before the
  // merge, and the next attempt merges from the same base as this one did, never over a vault
  // that took half of a merge whose rows the cloud never got.
  FKind.StoreLocal();
  NextStep();
  if (FFileChanged || FKind.RemoteDirty())
  {
    if (FSettings.Log)
      FSettings.Log(QStringLiteral("StoreWD%1s %2").arg(FKind.Noun()).arg(FKind.RemoteCount()));
    FKind.StoreRemote();
  }
  // Rolled back with the transaction: the kind merges again.
  if (!FKind.KeepMerge())
    return true;
  // The cloud holds the rows now: a cancel no longer stops the kind, or the records of the
  // rows just written would be lost.
  StampRecords();
  KeepRemoteKeys();
  FSyncInfo.Store(FSettings.ShowProgress, true);
  Transaction.Commit();
  if (FSettings.OnLocalStored)
    FSettings.OnLocalStored();
  if (FSettings.Log)
    FSettings.Log(QStringLiteral("Sync%1s OK").arg(FKind.Noun()));
  return true;
}
}

int32_t CloudRecordHash(const QString& Text)
{
  const QByteArray Digest = QCryptographicHash::hash(Text.toUtf8(), QCryptographicHash::Md5);
  int32_t Value = 0;
  memcpy(&Value, Digest.constData(), sizeof(Value));
  return Value == 0 ? 1 : Value;
}

bool WithinFiveSeconds(TDateTime Later, TDateTime Earlier)
{
  return Later.Value() - Earlier.Value() <= FiveSeconds;
}

bool CloudMerge(TDB& DB, TCloudMergeKind& Kind, TSyncInfoList& SyncInfo, const TCloudMergeSettings& Settings)
{
  return TMerge(Kind, SyncInfo, Settings).Run(DB);
}

#include "sync/cloud/CloudMerge.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/core/StatusDisplay.h"
#include "model/items/SyncInfo.h"
#include "model/items/WriteTransaction.h"
#include "sync/cloud/ItemInfoList.h"

namespace
{
constexpr double FiveSeconds = 5.0 / 86400.0;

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
  void AddRecord(TCloudMergeKind::TLocal Item, TCloudMergeKind::TRemote Record, int64_t RemoteID)
  {
    const int Index = FSyncInfo.Add(RemoteID, FKind.LocalID(Item), FKind.RemoteHash(Record), QString());
    FPairs.push_back({FSyncInfo.Get(Index), Item, true});
  }
  bool Deletions();
  void Remotes();
  void PairByName(const TItemInfo& Info);
  void NewLocals();
  void StampRecords();

  // A sync record of this run with its local item, and whether the run matched the two again
  // (sent the item, stored the cloud's version in it, or paired them).
  struct TPair
  {
    TSyncInfo* Record;
    TCloudMergeKind::TLocal Item;
    bool Matched;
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

bool TMerge::Deletions()
{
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
      else if (Del && FKind.MayChangeLocal())
      {
        Log(Tag("Delete", "1"), FKind.LocalID(Item));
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
      if (D == 2)
        FSyncInfo.Delete(I, true);  // fetched again as new below
      else
      {
        const TItemInfo Dropped = FInfos.Get(Info);
        FInfos.Delete(Info);
        if (Del)
        {
          Log(Tag("Delete", "1", true), Dropped.ID);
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
    if (FKind.Pairing() == TCloudMergeKind::pmNewerWins)
    {
      if (LocalTime.Value() > RemoteTime.Value() && D < 2)
      {
        Log(Tag("Copy", "01"), l, Info.ID);
        CopyToRemote(Item, Info.Item);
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
      CopyToRemote(Item, Info.Item);
    }
    else if (MayChange)
    {
      Log(Tag("Copy", "02"), Info.ID, l);
      FKind.CopyToLocal(Info.Item, Item);
    }
    AddRecord(Item, Info.Item, Info.ID);
    FNewItems.Delete(I);
    return;
  }
  if (D != 1)
  {
    if (!MayChange)
      return;
    TCloudMergeKind::TLocal Item = FKind.AddLocalFor(Info.Item);
    Log(Tag("Copy", "1"), Info.ID, FKind.LocalID(Item));
    FKind.CopyToLocal(Info.Item, Item);
    AddRecord(Item, Info.Item, Info.ID);
  }
  else if (Del)
  {
    Log(Tag("Delete", "2", true), Info.ID);
    RemoveRemote(Info.Item);
  }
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
      const TDateTime LocalTime = FKind.LocalLastChanged(Item);
      const TDateTime RemoteTime = FKind.RemoteLastChanged(Info.Item);
      const bool RemoteChanged = Record->FHash != 0 ? Record->FHash != FKind.RemoteHash(Info.Item)
                                                    : !WithinFiveSeconds(RemoteTime, Record->FLastChanged);
      const bool LocalChanged = Record->FLastChanged.Value() < LocalTime.Value();
      if (RemoteChanged)
      {
        if (D == 1 || (D == 0 && LocalTime.Value() > RemoteTime.Value()))
        {
          Log(Tag("Copy", "2"), l, Info.ID);
          CopyToRemote(Item, Info.Item);
        }
        else if (FKind.MayChangeLocal())
        {
          Log(Tag("Copy", "3"), Info.ID, l);
          FKind.CopyToLocal(Info.Item, Item);
        }
        Record->FChanged = true;
      }
      else if (LocalChanged)
      {
        if (D == 2)
        {
          if (FKind.MayChangeLocal())
          {
            Log(Tag("Copy", "7"), Info.ID, l);
            FKind.CopyToLocal(Info.Item, Item);
          }
        }
        else
        {
          Log(Tag("Copy", "6"), l, Info.ID);
          CopyToRemote(Item, Info.Item);
        }
        Record->FChanged = true;
      }
      Record->SetHash(FKind.RemoteHash(Info.Item));
      FPairs.push_back({Record, Item, RemoteChanged || LocalChanged});
    }
    Progress(++Done, Infos.Count());
    if (Cancelled())
      return;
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
      CopyToRemote(Item, Record);
      AddRecord(Item, Record, r);
    }
    else if (Del && FKind.MayChangeLocal())
    {
      Log(Tag("Delete", "2"), FKind.LocalID(Item));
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
void TMerge::StampRecords()
{
  for (const TPair& Pair : FPairs)
    Pair.Record->SetLastChanged(Pair.Matched ? FKind.LocalLastChanged(Pair.Item) : Pair.Record->FLastChanged);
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
  FKind.StoreLocal();
  Transaction.Commit();
  if (FSettings.OnLocalStored)
    FSettings.OnLocalStored();
  NextStep();
  if (FFileChanged || FKind.RemoteDirty())
  {
    if (FSettings.Log)
      FSettings.Log(QStringLiteral("StoreWD%1s %2").arg(FKind.Noun()).arg(FKind.RemoteCount()));
    FKind.StoreRemote();
  }
  if (Cancelled())
    return false;
  StampRecords();
  FSyncInfo.Store(FSettings.ShowProgress, false);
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

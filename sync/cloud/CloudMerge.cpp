#include "sync/cloud/CloudMerge.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>
#include <vector>

#include "model/items/SyncInfo.h"
#include "model/items/WriteTransaction.h"

namespace
{
constexpr double FiveSeconds = 5.0 / 86400.0;

struct TItemInfo
{
  int64_t ID = 0;
  TCloudMergeKind::TRemote Remote = nullptr;
};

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
  int IndexOfInfo(int64_t ID) const
  {
    for (int I = static_cast<int>(FInfos.size()) - 1; I >= 0; --I)
      if (FInfos[size_t(I)].ID == ID)
        return I;
    return -1;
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
    FSyncInfo.Add(RemoteID, FKind.LocalID(Item), FKind.RemoteHash(Record), QString());
  }
  bool Deletions();
  void Remotes();
  void PairByName(const TItemInfo& Info);
  void NewLocals();

  TCloudMergeKind& FKind;
  TSyncInfoList& FSyncInfo;
  const TCloudMergeSettings& FSettings;
  const int D;
  const bool Del;
  std::vector<TItemInfo> FInfos;
  std::vector<TCloudMergeKind::TLocal> FNewItems;
  bool FFileChanged = false;
};

bool TMerge::Deletions()
{
  for (int I = FSyncInfo.Count() - 1; I >= 0; --I)
  {
    const TSyncInfo* Record = FSyncInfo.Get(I);
    const int Info = IndexOfInfo(Record->FidRecord);
    TCloudMergeKind::TLocal Item = FKind.FindLocal(Record->FidLocalRecord);
    if (Info < 0 && !Item)
      FSyncInfo.Delete(I, true);
    else if (Info < 0)
    {
      if (D == 1)
        FSyncInfo.Delete(I, true);  // sent again as new below
      else if (Del)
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
        const TItemInfo Dropped = FInfos[size_t(Info)];
        FInfos.erase(FInfos.begin() + Info);
        if (Del)
        {
          Log(Tag("Delete", "1", true), Dropped.ID);
          RemoveRemote(Dropped.Remote);
          FSyncInfo.Delete(I, true);
        }
        else
          FSyncInfo.DropFromList(I);
      }
    }
    if (Cancelled())
      return false;
  }
  return true;
}

void TMerge::PairByName(const TItemInfo& Info)
{
  const QString Name = FKind.RemoteName(Info.Remote);
  for (int I = static_cast<int>(FNewItems.size()) - 1; I >= 0; --I)
  {
    TCloudMergeKind::TLocal Item = FNewItems[size_t(I)];
    if (FKind.LocalName(Item) != Name)
      continue;
    const int64_t l = FKind.LocalID(Item);
    const TDateTime LocalTime = FKind.LocalLastChanged(Item);
    const TDateTime RemoteTime = FKind.RemoteLastChanged(Info.Remote);
    if (FKind.Pairing() == TCloudMergeKind::pmNewerWins)
    {
      if (LocalTime.Value() > RemoteTime.Value() && D < 2)
      {
        Log(Tag("Copy", "01"), l, Info.ID);
        CopyToRemote(Item, Info.Remote);
      }
      else if (LocalTime.Value() < RemoteTime.Value() && D != 1)
      {
        Log(Tag("Copy", "01"), Info.ID, l);
        FKind.CopyToLocal(Info.Remote, Item);
      }
    }
    else if (WithinFiveSeconds(LocalTime, RemoteTime) && WithinFiveSeconds(RemoteTime, LocalTime))
      Log(QStringLiteral("Add0"), l, Info.ID);
    else if (D == 1 || (D == 0 && LocalTime.Value() > RemoteTime.Value()))
    {
      Log(Tag("Copy", "01"), l, Info.ID);
      CopyToRemote(Item, Info.Remote);
    }
    else
    {
      Log(Tag("Copy", "02"), Info.ID, l);
      FKind.CopyToLocal(Info.Remote, Item);
    }
    AddRecord(Item, Info.Remote, Info.ID);
    FNewItems.erase(FNewItems.begin() + I);
    return;
  }
  if (D != 1)
  {
    TCloudMergeKind::TLocal Item = FKind.AddLocal();
    Log(Tag("Copy", "1"), Info.ID, FKind.LocalID(Item));
    FKind.CopyToLocal(Info.Remote, Item);
    AddRecord(Item, Info.Remote, Info.ID);
  }
  else if (Del)
  {
    Log(Tag("Delete", "2", true), Info.ID);
    RemoveRemote(Info.Remote);
  }
}

void TMerge::Remotes()
{
  for (const TItemInfo& Info : std::vector<TItemInfo>(FInfos))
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
      const TDateTime RemoteTime = FKind.RemoteLastChanged(Info.Remote);
      const bool RemoteChanged = Record->FHash != 0 ? Record->FHash != FKind.RemoteHash(Info.Remote)
                                                    : !WithinFiveSeconds(RemoteTime, Record->FLastChanged);
      if (RemoteChanged)
      {
        if (D == 1 || (D == 0 && LocalTime.Value() > RemoteTime.Value()))
        {
          Log(Tag("Copy", "2"), l, Info.ID);
          CopyToRemote(Item, Info.Remote);
        }
        else
        {
          Log(Tag("Copy", "3"), Info.ID, l);
          FKind.CopyToLocal(Info.Remote, Item);
        }
        Record->FChanged = true;
      }
      else if (Record->FLastChanged.Value() < LocalTime.Value())
      {
        if (D == 2)
        {
          Log(Tag("Copy", "7"), Info.ID, l);
          FKind.CopyToLocal(Info.Remote, Item);
        }
        else
        {
          Log(Tag("Copy", "6"), l, Info.ID);
          CopyToRemote(Item, Info.Remote);
        }
        Record->FChanged = true;
      }
      Record->SetHash(FKind.RemoteHash(Info.Remote));
    }
    if (Cancelled())
      return;
  }
}

void TMerge::NewLocals()
{
  for (TCloudMergeKind::TLocal Item : std::vector<TCloudMergeKind::TLocal>(FNewItems))
  {
    if (D != 2)
    {
      TCloudMergeKind::TRemote Record = FKind.AddRemote();
      const int64_t r = FKind.RemoteID(Record);
      Log(Tag("Copy", "8"), FKind.LocalID(Item), r);
      CopyToRemote(Item, Record);
      AddRecord(Item, Record, r);
    }
    else if (Del)
    {
      Log(Tag("Delete", "2"), FKind.LocalID(Item));
      FKind.DeleteLocal(Item);
    }
    if (Cancelled())
      return;
  }
}

bool TMerge::Run(TDB& DB)
{
  for (int I = 0; I < FKind.RemoteCount(); ++I)
  {
    TCloudMergeKind::TRemote Record = FKind.Remote(I);
    FInfos.push_back({FKind.RemoteID(Record), Record});
  }
  if (Cancelled())
    return false;
  TWriteTransaction Transaction(DB, false);
  if (!Deletions())
    return false;
  for (int I = 0; I < FKind.LocalCount(); ++I)
    if (FSyncInfo.IndexOfSyncInfo(true, FKind.LocalID(FKind.Local(I))) < 0)
      FNewItems.push_back(FKind.Local(I));
  if (FSettings.Log)
    FSettings.Log(QStringLiteral("NewItems.Count %1").arg(FNewItems.size()));
  Remotes();
  if (Cancelled())
    return false;
  if (FSettings.Log)
    FSettings.Log(QStringLiteral("NewItems.Count %1").arg(FNewItems.size()));
  NewLocals();
  if (Cancelled())
    return false;
  FKind.StoreLocal();
  Transaction.Commit();
  if (FFileChanged)
  {
    if (FSettings.Log)
      FSettings.Log(QStringLiteral("StoreWD%1s %2").arg(FKind.Noun()).arg(FKind.RemoteCount()));
    FKind.StoreRemote();
  }
  if (Cancelled())
    return false;
  FSyncInfo.Store(false, false);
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

#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "mobile/android/AndroidSyncLog.h"
#include "model/items/SyncInfo.h"
#include "model/items/SyncItems.h"
#include "model/items/SyncType.h"

// The two-phase merge every large kind of the Android engine shares: phase 1 runs over the
// phone's information list (ids and change times) and names the phone items needed whole;
// phase 2 runs once they came. The kind gives its copies each way, its equality of two unpaired
// items, how a local item is made, deleted and found, and its log prefixes are the same for all.
// TLocal is a vault item (FidItem, CanExport, GetLastChanged); TPhone a phone item (ID,
// UpdatedTime, Delete).
template <class TLocal, class TPhone>
class TAnSTwoPhaseMerge
{
public:
  // A phone change counts only when it is more than this after the record (days).
  static constexpr double PhoneChangeTolerance = 5.0 / 86400;

  // One phone item taking part: 0 paired, 1 new on the phone, 2 take the phone's version, 3
  // changed on both sides.
  struct TInfo
  {
    int64_t ID = 0;
    uint8_t State = 0;
    TLocal* Item = nullptr;
    TPhone* AnSItem = nullptr;
  };

  TSyncDirection Direction = sd2Way;
  bool DeleteItems = false;
  bool ConflictReplace = false;
  // New local items go to the phone from the last to the first (trees: children after parents
  // are pushed first, parents are known by then).
  bool NewLocalsFromTheEnd = false;
  // A pair changed on both sides under sd2Way takes the later change at once instead of going
  // to the review (notes).
  bool LaterChangeWins = false;

  std::function<TLocal*(int64_t ID)> FindLocal;
  std::function<TLocal*()> AddLocal;
  // Delete2: the phone deleted the paired item.
  std::function<void(TLocal& Local)> DeleteLocal;
  // Delete4: an unpaired item goes under sdToZELK. A kind whose item stands for more (an event
  // for its series) deletes all of it here; none: DeleteLocal.
  std::function<void(TLocal& Local)> DeleteLocalWhole;
  std::function<TPhone*()> NewPhone;
  // Kinds whose items live in a parent (tabs in notes) make them for the other side's item
  // instead; nullptr when that parent has no partner, and the item is then left alone.
  std::function<TLocal*(const TPhone& Phone)> AddLocalFor;
  std::function<TPhone*(TLocal& Local)> NewPhoneFor;
  std::function<void(const TPhone& Phone, TLocal& Local)> CopyToLocal;
  std::function<void(TLocal& Local, TPhone& Phone)> CopyToPhone;
  std::function<bool(const TPhone& Phone, TLocal& Local)> IsEqual;
  // Fills a review entry's texts and the phone item's slot.
  std::function<void(TPhone& Phone, TSyncItems& Conflict)> DescribeConflict;
  // Orders the phone items of phase 2 (trees: parents first); none keeps the phone's order.
  std::function<void(std::vector<std::unique_ptr<TInfo>>& Infos)> SortInfos;
  // Kinds limited to a window (events): a local item outside it is neither compared, sent nor
  // deleted, and a phone item outside it is left alone. None: every item takes part.
  std::function<bool(TLocal& Local)> LocalInScope;
  std::function<bool(const TPhone& Phone)> PhoneInScope;
  // Decisions go to the server's log, counts to the engine's.
  std::function<void(const QString& Line)> LogOut;
  std::function<void(const QString& Line)> Log;
  std::function<bool()> Cancelled;

  // Phase 1: Locals in list order, Phones the information list. Returns the comma text of the
  // phone ids needed whole; the caller tests Cancelled afterwards.
  QString Phase1(const std::vector<TLocal*>& Locals, const std::vector<TPhone*>& Phones, TSyncInfoList& Records)
  {
    FRecords = &Records;
    QStringList load;
    ReadPhoneInfos(Phones, Records, load);
    Log(QStringLiteral("ItemInfoCount=%1").arg(FInfos.size()));
    FWorking = Locals;
    std::map<TLocal*, TSyncInfo*> pairs;
    if (!CheckRecords(Records, pairs, load))
      return QString();
    Log(QStringLiteral("SyncInfoCount=%1").arg(Records.Count()));
    if (!ComparePairs(pairs, load))
      return QString();
    return load.join(u',');
  }

  // Phase 2, on the phone items that came whole; false when cancelled.
  bool Phase2(std::vector<TSyncItems>& NotSynced)
  {
    TSyncInfoList& records = *FRecords;
    if (SortInfos)
      SortInfos(FInfos);
    auto paired = [this](TLocal* local) { return std::find(FPaired.begin(), FPaired.end(), local) != FPaired.end(); };
    for (const auto& info : FInfos)
    {
      TPhone& phone = *info->AnSItem;
      if (PhoneInScope && !PhoneInScope(phone))
        continue;
      if (info->State == 1)
      {
        TLocal* equal = nullptr;
        for (auto it = FWorking.rbegin(); it != FWorking.rend() && !equal; ++it)
          if ((*it)->CanExport() && !paired(*it) && IsEqual(phone, **it))
            equal = *it;
        if (!equal && Direction != sdFromZELK)
        {
          TLocal* local = AddLocalFor ? AddLocalFor(phone) : AddLocal();
          if (!local)
          {
            Log(QStringLiteral("Skipped, no partner of its parent: ") + QString::number(phone.ID()));
            continue;
          }
          LogOut(QStringLiteral("Copy4 ") + AndroidSyncLog::Pair(phone.ID(), local->FidItem));
          CopyToLocal(phone, *local);
          Handled(records.Add(phone.ID(), local->FidItem, QString()), *local);
          FPaired.push_back(local);
        }
        else if (!equal && DeleteItems)
        {
          LogOut(QStringLiteral("Delete5 ") + QString::number(phone.ID()));
          phone.Delete(true);
        }
        else if (equal)
        {
          if (Direction == sdFromZELK || (Direction == sd2Way && equal->GetLastChanged() > phone.UpdatedTime()))
          {
            LogOut(QStringLiteral("Add11 ") + AndroidSyncLog::Pair(phone.ID(), equal->FidItem));
            CopyToPhone(*equal, phone);
            RemoveFromWorking(equal);
          }
          else
          {
            LogOut(QStringLiteral("Add12 ") + AndroidSyncLog::Pair(phone.ID(), equal->FidItem));
            CopyToLocal(phone, *equal);
            FPaired.push_back(equal);
          }
          Handled(records.Add(phone.ID(), equal->FidItem, QString()), *equal);
        }
      }
      else if (info->State == 2)
      {
        LogOut(QStringLiteral("Copy5 ") + AndroidSyncLog::Pair(phone.ID(), info->Item->FidItem, true));
        CopyToLocal(phone, *info->Item);
        Handled(records.IndexOfSyncInfo(false, phone.ID()), *info->Item);
      }
      else if (info->State == 3)
      {
        TLocal& local = *info->Item;
        if (ConflictReplace)
        {
          if (local.GetLastChanged() > phone.UpdatedTime())
          {
            LogOut(QStringLiteral("Copy01 ") + AndroidSyncLog::Pair(local.FidItem, phone.ID()));
            CopyToPhone(local, phone);
          }
          else
          {
            LogOut(QStringLiteral("Copy02 ") + AndroidSyncLog::Pair(phone.ID(), local.FidItem));
            CopyToLocal(phone, local);
          }
          const int index = records.IndexOfSyncInfo(false, phone.ID());
          if (index >= 0)
            records.Get(index)->FChanged = true;
          Handled(index, local);
        }
        else
        {
          LogOut(QStringLiteral("Copy0 ") + AndroidSyncLog::Pair(local.FidItem, phone.ID()));
          TSyncItems conflict;
          conflict.Item1 = &local;
          conflict.LastChanged2 = phone.UpdatedTime();
          DescribeConflict(phone, conflict);
          FConflicts[&local] = &phone;
          NotSynced.push_back(conflict);
        }
      }
      if (Cancelled())
        return false;
    }
    std::vector<TLocal*> news;
    for (TLocal* local : FWorking)
      if (local->CanExport() && !paired(local) && InScope(*local))
        news.push_back(local);
    if (NewLocalsFromTheEnd)
      std::reverse(news.begin(), news.end());
    for (TLocal* local : news)
    {
      TPhone* phone = NewPhoneFor ? NewPhoneFor(*local) : NewPhone();
      if (!phone)
      {
        Log(QStringLiteral("Skipped, no partner of its parent: ") + QString::number(local->FidItem));
        continue;
      }
      LogOut(QStringLiteral("Copy6 ") + AndroidSyncLog::Pair(local->FidItem, phone->ID(), true));
      CopyToPhone(*local, *phone);
      Handled(records.Add(phone->ID(), local->FidItem, QString()), *local);
      if (Cancelled())
        return false;
    }
    return true;
  }

  // Applies the reviewer's choices: 0 the vault's version, 1 the phone's, 2 neither.
  void Apply(std::vector<TSyncItems>& NotSynced)
  {
    for (TSyncItems& conflict : NotSynced)
    {
      auto* local = static_cast<TLocal*>(conflict.Item1);
      const auto found = FConflicts.find(local);
      if (found == FConflicts.end())
        continue;
      TPhone& phone = *found->second;
      const int index = FRecords->IndexOfSyncInfo(false, phone.ID());
      if (conflict.Direction == 2 || index < 0)
        continue;
      if (conflict.Direction == 1)
        CopyToLocal(phone, *local);
      else
        CopyToPhone(*local, phone);
      FRecords->Get(index)->FChanged = true;
      Handled(index, *local);
    }
  }

  // The phone items came again whole: each entry takes the item of its id now; entries whose
  // item is gone leave.
  void Rebind(const std::function<TPhone*(int64_t ID)>& Find)
  {
    for (auto& info : FInfos)
      info->AnSItem = Find(info->ID);
    std::erase_if(FInfos, [](const auto& info) { return info->AnSItem == nullptr; });
  }

  // The local items taking part in phase 2 and those paired so far.
  const std::vector<TLocal*>& Working() const { return FWorking; }
  const std::vector<TLocal*>& Paired() const { return FPaired; }
  size_t InfoCount() const { return FInfos.size(); }

private:
  // Phase 1's steps; load gathers the ids of the phone items needed whole.

  // The phone's information list: an item without a record is new on the phone (or deleted
  // from it when the vault's side wins), one with a record is hung on it.
  void ReadPhoneInfos(const std::vector<TPhone*>& Phones, TSyncInfoList& Records, QStringList& load)
  {
    FInfos.clear();
    for (TPhone* phone : Phones)
    {
      const int index = Records.IndexOfSyncInfo(false, phone->ID());
      if (index < 0 && Direction == sdFromZELK)
      {
        if (DeleteItems)
        {
          LogOut(QStringLiteral("Delete1 ") + QString::number(phone->ID()));
          phone->Delete(true);
        }
        continue;
      }
      auto info = std::make_unique<TInfo>();
      info->ID = phone->ID();
      info->AnSItem = phone;
      info->State = index < 0 ? 1 : 0;
      if (index < 0)
        load << QString::number(phone->ID());
      else
        Records.Get(index)->FPRecord = info.get();
      FInfos.push_back(std::move(info));
    }
  }

  // The records whose item is gone on one side; those of both sides fill pairs. False when
  // cancelled.
  bool CheckRecords(TSyncInfoList& Records, std::map<TLocal*, TSyncInfo*>& pairs, QStringList& load)
  {
    for (int i = Records.Count() - 1; i >= 0; --i)
    {
      TSyncInfo& record = *Records.Get(i);
      TLocal* local = FindLocal(record.FidLocalRecord);
      auto* info = static_cast<TInfo*>(record.FPRecord);
      if (info && !local)
      {
        if (Direction == sdToZELK)
        {
          Records.Delete(i, true);
          info->State = 1;
          load << QString::number(info->ID);
          continue;
        }
        if (DeleteItems)
        {
          LogOut(QStringLiteral("Delete3 ") + QString::number(info->ID));
          info->AnSItem->Delete(true);
          Records.Delete(i, true);
        }
        else
          Records.DropFromList(i);
        FreeInfo(info);
      }
      else if (info)
        pairs[local] = &record;
      else if (!local)
        Records.Delete(i, true);
      else if (Direction == sdFromZELK)
        Records.Delete(i, true);
      else if (local->CanExport() && DeleteItems && InScope(*local))
      {
        LogOut(QStringLiteral("Delete2 ") + QString::number(local->FidItem));
        RemoveFromWorking(local);
        DeleteLocal(*local);
        Records.Delete(i, true);
      }
      else
      {
        RemoveFromWorking(local);
        Records.DropFromList(i);
      }
      if (Cancelled())
        return false;
    }
    return true;
  }

  // The paired items, the working list from its end: what changed on which side. False when
  // cancelled.
  bool ComparePairs(const std::map<TLocal*, TSyncInfo*>& pairs, QStringList& load)
  {
    FPaired.clear();
    const std::vector<TLocal*> working = FWorking;
    for (auto it = working.rbegin(); it != working.rend(); ++it)
    {
      TLocal* local = *it;
      if (!InScope(*local))
        RemoveFromWorking(local);
      if (!local->CanExport() || !InScope(*local))
        continue;
      const auto pair = pairs.find(local);
      if (pair == pairs.end())
      {
        if (Direction == sdToZELK)
        {
          if (DeleteItems)
          {
            LogOut(QStringLiteral("Delete4 ") + QString::number(local->FidItem));
            (DeleteLocalWhole ? DeleteLocalWhole : DeleteLocal)(*local);
          }
          RemoveFromWorking(local);
        }
        continue;
      }
      TSyncInfo& record = *pair->second;
      auto* info = static_cast<TInfo*>(record.FPRecord);
      info->Item = local;
      FPaired.push_back(local);
      const bool phoneChanged = info->AnSItem->UpdatedTime() - record.FLastChanged > PhoneChangeTolerance;
      const bool localChanged = local->GetLastChanged() > record.FLastChanged;
      if (!phoneChanged && !localChanged)
      {
        RemoveFromWorking(local);
        FreeInfo(info);
        continue;
      }
      // One side's version goes to the other: the desktop's now, the phone's with the loads.
      const auto settle = [&](bool toPhone, const QString& logLine) {
        if (toPhone)
        {
          LogOut(logLine);
          CopyToPhone(*local, *info->AnSItem);
          RemoveFromWorking(local);
          record.SetHandledVersion(local->GetLastChanged());
        }
        else
        {
          info->State = 2;
          load << QString::number(info->ID);
        }
        record.FChanged = true;
      };
      if (phoneChanged && localChanged && Direction == sd2Way && LaterChangeWins)
      {
        settle(info->AnSItem->UpdatedTime() < local->GetLastChanged(),
               QStringLiteral("Copy1 ") + AndroidSyncLog::Pair(local->FidItem, info->ID));
        continue;
      }
      if (phoneChanged && localChanged && Direction == sd2Way)
      {
        info->State = 3;
        load << QString::number(info->ID);
        continue;
      }
      settle(phoneChanged ? Direction == sdFromZELK : Direction != sdToZELK,
             (phoneChanged ? QStringLiteral("Copy2 ") : QStringLiteral("Copy3 ")) +
               AndroidSyncLog::Pair(local->FidItem, info->ID, true));
      if (Cancelled())
        return false;
    }
    return true;
  }

  // The record at index (none when -1) is stored by the time of the local version the run
  // handled, so that a local change made in the millisecond of the store or while the run goes
  // on is later than the record.
  void Handled(int index, TLocal& local)
  {
    if (index >= 0)
      FRecords->Get(index)->SetHandledVersion(local.GetLastChanged());
  }

  void FreeInfo(TInfo* info)
  {
    FInfos.erase(std::find_if(FInfos.begin(), FInfos.end(), [info](const auto& p) { return p.get() == info; }));
  }
  bool InScope(TLocal& local) const { return !LocalInScope || LocalInScope(local); }
  void RemoveFromWorking(TLocal* local)
  {
    FWorking.erase(std::remove(FWorking.begin(), FWorking.end(), local), FWorking.end());
  }

  TSyncInfoList* FRecords = nullptr;
  std::vector<std::unique_ptr<TInfo>> FInfos;
  std::vector<TLocal*> FWorking;
  std::vector<TLocal*> FPaired;
  std::map<TLocal*, TPhone*> FConflicts;
};

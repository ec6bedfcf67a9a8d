#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "mobile/android/AndroidSyncLog.h"
#include "mobile/protocol/RecordWalk.h"
#include "model/items/SyncInfo.h"
#include "model/items/SyncType.h"

// The one-pass merge of a small kind of the Android engine that comes whole (groups): the
// records settle the pairs gone on one side, a new phone item pairs with an equal new local one
// (searched from the last) or is made on the other side, changed pairs copy the newer way, and
// new local items go to the phone. TLocal is a vault item (FidItem, CanExport,
// GetLastChanged); TPhone a phone item (ID, UpdatedTime, Delete).
template <class TLocal, class TPhone>
class TAnSOnePhaseMerge
{
public:
  // A phone change counts only when it is more than this after the record (days).
  static constexpr double PhoneChangeTolerance = 5.0 / 86400;

  TSyncDirection Direction = sd2Way;
  bool DeleteItems = false;
  // The log names of a local and a phone delete ("Groups.DeleteItem ", "ContGroup.Delete ").
  QString LocalDeleteLog;
  QString PhoneDeleteLog;

  std::function<TLocal*(int64_t ID)> FindLocal;
  std::function<TLocal*()> AddLocal;
  std::function<void(TLocal& Local)> DeleteLocal;
  std::function<TPhone*()> NewPhone;
  std::function<void(const TPhone& Phone, TLocal& Local)> CopyToLocal;
  std::function<void(TLocal& Local, TPhone& Phone)> CopyToPhone;
  std::function<bool(const TPhone& Phone, TLocal& Local)> IsEqual;
  std::function<void(const QString& Line)> LogOut;
  std::function<bool()> Cancelled;

  // Locals: the loaded items in list order; Phones: the phone's. False when cancelled.
  bool Run(const std::vector<TLocal*>& Locals, std::vector<TPhone*> Phones, TSyncInfoList& Records)
  {
    using AndroidSyncLog::Pair;
    auto phoneIndex = [&Phones](int64_t id) {
      for (int i = static_cast<int>(Phones.size()) - 1; i >= 0; --i)
        if (Phones[i]->ID() == id)
          return i;
      return -1;
    };
    std::vector<int64_t> dropped;
    TRecordWalk walk;
    walk.LocalExists = [this](int64_t id) { return FindLocal(id) != nullptr; };
    walk.PhoneIndex = phoneIndex;
    walk.MayDeleteLocal = [this](int64_t id) { return FindLocal(id)->CanExport(); };
    walk.DeleteLocal = [this](int64_t id) {
      LogOut(LocalDeleteLog + QString::number(id));
      DeleteLocal(*FindLocal(id));
    };
    walk.DeletePhone = [this, &Phones](int index) {
      LogOut(PhoneDeleteLog + QString::number(Phones[index]->ID()));
      Phones[index]->Delete(true);
    };
    walk.ForgetPhone = [&Phones](int index) { Phones.erase(Phones.begin() + index); };
    walk.Cancelled = Cancelled;
    if (!WalkRecords(Records, Direction, DeleteItems, walk, dropped))
      return false;
    std::vector<TLocal*> newLocals;
    for (TLocal* local : Locals)
      if (local->CanExport() && Records.IndexOfSyncInfo(true, local->FidItem) < 0 &&
          std::find(dropped.begin(), dropped.end(), local->FidItem) == dropped.end())
        newLocals.push_back(local);
    LogOut(QStringLiteral("NewItems.Count %1").arg(newLocals.size()));
    for (TPhone* phone : Phones)
    {
      const int index = Records.IndexOfSyncInfo(false, phone->ID());
      if (index < 0)
      {
        auto equal = std::find_if(newLocals.rbegin(), newLocals.rend(),
                                  [&](TLocal* local) { return IsEqual(*phone, *local); });
        if (equal == newLocals.rend())
        {
          if (Direction != sdFromZELK)
          {
            TLocal* local = AddLocal();
            LogOut(QStringLiteral("Add2 ") + Pair(phone->ID(), local->FidItem));
            CopyToLocal(*phone, *local);
            Handled(Records, Records.Add(phone->ID(), local->FidItem, QString()), *local);
          }
          else if (DeleteItems)
          {
            LogOut(PhoneDeleteLog + QString::number(phone->ID()));
            phone->Delete(true);
          }
          continue;
        }
        TLocal* local = *equal;
        if (Direction == sdFromZELK || (Direction == sd2Way && local->GetLastChanged() > phone->UpdatedTime()))
        {
          LogOut(QStringLiteral("Add11 ") + Pair(phone->ID(), local->FidItem));
          CopyToPhone(*local, *phone);
        }
        else
        {
          LogOut(QStringLiteral("Add12 ") + Pair(phone->ID(), local->FidItem));
          CopyToLocal(*phone, *local);
        }
        Handled(Records, Records.Add(phone->ID(), local->FidItem, QString()), *local);
        newLocals.erase(std::next(equal).base());
      }
      else
      {
        TSyncInfo& record = *Records.Get(index);
        TLocal* local = FindLocal(record.FidLocalRecord);
        if (local && local->CanExport())
        {
          const bool phoneChanged = phone->UpdatedTime() - record.FLastChanged > PhoneChangeTolerance;
          const bool localChanged = local->GetLastChanged() > record.FLastChanged;
          if (phoneChanged || localChanged)
          {
            if (Direction == sdFromZELK || (Direction == sd2Way && localChanged))
            {
              LogOut(QStringLiteral("Copy1 ") + Pair(local->FidItem, phone->ID()));
              CopyToPhone(*local, *phone);
            }
            else
            {
              LogOut(QStringLiteral("Copy2 ") + Pair(phone->ID(), local->FidItem));
              CopyToLocal(*phone, *local);
            }
            record.FChanged = true;
            record.SetHandledVersion(local->GetLastChanged());
          }
        }
      }
      if (Cancelled())
        return false;
    }
    LogOut(QStringLiteral("NewItems.Count %1").arg(newLocals.size()));
    for (TLocal* local : newLocals)
    {
      if (Direction != sdToZELK)
      {
        LogOut(QStringLiteral("Add3 ") + QString::number(local->FidItem));
        TPhone* phone = NewPhone();
        CopyToPhone(*local, *phone);
        Handled(Records, Records.Add(phone->ID(), local->FidItem, QString()), *local);
      }
      else if (DeleteItems)
      {
        LogOut(LocalDeleteLog + QString::number(local->FidItem));
        DeleteLocal(*local);
      }
    }
    return true;
  }

private:
  // The record at index is stored by the time of the local version the run handled, so that a
  // local change made in the millisecond of the store or while the run goes on is later than
  // the record.
  static void Handled(TSyncInfoList& Records, int index, TLocal& local)
  {
    Records.Get(index)->SetHandledVersion(local.GetLastChanged());
  }
};

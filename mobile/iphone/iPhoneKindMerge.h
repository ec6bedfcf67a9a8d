#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "mobile/protocol/RecordWalk.h"
#include "model/items/SyncInfo.h"
#include "model/items/SyncItems.h"
#include "model/items/SyncType.h"

// The merge every kind of the iPhone engine follows, given what is particular to the kind: the
// walk over the records, the pairing of new items by the kind's equality test, the change tests
// and directions, conflicts, and the desktop's new items sent to the phone.
namespace iPhoneMerge
{
// A phone change counts only when it is more than this after the record (days).
constexpr double PhoneChangeTolerance = 10.0 / 86400;

// A phone item taking part: its remote id and, for content-hash kinds, its content hash.
template <class TWire>
struct TItemInfo
{
  int64_t Remote;
  int32_t Hash;
  TWire* Item;
};

// How a kind's change is told: by the phone item's update time (with conflicts, or without as
// the to-do lists), or by its content hash.
enum class TChangeTest
{
  TimeWithConflicts,
  TimeWithoutConflicts,
  ContentHash,
};

template <class TLocal, class TWire>
struct TKind
{
  TChangeTest Test = TChangeTest::TimeWithConflicts;
  // The local items, found by id.
  std::function<int()> LocalCount;
  std::function<TLocal*(int)> LocalAt;
  std::function<TLocal*(int64_t)> FindLocal;
  std::function<void(TLocal*)> DeleteLocal;
  // Whether a local item without a record takes part as new (it may be exported, and the
  // kind's own exclusions).
  std::function<bool(TLocal&)> MayBeNew = [](TLocal& item) { return item.CanExport(); };
  std::function<bool(const TWire&, TLocal&)> IsEqual;
  std::function<TLocal*()> AddLocal;
  std::function<void(TWire&, TLocal&)> ToLocal;
  std::function<void(TLocal&, TWire&)> ToPhone;
  // A new phone item for a desktop item; the copy follows.
  std::function<TWire*()> NewWire;
  // The desktop item was copied into a new phone item: the kind records the pair (pending
  // until the phone gives its id, or at once).
  std::function<void(TWire&, TLocal&)> Sent;
  // Content-hash kinds: the phone item's hash as it stands.
  std::function<int32_t(const TWire&)> Hash;
  // Conflict records: the phone version's texts and the kind's wire item field.
  std::function<void(TWire&, TSyncItems&)> Conflict;
};

struct TContext
{
  TSyncDirection Direction = sd2Way;
  bool DeleteItems = false;
  bool ConflictReplace = false;
  std::function<bool()> Cancelled;
  std::function<void(const QString&)> Log;
};

// The decision of a pair that exists on both sides.
template <class TLocal, class TWire>
void DecidePair(const TContext& Context, const TKind<TLocal, TWire>& Kind, TSyncInfo& Record,
                const TItemInfo<TWire>& Info, TLocal& Local, std::vector<TSyncItems>* NotSynced)
{
  TWire& phone = *Info.Item;
  const bool localChanged = Local.GetLastChanged() > Record.FLastChanged;
  const bool phoneChanged = Kind.Test == TChangeTest::ContentHash
                              ? Info.Hash != Record.FHash
                              : phone.UpdatedTime() - Record.FLastChanged > PhoneChangeTolerance;
  if (!phoneChanged && !localChanged)
    return;
  bool toPhone = false;
  if (Kind.Test == TChangeTest::TimeWithConflicts && Context.Direction == sd2Way && phoneChanged && localChanged)
  {
    if (!Context.ConflictReplace)
    {
      TSyncItems conflict;
      conflict.Item1 = &Local;
      conflict.LastChanged2 = phone.UpdatedTime();
      if (Kind.Conflict)
        Kind.Conflict(phone, conflict);
      if (NotSynced)
        NotSynced->push_back(conflict);
      return;
    }
    // The newer side wins; equal times go to the phone's version.
    toPhone = phone.UpdatedTime() < Local.GetLastChanged();
  }
  else if (Kind.Test == TChangeTest::TimeWithConflicts)
    toPhone = Context.Direction == sdFromZELK || (Context.Direction == sd2Way && !phoneChanged);
  else
    toPhone = Context.Direction == sdFromZELK || (Context.Direction == sd2Way && localChanged);
  if (toPhone)
  {
    Kind.ToPhone(Local, phone);
    if (Kind.Test == TChangeTest::ContentHash)
      Record.SetHash(Kind.Hash(phone));
  }
  else
  {
    Kind.ToLocal(phone, Local);
    if (Kind.Test == TChangeTest::ContentHash)
      Record.SetHash(Info.Hash);
  }
  Record.FChanged = true;
  Record.SetHandledVersion(Local.GetLastChanged());
}

// Steps 4 to 7 of a kind's merge; false when cancelled. The caller loads the lists, starts the
// transaction and stores the local list afterwards.
template <class TLocal, class TWire>
bool Merge(const TContext& Context, const TKind<TLocal, TWire>& Kind, TSyncInfoList& Records,
           std::vector<TItemInfo<TWire>>& Infos, std::vector<TSyncItems>* NotSynced)
{
  auto infoIndex = [&Infos](int64_t remote) {
    for (int i = static_cast<int>(Infos.size()) - 1; i >= 0; --i)
      if (Infos[i].Remote == remote)
        return i;
    return -1;
  };
  std::vector<int64_t> dropped;
  TRecordWalk walk;
  walk.LocalExists = [&Kind](int64_t id) { return Kind.FindLocal(id) != nullptr; };
  walk.PhoneIndex = infoIndex;
  walk.MayDeleteLocal = [&Kind](int64_t id) { return Kind.FindLocal(id)->CanExport(); };
  walk.DeleteLocal = [&Kind](int64_t id) { Kind.DeleteLocal(Kind.FindLocal(id)); };
  walk.DeletePhone = [&Infos](int index) { Infos[index].Item->Delete(true); };
  walk.ForgetPhone = [&Infos](int index) { Infos.erase(Infos.begin() + index); };
  walk.Cancelled = Context.Cancelled;
  if (!WalkRecords(Records, Context.Direction, Context.DeleteItems, walk, dropped))
    return false;

  std::vector<TLocal*> newLocals;
  for (int i = 0; i < Kind.LocalCount(); ++i)
  {
    TLocal* item = Kind.LocalAt(i);
    if (Kind.MayBeNew(*item) && Records.IndexOfSyncInfo(true, item->FidItem) < 0 &&
        std::find(dropped.begin(), dropped.end(), item->FidItem) == dropped.end())
      newLocals.push_back(item);
  }

  for (const TItemInfo<TWire>& info : Infos)
  {
    TWire& phone = *info.Item;
    const int index = Records.IndexOfSyncInfo(false, info.Remote);
    if (index < 0)
    {
      auto equal =
        std::find_if(newLocals.rbegin(), newLocals.rend(), [&](TLocal* local) { return Kind.IsEqual(phone, *local); });
      if (equal != newLocals.rend())
      {
        if (Context.Log)
          Context.Log(QStringLiteral("Add1 %1 %2").arg((*equal)->FidItem).arg(phone.ID()));
        const int added =
          Records.Add(info.Remote, (*equal)->FidItem, Kind.Test == TChangeTest::ContentHash ? info.Hash : 0, QString());
        Records.Get(added)->SetHandledVersion((*equal)->GetLastChanged());
        newLocals.erase(std::next(equal).base());
      }
      else if (Context.Direction != sdFromZELK)
      {
        TLocal* local = Kind.AddLocal();
        Kind.ToLocal(phone, *local);
        if (Context.Log)
          Context.Log(QStringLiteral("Add2 %1 %2").arg(local->FidItem).arg(phone.ID()));
        const int added =
          Records.Add(info.Remote, local->FidItem, Kind.Test == TChangeTest::ContentHash ? info.Hash : 0, QString());
        Records.Get(added)->SetHandledVersion(local->GetLastChanged());
      }
      else if (Context.DeleteItems)
        phone.Delete(true);
    }
    else
    {
      TSyncInfo& record = *Records.Get(index);
      TLocal* local = Kind.FindLocal(record.FidLocalRecord);
      if (local && local->CanExport())
        DecidePair(Context, Kind, record, info, *local, NotSynced);
    }
    if (Context.Cancelled())
      return false;
  }

  for (TLocal* local : newLocals)
  {
    if (Context.Direction != sdToZELK)
    {
      TWire* phone = Kind.NewWire();
      Kind.ToPhone(*local, *phone);
      Kind.Sent(*phone, *local);
    }
    else if (Context.DeleteItems)
      Kind.DeleteLocal(local);
    if (Context.Cancelled())
      return false;
  }
  return true;
}

// Completes the pairs of desktop items sent as new (Pending: phone item to local id): an item
// still in the phone's list (Count, At) that got its id is recorded by Record; the others are
// logged and dropped.
template <class TWire, class TCount, class TAt, class TRecord>
void CompletePairs(const std::map<TWire*, int64_t>& Pending, TCount Count, TAt At, TRecord Record,
                   const std::function<void(const QString&)>& Log)
{
  for (const auto& [phone, localID] : Pending)
  {
    bool present = false;
    for (int i = 0; i < Count() && !present; ++i)
      present = At(i) == phone;
    if (!present || phone->ID().isEmpty())
    {
      if (Log)
        Log(QStringLiteral("Pair dropped: the phone gave no id for %1").arg(localID));
      continue;
    }
    Record(*phone, localID);
  }
}

// Applies the reviewer's choices of the items changed on both sides: 2 skips, 0 the desktop
// version goes to the phone, 1 the phone's comes here.
template <class TLocal, class TWire>
void ApplyChoices(const TKind<TLocal, TWire>& Kind, TSyncInfoList& Records, std::vector<TSyncItems>& NotSynced,
                  const std::function<TWire*(TSyncItems&)>& Wire, const std::function<int64_t(const TWire&)>& Remote)
{
  for (TSyncItems& conflict : NotSynced)
  {
    TWire* phone = Wire(conflict);
    auto* local = static_cast<TLocal*>(conflict.Item1);
    const int index = Records.IndexOfSyncInfo(false, Remote(*phone));
    if (conflict.Direction == 2 || index < 0)
      continue;
    if (conflict.Direction == 0)
      Kind.ToPhone(*local, *phone);
    else
      Kind.ToLocal(*phone, *local);
    Records.Get(index)->FChanged = true;
    Records.Get(index)->SetHandledVersion(local->GetLastChanged());
  }
}
}

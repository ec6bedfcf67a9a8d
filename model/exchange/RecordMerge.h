#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/core/DateTime.h"
#include "model/exchange/SyncPairs.h"

// Which version of a pair changed on a side wins: database 1's when the direction is export
// only, or both ways with database 1's newer; else database 2's.
inline bool LocalVersionWins(uint8_t Direction, const TDateTime& LocalChanged, const TDateTime& RemoteChanged)
{
  return Direction == 1 || (Direction == 3 && LocalChanged > RemoteChanged);
}

// A pair of which a side changed since the pair was stored is copied one way: when the remote
// record changed, by LocalVersionWins; when only the local one did, to database 2 when the
// direction allows it, else back from there. The pair is flagged as changed; false when neither
// side changed.
//
// The pair keeps the last-change time of the version it copied, which the copy carries on the
// other side: a change on either side made while the merge goes on, or in the millisecond its
// pairs are stored, is later than the pair and goes with the next merge. (A pair stored with the
// moment of its store, as before, is never earlier than the versions it covered and stays valid.)
template <typename T, typename TCopy>
bool CopyChangedPair(TSyncInfo& Info, T& Local, T& Remote, TDateTime LocalChanged, TDateTime RemoteChanged,
                     uint8_t Direction, TCopy&& Copy)
{
  const TDateTime Stored = Info.FLastChanged;
  bool ToRemote;
  if (RemoteChanged > Stored)
    ToRemote = LocalVersionWins(Direction, LocalChanged, RemoteChanged);
  else if (LocalChanged > Stored)
    ToRemote = (Direction & 1) != 0;
  else
    return false;
  if (ToRemote)
    Copy(Local, Remote, true);
  else
    Copy(Remote, Local, false);
  Info.SetLastChanged(ToRemote ? LocalChanged : RemoteChanged);
  Info.FChanged = true;
  return true;
}

// The last candidate equal to the remote record, taken out of the candidates; null when none is.
template <typename T, typename TEqual>
T* TakeMatch(std::vector<T*>& Candidates, T& Remote, TEqual&& Equal)
{
  for (auto C = Candidates.rbegin(); C != Candidates.rend(); ++C)
    if (Equal(**C, Remote))
    {
      T* Match = *C;
      Candidates.erase(std::next(C).base());
      return Match;
    }
  return nullptr;
}

// Two records just joined are copied one way when their last-changed times differ; false when
// they are equal. Their pair keeps the time both carry then, as CopyChangedPair's does.
template <typename T, typename TCopy>
bool CopyJoined(TSyncInfo& Info, T& Local, T& Remote, TDateTime LocalChanged, TDateTime RemoteChanged,
                uint8_t Direction, TCopy&& Copy)
{
  if (LocalChanged == RemoteChanged)
  {
    Info.SetLastChanged(LocalChanged);
    return false;
  }
  const bool ToRemote = LocalVersionWins(Direction, LocalChanged, RemoteChanged);
  if (ToRemote)
    Copy(Local, Remote, true);
  else
    Copy(Remote, Local, false);
  Info.SetLastChanged(ToRemote ? LocalChanged : RemoteChanged);
  return true;
}

// The merge of a kind of record that is no item list (users, sync profiles, accounts, field
// definitions, note icons, templates) between two vaults, by the rules every such kind shares:
//
// - the pair check: a pair whose two records are gone is forgotten; a record gone on one side
//   deletes its partner only with the delete flag and the direction towards that partner, and
//   the pair is forgotten (an undeleted partner may be copied over again);
// - the remote records from the last to the first: a paired one is copied by the last-changed
//   times against the pair's; an unpaired one is joined with the last equal unpaired local one
//   (copied one way when their times differ), else deleted (direction exactly 1 with the delete
//   flag) or copied to a new local record (direction towards database 1);
// - the local records left: deleted (direction exactly 2 with the delete flag) or copied to a
//   new remote record (direction towards database 2).
//
// After a Run that was not cancelled the caller stores the result (Store, or StorePairs when the
// records were stored one by one).
template <typename T>
class TRecordMerge
{
public:
  std::vector<T*> Local;
  std::vector<T*> Remote;
  std::function<int64_t(const T& Record)> Id;
  std::function<TDateTime(const T& Record)> LastChanged;
  std::function<bool(const T& Local, const T& Remote)> Equal;
  // Copies Source over Target; ToRemote: Target is database 2's.
  std::function<void(const T& Source, T& Target, bool ToRemote)> Copy;
  // A new record on the other side as a copy of Source, or null when none may be made.
  std::function<T*(const T& Source, bool ToRemote)> AddCopy;
  // Deletes the record from its vault and its list; null: records are never deleted.
  std::function<void(T& Record, bool Remote)> Delete;
  // Progress per record; true when the user cancelled.
  std::function<bool(int Position, int Count)> Progress;
  // The remote records are walked from the first to the last (a kind whose earlier records
  // must be paired before later ones are matched).
  bool Forward = false;
  // A pair whose local record was not loaded (outside a selection) and that this says to keep:
  // it stays as it is, and its remote record keeps out of the merge.
  std::function<bool(const TSyncInfo& Info)> Keep;

  // The sides are the records of two owning lists (those Take lets through); a new record is
  // made by its list's AddNew and then copied.
  template <typename TList>
  void SetLists(TList& LocalList, TList& RemoteList, const std::function<bool(const T&)>& Take = {})
  {
    for (int I = 0; I < LocalList.Count(); ++I)
      if (!Take || Take(*LocalList.Get(I)))
        Local.push_back(LocalList.Get(I));
    for (int I = 0; I < RemoteList.Count(); ++I)
      if (!Take || Take(*RemoteList.Get(I)))
        Remote.push_back(RemoteList.Get(I));
    AddCopy = [this, &LocalList, &RemoteList](const T& Source, bool ToRemote) -> T* {
      T* New = (ToRemote ? RemoteList : LocalList).AddNew();
      Copy(Source, *New, ToRemote);
      return New;
    };
  }
  // Records are known by the id field and compared by the last-changed field.
  template <typename TId, typename TOwner>
  void SetKeys(TId TOwner::*IdField, TDateTime T::*TimeField)
  {
    Id = [IdField](const T& Record) { return int64_t(Record.*IdField); };
    LastChanged = [TimeField](const T& Record) { return Record.*TimeField; };
  }

  // False when cancelled: nothing of the step is to be stored.
  bool Run(TSyncPairs& Pairs, uint8_t Direction, bool DeleteItems)
  {
    FPairs = &Pairs;
    const bool ToOther = (Direction & 1) != 0, ToLocal = (Direction & 2) != 0;
    std::unordered_map<const T*, TSyncInfo*> Paired;  // remote record → its pair
    std::unordered_set<const T*> Settled;             // local records paired or deleted
    for (int I = Pairs.Count() - 1; I >= 0; --I)
    {
      TSyncInfo* Info = Pairs.Get(I);
      T* L = Find(Local, Info->FidLocalRecord);
      T* R = Find(Remote, Info->FidRecord);
      if (L && R)
      {
        Info->FPLocalRecord = L;
        Info->FPRecord = R;
        Paired[R] = Info;
        Settled.insert(L);
        continue;
      }
      if (!L && Keep && Keep(*Info))
      {
        if (R)
          Remote.erase(std::remove(Remote.begin(), Remote.end(), R), Remote.end());
        continue;
      }
      if (L && DeleteItems && ToLocal && Delete)
      {
        Settled.insert(L);
        Remove(*L, false);
      }
      else if (R && DeleteItems && ToOther && Delete)
        Remove(*R, true);
      Pairs.Delete(I);
    }

    std::vector<T*> Candidates;
    for (T* L : Local)
      if (!Settled.count(L))
        Candidates.push_back(L);
    const std::vector<T*> Remotes = Remote;
    const int Count = static_cast<int>(Remotes.size());
    for (int Step = 0; Step < Count; ++Step)
    {
      if (Progress && Progress(Step + 1, Count))
        return false;
      T* R = Remotes[Forward ? Step : Count - 1 - Step];
      if (std::find(Remote.begin(), Remote.end(), R) == Remote.end())
        continue;  // deleted by the pair check
      const auto Pair = Paired.find(R);
      if (Pair != Paired.end())
      {
        TSyncInfo* Info = Pair->second;
        T& L = *static_cast<T*>(Info->FPLocalRecord);
        CopyChangedPair(*Info, L, *R, LastChanged(L), LastChanged(*R), Direction, Copy);
        continue;
      }
      if (T* Match = TakeMatch(Candidates, *R, Equal))
      {
        CopyJoined(*Pairs.Add(Id(*Match), Id(*R)), *Match, *R, LastChanged(*Match), LastChanged(*R), Direction, Copy);
      }
      else if (Direction == 1 && DeleteItems && Delete)
        Remove(*R, true);
      else if (ToLocal && AddCopy)
      {
        if (T* New = AddCopy(*R, false))
          AddNewPair(Pairs.Add(Id(*New), Id(*R)), New, false, LastChanged(*R));
      }
    }
    for (T* L : Candidates)
    {
      if (Direction == 2 && DeleteItems && Delete)
        Remove(*L, false);
      else if (ToOther && AddCopy)
      {
        if (T* New = AddCopy(*L, true))
          AddNewPair(Pairs.Add(Id(*L), Id(*New)), New, true, LastChanged(*L));
      }
    }
    return true;
  }

  // After the new records have been stored: their pairs take the ids the stores gave them.
  void FixNewIds()
  {
    for (const TNew& New : FNew)
      (New.Remote ? New.Info->FidRecord : New.Info->FidLocalRecord) = Id(*New.Record);
  }
  // The records are stored: the pairs of Run take the new records' ids and are stored.
  void StorePairs()
  {
    FixNewIds();
    FPairs->Store();
  }
  // Stores both owning lists, then the pairs of Run. The ids of new records exist only once
  // their lists are stored, so the order is fixed.
  template <typename TList>
  void Store(TList& LocalList, TList& RemoteList)
  {
    LocalList.Store(false);
    RemoteList.Store(false);
    StorePairs();
  }

  // Run, and when it was not cancelled Store; false when cancelled.
  template <typename TList>
  bool RunAndStore(TSyncPairs& Pairs, uint8_t Direction, bool DeleteItems, TList& LocalList, TList& RemoteList)
  {
    if (!Run(Pairs, Direction, DeleteItems))
      return false;
    Store(LocalList, RemoteList);
    return true;
  }

private:
  struct TNew
  {
    TSyncInfo* Info;
    T* Record;
    bool Remote;
  };

  // The pair of a new copy keeps the time of the version copied, which the copy carries.
  void AddNewPair(TSyncInfo* Info, T* Record, bool Remote, TDateTime Copied)
  {
    Info->SetLastChanged(Copied);
    FNew.push_back({Info, Record, Remote});
  }
  T* Find(const std::vector<T*>& Records, int64_t id) const
  {
    for (auto I = Records.rbegin(); I != Records.rend(); ++I)
      if (Id(**I) == id)
        return *I;
    return nullptr;
  }
  void Remove(T& Record, bool IsRemote)
  {
    std::vector<T*>& Side = IsRemote ? Remote : Local;
    Side.erase(std::remove(Side.begin(), Side.end(), &Record), Side.end());
    Delete(Record, IsRemote);
  }

  TSyncPairs* FPairs = nullptr;
  std::vector<TNew> FNew;
};

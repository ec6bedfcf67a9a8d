#pragma once

#include <cstdint>
#include <vector>

// One record of a side of a cloud merge: its id, its parent's id (0 at the top) and the kind's
// own object.
struct TItemInfo
{
  int64_t ID = 0;
  int64_t idParent = 0;
  void* Item = nullptr;
};

// The records the merge visits, in its order. A kind whose records form a tree (note trees,
// password groups) has them visited parents first, so that a child is made where its parent
// already stands.
class TItemInfoList
{
public:
  void Add(const TItemInfo& Info) { FItems.push_back(Info); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TItemInfo& Get(int Index) const { return FItems[size_t(Index)]; }
  void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
  // The last index whose ID is ID, or -1.
  int IndexOfItemInfo(int64_t ID) const;

  // The number of the record's ancestors in the list: 0 when its parent is 0 or not in the
  // list. Parents that lead round in a loop end the count where the loop closes.
  int Level(int Index) const;
  // Parents before children (by Level); records of one level keep their order.
  void SortParentsFirst();

  std::vector<TItemInfo>::const_iterator begin() const { return FItems.begin(); }
  std::vector<TItemInfo>::const_iterator end() const { return FItems.end(); }

private:
  std::vector<TItemInfo> FItems;
};

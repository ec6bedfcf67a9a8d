#include "sync/cloud/ItemInfoList.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace
{
// Levels of all records at once: each record's parent by the last index of its id.
std::vector<int> Levels(const std::vector<TItemInfo>& Items)
{
  QHash<int64_t, int> Index;
  for (int I = 0; I < static_cast<int>(Items.size()); ++I)
    Index.insert(Items[size_t(I)].ID, I);
  std::vector<int> Result(Items.size(), -1);
  for (size_t I = 0; I < Items.size(); ++I)
  {
    // Walk up until a record whose level is known, the top, or a record seen on this walk.
    std::vector<int> Path;
    QSet<int> Seen;
    int At = static_cast<int>(I);
    int Base = -1;
    while (true)
    {
      if (Result[size_t(At)] >= 0)
      {
        Base = Result[size_t(At)];
        break;
      }
      Path.push_back(At);
      Seen.insert(At);
      const int64_t Parent = Items[size_t(At)].idParent;
      const auto Found = Parent == 0 ? Index.constEnd() : Index.constFind(Parent);
      if (Found == Index.constEnd() || Seen.contains(Found.value()))
        break;
      At = Found.value();
    }
    for (auto Step = Path.rbegin(); Step != Path.rend(); ++Step)
      Result[size_t(*Step)] = ++Base;
  }
  return Result;
}
}  // namespace

int TItemInfoList::IndexOfItemInfo(int64_t ID) const
{
  for (int I = Count() - 1; I >= 0; --I)
    if (FItems[size_t(I)].ID == ID)
      return I;
  return -1;
}

int TItemInfoList::Level(int Index) const
{
  return Levels(FItems)[size_t(Index)];
}

void TItemInfoList::SortParentsFirst()
{
  if (FItems.size() < 2)
    return;
  const std::vector<int> Level = Levels(FItems);
  std::vector<size_t> Order(FItems.size());
  for (size_t I = 0; I < Order.size(); ++I)
    Order[I] = I;
  std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) { return Level[A] < Level[B]; });
  std::vector<TItemInfo> Sorted;
  Sorted.reserve(FItems.size());
  for (const size_t I : Order)
    Sorted.push_back(FItems[I]);
  FItems = std::move(Sorted);
}

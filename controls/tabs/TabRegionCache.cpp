/*
 * Keeps tab regions in a list that Add reorders and Trim cuts from the back.
 */
#include "controls/tabs/TabRegionCache.h"

#include "controls/tabs/TabControlError.h"

void TZELKTabRegionCache::SetCapacity(int value)
{
  if (value < -1 || value == 0)
    throw EZELKTabControlError("Capacity must be -1 (to cache all regions) or > 0");
  FCapacity = value;
  Trim();
}

// Leaves the order alone; only Add counts as a use.
const QRegion* TZELKTabRegionCache::Find(const QRect& rect) const
{
  for (const TItem& item : FItems)
    if (item.FTabRect == rect)
      return &item.FTabRegion;
  return nullptr;
}

const QRegion& TZELKTabRegionCache::Add(const QRect& rect, const QRegion& region)
{
  auto found = FItems.begin();
  while (found != FItems.end() && found->FTabRect != rect)
    ++found;
  // Splicing relinks the node without copying it, so pointers from Find to this region stay valid.
  if (found != FItems.end())
    FItems.splice(FItems.begin(), FItems, found);
  else
    FItems.push_front(TItem{rect, region});
  // The capacity is at least 1 or unlimited, so the front entry survives.
  Trim();
  return FItems.front().FTabRegion;
}

void TZELKTabRegionCache::Trim()
{
  if (FCapacity == -1)
    return;
  while (Count() > FCapacity)
    FItems.pop_back();
}

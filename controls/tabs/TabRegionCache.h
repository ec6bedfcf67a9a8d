#pragma once

#include <QRect>
#include <QRegion>
#include <list>

// The clipping regions of recently painted tabs, most recently used first, so that moving the
// pointer over a tab or repainting it does not build its polygon again.
class TZELKTabRegionCache
{
public:
  // -1 keeps every region; otherwise at least 1.
  int Capacity() const { return FCapacity; }
  void SetCapacity(int value);
  // The region cached for exactly this rectangle, or none.
  const QRegion* Find(const QRect& rect) const;
  // A rectangle already cached moves to the front and keeps its region; a new one goes to the
  // front, and the least recently used falls out when the cache is over its capacity.
  const QRegion& Add(const QRect& rect, const QRegion& region);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  struct TItem
  {
    QRect FTabRect{QPoint(-1, -1), QPoint(-1, -1)};
    QRegion FTabRegion;
  };

  void Trim();

  std::list<TItem> FItems;
  int FCapacity = 1;
};

#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/core/DateTime.h"

class TXMLNode;

// One phone item between the pull that read it and the push that sends the desktop's change:
// its phone id (empty for an item the phone does not have yet), whether it is to be sent
// changed or deleted, and the error code of its last failed operation.
class TWireItem
{
public:
  virtual ~TWireItem() = default;

  QString ID() const { return FID; }
  void SetID(const QString& id) { FID = id; }
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool value) { FUpdated = value; }
  bool Deleted() const { return FDeleted; }
  void SetDeleted(bool value) { FDeleted = value; }
  int32_t Error() const { return FError; }
  void SetError(int32_t value) { FError = value; }
  // The last change on the phone, in desktop local time corrected by the phone's clock.
  TDateTime UpdatedTime() const { return FUpdatedTime; }
  void SetUpdatedTime(TDateTime value) { FUpdatedTime = value; }

  // Appends the item's full element (a changed item) to a push message's list.
  virtual TXMLNode& WriteXML(TXMLNode& list) const = 0;
  // Appends the id of a delete operation ("recordId"); the caller adds opNum and operation first.
  virtual void WriteDeleteID(TXMLNode& element) const;

protected:
  // The flags of Store: false for a deleted item, which stays as it is.
  bool FlagStored()
  {
    if (FDeleted)
      return false;
    FUpdated = true;
    FError = 0;
    return true;
  }
  void FlagDeleted()
  {
    FDeleted = true;
    FError = 0;
  }
  void ResetWireState()
  {
    FID.clear();
    FUpdated = false;
    FDeleted = false;
    FError = 0;
  }

private:
  QString FID;
  bool FUpdated = false;
  bool FDeleted = false;
  int32_t FError = 0;
  TDateTime FUpdatedTime;
};

// Line breaks of a value as the desktop keeps them (CR LF) and as the phone takes them (LF).
inline QString WireCRLF(const QString& text)
{
  QString result = text;
  return result.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
}

inline QString WireLF(const QString& text)
{
  QString result = text;
  return result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The levels of many items at once (see ChainLevel), each parent chain walked once: an item's
// level is its parent's plus one, so the whole takes time in proportion to the items however
// deep their chains go. A chain that reaches a loop counts as top level all along.
template <class T, class TParentOf>
std::unordered_map<const T*, int> ChainLevels(const std::vector<const T*>& items, TParentOf Parent)
{
  // Marks an item whose chain reaches a loop, apart from -1, the level above a top item.
  constexpr int Loops = std::numeric_limits<int>::min();
  std::unordered_map<const T*, int> levels;
  std::unordered_set<const T*> onPath;
  std::vector<const T*> path;
  for (const T* item : items)
  {
    path.clear();
    const T* at = item;
    while (at && !levels.count(at) && !onPath.count(at))
    {
      onPath.insert(at);
      path.push_back(at);
      at = Parent(at);
    }
    int level = !at ? -1 : levels.count(at) ? levels.at(at) : Loops;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
    {
      if (level != Loops)
        ++level;
      levels[*it] = level;
      onPath.erase(*it);
    }
  }
  for (auto& [item, level] : levels)
    if (level == Loops)
      level = 0;
  return levels;
}

// Orders elements parents first, keeping the order among equals; ItemOf gives an element's
// item. The levels are taken once, before the sort, never inside its comparisons.
template <class TElement, class TItemOf, class TParentOf>
void SortByChainLevel(std::vector<TElement>& Elements, TItemOf ItemOf, TParentOf Parent)
{
  using T = std::remove_cv_t<std::remove_pointer_t<decltype(ItemOf(Elements.front()))>>;
  std::vector<const T*> items;
  items.reserve(Elements.size());
  for (const TElement& element : Elements)
    items.push_back(ItemOf(element));
  const std::unordered_map<const T*, int> levels = ChainLevels<T>(items, Parent);
  std::stable_sort(Elements.begin(), Elements.end(),
                   [&](const TElement& a, const TElement& b) { return levels.at(ItemOf(a)) < levels.at(ItemOf(b)); });
}

// The number of parents above an item (Parent gives an item's parent, nullptr at the top); a
// parent chain that loops counts as top level.
template <class T, class TParentOf>
int ChainLevel(const T* item, TParentOf Parent)
{
  std::vector<const T*> seen{item};
  int level = 0;
  for (const T* parent = Parent(item); parent; parent = Parent(parent), ++level)
  {
    if (std::find(seen.begin(), seen.end(), parent) != seen.end())
      return 0;
    seen.push_back(parent);
  }
  return level;
}

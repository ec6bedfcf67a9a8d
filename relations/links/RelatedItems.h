#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

#include "foundation/core/ItemType.h"

class TDB;
class TLinkList;
class TZELKItem;

// How a related item stands to the item the links panel shows.
enum TRelatedKind : uint8_t
{
  rlTextBack = 0,     // its formatted text links here, or it is a to-do assigned to this contact
  rlForward = 1,      // this item links to it
  rlExplicitBack = 2  // its explicit links point here
};

// The items related to one item, by id, each with how it relates.
class TRelatedIDs
{
public:
  // A known id keeps the kind it was first added with, except that a forward link always wins:
  // the item links there itself, whatever else points back.
  void Add(int64_t idItem, TRelatedKind Kind);
  void Clear() { FItems.clear(); }

  // Fills the ids from Item: a stored item from the Links table (back links, explicit and
  // textual, and its own links) plus the explicit links it holds in memory; an item not stored
  // yet only from its explicit links, all forward. A stored occurrence of a repeating event
  // without any of these takes those of its series master.
  void Collect(TZELKItem& Item, bool Stored);

  bool Contains(int64_t idItem) const { return FItems.count(idItem) != 0; }
  // The kind of a contained id.
  TRelatedKind Kind(int64_t idItem) const { return FItems.at(idItem); }
  // The ids of that item type as a comma list, ascending; empty when there are none.
  QString GetItemTypeIDs(TItemType Type) const;
  const std::map<int64_t, TRelatedKind>& Items() const { return FItems; }

private:
  std::map<int64_t, TRelatedKind> FItems;
};

// Removes every link of Links that names exactly the item idTarget (a longer id that merely
// begins with the same digits is another item); whether any went.
bool RemoveLinksTo(TLinkList& Links, int64_t idTarget);

// Whether "Remove link" applies to a related item: only to explicit links, never to links
// inside formatted text.
bool CanRemoveLink(TZELKItem& Item, const TRelatedIDs& IDs, int64_t idRelated);

// Removes the explicit link between Item and Related: from Related's explicit links when
// Related is an explicit back link (reloaded from the vault first with StoreInDB), else from
// Item's. With StoreInDB the changed item is stored at once; without, it keeps the change for its
// editor to store.
void RemoveLink(TZELKItem& Item, TZELKItem& Related, TRelatedKind Kind, bool StoreInDB);

// The "hide completed" choices of the panel's all-items, calendar and to-do tabs, kept per user
// as "HideCompletedLinks0" … "HideCompletedLinks2" with "1" for hide.
struct THideCompleted
{
  static constexpr int TabCount = 3;
  bool Flags[TabCount] = {false, false, false};

  void Load(TDB& DB);
  void Store(TDB& DB) const;
};

// Adds each link (blank lines skipped) to Item's explicit links unless one of them already
// contains its text; the number added.
int AddExplicitLinks(TZELKItem& Item, const QStringList& Links);

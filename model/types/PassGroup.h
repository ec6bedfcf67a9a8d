#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "model/items/ZELKItem.h"
#include "platform/core/Exception.h"

// A group name longer than its column holds.
ZELK_DECLARE_EXCEPTION(EGroupNameTooLong, Exception)

class TPassGroupList;

// A password group: a node of the group tree (its parent is the base parent id, 0 at the top;
// its title the subject) that holds any number of entries. Membership is a sorted set of entry
// ids (decimal texts), read from the vault on first use and written on its own
// (StorePassEntries), not by Store.
//
// A change of the membership stamps the group's last-changed time and flags the membership to
// be written; reading it from the vault does neither.
class TPassGroup : public TZELKItem
{
public:
  // A new group: icon 0, not expanded, placed after the groups the list holds.
  explicit TPassGroup(TPassGroupList* List);
  // To be filled from a row.
  TPassGroup(TPassGroupList* List, TFromRow);

  void SetTitle(const QString& Value);
  int32_t GetIconIndex() const { return FIconIndex; }
  void SetIconIndex(int32_t Value);
  bool GetExpanded() const { return FExpanded; }
  // A per-user value: no event, no stamp.
  void SetExpanded(bool Value);

  // The members as held, without reading the stored ones (empty until read or set).
  const QStringList& GetPassEntries() const { return FPassEntries; }
  // The members, the stored ones read on first use.
  const QStringList& GetLoadedPassEntries();
  const QStringList& PassEntries() { return GetLoadedPassEntries(); }
  // The members become those of List (sorted, each once) and are written at once.
  void SetPassEntries(const QStringList& List);
  // Adds an id unless it is empty or a member already; the stored members are read first.
  void AddPassEntry(const QString& ID);
  // Every id of a comma text.
  void AddPassEntries(const QString& IDs);
  // Every id of the list, as AddPassEntry adds one, the members sorted once: an import adds
  // thousands to a group, where sorting each into its place took time by the square of them.
  void AddPassEntryIDs(const QStringList& IDs);
  // Removes a member, reading the stored ones first when needed.
  void DeletePassEntry(const QString& ID);
  bool PassEntriesModified() const { return FPassEntriesModified; }

  // Reads the stored members; the group is neither stamped nor flagged.
  void LoadPassEntries();
  // Replaces the stored membership rows when the members changed, and the group's
  // last-changed time with them, in write transaction 1 (its own unless InTransaction).
  void StorePassEntries(bool InTransaction);

  QString GetFullText() override { return FSubject; }
  // Title, expanded state, icon, then what all items share; not the members.
  void Assign(const TZELKItem& Item, bool FullCopy) override;

  void LoadFromSQL(TFbSQL& Row) override;
  void StoreToSQL(TFbSQL& Statement);
  void StoreUserDataToSQL(TFbSQL& Statement);
  // The group row when modified, the user's row (expanded, position) when that changed.
  void Store(bool InTransaction) override;
  // After the rows of every item: expanded (1), icon (4), the members as comma text (read
  // from the vault first when needed).
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  int32_t FIconIndex = 0;
  bool FExpanded = false;
  QStringList FPassEntries;       // sorted, no duplicates
  bool FPassEntriesRead = false;  // the stored members have been read (or replaced)
  bool FPassEntriesModified = false;

private:
  // A change of the members: stamped, flagged.
  void PassEntriesChange();
  // Sorted, duplicates and empty ids dropped.
  static QStringList MemberSet(const QStringList& IDs);
};

#pragma once

#include <functional>

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/items/ZELKItemList.h"
#include "model/types/PassEntry.h"
#include "model/types/GroupMembersAhead.h"
#include "model/types/PassEntryField.h"
#include "model/types/PlainTextsAhead.h"

// The password entries of one connection, with the field definitions their values are laid
// out by (loaded when the list is made).
class TPassEntryList : public TZELKItemList
{
public:
  // The live entries, or with Deleted those in the trash.
  TPassEntryList(TDB& DB, bool Deleted = false);
  ~TPassEntryList() override;

  TPassEntry* AddNew();
  TPassEntry* Items(int Index) const { return static_cast<TPassEntry*>(Get(Index)); }
  TPassEntryFieldList& GetFields() const { return *FFields; }

  // Adds an entry per row the filter and the private rule let through; group names count as
  // not filled.
  void LoadFromSQL(TFbSQL& SQL) override;
  // The entries of a comma text of ids, in the order given.
  void Load(const QString& IDs) override;
  // The entries that belong to any group of a comma text of group ids.
  void LoadGroups(const QString& GroupIDs);
  // Fills the group names of every entry, the groups in the order of the group tree.
  void LoadGroupNames();
  // Has a thread read the members of Groups (password group ids) on a connection of its own
  // while this one goes on, reading the entries: the next LoadGroupNames takes what it read
  // instead of asking the vault, and asks for the groups it did not read. No groups, no thread.
  void ReadGroupMembersAhead(std::vector<int64_t> Groups);
  bool GroupNamesLoaded() const { return FGrNamesLoaded; }
  // How many of the list's entries each live group held as LoadGroupNames read the
  // memberships (0 for a group without any), by group id; empty before.
  const QHash<int64_t, int>& GroupEntryCounts() const { return FGroupEntryCounts; }

  // The field definitions, then every entry, in write transaction 1 (its own unless
  // InTransaction), with progress on the status display.
  void Store(bool InTransaction);
  // The same inside a caller's own progress report: no status text of its own (which would end
  // the caller's), OnEntryStored after each entry with its index.
  void Store(bool InTransaction, const std::function<void(int Index)>& OnEntryStored);

  // The item type (one byte), the field definitions, then the entries. Reading a stream of
  // another type leaves the list empty; an entry whose id is stored already comes in as a new
  // copy with a new id, one whose id is not keeps it and all its state.
  void StoreToStream(QIODevice& Stream) override;
  void LoadFromStream(QIODevice& Stream);

  bool FGrNamesLoaded = false;

  // Has Workers threads make the plain texts of the formatted values its entries read from
  // rows and have not made yet (a note's), while the caller's thread goes on; an entry takes
  // them at its first look, or makes one itself that is not made yet. A new reading of the
  // list stops them. With no workers nothing is made, and the entries count as waiting until
  // the next call: workers that have not reached them yet.
  void MakePlainTextsAhead(int Workers);
  const TPlainTextsAhead* PlainTextsAhead() const { return FPlainAhead.get(); }
  // The workers have made every plain text they were given, or there are none.
  bool PlainTextsMadeAhead() const { return !FPlainAhead || FPlainAhead->Done(); }

private:
  std::unique_ptr<TPlainTextsAhead> FPlainAhead;
  std::unique_ptr<TGroupMembersAhead> FMembersAhead;
  std::unique_ptr<TPassEntryFieldList> FFields;
  QHash<int64_t, int> FGroupEntryCounts;
};

// Puts the entries of the trash back (status 0) for a comma text of ids.
void UndeletePassEntries(TDB& DB, const QString& IDs);

// Lets code that meets password entries and groups by id only load them through their classes.
void InstallPassItemListMakers();

#pragma once

#include <QString>

#include "model/items/ZELKItemList.h"
#include "model/types/PassGroup.h"

// The password groups of one connection, in no particular order (views sort the tree).
class TPassGroupList : public TZELKItemList
{
public:
  // The live groups, or with Deleted those in the trash.
  TPassGroupList(TDB& DB, bool Deleted = false);

  TPassGroup* AddNew();
  TPassGroup* Items(int Index) const { return static_cast<TPassGroup*>(Get(Index)); }

  void LoadFromSQL(TFbSQL& SQL) override;
  // The groups of a comma text of ids; nothing is read for an empty one.
  void Load(const QString& IDs) override;
  // Every group, then its members, in write transaction 1 (its own unless InTransaction).
  void Store(bool InTransaction);
  // Paste, drop and undo: the groups of the stream. Groups whose ids are stored already become
  // new groups with new ids, their children following them, so a copy of a stored sub-tree
  // comes in as a new sub-tree of the same shape; a group whose parent did not come along is
  // put at the top.
  void LoadFromStream(QIODevice& Stream);
};

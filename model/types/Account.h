#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/ItemType.h"
#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class TAccountList;

// An account that groups contacts, note trees, to-do lists and calendars: the local default
// account (id 1) or one per synchronised service. Its name is shared by all users; whether it
// is collapsed in the views is each user's own; its position in the account order is a row of
// the user's order table.
class TAccount
{
public:
  explicit TAccount(TAccountList* List) : FList(List) {}

  // The default account shows the language text of the list's item kind, whatever is stored.
  QString GetName() const;
  void SetName(const QString& Value);
  void SetIndex(int32_t Value);
  void SetCollapsed(bool Value);

  // Writes the name and the collapsed state when they changed (update, else insert), in write
  // transaction 1, its own unless InTransaction.
  void Store(bool InTransaction);
  // Writes the position when it changed, inside the caller's write transaction 1.
  void StoreIndex();

  TAccountList* FList;
  int32_t FidAccount = 0;
  bool FModified = false;
  bool FUserDataModified = false;
  bool FIndexModified = false;
  TDateTime FLastChanged;
  QString FName;
  int32_t FIndex = 0;
  bool FCollapsed = false;
};

// The accounts of a vault as the view of one item kind sees them (the kind only picks the
// default account's name).
class TAccountList : public TObjectList<TAccount>
{
public:
  TAccountList(TDB& DB, TItemType ItemType);

  TDB& DB() const { return FDB; }
  TItemType ItemType() const { return FItemType; }

  // A new empty account; the caller gives it its id and name.
  TAccount* AddNew();
  int IndexOfAccount(int32_t id) const;
  TAccount* FindAccount(int32_t id) const;

  // Every account of the vault, by position, then by last change.
  void Load();
  void Store(bool InTransaction);
  // Writes the account order in a write transaction of its own.
  void StoreIndex();

private:
  TDB& FDB;
  TItemType FItemType;
};

#pragma once

#include <QString>
#include <cstdint>

#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"

class TTreeInfoList;

// A named, coloured container of items of one account: a note tree (itNoteTree) or a to-do
// list (itToDoList). The item last selected in it and its position are each user's own. A
// subscribed tree is read-only for everybody, its editor included; its stored name carries the
// subscription prefix, which it never shows.
class TTreeInfo : public TZELKItem
{
public:
  // A new tree of the list's default account, without colour.
  TTreeInfo(TTreeInfoList* List, TItemType ItemType);
  TTreeInfo(TTreeInfoList* List, TFromRow Row);

  TTreeInfoList* GetTreeList() const;
  QString GetName() const { return FSubject; }
  int32_t GetidAccount() const { return FidAccount; }
  int32_t GetColor() const { return FColor; }
  int64_t GetSelectedItem() const { return FSelectedItem; }
  bool GetSubscribed() const { return FSubs; }

  bool GetNetworkReadOnly() const override;
  bool GetStatusReadOnly() const override;

  void SetidAccount(int32_t Value);
  // Refused on a read-only tree.
  void SetName(const QString& Value);
  // Refused on a read-only tree; no before-change event.
  void SetColor(int32_t Value);
  // Per user: no event.
  void SetSelectedItem(int64_t Value);

  // Name and colour, then what all items share; nothing on a read-only tree unless FullCopy.
  void Assign(const TZELKItem& Item, bool FullCopy) override;
  QString GetFullText() override { return FSubject; }

  // Columns: id, last changed, name, colour, selected item, index, editor, read mask, write
  // mask, account.
  void LoadFromSQL(TFbSQL& Row) override;
  void StoreToSQL(TFbSQL& Statement);
  void StoreUserDataToSQL(TFbSQL& Statement);
  // The row and the per-user row, each updated or else inserted. Trees raise no store event and
  // hold no links.
  void Store(bool InTransaction) override;

  int32_t FidAccount = 1;
  int32_t FColor = 0x1FFFFFFF;
  int64_t FSelectedItem = 0;
  bool FSubs = false;
};

// The trees of one kind; the concrete list sets the stem of new names, the order and the
// statements.
class TTreeInfoList : public TZELKItemList
{
public:
  TTreeInfoList(TDB& DB, TItemType ItemType);

  TTreeInfo* Items(int Index) const { return static_cast<TTreeInfo*>(Get(Index)); }
  // A new tree named with the stem and the number after the highest one in use, placed last.
  TTreeInfo* AddNew();

  // Empties the list, then a tree per row the private rule lets through; closes the statement.
  void LoadFromSQL(TFbSQL& Statement) override;
  void Load(const QString& IDs) override;
  // Every tree, in order.
  void Load() { LoadAll(); }
  // The trees of an account, which becomes the account of new trees.
  void LoadAccount(int32_t idAccount);
  void Store(bool InTransaction);
  // The first tree of the account (of every account for 0) this user may write to, loaded
  // into the list; a new tree is added and stored (in the caller's transaction when
  // InTransaction) when there is none.
  int32_t GetDefault(int32_t idAccount, bool InTransaction);

  QString FNewName;
  int32_t FDefaultidAccount = 1;

protected:
  // The statements of the kind's views: "<Stem>EditView" keyed by "id<Stem>", and
  // "<Stem>UserDataView" with the user's selected item and index columns (the order).
  void UseViews(const QString& Stem, const QString& SelectedColumn, const QString& IndexColumn);
};

// The note trees.
class TNoteTreeInfoList : public TTreeInfoList
{
public:
  explicit TNoteTreeInfoList(TDB& DB);
};

// The first note tree of the account (of every account for 0) this user may write to; a new
// tree is added and stored (in the caller's transaction when InTransaction) when there is none.
int32_t GetDefaultNoteTree(TDB& DB, int32_t idAccount, bool InTransaction);

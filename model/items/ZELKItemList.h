#pragma once

#include "foundation/core/StatusDisplay.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <unordered_set>

#include "foundation/core/ItemType.h"
#include "foundation/db/RowsAhead.h"
#include "model/items/ObjectList.h"
#include "model/items/ZELKItem.h"
#include "platform/firebird/FbSQL.h"

class QIODevice;
class TDB;

using TZELKItemEvent = std::function<void(TZELKItem& Item)>;
class TZELKItemList;

// What makes the list of a type's live items (or, with Deleted, of those in the trash). Each
// item class installs one for its types, so that code which meets an item by id only (item
// texts, link previews) loads it through its own class.
using TItemListMaker = std::function<std::unique_ptr<TZELKItemList>(TDB& DB, bool Deleted)>;
void SetItemListMaker(TItemType ItemType, TItemListMaker Maker);
// Empty when the type has none.
const TItemListMaker& GetItemListMaker(TItemType ItemType);

// The owning list of the items of one type on one connection: where an item gets its
// connection and SQL, where loading and deleting happen, and where the item events reach the
// views and the undo stack. The concrete lists set the filter, order, insert and update
// statements and read the rows.
class TZELKItemList : public TObjectList<TZELKItem>
{
public:
  // An empty list with the load table and columns of the type; raises EItemTypeError for a
  // value that is no item type.
  TZELKItemList(TDB& DB, TItemType ItemType);
  ~TZELKItemList() override;

  TDB& GetDB() const { return FDB; }
  TItemType GetItemType() const { return FItemType; }

  // Raises the clear event when the list held items, then frees them and the id index.
  void Clear() override;
  // Appends an item the list then owns.
  TZELKItem* Add(std::unique_ptr<TZELKItem> Item);

  // The ids of all items as comma text, in list order.
  QString GetID() const;
  // Searched from the last item; -1 / null when absent.
  int IndexOfItem(int64_t ID) const;
  int IndexOfItem(const QString& Subject) const;
  TZELKItem* FindItem(const QString& Subject) const;
  // Through the id index, built on the first lookup; null for 0, -1 and absent ids.
  TZELKItem* FindItem(int64_t ID) const;
  // Frees every item below ID, at any depth.
  void ParentDelete(int64_t ID);

  // The items' full texts in list order, separated by a line of 25 "-".
  virtual QString GetFullText();

  // Empties the list and loads every row that passes the filter, in the list's order.
  void LoadAll();
  // Has a thread read the rows LoadAll reads, on a connection of its own, while this one goes
  // on: the next LoadAll makes the items of those rows as they come when its statement is still
  // the same, and reads the rows itself otherwise, or when the thread's reading fails.
  void ReadAllAhead();
  // Lets go of rows read ahead and not yet taken: the next LoadAll reads its own.
  void DropRowsAhead() { FRowsAhead.reset(); }
  // Empties the list and loads the version of an item that history row idHistory holds, as a
  // read-only history copy. Types that keep no history give an empty list.
  virtual void LoadHistory(int32_t idHistory);
  // Loads the items of a comma text of ids.
  virtual void Load(const QString& IDs) = 0;
  // Adds one item per row of the executed statement (honouring FLoadPrivate).
  virtual void LoadFromSQL(TFbSQL& SQL) = 0;
  void LoadAttachments(bool LoadData);
  void LoadNonTextLinks();
  void ClearAttNamesLoaded();

  // Deleting removes the rows (the to-trash switch is accepted and changes nothing); the
  // vault's triggers remove what belongs to them. Read-only items are left alone, silently.
  void DeleteItem(bool ToTrash, bool InTransaction, TFbSQL* Statement, int64_t ID);
  virtual void DeleteItem(TZELKItem* Item, bool ToTrash, TFbSQL* Statement, bool InTransaction);
  // Deletes the items of a comma text of ids that the list holds, in one write transaction
  // (its own unless InTransaction) with one prepared statement. Nothing for an empty text.
  virtual void DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction);
  // A deletion that has to stay recoverable, as a sync's does: the item goes to the trash
  // (status 1 with the moment of its deletion), where the trash view shows it and the kind's
  // undelete puts it back. A kind the vault keeps no trash for (lists, trees, attachments) is
  // deleted as DeleteItem does. Read-only items are left alone, silently.
  void MoveToTrash(TZELKItem* Item, bool InTransaction);
  // Whether the vault keeps a trash for items of the type.
  static bool HasTrash(TItemType ItemType);

  // A 32-bit count, then each item's stream form.
  virtual void StoreToStream(QIODevice& Stream);
  // By level, then by index; descending with Desc.
  virtual void SortByLevel(bool Desc);

  // The item operation of that name on every item that is not read-only and, when Selection
  // (a comma text of ids) is not empty, whose id is one of Selection's.
  void AddTag(const QString& TagName, const QString& Selection);
  void RemoveTag(const QString& TagName, const QString& Selection);
  void SetTags(const QString& Tags, const QString& Selection);

  // The id index follows an item whose id changes.
  void ItemIDChanged(TZELKItem& Item, int64_t OldID);

  // A store of many items of the list: while it lives, the items not yet known stored learn
  // whether their rows exist from reads made here for a few hundred ids at a time, instead of
  // one read each when their stores ask. A batch inside another changes nothing.
  class TStoreBatch
  {
  public:
    explicit TStoreBatch(TZELKItemList& List);
    // The list's unstored items, also those added while the batch lives, are all made here with
    // new ids (occurrences of a series): none is looked for in the vault.
    enum TFreshItems
    {
      FreshItems
    };
    TStoreBatch(TZELKItemList& List, TFreshItems);
    ~TStoreBatch();
    TStoreBatch(const TStoreBatch&) = delete;
    TStoreBatch& operator=(const TStoreBatch&) = delete;

  private:
    TZELKItemList& FList;
    bool FOwn;
  };
  // Within a batch: the id was looked for and has no row, or the batch's items are all new.
  bool KnownUnstored(int64_t ID) const { return FAllFresh || (FUnstoredIDs && FUnstoredIDs->count(ID) > 0); }

  TZELKItemEvent OnBeforeChange;
  TZELKItemEvent OnStore;
  TZELKItemEvent OnDelete;
  TZELKItemEvent OnCancel;
  std::function<void(TZELKItemList& List)> OnClear;
  TZELKItemEvent OnTagsChange;

  QString FLoadTable;
  QString FLoadFields;
  QString FStoreUpdSQL;
  QString FStoreNewSQL;
  QString FSelectStr;  // filter without "where"
  QString FOrderBy;    // order without "order by"
  QString FUserDataUpdSQL;
  QString FUserDataNewSQL;
  bool FLoadPrivate = true;  // false: the concrete row loops skip private items

protected:
  // Keeps the id index in step with every item added, deleted or extracted.
  void Notify(TZELKItem* Item, TListAction Action) override;
  // Stores every item in list order in one write transaction (the caller's with InTransaction);
  // nothing for an empty list. The Store of lists whose items carry nothing else to write.
  void StoreItems(bool InTransaction);
  // The row loop of the concrete lists: from the current row on, an item of class TItem per
  // row (made for a row when the class can be), read by its LoadFromSQL; a private row (read
  // mask 0 in column ReadAccessColumn) only with FLoadPrivate. The statement is left open.
  template <typename TItem, typename TList>
  void AddRows(TFbSQL& SQL, int ReadAccessColumn, TList* Owner)
  {
    for (int Row = 1; !SQL.Eof(); SQL.Next(), ++Row)
      if (FLoadPrivate || SQL.Fields(ReadAccessColumn).AsInt64() != 0)
      {
        // A long read keeps a waiting report's window up (opening a large vault).
        if (Row % 512 == 0)
          StatusPulse();
        std::unique_ptr<TItem> Item;
        if constexpr (std::is_constructible_v<TItem, TList*, TZELKItem::TFromRow>)
          Item = std::make_unique<TItem>(Owner, TZELKItem::TFromRow{});
        else
          Item = std::make_unique<TItem>(Owner);
        Item->LoadFromSQL(SQL);
        Add(std::move(Item));
      }
  }

private:
  // LoadAll's statement as the filter and order stand now.
  QString LoadAllSQL() const;

  // Kept after LoadAll took the rows, so that the thread's connection closes while the caller
  // goes on; let go at the next ReadAllAhead or with the list.
  std::unique_ptr<TRowsAhead> FRowsAhead;
  std::unique_ptr<std::unordered_set<int64_t>> FUnstoredIDs;
  bool FAllFresh = false;
  template <typename F>
  void ForTaggableItems(const QString& Selection, F&& Apply);
  // The deletion of a writable item: its delete event, then Write in write transaction 1 (its
  // own unless InTransaction), the change noted for the views, and the item out of the list.
  void WriteDeletion(TZELKItem* Item, bool InTransaction, const std::function<void()>& Write);

  TDB& FDB;
  TItemType FItemType;
  mutable std::unique_ptr<std::multimap<int64_t, TZELKItem*>> FIDs;
};

#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/core/ItemType.h"
#include "foundation/db/DBEvents.h"

class TDB;
class TZELKItem;
class TZELKItemList;
class TUndoStack;

// What a recorded change did to an item.
enum TItemAction : uint8_t
{
  iaAdd,
  iaModify,
  iaDelete
};
// A set of actions: the bits 1 << action.
using TItemActions = uint8_t;
constexpr TItemActions ActionSet(std::initializer_list<TItemAction> Actions)
{
  TItemActions Result = 0;
  for (TItemAction Action : Actions)
    Result |= TItemActions(1u << Action);
  return Result;
}

// How the stack keeps copies of one kind of item. Each item class that undo serves registers
// one (RegisterUndoKind); password entries and groups are known from the start.
struct TUndoKind
{
  // An empty list of the kind on the connection.
  std::function<std::unique_ptr<TZELKItemList>(TDB& DB)> MakeList;
  // Adds to Copies a copy of Item as it stands before its change, with what its own store
  // writes besides its row (its attachments, a group's members).
  std::function<void(TZELKItemList& Copies, TZELKItem& Item)> AddCopy;
  // Adds to Copies the stored state of the items of a comma text of ids, the same way.
  std::function<void(TZELKItemList& Copies, const QString& IDs)> AddStored;
  // Prepares a copy to be written back: the newest change, written whole (row, attachments and
  // whatever else AddCopy kept).
  std::function<void(TZELKItem& Copy)> Prepare;
  // Writes the list of copies in the caller's write transaction 1.
  std::function<void(TZELKItemList& Copies)> Store;
  // Items of other kinds a change of Item alters without an event of theirs (a deleted entry
  // leaves its groups): they are recorded as modified together with it. Optional.
  std::function<std::vector<std::pair<TItemType, QString>>(TZELKItem& Item, TItemAction Action)> Touches;
  // Writes the row of a deleted item back to the state its delete left when that delete kept the
  // row as a trashed marker (an occurrence deleted alone). Optional: without it, or when the
  // delete took the row, a redo deletes the row.
  std::function<void(TDB& DB, int64_t ID)> Trash;
};
void RegisterUndoKind(TItemType ItemType, TUndoKind Kind);
// Loads every attachment of a copy the stack keeps, the large ones into files: a deleted item's
// rows and blobs are gone for good, so what the copy leaves out undo cannot bring back.
void LoadCopyAttachments(TZELKItem& Copy);

// Attachments larger than this are kept by the copies in files of the private temporary folder
// instead of memory, where they would stay for as long as the view lives.
constexpr int32_t MaxUndoAttachmentSize = 10485760;

// The changes of one undo or redo step: the ids of the items in recording order with their
// actions, and copies of their states.
class TItemsGroup
{
public:
  explicit TItemsGroup(TUndoStack& Stack);
  virtual ~TItemsGroup();
  TItemsGroup(const TItemsGroup&) = delete;
  TItemsGroup& operator=(const TItemsGroup&) = delete;

  bool HasItem(const TZELKItem& Item) const;
  bool HasItem(int64_t ID) const;
  // The ids, as comma text in recording order, of the entries of the type whose action is in
  // Actions.
  QString GetItems(TItemType ItemType, TItemActions Actions) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TItemAction Action(int Index) const { return FItems[size_t(Index)].Action; }
  // The copy list of a type; null when nothing of the type was copied.
  TZELKItemList* Copies(TItemType ItemType) const;
  // Writes every copy back, kinds in their fixed order, in the caller's write transaction 1.
  void StoreItems(bool Undoing);

protected:
  struct TEntry
  {
    int64_t ID;
    TItemAction Action;
  };
  TZELKItemList& CopyList(TItemType ItemType);
  // Deletes the rows of the entries with an action of Actions, every type, but those of FKept,
  // which TrashKept writes as markers after the copies.
  void DeleteRows(TItemActions Actions);
  // Writes the rows of FKept as trashed markers.
  void TrashKept();

  TUndoStack& FStack;
  std::vector<TEntry> FItems;
  std::map<TItemType, std::unique_ptr<TZELKItemList>> FCopies;
  // Items whose rows are trashed markers once the group is written: for an undo those that were
  // markers before the change, for a redo those the delete kept as markers.
  std::set<int64_t> FKept;

  friend class TUndoStack;
  friend class TRedoGroup;
};

class TUndoGroup : public TItemsGroup
{
public:
  using TItemsGroup::TItemsGroup;
  // Records the item (a copy of it unless it is being added), and the items its change touches.
  void AddItem(TZELKItem& Item, TItemAction Action);
  // Records stored items by id, loading their copies.
  void AddStored(TItemType ItemType, const QString& IDs, TItemAction Action);
  // Removes what was added, writes the copies back, in write transaction 1.
  void Undo();
};

class TRedoGroup : public TItemsGroup
{
public:
  // The entries of the undo group with the stored state of those it added or changed, read
  // now, before the undo replaces it.
  TRedoGroup(TUndoStack& Stack, const TUndoGroup& Undo);
  // Removes again what was deleted, writes the states back, in write transaction 1.
  void Redo();
};

// Undo and redo of the changes a module view makes to its items. It hooks the before-change,
// store and delete events of the view's lists, keeps each item's state before its first change
// in the open group, and closes the group when the transaction that wrote the change commits.
// Undo writes the kept states back as the newest change; redo writes back the states undo
// replaced. Main thread only, on the main connection.
class TUndoStack
{
public:
  explicit TUndoStack(TDB& DB);
  ~TUndoStack();
  TUndoStack(const TUndoStack&) = delete;
  TUndoStack& operator=(const TUndoStack&) = delete;

  TDB& GetDB() const { return FDB; }
  // The list's before-change, store and delete events go to the stack.
  void RegisterList(TZELKItemList& List);
  bool CanUndo() const;
  bool CanRedo() const { return FRedoGroupIndex >= 0; }
  void Undo();
  void Redo();
  // Closes any open group and opens a new one; the groups that had been undone and the redo
  // steps are dropped.
  void BeginUndoGroup();
  // Closes the open group; an empty one is dropped.
  void EndUndoGroup();
  // Records several items of one list as one group (a change the view makes to many at once).
  void AddItems(const QString& IDs, TZELKItemList& List, TItemAction Action);
  TUndoGroup& GetCurUndoGroup();
  TUndoGroup* CurUndoGroup() const { return FCurUndoGroup; }
  int UndoGroupCount() const { return static_cast<int>(FUndoList.size()); }
  int RedoGroupCount() const { return static_cast<int>(FRedoList.size()); }
  int UndoGroupIndex() const { return FUndoGroupIndex; }
  int RedoGroupIndex() const { return FRedoGroupIndex; }
  TUndoGroup& UndoGroup(int Index) const { return *FUndoList[size_t(Index)]; }

  void OnBeforeChange(TZELKItem& Item);
  void OnStore(TZELKItem& Item);
  void OnDelete(TZELKItem& Item);
  // The connection committed: the open group is complete.
  void OnCommitTransaction();

private:
  TDB& FDB;
  std::vector<std::unique_ptr<TUndoGroup>> FUndoList;
  std::vector<std::unique_ptr<TRedoGroup>> FRedoList;
  TUndoGroup* FCurUndoGroup = nullptr;
  int FUndoGroupIndex = -1;
  int FRedoGroupIndex = -1;

  friend class TUndoGroup;
};

// The undo stack the views of one module (Tag) share while a vault is open: made for the vault
// by its first view and freed when the vault closes.
template <typename TTag>
class TModuleUndoStack
{
public:
  static TUndoStack& For(TDB& DB)
  {
    if (!Stack() || &Stack()->GetDB() != &DB)
    {
      Stack() = std::make_unique<TUndoStack>(DB);
      // The same procedure each time, which the events keep once.
      TDBEvents::RegisterEvent(dbeAfterClose, [] { Stack().reset(); });
    }
    return *Stack();
  }
  static TUndoStack* Get() { return Stack().get(); }

private:
  static std::unique_ptr<TUndoStack>& Stack()
  {
    static std::unique_ptr<TUndoStack> Shared;
    return Shared;
  }
};

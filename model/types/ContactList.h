#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>

#include "model/items/ZELKItemList.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"

class TTaskList;

// The contacts, or the contact groups, of one connection with the field definitions their
// values are laid out by (loaded when the list is made). Either kind may hold only the
// addresses collected from mail.
class TContactList : public TZELKItemList
{
public:
  TContactList(TDB& DB, int Status = 0, bool CollectedAdr = false, bool Group = false);
  ~TContactList() override;

  bool IsGroupList() const { return FGroup; }
  TContact* AddNew();
  TContact* Items(int Index) const { return static_cast<TContact*>(Get(Index)); }
  TContactFieldList& GetFields() const { return *FFields; }
  // The birthdays calendar's id, asked once.
  int32_t GetBirthdaysCalendar(bool InTransaction);
  // Whether a date field's event category was found or made already by the store of the whole
  // list under way (always false outside it: the user may delete a category in between), and
  // noting one that was.
  bool IsEventCategoryChecked(int32_t idCategory) const;
  void NoteEventCategoryChecked(int32_t idCategory);
  // Whether the store of the whole list under way found that the new contact has no event in the
  // vault, so that its dates' events are all new (always false outside it).
  bool KnownEventless(int64_t idContact) const;
  // While the store of the whole list runs, an event list whose field definitions and calendar
  // accesses each contact's date events take (TTaskList's list like another); null outside it.
  const TTaskList* EventsLike();

  // Adds a contact per row the private rule lets through; group names count as not filled.
  void LoadFromSQL(TFbSQL& SQL) override;
  // The contacts of a comma text of ids, in the order given.
  void Load(const QString& IDs) override;
  void LoadAccount(int32_t idAccount);
  // The contacts that belong to any group of a comma text of group ids.
  void LoadGroups(const QString& GroupIDs);
  // Fills the group names of every contact, the groups in the order of the group tree.
  void LoadGroupNames();
  // The highest position whose plain values hold Text (case ignored); -1.
  int FindText(const QString& Text) const;
  // The per-user manual order under a group (null: the whole list).
  void LoadIndex(TContactGroup* Group);
  void StoreIndex(TContactGroup* Group);

  // The field definitions, then every contact, in write transaction 1 (its own unless
  // InTransaction), with progress on the status display.
  void Store(bool InTransaction);
  // The same, calling OnStored after each contact (an exception it raises, such as a Cancel,
  // leaves the vault as it was) and BeforeCommit after the last, inside the same transaction.
  // A store of many calls OnStored(-1) after the commit, between the steps that make it whole
  // (seconds for thousands of dated contacts): the store can no longer be cancelled there.
  void Store(bool InTransaction, const std::function<void(int Index)>& OnStored,
             const std::function<void()>& BeforeCommit);

  // The item type (0 contacts, 1 groups), the field definitions, then the contacts. Reading a
  // stream of the other kind leaves the list empty; a contact whose id is stored already comes
  // in as a copy with a new id, one whose id is not keeps it; a group keeps its parent when
  // that came along, else becomes top-level unless its parent is in the list. StreamIDs, when
  // given, gets each read item's id as the stream had it, in the list's order.
  void StoreToStream(QIODevice& Stream) override;
  // AsNew: every item read gets an id of its own (a paste makes new items); otherwise an item
  // keeps its id while the vault holds no item of that id.
  void LoadFromStream(QIODevice& Stream, QList<int64_t>* StreamIDs = nullptr, bool AsNew = false);

  int32_t FDefaultidAccount = 1;
  bool FGrNamesLoaded = false;
  int32_t FBirthdaysCalendar = 0;
  bool FCollectedAdr = false;

private:
  bool FGroup;
  int FStatus;
  std::unique_ptr<TContactFieldList> FFields;
  // The categories checked while Store runs; none outside it.
  std::optional<std::set<int32_t>> FCheckedCategories;
  // The new contacts without events, while a store of many runs.
  std::optional<std::unordered_set<int64_t>> FEventless;
  std::unique_ptr<TTaskList> FEventsLike;
};

void UndeleteContacts(TDB& DB, const QString& IDs);
// The lists of contacts and of contact groups made by their item types (the background refresh
// of the contacts view, the texts of items met by id); the program installs them at its start.
void InstallContactItemListMakers();
// Puts groups back (status 0); groups whose parent is not back become top-level.
void UndeleteGroups(TDB& DB, const QString& IDs);

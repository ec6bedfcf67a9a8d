#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/core/ItemType.h"
#include "model/items/ItemTypeSet.h"
#include "model/items/SyncType.h"

class TBaseFieldList;
class TBaseTask;
class TContact;
class TContactFieldList;
class TDB;
class TMailAccountList;
class TMailIdentityList;
class TMessage;
class TNote;
class TNoteList;
class TNoteTab;
class TTask;
class TTaskList;
class TToDo;
class TTreeInfoList;
class TPassEntry;
class TPassEntryList;
class TPassGroup;
class TPassGroupList;
class TSyncPairs;
class TUserList;
class TZELKItem;
class TZELKItemList;

// The direction mask of a merge between two vaults: which way copies may go.
namespace DBSyncDirection
{
constexpr uint8_t ToOther = 1;   // database 1 into database 2 (export)
constexpr uint8_t ToLocal = 2;   // database 2 into database 1 (import)
constexpr uint8_t BothWays = 3;  // the newer side wins
}

// The set codes of the sync records (their idDatabase) of each kind of item.
namespace DBSyncSet
{
constexpr int32_t ContactFields = 1;
constexpr int32_t ContactGroupFields = 2;
constexpr int32_t Contacts = 3;
constexpr int32_t ContactGroups = 4;
constexpr int32_t CollectedContacts = 17;
constexpr int32_t CollectedGroups = 18;
constexpr int32_t NoteTrees = 5;
constexpr int32_t Notes = 6;
constexpr int32_t NoteTabs = 7;
constexpr int32_t Events = 9;
constexpr int32_t ToDos = 10;
constexpr int32_t ToDoLists = 11;
constexpr int32_t MailAccounts = 12;
constexpr int32_t MailFolders = 13;
constexpr int32_t Messages = 14;
constexpr int32_t MailRules = 15;
constexpr int32_t Categories = 8;
constexpr int32_t NoteIcons = 16;
constexpr int32_t Users = 19;
constexpr int32_t PassFields = 20;
constexpr int32_t PassEntries = 21;
constexpr int32_t PassGroups = 22;
constexpr int32_t Profiles = 23;
constexpr int32_t ToDoFields = 24;
constexpr int32_t MailIdentities = 25;
constexpr int32_t SMTPServers = 26;
constexpr int32_t Templates = 27;
constexpr int32_t Anchors = 29;
constexpr int32_t Accounts = 30;
constexpr int32_t Calendars = 31;
// Attachments: this plus the owner's item type.
constexpr int32_t Attachments = 100;
}

// What a merge did, per item type: items copied, and items not copied (the target was
// read-only, or a paired or matched item needed no copy).
struct TDBSyncCounts
{
  static constexpr int TypeCount = 18;
  std::array<int32_t, TypeCount> Copied{};
  std::array<int32_t, TypeCount> NotCopied{};
  // The names of the entry fields that the target lacks and the user may not add, so that
  // their values were not copied; each once.
  QStringList DroppedFields;
  void Clear()
  {
    Copied.fill(0);
    NotCopied.fill(0);
    DroppedFields.clear();
  }
};

// Merges two open vaults: database 1 (the open vault, "local") and database 2 (another vault
// file, "remote"). Each kind of item is merged in a fixed order; the items of the two files are
// paired through sync records, new and changed items are copied the way the direction mask
// allows, and, with the delete flag, items deleted on one side are deleted on the other.
// Everything runs on the calling thread; the status display shows each step's progress and its
// Cancel ends the step running without storing it and the merge after it.
//
// Import from another file passes direction 2, export into one direction 1 with the ids of the
// chosen entries and groups as the selection.
class TDBSync
{
public:
  // Selection: a comma text of item ids of database 1 that take part (all when empty; the
  // items of database 2 always all take part). CategoryFilter: when not empty, only the
  // categories of database 1 whose decimal id occurs in it.
  TDBSync(TDB& DB1, TDB& DB2, uint8_t Direction, TItemTypes ItemTypes, bool DeleteItems, const QString& Selection,
          const QString& CategoryFilter, TSyncType SyncType, TDBSyncCounts& Counts);
  ~TDBSync();
  TDBSync(const TDBSync&) = delete;
  TDBSync& operator=(const TDBSync&) = delete;

  // The whole merge. Database errors propagate; what earlier steps stored stays stored.
  void Run();
  bool Cancelled() const { return FCancelled; }

  // The ids of the items copied during this merge, by their source side: local items copied
  // into database 2, remote items copied into database 1.
  const QStringList& CopiedLocal() const { return FCopiedLocal; }
  const QStringList& CopiedRemote() const { return FCopiedRemote; }

private:
  // Two files with one database id (one is a copy of the other): their records about each
  // other are forgotten and database 1 gets a new id.
  void SeparateCopies();
  // A selected event's calendar or to-do's list (when those kinds take part) belongs to another
  // account than the local one, in the master's file.
  bool NotLocalAccount();
  void SyncUsers();
  void SyncProfiles();
  void SyncAccounts();
  // The ordinary categories, database 1's limited by the category filter; stock ones paired by
  // id, the user's by name.
  void SyncCategories();
  void SyncNoteIcons();
  // Contacts and their groups, or (Collected) the addresses collected from mail and their groups.
  void SyncContacts(bool Collected);
  void SyncContactFields(TContactFieldList& LocalFields, TContactFieldList& RemoteFields, TSyncPairs& Pairs);
  bool SameContact(TContact& Local, TContact& Remote);
  void CopyContact(TContact& Source, TContact& Target, bool ToRemote);
  // Items of two accounts are alike when both are the local account (1) or the accounts'
  // profiles are paired.
  bool SameAccount(int32_t idLocal, int32_t idRemote);
  // The local account stays; another one through the profile pairs, itself without a pair.
  int32_t TranslateAccount(int32_t idAccount, bool ToRemote);
  // The profile pairs, loaded when the profile step did not run.
  TSyncPairs& ProfilePairs();
  void SyncNotes();
  void CopyNote(TNote& Source, TNote& Target, bool ToRemote);
  void SyncNoteTabs(TNoteList& LocalNotes, TNoteList& RemoteNotes);
  void CopyNoteTab(TNoteTab& Source, TNoteTab& Target, bool ToRemote);
  void SyncEvents();
  void CopyEvent(TTask& Source, TTask& Target, bool ToRemote);
  // Changed occurrences first, then the rest; then the series of copied masters are written.
  void StoreEvents(TTaskList& List);
  void SyncToDos();
  void CopyToDo(TToDo& Source, TToDo& Target, bool ToRemote);
  // What events and to-dos share: texts, times, reminders, category, participants (contacts
  // through their pairs), access and read-only state.
  void CopyTaskParts(TBaseTask& Source, TBaseTask& Target, bool ToRemote);
  // A category of the other side: through the pairs, stock ones as they are, else none.
  int32_t TranslateCategory(int32_t idCategory, bool ToRemote);
  // Mail: accounts (with identities, servers and the records of retrieved messages), folders,
  // rules, messages. "Message sync error." and "Identity sync error." end the merge.
  void SyncMail();
  void SyncMailAccounts(TMailAccountList& LocalAccounts, TMailAccountList& RemoteAccounts);
  // The steps of the accounts, each false when cancelled; new identities and servers are stored
  // before the accounts that refer to them.
  bool SyncSMTPServers();
  bool SyncMailAccountList(TMailAccountList& LocalAccounts, TMailAccountList& RemoteAccounts);
  // Every identity takes the account of its counterpart, when it has none of its own. An
  // identity the direction kept on its side has no counterpart and nothing to take.
  void PairIdentityAccounts(TMailIdentityList& LocalIdentities, TMailIdentityList& RemoteIdentities);
  void SyncRetrievedMessages(TMailAccountList& LocalAccounts);
  void SyncMailFolders(TMailAccountList& LocalAccounts, TMailAccountList& RemoteAccounts);
  void SyncMailRules();
  void SyncMessages();
  // Stores the copy at once and lets go of both messages' content.
  void CopyMessage(TMessage& Source, TMessage& Target, bool ToRemote);
  TSyncPairs& ContactPairs();
  TSyncPairs& MessagePairs();
  // Note trees and to-do lists: database 1's all, or those of the selection. False when
  // cancelled.
  bool SyncTrees(TTreeInfoList& Local, TTreeInfoList& Remote, TSyncPairs& Pairs);
  // The selected ids of items of that type, as comma text.
  QString SelectedOfType(TItemType Type) const;
  // The tree, calendar or list of a copied item in the target: the source's through the pairs;
  // unpaired, an item already in the target keeps its own (idTarget), a new one the source's
  // id when that names one in the target (Exists), else the target's first (First).
  static int32_t TranslateContainer(TSyncPairs& Pairs, int32_t idSource, TZELKItem& Target, int32_t idTarget,
                                    bool ToRemote, const std::function<bool(int32_t)>& Exists,
                                    const std::function<int32_t()>& First);
  void SyncPasswords();
  // The definitions of custom fields of entries or to-dos: stock ones paired by id, others by
  // name.
  void SyncFieldDefs(TBaseFieldList& LocalFields, TBaseFieldList& RemoteFields, TSyncPairs& Pairs);
  // The attachments of the owners of both lists (of every owner of the type without lists).
  // ContentIDPairs: a copy's content id "cid:<id>" naming an item of those pairs is translated.
  void SyncAttachments(TItemType OwnerType, TZELKItemList* LocalOwners, TZELKItemList* RemoteOwners,
                       TSyncPairs& OwnerPairs, const TSyncPairs* ContentIDPairs = nullptr);
  void SyncViews(int32_t idView, TSyncPairs* ItemPairs, TSyncPairs* GroupPairs, TSyncPairs* FieldPairs);
  void SyncTemplates();
  void SyncLinks();
  void CopyParam(const QString& Name);

  // The merge of one item list against the other (entries, groups) by the shared rules.
  struct TListMerge
  {
    TZELKItemList* Local = nullptr;
    TZELKItemList* Remote = nullptr;
    TSyncPairs* Pairs = nullptr;
    std::function<bool(TZELKItem& Local, TZELKItem& Remote)> Equal;
    // Copies Source over Target (ToRemote: Target is database 2's); nothing for a read-only
    // target.
    std::function<void(TZELKItem& Source, TZELKItem& Target, bool ToRemote)> Copy;
    // A new item in the list, to be filled by Copy.
    std::function<TZELKItem*(TZELKItemList& List)> AddNew;
    // Writes the list's new and changed items.
    std::function<void(TZELKItemList& List)> Store;
    // The item type whose counters the merge adds to, or -1.
    int CountType = -1;
    // The items that take part (all when unset).
    std::function<bool(TZELKItem& Item)> Take;
    // Runs once the items are merged, before anything is deleted or stored.
    std::function<void()> BeforeWrite;
    // Deletes the items of a comma text of ids from the list's vault (the list's own delete
    // when unset).
    std::function<void(TZELKItemList& List, const QString& IDs)> DeleteIDs;
  };
  // False when the user cancelled (nothing of the step stored).
  bool MergeList(TListMerge& Merge);
  void DeleteIDs(TListMerge& Merge, TZELKItemList& List, const QStringList& IDs);
  // Database 1's items of the selection (all without one, or with All), all of database 2's;
  // with ByLevel parents before children.
  void LoadSides(TZELKItemList& Local, TZELKItemList& Remote, bool ByLevel, bool All = false);

  void CopyEntry(TPassEntry& Source, TPassEntry& Target, bool ToRemote);
  void CopyGroup(TPassGroup& Source, TPassGroup& Target, bool ToRemote);
  // An icon id of the other side; stock icons keep their ids, a custom icon without a pair
  // becomes 0, no icon (-1) stays.
  int32_t TranslateIcon(int32_t idIcon, bool ToRemote) const;
  // Reports the item's progress; true when the user cancelled.
  bool Step(int Position, int Count);
  std::function<bool(int Position, int Count)> Progress()
  {
    return [this](int Position, int Count) { return Step(Position, Count); };
  }
  bool Bit(uint8_t Mask) const { return (FDirection & Mask) != 0; }
  bool Has(TItemType Type) const { return (FItemTypes & ItemTypeBit(Type)) != 0; }
  TUserList& Users(bool Remote) const;

  TDB& FDB1;
  TDB& FDB2;
  uint8_t FDirection;
  TItemTypes FItemTypes;
  bool FDeleteItems;
  QString FSelection;
  QStringList FSelectedIDs;
  QString FCategoryFilter;
  TSyncType FSyncType;
  TDBSyncCounts& FCounts;
  bool FCancelled = false;

  std::unique_ptr<TUserList> FLocalUsers;
  std::unique_ptr<TUserList> FRemoteUsers;
  std::unique_ptr<TSyncPairs> FIconPairs;
  std::unique_ptr<TSyncPairs> FFieldPairs;
  std::unique_ptr<TSyncPairs> FEntryPairs;
  std::unique_ptr<TSyncPairs> FGroupPairs;
  std::unique_ptr<TSyncPairs> FProfilePairs;
  std::unique_ptr<TSyncPairs> FCategoryPairs;
  std::unique_ptr<TSyncPairs> FContactFieldPairs;
  std::unique_ptr<TSyncPairs> FContactGroupFieldPairs;
  std::unique_ptr<TSyncPairs> FContactPairs;
  std::unique_ptr<TSyncPairs> FContactGroupPairs;
  std::unique_ptr<TSyncPairs> FCollectedPairs;
  std::unique_ptr<TSyncPairs> FCollectedGroupPairs;
  // The run of contacts under way: the pairs of group members and of group parents.
  TSyncPairs* FMemberPairs = nullptr;
  TSyncPairs* FGroupParentPairs = nullptr;
  std::unique_ptr<TSyncPairs> FNoteTreePairs;
  std::unique_ptr<TSyncPairs> FNotePairs;
  std::unique_ptr<TSyncPairs> FNoteTabPairs;
  std::unique_ptr<TSyncPairs> FAnchorPairs;
  std::unique_ptr<TSyncPairs> FCalendarPairs;
  std::unique_ptr<TSyncPairs> FEventPairs;
  std::unique_ptr<TSyncPairs> FToDoListPairs;
  std::unique_ptr<TSyncPairs> FToDoFieldPairs;
  std::unique_ptr<TSyncPairs> FToDoPairs;
  std::unique_ptr<TSyncPairs> FMessagePairs;
  std::unique_ptr<TSyncPairs> FIdentityPairs;
  std::unique_ptr<TSyncPairs> FServerPairs;
  std::unique_ptr<TSyncPairs> FMailAccountPairs;
  std::unique_ptr<TSyncPairs> FMailFolderPairs;
  // What a copied event's series needs once the events are merged.
  struct TSeries
  {
    bool WriteRule = false;   // a master: its rule writes the occurrences
    bool DeleteRule = false;  // no series any more
    int64_t SourceParent = 0; // a changed occurrence: its source's master
    bool ToRemote = false;
  };
  std::map<TTask*, TSeries> FSeries;
  // Members of copied groups, written once the groups have rows.
  std::map<TPassGroup*, QStringList> FGroupMembers;
  QStringList FCopiedLocal;
  QStringList FCopiedRemote;
};

// The merge of two vaults as the import and export commands run it; Counts are added to.
void Synchronization(TDB& DB1, TDB& DB2, uint8_t Direction, TItemTypes ItemTypes, bool DeleteItems,
                     const QString& Selection, const QString& CategoryFilter, TSyncType SyncType,
                     TDBSyncCounts& Counts);

// An access mask of items of the source vault in the target vault's users: 0 and -1 stay; each
// other bit is the source user holding it, whose namesake among the target's users gives its
// own bit.
int64_t ConvertAccess(const TUserList& Source, const TUserList& Target, int64_t Mask);

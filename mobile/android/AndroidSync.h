#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "mobile/android/AnSTwoPhaseMerge.h"
#include "mobile/android/AndroidServerExt.h"
#include "model/items/ItemTypeSet.h"
#include "model/items/SyncType.h"
#include "model/items/SyncItems.h"

class TBaseFieldList;
class TDB;
class TPhoneListenerEntry;
class TPassEntry;
class TPassEntryList;
class TPassEntryFieldList;
class TPassGroup;
class TPassGroupList;
class TCategory;
class TContact;
class TContactField;
class TContactFieldList;
class TContactGroup;
class TContactList;
class TCategoryList;
class TTask;
class TTaskFieldList;
class TTaskList;
class TNote;
class TNoteList;
class TNoteTab;
class TNoteTreeInfoList;
class TToDo;
class TToDoList;
class TToDoListInfoList;
class TTreeInfo;
class TSyncInfoList;
class TSynchrThread;
class TThreadParam;

// The desktop side of an Android sync profile for password entries: it owns the Android
// server, waits for the paired phone and, on each connection, merges the phone's entries with
// the vault in two phases: the information list decides which entries are needed whole, and
// only those are fetched; the user's field definitions and the password groups come whole.
// Records are of type 21, kinds -18, -7 and -16, device = the phone's client id.
// Everything runs on the owner's thread; a disconnect only sets a flag, and the handler that
// is running rolls back once it has unwound.
class TAndroidSync
{
public:
  static constexpr int32_t PassEntriesKind = -7;
  static constexpr int32_t PassGroupsKind = -16;
  static constexpr int32_t PassFieldsKind = -18;
  // Field definitions from this id on are the user's own: they travel as field types.
  static constexpr int32_t FirstUserField = 1000;
  // A phone change counts only when it is more than this after the record (days).
  static constexpr double PhoneChangeTolerance = 5.0 / 86400;
  static constexpr int32_t AttachmentsKind = 100 + 10;  // of password entries
  static constexpr int32_t CategoriesKind = -11;
  static constexpr int32_t EventsKind = -12;
  // The profile's calendar of the events; its default calendar when absent or gone.
  static constexpr const char* CalendarKey = "idCalendar";
  static constexpr int32_t ToDoListsKind = -5;
  static constexpr int32_t ToDoFieldsKind = -17;
  static constexpr int32_t ToDosKind = -6;
  static constexpr int32_t AddressBookKind = -4;
  static constexpr int32_t AddressBookGroupsKind = -3;
  static constexpr int32_t ContactsKind = -14;
  static constexpr int32_t ContactFieldsKind = -15;
  static constexpr int32_t ContactGroupsKind = -13;
  static constexpr int32_t NoteTreesKind = -8;
  static constexpr int32_t NotesKind = -9;
  static constexpr int32_t NoteTabsKind = -10;
  // A tab whose stored formatted text is longer is not loaded (and counts as unchanged).
  static constexpr int32_t MaxTabSize = 10485760;
  // The first protocol version this engine speaks.
  static constexpr int32_t MinSyncVersion = 9;

  TAndroidSync(TDB& DB, TThreadParam& Param, TSynchrThread* Thread);
  ~TAndroidSync();

  TAndroidServerExt& Server() { return *FAndroidServer; }
  // The thread's error text after a run (language texts 4250, 4292, 4254).
  QString Error() const { return FError; }

  std::function<void(const QString& Line)> OnLog;

  // The kinds a run exchanges, as item type bits, in the engine's order (password entries,
  // contacts, calendar events, to-dos, notes). A profile offers password entries only; tests
  // give the others directly.
  void SetKinds(TItemTypes ItemTypes) { FKinds = ItemTypes; }

private:
  using TPassMerge = TAnSTwoPhaseMerge<TPassEntry, TAnSPassword>;
  using TToDoMerge = TAnSTwoPhaseMerge<TToDo, TAnSTask>;
  using TEventMerge = TAnSTwoPhaseMerge<TTask, TAnSZELKEvent>;
  using TContactMerge = TAnSTwoPhaseMerge<TContact, TAnSZELKContact>;
  using TNoteMerge = TAnSTwoPhaseMerge<TNote, TAnSNote>;
  using TTabMerge = TAnSTwoPhaseMerge<TNoteTab, TAnSNoteSheet>;

  void Log(const QString& Line);
  // The options unpaired the profile: no phone is accepted and the server closes.
  void Unpair();
  void SetError(const QString& Text);
  bool Cancelled() const;
  void OnClientConnect();
  void OnClientDisconnect();
  void OnInfoReceived();
  void OnPasswordsReceived();
  void OnAttachmentsReceived();
  // The phone proves its master password by the check text of the passwords' information list
  // before anything of the vault is sent to it or anything it sends is taken: the list is asked
  // for first, for the password kind itself or, when the run syncs no passwords, for the check
  // text alone.
  void ProvePhone();
  void StartPasswords();
  // Starts the first kind of the run not yet done; SyncDone when none is left.
  void StartNextKind();
  void KindDone(TItemType Kind);
  bool FirstStep(TItemType Kind) const { return !(FAwaitingWhole & ItemTypeBit(Kind)); }
  void AwaitWhole(TItemType Kind) { FAwaitingWhole |= ItemTypeBit(Kind); }
  void EndPhases(TItemType Kind) { FAwaitingWhole &= ~ItemTypeBit(Kind); }
  // The second phase of a kind's merge and the review of its conflicts, each followed by Store
  // (the kind's local items); false when cancelled, and the caller rolls back. A merge that was
  // never made (its first phase did not run) raises: the phone answered out of turn.
  template <class TMerge>
  bool MergePhase2(TMerge* Merge, const QString& Name, int StatusTextNumber, const std::function<void()>& Store)
  {
    if (!Merge)
      throw EPhoneRefused(QStringLiteral("The phone's items came before they were asked for"));
    return ReviewPhase2(
      Name, StatusTextNumber, Store, [Merge](std::vector<TSyncItems>& notSynced) { return Merge->Phase2(notSynced); },
      [Merge](std::vector<TSyncItems>& notSynced) { Merge->Apply(notSynced); });
  }
  bool ReviewPhase2(const QString& Name, int StatusTextNumber, const std::function<void()>& Store,
                    const std::function<bool(std::vector<TSyncItems>&)>& Phase2,
                    const std::function<void(std::vector<TSyncItems>&)>& Apply);
  // The end of a kind once merged: its push to the phone and, when the phone confirmed it, the
  // records (ItemRecords' stale attachment records dropped), the commit and the fetch of its
  // attachments. True when the kind is finished; false when it was rolled back or waits for its
  // attachments.
  bool PushAndCommit(TItemType Kind, const QString& StoreLog, const std::function<void()>& Push,
                     TSyncInfoList& ItemRecords, const std::vector<TSyncInfoList*>& Records);
  // The program's own contacts: the field types whole, then the contacts in two phases
  // (AndroidSyncContacts.cpp).
  void StartContacts();
  void OnZELKContactsReceived();
  bool AutoSyncContField();
  // The passes of the field types' merge: over the records (drops or deletes the pairs of
  // types gone, and gives the fields without a pair), over the phone's types left, then the
  // fields still new; false when cancelled.
  bool ContFieldRecordsPass(std::vector<TAnSZELKContFieldType*>& Phones, std::vector<TContactField*>& News,
                            bool MayEdit);
  bool ContFieldTypesPass(const std::vector<TAnSZELKContFieldType*>& Phones, std::vector<TContactField*>& News,
                          bool MayEdit);
  bool SendNewContFields(const std::vector<TContactField*>& News, bool MayEdit);
  // The local field of a phone entry of a section (1 phone, 2 internet, 4 other): a built-in
  // one by its position, else a user field through the records; 0 when none.
  int32_t LocalContactField(uint8_t Section, int64_t FieldType) const;
  // The phone's field type of a local field and its section; 0 when it has none.
  int64_t PhoneContactField(int32_t idField, uint8_t& Section) const;
  void MakeContactMerge();
  void CopyContactToLocal(const TAnSZELKContact& Phone, TContact& Contact);
  void CopyContactToPhone(TContact& Contact, TAnSZELKContact& Phone);
  // The five parts of the block starting at Block as the phone's address of its type; all
  // empty removes it.
  void AddressToPhone(TContact& Contact, int32_t Block, TAnSZELKContact& Phone);
  // The contact groups, whole in one pass after the contacts, whose records translate the members.
  bool AutoSyncZELKGroup();
  void CopyContGroupToLocal(const TAnSZELKContGroup& Phone, TContactGroup& Group);
  void CopyContGroupToPhone(TContactGroup& Group, TAnSZELKContGroup& Phone);
  // The phone's own address book, whole in one pass, its changes told by content hashes
  // (AndroidSyncAddressBook.cpp).
  void OnContactsReceived();
  bool AutoSyncAddressBook(std::vector<TSyncItems>& NotSynced);
  // The passes of the address book's merge: over the records (drops or deletes the pairs of
  // contacts gone, and gives the contacts without a pair), over the phone's contacts left (with
  // their hashes; changes on both sides go to NotSynced), then the contacts still new; false
  // when cancelled.
  bool AddressBookRecordsPass(std::vector<TAnSContact*>& Phones, std::vector<int32_t>& Hashes,
                              std::vector<TContact*>& News);
  bool AddressBookPhonesPass(const std::vector<TAnSContact*>& Phones, const std::vector<int32_t>& Hashes,
                             std::vector<TContact*>& News, std::vector<TSyncItems>& NotSynced);
  bool SendNewAddressBookContacts(const std::vector<TContact*>& News);
  int32_t AddressBookHash(const TAnSContact& Phone);
  // The address book's groups, whole in one pass after its contacts; new phone groups are
  // recorded by PairPendingGroups once the phone gave their ids.
  bool AutoSyncAddressBookGroups();
  void CopyAddressGroupToLocal(const TAnSContGroup& Phone, TContactGroup& Group);
  void CopyAddressGroupToPhone(TContactGroup& Group, TAnSContGroup& Phone);
  void PairPendingGroups();
  void CopyAddressBookToLocal(const TAnSContact& Phone, TContact& Contact);
  void CopyAddressBookToPhone(TContact& Contact, TAnSContact& Phone);
  // The calendar events: the categories whole, then the events of the date window in two
  // phases (AndroidSyncEvents.cpp).
  void StartEvents();
  void OnZELKCalendarReceived();
  bool AutoSyncCategories();
  // The passes of the categories' merge: over the records (drops or deletes the pairs of
  // categories gone, and gives the categories without a pair), over the phone's categories
  // left, then the categories still new; false when cancelled.
  bool CategoryRecordsPass(std::vector<TAnSZELKCategory*>& Phones, std::vector<TCategory*>& News);
  bool CategoryPhonesPass(const std::vector<TAnSZELKCategory*>& Phones, std::vector<TCategory*>& News);
  bool SendNewCategories(const std::vector<TCategory*>& News);
  void CopyCategoryToLocal(const TAnSZELKCategory& Phone, TCategory& Category);
  void CopyCategoryToPhone(TCategory& Category, TAnSZELKCategory& Phone);
  // The profile's calendar; a switch to another (Switched) deletes the pairs of the one before.
  int32_t EventsCalendar(bool& Switched);
  bool InWindow(TDateTime Start, TDateTime End) const;
  void MakeEventMerge();
  void CopyEventToLocal(const TAnSZELKEvent& Phone, TTask& Event);
  void CopyEventToPhone(TTask& Event, TAnSZELKEvent& Phone);
  // The to-dos: the lists whole, then the to-dos in two phases (AndroidSyncToDos.cpp).
  void StartToDos();
  void OnTasksReceived();
  bool AutoSyncToDoList();
  void CopyToDoListToLocal(const TAnSTaskList& Phone, TTreeInfo& List);
  void CopyToDoListToPhone(TTreeInfo& List, TAnSTaskList& Phone);
  void MakeToDoMerge();
  void CopyToDoToLocal(const TAnSTask& Phone, TToDo& ToDo);
  void CopyToDoToPhone(TToDo& ToDo, TAnSTask& Phone);
  bool IsEqualToDo(const TAnSTask& Phone, TToDo& ToDo);
  // The notes: the trees whole, then notes and tabs in two phases with one fetch for both, the
  // tabs' formatted text through the installed sheet converter (AndroidSyncNotes.cpp).
  void StartNotes();
  void OnNotesReceived();
  bool AutoSyncNoteTree();
  QString AutoSyncNotes1();
  QString AutoSyncNoteTabs1();
  void MakeNoteMerge();
  void MakeTabMerge();
  void CopyNoteToLocal(const TAnSNote& Phone, TNote& Note);
  void CopyNoteToPhone(TNote& Note, TAnSNote& Phone);
  void CopyTabToLocal(const TAnSNoteSheet& Sheet, TNoteTab& Tab);
  void CopyTabToPhone(TNoteTab& Tab, TAnSNoteSheet& Sheet);
  // The attachments of an entry, each way; nothing when attachments are off.
  void CopyAttachmentsToLocal(const TAnSZELKItem& Phone, int64_t ItemID);
  void CopyAttachmentsToPhone(int64_t ItemID, TAnSZELKItem& Phone);
  // The attachment records of a kind (100 plus its item type), when attachments are on.
  void StartAttachments(TItemType Kind);
  // After the kind's commit: asks the phone for the data of FAttLoadIDs and true, the kind then
  // ends once it came; false when there is nothing to fetch.
  bool FetchAttachments(TItemType Kind);
  // Puts the fetched data into the local attachments and stores their records.
  void FinishAttachments();
  // Drops the attachment records whose entry is no longer paired.
  void DeleteAttSyncInfoItems(const TSyncInfoList& ItemRecords);
  void OnWrongMasterPassword();
  void SyncDone();
  void Rollback();
  void FreeLists();

  QString AutoSyncPassEntries1();
  void CopyToLocal(const TAnSPassword& Phone, TPassEntry& Entry);
  void CopyToPhone(TPassEntry& Entry, TAnSPassword& Phone);
  bool IsEqual(const TAnSPassword& Phone, TPassEntry& Entry);
  void MakePassMerge();
  // The user's field definitions, whole in one pass, before the entries.
  bool AutoSyncPassField();
  // The phone's field types of a kind, and how a new one is made. AllNew: every definition
  // without a record is new here, else only the user's own (id 1000 and up).
  struct TFieldTypes
  {
    QString Name;
    int32_t Kind;
    bool AllNew;
    std::vector<TAnSFieldType*> Phones;
    std::function<TAnSFieldType*()> New;
  };
  // The field definitions of a kind, whole in one pass, into FFieldSyncInfo.
  bool AutoSyncFieldTypes(TBaseFieldList& Fields, TFieldTypes& Types);
  // The phone field type paired with a definition of id FirstID or above; -1 when none.
  int64_t PhoneFieldType(int32_t idField, int32_t FirstID) const;
  // The values of the enabled definitions paired with a phone field type, each way; only the
  // user's own definitions take the phone's values.
  void FieldValuesToLocal(const TAnSZELKFieldsItem& Phone, const TBaseFieldList& Fields,
                          const std::function<void(int32_t, const QString&)>& Set);
  void FieldValuesToPhone(const TBaseFieldList& Fields, int32_t FirstID, const std::function<QString(int32_t)>& Get,
                          TAnSZELKFieldsItem& Phone);
  // The groups, whole in one pass, after the entries (their records translate the members).
  bool AutoSyncPassGroup(TPassGroupList& Groups, TSyncInfoList& GrSyncInfo);
  void CopyGroupToLocal(const TAnSPassGroup& Phone, TPassGroup& Group, TSyncInfoList& GrSyncInfo);
  void CopyGroupToPhone(TPassGroup& Group, TAnSPassGroup& Phone, TSyncInfoList& GrSyncInfo);

  TDB& FDB;
  TThreadParam& FThreadParam;
  TSynchrThread* FThread;
  std::unique_ptr<TAndroidServerExt> FAndroidServer;
  std::unique_ptr<TPhoneListenerEntry> FListener;
  TSyncDirection FDirection;
  bool FDeleteItems;
  bool FConflictReplace;
  QString FMasterPass;
  bool FFirstMasterPass = true;
  // The kinds whose first phase ran and whose items needed whole are awaited: their merges are
  // made. A kind's second part runs only after its own first; a phone answer that would start a
  // second part without it is a protocol error.
  TItemTypes FAwaitingWhole = 0;
  bool FSyncDone = false;
  bool FDisconnected = false;
  // The proving pull is awaited; the passwords' information it brought waits for the password
  // kind; the phone's attachment list has come (or attachments are off).
  bool FProving = false;
  bool FPassInfoHeld = false;
  bool FAttachmentsListed = false;
  QString FError;
  // The kind in progress, between its two arrivals.
  std::unique_ptr<TPassEntryList> FPassEntries;
  std::unique_ptr<TSyncInfoList> FSyncInfo;
  std::unique_ptr<TPassEntryFieldList> FFields;
  std::unique_ptr<TSyncInfoList> FFieldSyncInfo;
  bool FAttachmentsOn = true;
  // The attachment records of the kind (parent entry, local attachment, phone id as text) and
  // the phone attachments to fetch; absent while attachments are off.
  std::unique_ptr<TSyncInfoList> FAttSyncInfo;
  QStringList FAttLoadIDs;
  bool FFetching = false;
  // The kind whose attachments are being fetched.
  TItemType FFetchKind = itPassEntry;
  // The merge of the entries, between its two phases.
  std::unique_ptr<TPassMerge> FPassMerge;
  // The entries before the merge and those the phone's side deleted: a mass deletion is asked.
  int FEntriesBefore = 0;
  int FEntriesDeleted = 0;
  TItemTypes FKinds = 0;
  TItemTypes FDoneKinds = 0;
  // The contact kind in progress.
  std::unique_ptr<TContactList> FContacts;
  std::unique_ptr<TSyncInfoList> FContFieldSyncInfo;
  std::unique_ptr<TSyncInfoList> FContactSyncInfo;
  std::unique_ptr<TContactList> FContactGroups;
  std::unique_ptr<TSyncInfoList> FContGroupSyncInfo;
  std::unique_ptr<TContactMerge> FContactMerge;
  // Address-book contacts sent as new, paired once the phone gave their ids.
  std::map<TAnSContact*, int64_t> FPendingContacts;
  std::map<TAnSContGroup*, int64_t> FPendingGroups;
  // The event kind in progress and its window.
  std::unique_ptr<TCategoryList> FCategories;
  std::unique_ptr<TSyncInfoList> FCategSyncInfo;
  std::unique_ptr<TTaskList> FEvents;
  std::unique_ptr<TSyncInfoList> FEventSyncInfo;
  std::unique_ptr<TEventMerge> FEventMerge;
  TDateTime FDateRangeFrom;
  TDateTime FDateRangeTo;
  // The to-do kind in progress.
  std::unique_ptr<TToDoListInfoList> FToDoLists;
  std::unique_ptr<TSyncInfoList> FListSyncInfo;
  // The to-do field definitions, their records in FFieldSyncInfo.
  std::unique_ptr<TTaskFieldList> FToDoFields;
  std::unique_ptr<TToDoList> FToDos;
  std::unique_ptr<TSyncInfoList> FToDoSyncInfo;
  std::unique_ptr<TSyncInfoList> FContSyncInfo;
  std::unique_ptr<TToDoMerge> FToDoMerge;
  // The note kind in progress.
  std::unique_ptr<TNoteTreeInfoList> FNoteTrees;
  std::unique_ptr<TSyncInfoList> FTreeSyncInfo;
  std::unique_ptr<TNoteList> FNotes;
  std::unique_ptr<TSyncInfoList> FNoteSyncInfo;
  std::unique_ptr<TSyncInfoList> FTabSyncInfo;
  std::unique_ptr<TNoteMerge> FNoteMerge;
  std::unique_ptr<TTabMerge> FTabMerge;
  // Where the note kind stands between the phone's answers: the notes needed whole, then the
  // sheets, are asked for and awaited.
  static constexpr int NotesFetched = 1;
  static constexpr int SheetsFetched = 2;
  int FNotesStep = 0;
};

// Installs the engine as the sync thread's entry of Android profiles.
void InstallAndroidSync();

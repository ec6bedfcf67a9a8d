#pragma once

#include <memory>
#include <vector>

#include "mobile/android/AnSAttachment.h"
#include "mobile/android/AnSCalendar.h"
#include "mobile/android/AnSContacts.h"
#include "mobile/android/AnSFieldType.h"
#include "mobile/android/AnSNotes.h"
#include "mobile/android/AnSPasswords.h"
#include "mobile/android/AnSTasks.h"
#include "mobile/android/AndroidServer.h"
#include "mobile/protocol/PushBatch.h"
#include "mobile/protocol/WireIndex.h"

class TCommandMessage;

// The Android server of the extended protocol. This build offers its to-do kind (types 8, 9 and
// 10), its password kind (types 11, 12 and 13), its notes kind (types 14, 15 and 16), its
// calendar kind (types 17, 18 and 19), its contacts kind (types 20, 21 and 22) and its
// attachment kind (request 23, data 25, batch 24): requests by id list, info requests, the master-password check, batches of at most 50 operations with one
// container each, and the statuses that close them. Messages of the kinds this build does not
// offer are logged and ignored.
class TAndroidServerExt : public TAndroidServer
{
public:
  static constexpr int TasksData = 8;
  static constexpr int TasksRequest = 9;
  static constexpr int TasksBatch = 10;
  static constexpr int PasswordsData = 11;
  static constexpr int PasswordsRequest = 12;
  static constexpr int PasswordsBatch = 13;
  static constexpr int NotesData = 14;
  static constexpr int NotesRequest = 15;
  static constexpr int NotesBatch = 16;
  // A batch of sheets stops once their sizes add up to this.
  static constexpr int64_t SheetsBatchSize = 1048576;
  static constexpr int CalendarData = 17;
  static constexpr int CalendarRequest = 18;
  static constexpr int CalendarBatch = 19;
  static constexpr int ContactsData = 20;
  static constexpr int ContactsRequest = 21;
  static constexpr int ContactsBatch = 22;
  static constexpr int AttachmentsRequest = 23;
  static constexpr int AttachmentsBatch = 24;
  static constexpr int AttachmentsData = 25;
  static constexpr int InfoRequestId = 2;
  // Attachments are asked for a few at a time, so that one answer stays within the message
  // bound even when every file is as large as may travel.
  static constexpr int AttachmentRequestLimit = 2;

  TAndroidServerExt();
  ~TAndroidServerExt() override;

  void Start(const QString& SyncDeviceUUID) override;
  // The reading of received messages is in AndroidServerExtRead.cpp, the batch stores in
  // AndroidServerExtStore.cpp.
  bool ParseData(const QString& Data) override;
  void SendServerInfo() override;

  // The phone's check text, enciphered with its master password.
  static QString CheckText();
  // Forgets the password entries, groups and field types received.
  void ClearPasswords();

  // Asks for the to-dos of a comma-separated id list, 50 a message ("none" and "next" as for
  // the entries).
  void GetTasks(const QString& TaskIDs);
  void GetTasksInfo();
  // Field types, then lists, then to-dos, one section a message.
  void BatchStoreTasks(bool ClearErrors);
  // Asks for the entries of a comma-separated id list, 50 a message ("none": a bare request that
  // empties the kind first; "next": the ids still to ask for).
  void GetPasswords(const QString& PassIDs);
  // Asks for item information only; empties the kind first.
  void GetPasswordsInfo();
  // Raises when the master password cannot key the cipher.
  void BatchStorePasswords(bool ClearErrors);
  // Asks for note trees with the notes of one comma-separated id list, then the sheets of the
  // other, 50 a message, never both in one ("none" for both: a bare request that empties the
  // kind first; "next": the ids still to ask for).
  void GetNotes(const QString& NoteIDs, const QString& SheetIDs);
  void GetNotesInfo();
  // Trees, then notes, then sheets, one section a message; the sheets of a message stop at 50
  // or once their sizes reach SheetsBatchSize.
  void BatchStoreNotes(bool ClearErrors);
  // Asks for the calendar's categories and the events of a comma-separated id list ("none" and
  // "next" as for the entries). A request for the categories alone is never continued.
  void GetZELKCalendar(bool CategoriesOnly, const QString& EventIDs);
  void GetZELKCalendarInfo();
  // Categories, then events, one section a message.
  void BatchStoreZELKCalendar(bool ClearErrors);
  // Asks for the groups and the contacts of a comma-separated id list ("none" and "next" as for
  // the entries).
  void GetZELKContacts(const QString& ContactIDs);
  void GetZELKContactsInfo();
  // Field types (parents first), then contacts, then groups, one section a message.
  void BatchStoreZELKContacts(bool ClearErrors);
  // Asks for the attachments of a comma-separated id list, a few a message ("none", "next" as
  // for the entries).
  void GetAttachments(const QString& AttachmentIDs);
  void GetAttachmentsInfo();
  // An attachment larger than TAnSAttachment::MaxBytes is never sent: it keeps the error
  // AttachmentTooLargeError.
  void BatchStoreAttachments(bool ClearErrors);

  // Raises EPhonePasswordTooLong for a password the cipher cannot key alike both ways.
  void SetMasterPassword(const QString& Value);
  QString MasterPassword() const { return FMasterPassword; }
  bool MasterPasswordChecked() const { return FMasterPasswordChecked; }
  bool NotSetMasterPass() const { return FNotSetMasterPass; }
  QString ZELKWinVersion() const { return FZELKWinVersion; }
  void SetZELKWinVersion(const QString& Value) { FZELKWinVersion = Value; }
  bool DontSyncAttachments() const { return FDontSyncAttachments; }
  void SetDontSyncAttachments(bool Value) { FDontSyncAttachments = Value; }
  bool OnlyInfoRequested() const { return FOnlyInfoRequested; }

  int TaskFieldTypesCount() const { return static_cast<int>(FTaskFieldTypes.size()); }
  TAnSTaskFieldType* GetTaskFieldType(int Index) const { return FTaskFieldTypes.at(Index).get(); }
  TAnSTaskFieldType* NewTaskFieldType();
  int TaskListsCount() const { return static_cast<int>(FTaskLists.size()); }
  TAnSTaskList* GetTaskList(int Index) const { return FTaskLists.at(Index).get(); }
  TAnSTaskList* NewTaskList();
  TAnSTaskList* TaskListWithID(int64_t ID) const;
  // The list's position; -1 for one the server does not hold.
  int TaskListPosition(const TAnSTaskList& List) const;
  // Moves the list to a position clamped into the lists; gives the position.
  int MoveTaskList(TAnSTaskList& List, int Position);
  int TasksCount() const { return static_cast<int>(FTasks.size()); }
  TAnSTask* GetTask(int Index) const { return FTasks.at(Index).get(); }
  TAnSTask* NewTask();
  TAnSTask* TaskWithID(int64_t ID) const;
  int NoteTreesCount() const { return static_cast<int>(FNoteTrees.size()); }
  TAnSNoteTree* GetNoteTree(int Index) const { return FNoteTrees.at(Index).get(); }
  TAnSNoteTree* NewNoteTree();
  int NoteTreePosition(const TAnSNoteTree& Tree) const;
  // Moves the tree to a position clamped into the trees; gives the position.
  int MoveNoteTree(TAnSNoteTree& Tree, int Position);
  int NotesCount() const { return static_cast<int>(FNotes.size()); }
  TAnSNote* GetNote(int Index) const { return FNotes.at(Index).get(); }
  TAnSNote* NewNote();
  TAnSNote* NoteWithID(int64_t ID) const;
  // Applies a top-level "sheet" element to the first sheet of that id among the notes' sheets.
  void ParseSheet(TXMLNode& Element);
  // No pending operation keeps a sheet about to be freed.
  void ForgetSheet(const TAnSNoteSheet* Sheet);
  int ZELKCategoriesCount() const { return static_cast<int>(FZELKCategories.size()); }
  TAnSZELKCategory* GetZELKCategory(int Index) const { return FZELKCategories.at(Index).get(); }
  TAnSZELKCategory* NewZELKCategory();
  int ZELKEventsCount() const { return static_cast<int>(FZELKEvents.size()); }
  TAnSZELKEvent* GetZELKEvent(int Index) const { return FZELKEvents.at(Index).get(); }
  TAnSZELKEvent* NewZELKEvent();
  TAnSZELKEvent* ZELKEventWithID(int64_t ID) const;
  int ZELKContFieldTypesCount() const { return static_cast<int>(FZELKContFieldTypes.size()); }
  TAnSZELKContFieldType* GetZELKContFieldType(int Index) const { return FZELKContFieldTypes.at(Index).get(); }
  TAnSZELKContFieldType* NewZELKContFieldType();
  int ZELKContGroupsCount() const { return static_cast<int>(FZELKContGroups.size()); }
  TAnSZELKContGroup* GetZELKContGroup(int Index) const { return FZELKContGroups.at(Index).get(); }
  TAnSZELKContGroup* NewZELKContGroup();
  // The last group of that id.
  TAnSZELKContGroup* ZELKContGroupWithID(int64_t ID) const;
  int ZELKContactsCount() const { return static_cast<int>(FZELKContacts.size()); }
  TAnSZELKContact* GetZELKContact(int Index) const { return FZELKContacts.at(Index).get(); }
  TAnSZELKContact* NewZELKContact();
  TAnSZELKContact* ZELKContactWithID(int64_t ID) const;
  int PassFieldTypesCount() const { return static_cast<int>(FPassFieldTypes.size()); }
  TAnSPassFieldType* GetPassFieldTypes(int Index) const { return FPassFieldTypes.at(Index).get(); }
  TAnSPassFieldType* NewPassFieldType();
  int PassGroupsCount() const { return static_cast<int>(FPassGroups.size()); }
  TAnSPassGroup* GetPassGroup(int Index) const { return FPassGroups.at(Index).get(); }
  TAnSPassGroup* NewPassGroup();
  int PasswordsCount() const { return static_cast<int>(FPasswords.size()); }
  TAnSPassword* GetPassword(int Index) const { return FPasswords.at(Index).get(); }
  TAnSPassword* NewPassword();
  TAnSPassword* PasswordWithID(int64_t ID) const;
  // The last group of that id.
  TAnSPassGroup* PassGroupWithID(int64_t ID) const;
  int AttachmentsCount() const { return static_cast<int>(FAttachments.size()); }
  TAnSAttachment* GetAttachment(int Index) const { return FAttachments.at(Index).get(); }
  TAnSAttachment* NewAttachment();
  TAnSAttachment* AttachmentWithID(int64_t ID) const;
  // Frees an item of any kind; no pending operation keeps it.
  void RemoveItem(TAnSZELKBaseItem* Item);
  // Items left a list or an item's id changed: the lookups by id are built anew.
  void ListsChanged();

  const TTransferCounts& TasksCounts() const { return FTasksCounts; }
  int PendingTasksCount() const { return FPendingTasksOperations.Count(); }
  const TTransferCounts& NotesCounts() const { return FNotesCounts; }
  const TTransferCounts& ZELKCalendarCounts() const { return FZELKCalendarCounts; }
  const TTransferCounts& ZELKContactsCounts() const { return FZELKContactsCounts; }
  const TTransferCounts& PasswordsCounts() const { return FPasswordsCounts; }
  int PendingPasswordsCount() const { return FPendingPasswordsOperations.Count(); }
  const TTransferCounts& AttachmentsCounts() const { return FAttachmentsCounts; }
  int RequestedIDsLeft() const { return static_cast<int>(FReqItemsList.size()); }

  TNotifyEvent OnTasksReceived;
  TNotifyEvent OnTasksStatusesReceived;
  TAnSOnItemsTransfered OnTasksReceivedCount;
  TAnSOnItemsTransfered OnTasksSentCount;
  TNotifyEvent OnNotesReceived;
  TNotifyEvent OnNotesStatusesReceived;
  TAnSOnItemsTransfered OnNotesReceivedCount;
  TAnSOnItemsTransfered OnNotesSentCount;
  TNotifyEvent OnZELKCalendarReceived;
  TNotifyEvent OnZELKCalendarStatusesReceived;
  TAnSOnItemsTransfered OnZELKCalendarReceivedCount;
  TAnSOnItemsTransfered OnZELKCalendarSentCount;
  TNotifyEvent OnZELKContactsReceived;
  TNotifyEvent OnZELKContactsStatusesReceived;
  TAnSOnItemsTransfered OnZELKContactsReceivedCount;
  TAnSOnItemsTransfered OnZELKContactsSentCount;
  TNotifyEvent OnPasswordsReceived;
  TNotifyEvent OnPasswordsStatusesReceived;
  TAnSOnItemsTransfered OnPasswordsReceivedCount;
  TAnSOnItemsTransfered OnPasswordsSentCount;
  // The check text did not match: the handler may set another master password; one it leaves
  // empty or unchanged gives up the message.
  TNotifyEvent OnWrongMasterPassword;
  TNotifyEvent OnAttachmentsReceived;
  TNotifyEvent OnAttachmentsStatusesReceived;
  TAnSOnItemsTransfered OnAttachmentsReceivedCount;
  TAnSOnItemsTransfered OnAttachmentsSentCount;

protected:
  void ClearPending() override;
  void ClearItems() override;
  qsizetype ItemsHeld() const override;
  bool AwaitsStatuses(int Type) const override;
  bool ProvesPhone(int Type) const override { return Type == PasswordsData; }

private:
  using TPending = TPendingOperationsOf<TAnSZELKBaseItem>;
  struct TParse;
  // What the messages of one kind share.
  struct TKind
  {
    int Data;
    int Request;
    int Batch;
    TPending& Pending;
    TTransferCounts& Counts;
    TNotifyEvent& Received;
    TNotifyEvent& StatusesReceived;
    TAnSOnItemsTransfered& ReceivedCount;
    TAnSOnItemsTransfered& SentCount;
    std::function<void(const QString& IDs)> Get;
    std::function<void(bool ClearErrors)> BatchStore;
  };
  TKind TasksKind();
  TKind PasswordsKind();
  TKind CalendarKind();
  TKind NotesKind();
  TKind ContactsKind();
  TKind AttachmentsKind();
  // How one element of a message was met: read whole, to be entered, or the message refused.
  enum class TElementRead
  {
    Taken,
    Enter,
    Refused
  };
  bool ReadMessage(TXMLNode& Command, TKind& Kind, TParse& Parse);
  TElementRead ReadElement(TXMLNode& Node, const QString& Name, int Depth, TKind& Kind, TParse& Parse);
  // The elements of each kind's data; true when the element was read whole.
  bool ReadTasksElement(TXMLNode& Node, const QString& Name, int Depth, TKind& Kind, TParse& Parse);
  bool ReadNotesElement(TXMLNode& Node, const QString& Name, TKind& Kind, TParse& Parse);
  bool ReadCalendarElement(TXMLNode& Node, const QString& Name, TKind& Kind, TParse& Parse);
  bool ReadContactsElement(TXMLNode& Node, const QString& Name, int Depth, TKind& Kind, TParse& Parse);
  // Refused when the master password check gives up.
  TElementRead ReadPasswordsElement(TXMLNode& Node, const QString& Name, int Depth, TKind& Kind, TParse& Parse);
  void ReadAttachment(TXMLNode& Node, TKind& Kind, TParse& Parse);
  // A batch's answers: one status, or the list of them that ends the batch.
  void ApplyStatus(TKind& Kind, TXMLNode& Status);
  void ApplyStatuses(TKind& Kind, TXMLNode& Statuses);
  bool CheckMasterPassword(const QString& Encrypted, TParse& Parse);
  void ProcessStatus(TPending& Pending, const QString& OpNum, int32_t Code);
  // Progress of a received item; false when the handler cancelled.
  void CountReceived(TKind& Kind, TParse& Parse);
  void ClearTasks();
  void ClearCalendar();
  void ClearNotes();
  void ProcessSheetStatus(const QString& OpNum, int32_t Code);
  void ClearContacts();
  // The data type that answers a request type; the session awaits it from now on.
  void ExpectAnswer(int RequestType);
  void Request(int Type, int Limit, const QString& Companion, const QString& ListName, const QString& IDs);
  template <class TList>
  int AddSection(TCommandMessage& Message, TList& List, const QString& ListName, bool ClearErrors, TPending& Pending,
                 int Operations);
  // Counts, the sent-count event, sending and the wait: the end of every batch store. Counted
  // adds Added operations (all of the message's when negative) and calls the event.
  void SendBatch(TKind& Kind, TCommandMessage& Message, int Operations, bool Counted, int Added = -1);

  std::vector<std::unique_ptr<TAnSTaskFieldType>> FTaskFieldTypes;
  std::vector<std::unique_ptr<TAnSTaskList>> FTaskLists;
  std::vector<std::unique_ptr<TAnSTask>> FTasks;
  TPending FPendingTasksOperations;
  TTransferCounts FTasksCounts;
  std::vector<std::unique_ptr<TAnSNoteTree>> FNoteTrees;
  std::vector<std::unique_ptr<TAnSNote>> FNotes;
  TPending FPendingNotesOperations;
  TPendingOperationsOf<TAnSNoteSheet> FPendingSheetsOperations;
  TTransferCounts FNotesCounts;
  QStringList FReqItemsList2;
  std::vector<std::unique_ptr<TAnSZELKCategory>> FZELKCategories;
  std::vector<std::unique_ptr<TAnSZELKEvent>> FZELKEvents;
  TPending FPendingZELKCalendarOperations;
  TTransferCounts FZELKCalendarCounts;
  bool FZELKCategoriesOnly = false;
  std::vector<std::unique_ptr<TAnSZELKContFieldType>> FZELKContFieldTypes;
  std::vector<std::unique_ptr<TAnSZELKContGroup>> FZELKContGroups;
  std::vector<std::unique_ptr<TAnSZELKContact>> FZELKContacts;
  TPending FPendingZELKContactsOperations;
  TTransferCounts FZELKContactsCounts;
  std::vector<std::unique_ptr<TAnSPassFieldType>> FPassFieldTypes;
  std::vector<std::unique_ptr<TAnSPassGroup>> FPassGroups;
  std::vector<std::unique_ptr<TAnSPassword>> FPasswords;
  std::vector<std::unique_ptr<TAnSAttachment>> FAttachments;
  TPending FPendingPasswordsOperations;
  TPending FPendingAttachmentsOperations;
  TTransferCounts FPasswordsCounts;
  TTransferCounts FAttachmentsCounts;
  QStringList FReqItemsList;
  QString FMasterPassword;
  bool FMasterPasswordChecked = false;
  bool FNotSetMasterPass = false;
  QString FZELKWinVersion;
  bool FDontSyncAttachments = false;
  bool FOnlyInfoRequested = false;
  mutable TWireIndex<TAnSTaskList> FTaskListsIndex{true};
  mutable TWireIndex<TAnSTask> FTasksIndex{true};
  mutable TWireIndex<TAnSNote> FNotesIndex{true};
  mutable TWireIndex<TAnSZELKEvent> FZELKEventsIndex{true};
  mutable TWireIndex<TAnSZELKContGroup> FZELKContGroupsIndex{true};
  mutable TWireIndex<TAnSZELKContact> FZELKContactsIndex{true};
  mutable TWireIndex<TAnSPassGroup> FPassGroupsIndex{true};
  mutable TWireIndex<TAnSPassword> FPasswordsIndex{false};
  mutable TWireIndex<TAnSAttachment> FAttachmentsIndex{false};
  // An item read into the list it was just made in joins the list's index.
  template <class T>
  void Indexed(TWireIndex<T>& Index, T* Item)
  {
    Index.Added(Item);
  }
};

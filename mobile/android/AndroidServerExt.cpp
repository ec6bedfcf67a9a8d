/*
 * Holds the tasks, notes, calendar, contacts, passwords and attachments exchanged with the phone,
 * beside the basic contacts and calendars of the base class, and builds the requests that fetch
 * them. New items are appended to the list that owns them, and a list searched by id has an index
 * that must hear of items added or freed. A request drops the pending operations of its kind,
 * tells the session which answer to expect, and only then sends its message. Ids that do not fit
 * one message wait in lists shared by the kinds until a call with "next" takes more. The Kind
 * methods bundle the parts of one kind so that the kinds can be handled alike.
 */
#include "AndroidServerExt.h"

#include <algorithm>

#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"

namespace
{
// The list owns the item and the caller borrows the pointer. It stays valid when the list grows or
// is reordered, because only the unique_ptr moves, not the item; it ends when the item is erased
// or its list cleared.
template <class T>
T* Append(std::vector<std::unique_ptr<T>>& list, TAndroidServerExt& server)
{
  list.push_back(std::make_unique<T>(server));
  // The index is the position at the time of adding: the third item gets 2. Neither Erase nor
  // MoveTo renumbers, so the current place has to come from PositionOf.
  list.back()->SetIndex(static_cast<int32_t>(list.size()) - 1);
  return list.back().get();
}

// Finds the item by address and frees it. False means that this list does not hold it, which lets
// RemoveItem try one list after the other.
template <class T>
bool Erase(std::vector<std::unique_ptr<T>>& list, const TAnSZELKBaseItem* item)
{
  const auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
  if (it == list.end())
    return false;
  list.erase(it);
  return true;
}

// A linear search by address; -1 when the list does not hold the item.
template <class T>
int PositionOf(const std::vector<std::unique_ptr<T>>& list, const T* item)
{
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == item)
      return static_cast<int>(i);
  return -1;
}

// Moves an item to a position clamped into the list; gives the position.
template <class T>
int MoveTo(std::vector<std::unique_ptr<T>>& list, const T* item, int position)
{
  // With four items, 9 becomes 3 and -2 becomes 0. An empty list gives 0, since the outer max is
  // applied last.
  position = std::max(0, std::min(position, static_cast<int>(list.size()) - 1));
  const int from = PositionOf(list, item);
  // An item that is not in the list moves nothing, yet the clamped position is still returned, so
  // the result does not prove a move.
  if (from >= 0 && from != position)
  {
    // Ownership is taken out first, or erase would free the item. The position counts in the
    // finished list: moving A to 2 in A B C D leaves B C D after the erase and B C A D after the
    // insert. The clamping keeps the insert point within the shortened list.
    auto moved = std::move(list[from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + position, std::move(moved));
  }
  return position;
}
}

TAndroidServerExt::TAndroidServerExt() = default;

TAndroidServerExt::~TAndroidServerExt()
{
  // The owner may be gone already: the last disconnect reaches no handler.
  OnTasksReceived = nullptr;
  OnTasksStatusesReceived = nullptr;
  OnTasksReceivedCount = nullptr;
  OnTasksSentCount = nullptr;
  OnNotesReceived = nullptr;
  OnNotesStatusesReceived = nullptr;
  OnNotesReceivedCount = nullptr;
  OnNotesSentCount = nullptr;
  OnZELKCalendarReceived = nullptr;
  OnZELKCalendarStatusesReceived = nullptr;
  OnZELKCalendarReceivedCount = nullptr;
  OnZELKCalendarSentCount = nullptr;
  OnZELKContactsReceived = nullptr;
  OnZELKContactsStatusesReceived = nullptr;
  OnZELKContactsReceivedCount = nullptr;
  OnZELKContactsSentCount = nullptr;
  OnPasswordsReceived = nullptr;
  OnPasswordsStatusesReceived = nullptr;
  OnPasswordsReceivedCount = nullptr;
  OnPasswordsSentCount = nullptr;
  OnWrongMasterPassword = nullptr;
  OnAttachmentsReceived = nullptr;
  OnAttachmentsStatusesReceived = nullptr;
  OnAttachmentsReceivedCount = nullptr;
  OnAttachmentsSentCount = nullptr;
  // The handlers above belong to this class; this call drops those of the base class. Both must be
  // done before Stop, which may still end a connection.
  ClearHandlers();
  // Stopped here and not left to the base destructor: during this body virtual calls still reach
  // the overrides of this class, and the lists they use still exist.
  Stop();
}

QString TAndroidServerExt::CheckText()
{
  return QStringLiteral("quiet amber foxes jump over the dune");
}

// Forgets the master password as well as its proof, so the owner has to call SetMasterPassword
// after Start; a password set before it is lost.
void TAndroidServerExt::Start(const QString& SyncDeviceUUID)
{
  TAndroidServer::Start(SyncDeviceUUID);
  FMasterPasswordChecked = false;
  FMasterPassword.clear();
  FNotSetMasterPass = false;
}

// Drops the operations that wait for statuses but keeps the items. Notes need two lists, because
// the operations of sheets are tracked apart from those of their notes.
void TAndroidServerExt::ClearPending()
{
  FPendingTasksOperations.Clear();
  FPendingZELKCalendarOperations.Clear();
  FPendingNotesOperations.Clear();
  FPendingSheetsOperations.Clear();
  FPendingZELKContactsOperations.Clear();
  FPendingPasswordsOperations.Clear();
  FPendingAttachmentsOperations.Clear();
}

// Must accompany any freeing of items, or a lookup by id could rest on a list that has changed. It
// marks the indexes of all kinds at once, so callers need not know which list was touched. Field
// types, note trees and categories have no index and do not appear here.
void TAndroidServerExt::ListsChanged()
{
  FTaskListsIndex.Changed();
  FTasksIndex.Changed();
  FNotesIndex.Changed();
  FZELKEventsIndex.Changed();
  FZELKContGroupsIndex.Changed();
  FZELKContactsIndex.Changed();
  FPassGroupsIndex.Changed();
  FPasswordsIndex.Changed();
  FAttachmentsIndex.Changed();
}

void TAndroidServerExt::ClearItems()
{
  TAndroidServer::ClearItems();
  ClearPasswords();
  ClearTasks();
  ClearCalendar();
  ClearContacts();
  ClearNotes();
  FAttachments.clear();
  // The calls above report their own changes, but the attachments are cleared directly and after
  // them, so the indexes are marked once more.
  ListsChanged();
  // Ids left over from the connection before would otherwise go out with the first "next" request
  // of the new one.
  FReqItemsList.clear();
  FReqItemsList2.clear();
  // Only the proof is withdrawn: FMasterPassword itself stays, so a phone that connects again is
  // checked against the same password.
  FMasterPasswordChecked = false;
  FNotSetMasterPass = false;
}

qsizetype TAndroidServerExt::ItemsHeld() const
{
  // Sheets are reached only through their notes and have no list here, so they are summed
  // separately. Two notes with three and one sheets add six to the total: two notes and four
  // sheets.
  size_t sheets = 0;
  for (const auto& note : FNotes)
    sheets += static_cast<size_t>(note->SheetsCount());
  return TAndroidServer::ItemsHeld() +
         static_cast<qsizetype>(FTaskFieldTypes.size() + FTaskLists.size() + FTasks.size() + FNoteTrees.size() +
                                FNotes.size() + sheets + FZELKCategories.size() + FZELKEvents.size() +
                                FZELKContFieldTypes.size() + FZELKContGroups.size() + FZELKContacts.size() +
                                FPassFieldTypes.size() + FPassGroups.size() + FPasswords.size() + FAttachments.size());
}

bool TAndroidServerExt::AwaitsStatuses(int Type) const
{
  switch (Type)
  {
  case TasksBatch: return !FPendingTasksOperations.IsEmpty();
  case PasswordsBatch: return !FPendingPasswordsOperations.IsEmpty();
  // A notes batch is finished only when both lists are empty; looking at the notes alone would end
  // the wait while statuses of sheets are still due.
  case NotesBatch: return !FPendingNotesOperations.IsEmpty() || !FPendingSheetsOperations.IsEmpty();
  case CalendarBatch: return !FPendingZELKCalendarOperations.IsEmpty();
  case ContactsBatch: return !FPendingZELKContactsOperations.IsEmpty();
  case AttachmentsBatch: return !FPendingAttachmentsOperations.IsEmpty();
  // The types of the basic contacts and calendars are known to the base class only.
  default: return TAndroidServer::AwaitsStatuses(Type);
  }
}

void TAndroidServerExt::ExpectAnswer(int RequestType)
{
  // The answer to a request has the type one below it, as with the basic contacts, asked for with
  // 2 and received as 1. Attachments do not follow this rule and are named outright.
  SessionRef().Expect(RequestType == AttachmentsRequest ? AttachmentsData : RequestType - 1);
}

// A new password needs a new proof from the phone, while setting the same one again keeps the
// proof already given. A refused password leaves the former one in force, since nothing is
// assigned before the length check.
void TAndroidServerExt::SetMasterPassword(const QString& Value)
{
  // The bound counts UTF-8 bytes, not characters: "é" takes two. Encrypt is called for the
  // exception it raises, and its result is dropped.
  if (Value.toUtf8().size() > PhoneCipher::MaxPasswordBytes)
    PhoneCipher::Encrypt(Value, QString());  // raises the clear refusal
  if (Value == FMasterPassword)
    return;
  FMasterPassword = Value;
  FMasterPasswordChecked = false;
}

void TAndroidServerExt::SendServerInfo()
{
  RequireClient();
  TCommandMessage message(PhoneMessage::Control, PhoneMessage::ServerInfo);
  AddValue(message.Command(), QStringLiteral("zelkWinVersion"), FZELKWinVersion);
  // The setting is stored as a negative and sent as a positive: FDontSyncAttachments set gives
  // "0", not set gives "1".
  AddValue(message.Command(), QStringLiteral("syncAttachments"), QString::number(FDontSyncAttachments ? 0 : 1));
  SendText(message.Text());
}

TAnSTaskFieldType* TAndroidServerExt::NewTaskFieldType()
{
  return Append(FTaskFieldTypes, *this);
}

TAnSTaskList* TAndroidServerExt::NewTaskList()
{
  auto* item = Append(FTaskLists, *this);
  // Appending reports just the one new item to the index; Changed is kept for the cases where
  // items are freed. The other New methods of indexed lists do the same.
  FTaskListsIndex.Appended(FTaskLists, item);
  return item;
}

TAnSTaskList* TAndroidServerExt::TaskListWithID(int64_t ID) const
{
  return FTaskListsIndex.Find(FTaskLists, ID);
}

int TAndroidServerExt::TaskListPosition(const TAnSTaskList& List) const
{
  return PositionOf(FTaskLists, &List);
}

int TAndroidServerExt::MoveTaskList(TAnSTaskList& List, int Position)
{
  return MoveTo(FTaskLists, &List, Position);
}

TAnSTask* TAndroidServerExt::NewTask()
{
  auto* item = Append(FTasks, *this);
  FTasksIndex.Appended(FTasks, item);
  return item;
}

TAnSTask* TAndroidServerExt::TaskWithID(int64_t ID) const
{
  return FTasksIndex.Find(FTasks, ID);
}

TAnSNoteTree* TAndroidServerExt::NewNoteTree()
{
  return Append(FNoteTrees, *this);
}

int TAndroidServerExt::NoteTreePosition(const TAnSNoteTree& Tree) const
{
  return PositionOf(FNoteTrees, &Tree);
}

int TAndroidServerExt::MoveNoteTree(TAnSNoteTree& Tree, int Position)
{
  return MoveTo(FNoteTrees, &Tree, Position);
}

TAnSNote* TAndroidServerExt::NewNote()
{
  auto* item = Append(FNotes, *this);
  FNotesIndex.Appended(FNotes, item);
  return item;
}

TAnSNote* TAndroidServerExt::NoteWithID(int64_t ID) const
{
  return FNotesIndex.Find(FNotes, ID);
}

// Operations on sheets are kept in a list of their own, so forgetting a note does not cover them.
// It has to be called while the sheet still exists, before its pointer goes stale.
void TAndroidServerExt::ForgetSheet(const TAnSNoteSheet* Sheet)
{
  FPendingSheetsOperations.Forget(Sheet);
}

TAnSZELKCategory* TAndroidServerExt::NewZELKCategory()
{
  return Append(FZELKCategories, *this);
}

TAnSZELKEvent* TAndroidServerExt::NewZELKEvent()
{
  auto* item = Append(FZELKEvents, *this);
  FZELKEventsIndex.Appended(FZELKEvents, item);
  return item;
}

TAnSZELKEvent* TAndroidServerExt::ZELKEventWithID(int64_t ID) const
{
  return FZELKEventsIndex.Find(FZELKEvents, ID);
}

TAnSZELKContFieldType* TAndroidServerExt::NewZELKContFieldType()
{
  return Append(FZELKContFieldTypes, *this);
}

TAnSZELKContGroup* TAndroidServerExt::NewZELKContGroup()
{
  auto* item = Append(FZELKContGroups, *this);
  FZELKContGroupsIndex.Appended(FZELKContGroups, item);
  return item;
}

TAnSZELKContact* TAndroidServerExt::NewZELKContact()
{
  auto* item = Append(FZELKContacts, *this);
  FZELKContactsIndex.Appended(FZELKContacts, item);
  return item;
}

TAnSZELKContact* TAndroidServerExt::ZELKContactWithID(int64_t ID) const
{
  return FZELKContactsIndex.Find(FZELKContacts, ID);
}

TAnSPassFieldType* TAndroidServerExt::NewPassFieldType()
{
  return Append(FPassFieldTypes, *this);
}

TAnSPassGroup* TAndroidServerExt::NewPassGroup()
{
  auto* item = Append(FPassGroups, *this);
  FPassGroupsIndex.Appended(FPassGroups, item);
  return item;
}

TAnSPassword* TAndroidServerExt::NewPassword()
{
  auto* item = Append(FPasswords, *this);
  FPasswordsIndex.Appended(FPasswords, item);
  return item;
}

TAnSPassword* TAndroidServerExt::PasswordWithID(int64_t ID) const
{
  return FPasswordsIndex.Find(FPasswords, ID);
}

TAnSPassGroup* TAndroidServerExt::PassGroupWithID(int64_t ID) const
{
  return FPassGroupsIndex.Find(FPassGroups, ID);
}

TAnSZELKContGroup* TAndroidServerExt::ZELKContGroupWithID(int64_t ID) const
{
  return FZELKContGroupsIndex.Find(FZELKContGroups, ID);
}

TAnSAttachment* TAndroidServerExt::NewAttachment()
{
  auto* item = Append(FAttachments, *this);
  FAttachmentsIndex.Appended(FAttachments, item);
  return item;
}

TAnSAttachment* TAndroidServerExt::AttachmentWithID(int64_t ID) const
{
  return FAttachmentsIndex.Find(FAttachments, ID);
}

// Takes an item of any kind, so it is forgotten in the pending lists of all kinds without asking
// which one applies. This comes before the erase, so that no pending operation is left pointing to
// a freed item.
void TAndroidServerExt::RemoveItem(TAnSZELKBaseItem* Item)
{
  FPendingTasksOperations.Forget(Item);
  FPendingZELKCalendarOperations.Forget(Item);
  FPendingNotesOperations.Forget(Item);
  // The sheets of a note have pending operations of their own. They are walked here while the note
  // is alive, as its sheets cannot be reached after the erase.
  if (auto* note = dynamic_cast<TAnSNote*>(Item))
    for (int i = 0; i < note->SheetsCount(); ++i)
      ForgetSheet(note->GetSheet(i));
  FPendingZELKContactsOperations.Forget(Item);
  FPendingPasswordsOperations.Forget(Item);
  FPendingAttachmentsOperations.Forget(Item);
  ListsChanged();
  // The chain stops at the first list that held the item, so the freed pointer is not compared
  // with further lists. Only the effect counts, not the result; an item found in no list leaves
  // all of them as they are.
  Erase(FNotes, Item) || Erase(FNoteTrees, Item) || Erase(FZELKContacts, Item) || Erase(FZELKContGroups, Item) ||
    Erase(FZELKContFieldTypes, Item) || Erase(FZELKEvents, Item) || Erase(FZELKCategories, Item) ||
    Erase(FTasks, Item) || Erase(FTaskLists, Item) || Erase(FTaskFieldTypes, Item) || Erase(FPasswords, Item) ||
    Erase(FPassGroups, Item) || Erase(FPassFieldTypes, Item) || Erase(FAttachments, Item);
}

void TAndroidServerExt::ClearPasswords()
{
  ListsChanged();
  // Pending operations refer to items, so they are dropped before the items are freed. The other
  // clearing methods keep this order too.
  FPendingPasswordsOperations.Clear();
  FPassFieldTypes.clear();
  FPassGroups.clear();
  FPasswords.clear();
}

void TAndroidServerExt::ClearTasks()
{
  ListsChanged();
  FPendingTasksOperations.Clear();
  FTaskFieldTypes.clear();
  FTaskLists.clear();
  FTasks.clear();
}

// Bundles what shared code needs to run the exchange of tasks: message types, pending operations,
// counts, handlers, and the calls that ask for more and send the next batch. The lambdas capture
// this, so the bundle must not outlive the server.
TAndroidServerExt::TKind TAndroidServerExt::TasksKind()
{
  // The values are matched by position, so their order must follow the declaration of TKind.
  // Several neighbours are much alike, such as the received and sent count handlers, and are
  // easily swapped.
  return TKind{TasksData,
               TasksRequest,
               TasksBatch,
               FPendingTasksOperations,
               FTasksCounts,
               OnTasksReceived,
               OnTasksStatusesReceived,
               OnTasksReceivedCount,
               OnTasksSentCount,
               [this](const QString& ids) { GetTasks(ids); },
               [this](bool clearErrors) { BatchStoreTasks(clearErrors); }};
}

void TAndroidServerExt::ClearCalendar()
{
  ListsChanged();
  FPendingZELKCalendarOperations.Clear();
  FZELKCategories.clear();
  FZELKEvents.clear();
}

// A follow-up request made through this bundle passes false for CategoriesOnly, so it also resets
// that flag.
TAndroidServerExt::TKind TAndroidServerExt::CalendarKind()
{
  return TKind{CalendarData,
               CalendarRequest,
               CalendarBatch,
               FPendingZELKCalendarOperations,
               FZELKCalendarCounts,
               OnZELKCalendarReceived,
               OnZELKCalendarStatusesReceived,
               OnZELKCalendarReceivedCount,
               OnZELKCalendarSentCount,
               [this](const QString& ids) { GetZELKCalendar(false, ids); },
               [this](bool clearErrors) { BatchStoreZELKCalendar(clearErrors); }};
}

// Concerns the contacts of this class only; the basic contacts and groups of the base class stay.
void TAndroidServerExt::ClearContacts()
{
  ListsChanged();
  FPendingZELKContactsOperations.Clear();
  FZELKContFieldTypes.clear();
  FZELKContGroups.clear();
  FZELKContacts.clear();
}

TAndroidServerExt::TKind TAndroidServerExt::ContactsKind()
{
  return TKind{ContactsData,
               ContactsRequest,
               ContactsBatch,
               FPendingZELKContactsOperations,
               FZELKContactsCounts,
               OnZELKContactsReceived,
               OnZELKContactsStatusesReceived,
               OnZELKContactsReceivedCount,
               OnZELKContactsSentCount,
               [this](const QString& ids) { GetZELKContacts(ids); },
               [this](bool clearErrors) { BatchStoreZELKContacts(clearErrors); }};
}

void TAndroidServerExt::ClearNotes()
{
  ListsChanged();
  FPendingNotesOperations.Clear();
  FPendingSheetsOperations.Clear();
  FNoteTrees.clear();
  FNotes.clear();
}

// Notes are asked for with two id lists, so the one string the bundle passes cannot describe the
// request. It is ignored, and both lists go on with "next". The bundle also carries only the
// pending notes; pending sheets must be looked at separately, as AwaitsStatuses does.
TAndroidServerExt::TKind TAndroidServerExt::NotesKind()
{
  return TKind{NotesData,
               NotesRequest,
               NotesBatch,
               FPendingNotesOperations,
               FNotesCounts,
               OnNotesReceived,
               OnNotesStatusesReceived,
               OnNotesReceivedCount,
               OnNotesSentCount,
               [this](const QString&) { GetNotes(QStringLiteral("next"), QStringLiteral("next")); },
               [this](bool clearErrors) { BatchStoreNotes(clearErrors); }};
}

TAndroidServerExt::TKind TAndroidServerExt::PasswordsKind()
{
  return TKind{PasswordsData,
               PasswordsRequest,
               PasswordsBatch,
               FPendingPasswordsOperations,
               FPasswordsCounts,
               OnPasswordsReceived,
               OnPasswordsStatusesReceived,
               OnPasswordsReceivedCount,
               OnPasswordsSentCount,
               [this](const QString& ids) { GetPasswords(ids); },
               [this](bool clearErrors) { BatchStorePasswords(clearErrors); }};
}

TAndroidServerExt::TKind TAndroidServerExt::AttachmentsKind()
{
  return TKind{AttachmentsData,
               AttachmentsRequest,
               AttachmentsBatch,
               FPendingAttachmentsOperations,
               FAttachmentsCounts,
               OnAttachmentsReceived,
               OnAttachmentsStatusesReceived,
               OnAttachmentsReceivedCount,
               OnAttachmentsSentCount,
               [this](const QString& ids) { GetAttachments(ids); },
               [this](bool clearErrors) { BatchStoreAttachments(clearErrors); }};
}

// IDs is "none" for a bare request without lists, "next" to go on with the ids left from the call
// before, or the ids themselves. With 120 ids and a limit of 50, the first call sends 50, and two
// calls with "next" send 50 and 20. The waiting ids are shared by the kinds, so one paged request
// must be finished before another kind starts its own.
void TAndroidServerExt::Request(int Type, int Limit, const QString& Companion, const QString& ListName,
                                const QString& IDs)
{
  const bool none = IDs == u"none", next = IDs == u"next";
  if (!next)
    FReqItemsList.clear();
  RequireClient();
  // Told to the session before the message leaves, because an answer that is not expected counts
  // as out of turn and closes the connection.
  ExpectAnswer(Type);
  TCommandMessage message(Type, 0);
  if (!none)
  {
    // The companion is an empty element that names the containers wanted with the items, such as
    // "taskLists" beside "tasks". Attachments have none and pass an empty name.
    if (!Companion.isEmpty())
      AddValue(message.Command(), Companion, QString());
    if (!next)
      FReqItemsList = AnSValues::SplitIDs(IDs);
    TXMLNode& list = AddValue(message.Command(), ListName, QString());
    // The element name of an entry is the list name without its last letter: "tasks" holds "task",
    // "zelkEvents" holds "zelkEvent". A new list name must therefore form its plural with a single
    // s. Ids are taken out as they are written, which leaves the rest for "next".
    for (int i = 0; i < Limit && !FReqItemsList.isEmpty(); ++i)
      AddValue(AddValue(list, ListName.chopped(1), QString()), QStringLiteral("id"), FReqItemsList.takeFirst());
  }
  SendText(message.Text());
}

// Only "none" empties the tasks first. With ids or "next" the tasks already held stay, so that the
// pages add up.
void TAndroidServerExt::GetTasks(const QString& TaskIDs)
{
  FOnlyInfoRequested = false;
  FPendingTasksOperations.Clear();
  if (TaskIDs == u"none")
    ClearTasks();
  Request(TasksRequest, BatchLimit, QStringLiteral("taskLists"), QStringLiteral("tasks"), TaskIDs);
}

// Sends the same type as GetTasks but with InfoRequestId in place of 0, and no lists.
// FOnlyInfoRequested is one flag for all kinds, so the latest request decides how it stands.
void TAndroidServerExt::GetTasksInfo()
{
  FOnlyInfoRequested = true;
  ClearTasks();
  RequireClient();
  ExpectAnswer(TasksRequest);
  SendText(TCommandMessage::ControlText(TasksRequest, InfoRequestId));
}

void TAndroidServerExt::GetZELKCalendar(bool CategoriesOnly, const QString& EventIDs)
{
  // This choice is not part of the message, which looks the same either way; it is only remembered
  // on this side.
  FZELKCategoriesOnly = CategoriesOnly;
  FOnlyInfoRequested = false;
  FPendingZELKCalendarOperations.Clear();
  if (EventIDs == u"none")
    ClearCalendar();
  Request(CalendarRequest, BatchLimit, QStringLiteral("categories"), QStringLiteral("zelkEvents"), EventIDs);
}

void TAndroidServerExt::GetZELKCalendarInfo()
{
  FOnlyInfoRequested = true;
  // Reset so that a choice made by an earlier GetZELKCalendar does not carry over to this request.
  FZELKCategoriesOnly = false;
  ClearCalendar();
  RequireClient();
  ExpectAnswer(CalendarRequest);
  SendText(TCommandMessage::ControlText(CalendarRequest, InfoRequestId));
}

void TAndroidServerExt::GetZELKContacts(const QString& ContactIDs)
{
  FOnlyInfoRequested = false;
  FPendingZELKContactsOperations.Clear();
  if (ContactIDs == u"none")
    ClearContacts();
  Request(ContactsRequest, BatchLimit, QStringLiteral("groups"), QStringLiteral("contacts"), ContactIDs);
}

void TAndroidServerExt::GetZELKContactsInfo()
{
  FOnlyInfoRequested = true;
  ClearContacts();
  RequireClient();
  ExpectAnswer(ContactsRequest);
  SendText(TCommandMessage::ControlText(ContactsRequest, InfoRequestId));
}

// Pages through note ids first and sheet ids after. With 60 note ids and 70 sheet ids, the first
// call sends 50 notes, and calls with "next" for both send 10 notes, then 50 sheets, then 20
// sheets.
void TAndroidServerExt::GetNotes(const QString& NoteIDs, const QString& SheetIDs)
{
  FOnlyInfoRequested = false;
  FPendingNotesOperations.Clear();
  FPendingSheetsOperations.Clear();
  // One "none" is enough to send the bare request, but the notes held are cleared only when both
  // are "none".
  const bool none = NoteIDs == u"none" || SheetIDs == u"none";
  if (NoteIDs == u"none" && SheetIDs == u"none")
    ClearNotes();
  if (NoteIDs != u"next")
  {
    FReqItemsList.clear();
    FReqItemsList2.clear();
  }
  RequireClient();
  ExpectAnswer(NotesRequest);
  TCommandMessage message(NotesRequest, 0);
  if (!none)
  {
    AddValue(message.Command(), QStringLiteral("noteTrees"), QString());
    if (NoteIDs != u"next")
      FReqItemsList = AnSValues::SplitIDs(NoteIDs);
    TXMLNode& notes = AddValue(message.Command(), QStringLiteral("notes"), QString());
    // Counts the ids written in this message, not those left. A message that uses up the last note
    // ids therefore still carries no sheets; they start with the following one.
    int noteIDs = 0;
    for (; noteIDs < BatchLimit && !FReqItemsList.isEmpty(); ++noteIDs)
      AddValue(AddValue(notes, QStringLiteral("note"), QString()), QStringLiteral("id"), FReqItemsList.takeFirst());
    // Stored even when this message has no room for sheets, so that later calls with "next" find
    // the ids.
    if (SheetIDs != u"next")
      FReqItemsList2 = AnSValues::SplitIDs(SheetIDs);
    // Sheet ids follow once the note ids are used up.
    if (noteIDs == 0)
    {
      TXMLNode& sheets = AddValue(message.Command(), QStringLiteral("sheets"), QString());
      for (int i = 0; i < BatchLimit && !FReqItemsList2.isEmpty(); ++i)
        AddValue(AddValue(sheets, QStringLiteral("sheet"), QString()), QStringLiteral("id"),
                 FReqItemsList2.takeFirst());
    }
  }
  SendText(message.Text());
}

void TAndroidServerExt::GetNotesInfo()
{
  FOnlyInfoRequested = true;
  ClearNotes();
  RequireClient();
  ExpectAnswer(NotesRequest);
  SendText(TCommandMessage::ControlText(NotesRequest, InfoRequestId));
}

void TAndroidServerExt::GetPasswords(const QString& PassIDs)
{
  FOnlyInfoRequested = false;
  FPendingPasswordsOperations.Clear();
  if (PassIDs == u"none")
    ClearPasswords();
  Request(PasswordsRequest, BatchLimit, QStringLiteral("groups"), QStringLiteral("passwords"), PassIDs);
}

void TAndroidServerExt::GetPasswordsInfo()
{
  FOnlyInfoRequested = true;
  ClearPasswords();
  RequireClient();
  ExpectAnswer(PasswordsRequest);
  SendText(TCommandMessage::ControlText(PasswordsRequest, InfoRequestId));
}

void TAndroidServerExt::GetAttachments(const QString& AttachmentIDs)
{
  FOnlyInfoRequested = false;
  // Attachments have no clearing method of their own, so the steps are written out here:
  // operations first, then the items, then the indexes.
  FPendingAttachmentsOperations.Clear();
  if (AttachmentIDs == u"none")
    FAttachments.clear();
  ListsChanged();
  // Attachments are asked for under a limit of their own instead of BatchLimit, and without a
  // companion list.
  Request(AttachmentsRequest, AttachmentRequestLimit, QString(), QStringLiteral("attachments"), AttachmentIDs);
}

void TAndroidServerExt::GetAttachmentsInfo()
{
  FOnlyInfoRequested = true;
  // Here the attachments are dropped in any case, as the information request starts from an empty
  // kind; GetAttachments does so only for "none".
  FPendingAttachmentsOperations.Clear();
  FAttachments.clear();
  ListsChanged();
  RequireClient();
  ExpectAnswer(AttachmentsRequest);
  SendText(TCommandMessage::ControlText(AttachmentsRequest, InfoRequestId));
}

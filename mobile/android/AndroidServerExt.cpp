#include "AndroidServerExt.h"

#include <algorithm>

#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"

namespace
{
template <class T>
T* Append(std::vector<std::unique_ptr<T>>& list, TAndroidServerExt& server)
{
  list.push_back(std::make_unique<T>(server));
  list.back()->SetIndex(static_cast<int32_t>(list.size()) - 1);
  return list.back().get();
}

template <class T>
bool Erase(std::vector<std::unique_ptr<T>>& list, const TAnSZELKBaseItem* item)
{
  const auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
  if (it == list.end())
    return false;
  list.erase(it);
  return true;
}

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
  position = std::max(0, std::min(position, static_cast<int>(list.size()) - 1));
  const int from = PositionOf(list, item);
  if (from >= 0 && from != position)
  {
    auto moved = std::move(list[from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + position, std::move(moved));
  }
  return position;
}

template <class T>
T* LastWithID(const std::vector<std::unique_ptr<T>>& list, int64_t id)
{
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->ID() == id)
      return it->get();
  return nullptr;
}

// Parents before children. The levels are taken before the sort moves anything: an item finds
// its parent in the very list being sorted.
template <class T>
void SortByLevel(std::vector<std::unique_ptr<T>>& list)
{
  std::vector<std::pair<int, std::unique_ptr<T>>> levelled;
  levelled.reserve(list.size());
  for (auto& item : list)
    levelled.emplace_back(item->GetLevel(), nullptr);
  for (size_t i = 0; i < list.size(); ++i)
    levelled[i].second = std::move(list[i]);
  std::stable_sort(levelled.begin(), levelled.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < list.size(); ++i)
    list[i] = std::move(levelled[i].second);
}

// The element children of a node, in order.
std::vector<TXMLNode*> Elements(TXMLNode& node)
{
  std::vector<TXMLNode*> result;
  for (const auto& child : node.ChildNodes())
    if (child->NodeType() == ntElement)
      result.push_back(child.get());
  return result;
}

// Applies one "status" element: "opNum" and "code" (-1 when missing or not a number).
template <class TApply>
void ReadStatusElement(TXMLNode& status, TApply apply)
{
  const TXMLNode* opNum = status.ChildNodes().FindNode(QStringLiteral("opNum"));
  const TXMLNode* code = status.ChildNodes().FindNode(QStringLiteral("code"));
  apply(opNum ? opNum->Text().trimmed() : QString(),
        code ? static_cast<int32_t>(AnSValues::ToInt64(code->Text(), -1)) : -1);
}

// The "id" child of an item element; -1 without one, 0 when it is not a number.
int64_t GetIDFromXML(TXMLNode& element)
{
  const TXMLNode* id = element.ChildNodes().FindNode(QStringLiteral("id"));
  return id ? AnSValues::ToInt64(id->Text(), 0) : -1;
}
}

// The state of one message while it is read.
struct TAndroidServerExt::TParse
{
  int Type = 255;
  int Id = -1;
  bool Cancel = false;
};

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
  ClearHandlers();
  Stop();
}

QString TAndroidServerExt::CheckText()
{
  return QStringLiteral("quiet amber foxes jump over the dune");
}

void TAndroidServerExt::Start(const QString& SyncDeviceUUID)
{
  TAndroidServer::Start(SyncDeviceUUID);
  FMasterPasswordChecked = false;
  FMasterPassword.clear();
  FNotSetMasterPass = false;
}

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

void TAndroidServerExt::SetMasterPassword(const QString& Value)
{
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
  AddValue(message.Command(), QStringLiteral("syncAttachments"), QString::number(FDontSyncAttachments ? 0 : 1));
  SendText(message.Text());
}

TAnSTaskFieldType* TAndroidServerExt::NewTaskFieldType()
{
  return Append(FTaskFieldTypes, *this);
}

TAnSTaskList* TAndroidServerExt::NewTaskList()
{
  return Append(FTaskLists, *this);
}

TAnSTaskList* TAndroidServerExt::TaskListWithID(int64_t ID) const
{
  return LastWithID(FTaskLists, ID);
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
  return Append(FTasks, *this);
}

TAnSTask* TAndroidServerExt::TaskWithID(int64_t ID) const
{
  return LastWithID(FTasks, ID);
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
  return Append(FNotes, *this);
}

TAnSNote* TAndroidServerExt::NoteWithID(int64_t ID) const
{
  return LastWithID(FNotes, ID);
}

void TAndroidServerExt::ForgetSheet(const TAnSNoteSheet* Sheet)
{
  FPendingSheetsOperations.Forget(Sheet);
}

void TAndroidServerExt::ParseSheet(TXMLNode& Element)
{
  const int64_t id = GetIDFromXML(Element);
  if (id < 0)
    return;
  for (const auto& note : FNotes)
  {
    const int index = note->IndexOfSheetWithID(id);
    if (index < 0)
      continue;
    TAnSNoteSheet* sheet = note->GetSheet(index);
    sheet->SetOperation(TAnSNoteSheet::OperationNone);
    sheet->ReadContent(
      Element, [this](const QString& text) { return UTCToLocalDateTime(AnSValues::ParseDateTime(text)) + TimeDiff(); });
    sheet->SetInfoOnly(false);
    return;
  }
}

TAnSZELKCategory* TAndroidServerExt::NewZELKCategory()
{
  return Append(FZELKCategories, *this);
}

TAnSZELKEvent* TAndroidServerExt::NewZELKEvent()
{
  return Append(FZELKEvents, *this);
}

TAnSZELKEvent* TAndroidServerExt::ZELKEventWithID(int64_t ID) const
{
  return LastWithID(FZELKEvents, ID);
}

TAnSZELKContFieldType* TAndroidServerExt::NewZELKContFieldType()
{
  return Append(FZELKContFieldTypes, *this);
}

TAnSZELKContGroup* TAndroidServerExt::NewZELKContGroup()
{
  return Append(FZELKContGroups, *this);
}

TAnSZELKContact* TAndroidServerExt::NewZELKContact()
{
  return Append(FZELKContacts, *this);
}

TAnSZELKContact* TAndroidServerExt::ZELKContactWithID(int64_t ID) const
{
  return LastWithID(FZELKContacts, ID);
}

TAnSPassFieldType* TAndroidServerExt::NewPassFieldType()
{
  return Append(FPassFieldTypes, *this);
}

TAnSPassGroup* TAndroidServerExt::NewPassGroup()
{
  return Append(FPassGroups, *this);
}

TAnSPassword* TAndroidServerExt::NewPassword()
{
  return Append(FPasswords, *this);
}

TAnSPassword* TAndroidServerExt::PasswordWithID(int64_t ID) const
{
  for (const auto& password : FPasswords)
    if (password->ID() == ID)
      return password.get();
  return nullptr;
}

TAnSAttachment* TAndroidServerExt::NewAttachment()
{
  return Append(FAttachments, *this);
}

TAnSAttachment* TAndroidServerExt::AttachmentWithID(int64_t ID) const
{
  for (const auto& attachment : FAttachments)
    if (attachment->ID() == ID)
      return attachment.get();
  return nullptr;
}

void TAndroidServerExt::RemoveItem(TAnSZELKBaseItem* Item)
{
  FPendingTasksOperations.Forget(Item);
  FPendingZELKCalendarOperations.Forget(Item);
  FPendingNotesOperations.Forget(Item);
  if (auto* note = dynamic_cast<TAnSNote*>(Item))
    for (int i = 0; i < note->SheetsCount(); ++i)
      ForgetSheet(note->GetSheet(i));
  FPendingZELKContactsOperations.Forget(Item);
  FPendingPasswordsOperations.Forget(Item);
  FPendingAttachmentsOperations.Forget(Item);
  Erase(FNotes, Item) || Erase(FNoteTrees, Item) || Erase(FZELKContacts, Item) || Erase(FZELKContGroups, Item) ||
    Erase(FZELKContFieldTypes, Item) || Erase(FZELKEvents, Item) || Erase(FZELKCategories, Item) ||
    Erase(FTasks, Item) || Erase(FTaskLists, Item) || Erase(FTaskFieldTypes, Item) || Erase(FPasswords, Item) ||
    Erase(FPassGroups, Item) || Erase(FPassFieldTypes, Item) || Erase(FAttachments, Item);
}

void TAndroidServerExt::ClearPasswords()
{
  FPendingPasswordsOperations.Clear();
  FPassFieldTypes.clear();
  FPassGroups.clear();
  FPasswords.clear();
}

void TAndroidServerExt::ClearTasks()
{
  FPendingTasksOperations.Clear();
  FTaskFieldTypes.clear();
  FTaskLists.clear();
  FTasks.clear();
}

TAndroidServerExt::TKind TAndroidServerExt::TasksKind()
{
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
  FPendingZELKCalendarOperations.Clear();
  FZELKCategories.clear();
  FZELKEvents.clear();
}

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

void TAndroidServerExt::ClearContacts()
{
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
  FPendingNotesOperations.Clear();
  FPendingSheetsOperations.Clear();
  FNoteTrees.clear();
  FNotes.clear();
}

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

void TAndroidServerExt::Request(int Type, int Limit, const QString& Companion, const QString& ListName,
                                const QString& IDs)
{
  const bool none = IDs == u"none", next = IDs == u"next";
  if (!next)
    FReqItemsList.clear();
  RequireClient();
  TCommandMessage message(Type, 0);
  if (!none)
  {
    if (!Companion.isEmpty())
      AddValue(message.Command(), Companion, QString());
    if (!next)
      FReqItemsList = AnSValues::SplitIDs(IDs);
    TXMLNode& list = AddValue(message.Command(), ListName, QString());
    for (int i = 0; i < Limit && !FReqItemsList.isEmpty(); ++i)
      AddValue(AddValue(list, ListName.chopped(1), QString()), QStringLiteral("id"), FReqItemsList.takeFirst());
  }
  SendText(message.Text());
}

void TAndroidServerExt::GetTasks(const QString& TaskIDs)
{
  FOnlyInfoRequested = false;
  FPendingTasksOperations.Clear();
  if (TaskIDs == u"none")
    ClearTasks();
  Request(TasksRequest, BatchLimit, QStringLiteral("taskLists"), QStringLiteral("tasks"), TaskIDs);
}

void TAndroidServerExt::GetTasksInfo()
{
  FOnlyInfoRequested = true;
  ClearTasks();
  RequireClient();
  SendText(TCommandMessage::ControlText(TasksRequest, InfoRequestId));
}

void TAndroidServerExt::GetZELKCalendar(bool CategoriesOnly, const QString& EventIDs)
{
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
  FZELKCategoriesOnly = false;
  ClearCalendar();
  RequireClient();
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
  SendText(TCommandMessage::ControlText(ContactsRequest, InfoRequestId));
}

void TAndroidServerExt::GetNotes(const QString& NoteIDs, const QString& SheetIDs)
{
  FOnlyInfoRequested = false;
  FPendingNotesOperations.Clear();
  FPendingSheetsOperations.Clear();
  const bool none = NoteIDs == u"none" || SheetIDs == u"none";
  if (NoteIDs == u"none" && SheetIDs == u"none")
    ClearNotes();
  if (NoteIDs != u"next")
  {
    FReqItemsList.clear();
    FReqItemsList2.clear();
  }
  RequireClient();
  TCommandMessage message(NotesRequest, 0);
  if (!none)
  {
    AddValue(message.Command(), QStringLiteral("noteTrees"), QString());
    if (NoteIDs != u"next")
      FReqItemsList = AnSValues::SplitIDs(NoteIDs);
    TXMLNode& notes = AddValue(message.Command(), QStringLiteral("notes"), QString());
    int noteIDs = 0;
    for (; noteIDs < BatchLimit && !FReqItemsList.isEmpty(); ++noteIDs)
      AddValue(AddValue(notes, QStringLiteral("note"), QString()), QStringLiteral("id"), FReqItemsList.takeFirst());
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
  SendText(TCommandMessage::ControlText(PasswordsRequest, InfoRequestId));
}

void TAndroidServerExt::GetAttachments(const QString& AttachmentIDs)
{
  FOnlyInfoRequested = false;
  FPendingAttachmentsOperations.Clear();
  if (AttachmentIDs == u"none")
    FAttachments.clear();
  Request(AttachmentsRequest, AttachmentRequestLimit, QString(), QStringLiteral("attachments"), AttachmentIDs);
}

void TAndroidServerExt::GetAttachmentsInfo()
{
  FOnlyInfoRequested = true;
  FPendingAttachmentsOperations.Clear();
  FAttachments.clear();
  RequireClient();
  SendText(TCommandMessage::ControlText(AttachmentsRequest, InfoRequestId));
}

bool TAndroidServerExt::CheckMasterPassword(const QString& Encrypted, TParse& Parse)
{
  if (Encrypted.trimmed().isEmpty())
  {
    // The phone has no master password: nothing of the message after this is applied.
    FNotSetMasterPass = true;
    Parse.Type = 0;
    return true;
  }
  for (;;)
  {
    FMasterPasswordChecked =
      PhoneCipher::IsUsablePassword(FMasterPassword) && PhoneCipher::Decrypt(FMasterPassword, Encrypted) == CheckText();
    if (FMasterPasswordChecked)
      return true;
    if (!OnWrongMasterPassword)
      throw Exception(QStringLiteral("Wrong password"));
    const QString tried = FMasterPassword;
    OnWrongMasterPassword(*this);
    // An empty answer gives up; so does the same password again, which would only fail again.
    if (FMasterPassword.isEmpty() || FMasterPassword == tried)
      return false;
  }
}

void TAndroidServerExt::CountReceived(TKind& Kind, TParse& Parse)
{
  ++Kind.Counts.Transfered;
  if (Kind.ReceivedCount)
    Kind.ReceivedCount(Kind.Counts.Transfered, Kind.Counts.Total, Parse.Cancel);
}

bool TAndroidServerExt::ReadMessage(TXMLNode& Command, TKind& Kind, TParse& Parse)
{
  // Document order, without recursion on the input's depth; an item element is read whole and
  // not entered, so an entry's own "password" field is never taken for an entry.
  struct TFrame
  {
    TXMLNode* Node;
    int Depth;
  };
  std::vector<TFrame> stack;
  const auto children = Elements(Command);
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    stack.push_back({*it, 2});
  while (!stack.empty() && !Parse.Cancel)
  {
    const TFrame frame = stack.back();
    stack.pop_back();
    TXMLNode& node = *frame.Node;
    const QString name = node.NodeName();
    if (frame.Depth == 2 && (name == u"type" || name == u"id"))
      continue;
    const TElementRead read = ReadElement(node, name, frame.Depth, Kind, Parse);
    if (read == TElementRead::Refused)
      return false;
    if (read == TElementRead::Taken)
      continue;
    const auto nested = Elements(node);
    for (auto it = nested.rbegin(); it != nested.rend(); ++it)
      stack.push_back({*it, frame.Depth + 1});
  }
  return true;
}

TAndroidServerExt::TElementRead TAndroidServerExt::ReadElement(TXMLNode& Node, const QString& Name, int Depth,
                                                               TKind& Kind, TParse& Parse)
{
  if (Parse.Type == Kind.Data && Name == u"count")
  {
    Kind.Counts.Total = static_cast<int32_t>(AnSValues::ToInt64(Node.Text(), 0));
    Kind.Counts.Transfered = 0;
    return TElementRead::Taken;
  }
  bool taken = false;
  if (Parse.Type == TasksData)
    taken = ReadTasksElement(Node, Name, Depth, Kind, Parse);
  else if (Parse.Type == NotesData)
    taken = ReadNotesElement(Node, Name, Kind, Parse);
  else if (Parse.Type == CalendarData)
    taken = ReadCalendarElement(Node, Name, Kind, Parse);
  else if (Parse.Type == ContactsData)
    taken = ReadContactsElement(Node, Name, Depth, Kind, Parse);
  else if (Parse.Type == PasswordsData)
    return ReadPasswordsElement(Node, Name, Depth, Kind, Parse);
  else if (Parse.Type == AttachmentsData && Name == u"attachment")
  {
    ReadAttachment(Node, Kind, Parse);
    taken = true;
  }
  else if (Parse.Type == Kind.Batch && Name == u"status")
  {
    ApplyStatus(Kind, Node);
    taken = true;
  }
  else if (Parse.Type == Kind.Batch && Name == u"statuses")
  {
    ApplyStatuses(Kind, Node);
    taken = true;
  }
  return taken ? TElementRead::Taken : TElementRead::Enter;
}

bool TAndroidServerExt::ReadTasksElement(TXMLNode& Node, const QString& Name, int Depth, TKind& Kind, TParse& Parse)
{
  if (Name == u"task")
  {
    TAnSTask* task = TaskWithID(GetIDFromXML(Node));
    if (!task)
      task = NewTask();
    task->FromXML(Node);
    task->SetInfoOnly(FOnlyInfoRequested);
    CountReceived(Kind, Parse);
    return true;
  }
  if (Name == u"taskList")
  {
    NewTaskList()->FromXML(Node);
    return true;
  }
  if (Name == u"type" && Depth == 3)
  {
    NewTaskFieldType()->FromXML(Node);
    return true;
  }
  return false;
}

bool TAndroidServerExt::ReadNotesElement(TXMLNode& Node, const QString& Name, TKind& Kind, TParse& Parse)
{
  if (Name == u"note")
  {
    TAnSNote* note = NoteWithID(GetIDFromXML(Node));
    if (!note)
      note = NewNote();
    // The note hands the flag on to its sheets.
    note->SetInfoOnly(FOnlyInfoRequested);
    note->FromXML(Node);
    CountReceived(Kind, Parse);
    return true;
  }
  if (Name == u"noteTree")
  {
    NewNoteTree()->FromXML(Node);
    return true;
  }
  if (Name == u"sheet")
  {
    ParseSheet(Node);
    return true;
  }
  return false;
}

bool TAndroidServerExt::ReadCalendarElement(TXMLNode& Node, const QString& Name, TKind& Kind, TParse& Parse)
{
  if (Name == u"zelkEvent")
  {
    TAnSZELKEvent* event = ZELKEventWithID(GetIDFromXML(Node));
    if (!event)
      event = NewZELKEvent();
    event->FromXML(Node);
    event->SetInfoOnly(FOnlyInfoRequested);
    CountReceived(Kind, Parse);
    return true;
  }
  if (Name == u"category")
  {
    NewZELKCategory()->FromXML(Node);
    return true;
  }
  return false;
}

bool TAndroidServerExt::ReadContactsElement(TXMLNode& Node, const QString& Name, int Depth, TKind& Kind, TParse& Parse)
{
  if (Name == u"contact")
  {
    TAnSZELKContact* contact = ZELKContactWithID(GetIDFromXML(Node));
    if (!contact)
      contact = NewZELKContact();
    contact->FromXML(Node);
    contact->SetInfoOnly(FOnlyInfoRequested);
    CountReceived(Kind, Parse);
    return true;
  }
  if (Name == u"group")
  {
    NewZELKContGroup()->FromXML(Node);
    return true;
  }
  if (Name == u"type" && Depth == 3)
  {
    NewZELKContFieldType()->FromXML(Node);
    return true;
  }
  return false;
}

TAndroidServerExt::TElementRead TAndroidServerExt::ReadPasswordsElement(TXMLNode& Node, const QString& Name, int Depth,
                                                                        TKind& Kind, TParse& Parse)
{
  if (Name == u"checkText")
    return CheckMasterPassword(Node.Text(), Parse) ? TElementRead::Taken : TElementRead::Refused;
  if (Name == u"password")
  {
    TAnSPassword* password = PasswordWithID(GetIDFromXML(Node));
    if (!password)
      password = NewPassword();
    password->FromXML(Node);
    password->SetInfoOnly(FOnlyInfoRequested);
    CountReceived(Kind, Parse);
    return TElementRead::Taken;
  }
  if (Name == u"group")
  {
    NewPassGroup()->FromXML(Node);
    return TElementRead::Taken;
  }
  if (Name == u"type" && Depth == 3)
  {
    NewPassFieldType()->FromXML(Node);
    return TElementRead::Taken;
  }
  return TElementRead::Enter;
}

void TAndroidServerExt::ReadAttachment(TXMLNode& Node, TKind& Kind, TParse& Parse)
{
  TAnSAttachment* attachment = AttachmentWithID(GetIDFromXML(Node));
  if (!attachment)
    attachment = NewAttachment();
  attachment->FromXML(Node);
  if (attachment->Error() == AttachmentTooLargeError)
    LogOut(QStringLiteral("Attachment %1 refused: larger than %2 bytes")
             .arg(attachment->ID())
             .arg(TAnSAttachment::MaxBytes));
  CountReceived(Kind, Parse);
}

void TAndroidServerExt::ApplyStatus(TKind& Kind, TXMLNode& Status)
{
  ReadStatusElement(Status, [this, &Kind](const QString& opNum, int32_t code) {
    if (Kind.Data == NotesData)
      ProcessSheetStatus(opNum, code);
    ProcessStatus(Kind.Pending, opNum, code);
  });
}

void TAndroidServerExt::ApplyStatuses(TKind& Kind, TXMLNode& Statuses)
{
  for (TXMLNode* status : Elements(Statuses))
    if (status->NodeName() == u"status")
      ApplyStatus(Kind, *status);
  // What the phone did not answer counts as done once its statuses end.
  for (const QString& opNum : Kind.Pending.OpNums())
    ProcessStatus(Kind.Pending, opNum, 0);
  if (Kind.Data == NotesData)
    for (const QString& opNum : FPendingSheetsOperations.OpNums())
      ProcessSheetStatus(opNum, 0);
}

void TAndroidServerExt::ProcessSheetStatus(const QString& OpNum, int32_t Code)
{
  TPendingOperationsOf<TAnSNoteSheet>::TOperation operation;
  if (!FPendingSheetsOperations.Take(OpNum, operation))
    return;
  TAnSNoteSheet* sheet = operation.Item;
  if (Code != 0)
    sheet->SetError(Code);
  else if (sheet->Operation() == PhoneMessage::OperationDelete)
    sheet->Note().RemoveSheet(sheet);
  else
    sheet->SetOperation(TAnSNoteSheet::OperationNone);
}

void TAndroidServerExt::ProcessStatus(TPending& Pending, const QString& OpNum, int32_t Code)
{
  TPending::TOperation operation;
  if (!Pending.Take(OpNum, operation))
    return;
  TAnSZELKBaseItem* item = operation.Item;
  if (Code != 0)
  {
    item->SetError(Code);
    return;
  }
  item->SetStored(true);
  if (item->Deleted())
  {
    // The phone drops a list's to-dos with it.
    if (const auto* tree = dynamic_cast<TAnSNoteTree*>(item))
      for (const auto& note : FNotes)
        if (note->TreeID() == tree->ID())
          note->Delete(true);
    if (const auto* list = dynamic_cast<TAnSTaskList*>(item))
      for (const auto& task : FTasks)
        if (task->ListID() == list->ID())
          task->Delete(true);
    // Events of a removed category keep no reference to it.
    if (const auto* category = dynamic_cast<TAnSZELKCategory*>(item))
      for (const auto& event : FZELKEvents)
        if (event->CategoryID() == category->ID())
        {
          event->SetCategoryID(-1);
          event->Store(true);
        }
    RemoveItem(item);
  }
  else
    item->SetUpdated(false);
}

bool TAndroidServerExt::ParseData(const QString& Data)
{
  TXMLDocument document;
  TParse parse;
  try
  {
    document.LoadFromXML(Data);
  }
  catch (const std::exception&)
  {
    return TAndroidServer::ParseData(Data);
  }
  TXMLNode* command = document.DocumentElement();
  if (command && command->NodeName() == u"command")
    ReadEnvelope(*command, parse.Type, parse.Id);
  if (!command || parse.Type < 8 || parse.Type > 25)
    return TAndroidServer::ParseData(Data);
  const int type = parse.Type;
  const bool tasks = type >= TasksData && type <= TasksBatch;
  const bool notes = type == NotesData || type == NotesBatch;
  const bool passwords = type == PasswordsData || type == PasswordsBatch;
  const bool calendar = type == CalendarData || type == CalendarBatch;
  const bool contacts = type == ContactsData || type == ContactsBatch;
  if (!tasks && !passwords && !notes && !calendar && !contacts && type != AttachmentsData && type != AttachmentsBatch)
  {
    // A kind this build does not offer.
    LogOut(QStringLiteral("Message type %1 ignored").arg(type));
    return true;
  }
  TKind kind = tasks       ? TasksKind()
               : passwords ? PasswordsKind()
               : notes     ? NotesKind()
               : calendar  ? CalendarKind()
               : contacts  ? ContactsKind()
                           : AttachmentsKind();
  if (!ReadMessage(*command, kind, parse))
    return false;
  // A page whose check text the phone lacks was not read: nothing follows from it.
  if (parse.Type == 0)
  {
    LogOut(QStringLiteral("XML Parsed"));
    return true;
  }
  if (type == TasksData)
    SortByLevel(FTasks);
  if (type == PasswordsData)
    SortByLevel(FPassGroups);
  if (type == ContactsData)
    SortByLevel(FZELKContGroups);
  if (type == NotesData)
    SortByLevel(FNotes);
  const bool data = type == kind.Data;
  const bool acknowledge = data && parse.Id == 1 && !(type == CalendarData && FZELKCategoriesOnly);
  LogOut(QStringLiteral("XML Parsed"));
  if (data && (!acknowledge || parse.Cancel))
  {
    if (!FReqItemsList.isEmpty() || (notes && !FReqItemsList2.isEmpty()))
      kind.Get(QStringLiteral("next"));
    else if (kind.Received)
      kind.Received(*this);
  }
  if (type == kind.Batch)
  {
    kind.BatchStore(false);
    if (kind.Pending.IsEmpty() && FPendingSheetsOperations.IsEmpty())
    {
      SetStoringBlocked(false);
      if (kind.StatusesReceived)
        kind.StatusesReceived(*this);
    }
  }
  if (parse.Cancel)
    SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::CancelTransfer));
  else if (acknowledge)
  {
    RequireClient();
    SendText(TCommandMessage::ControlText(kind.Request, 1));
  }
  return true;
}

template <class TList>
int TAndroidServerExt::AddSection(TCommandMessage& Message, TList& List, const QString& ListName, bool ClearErrors,
                                  TPending& Pending, int Operations)
{
  for (int i = static_cast<int>(List.size()) - 1; i >= 0; --i)
  {
    if (ClearErrors)
      List[i]->SetError(0);
    if (List[i]->Deleted() && !List[i]->Stored())
      RemoveItem(List[i].get());
  }
  TXMLNode& element = AddValue(Message.Command(), ListName, QString());
  const int before = Operations;
  for (size_t i = 0; i < List.size() && Operations < BatchLimit; ++i)
  {
    auto* item = List[i].get();
    if (item->Error() != 0 || !(item->Deleted() || item->Updated()))
      continue;
    if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, TAnSAttachment>)
      if (!item->Deleted() && item->Data().size() > TAnSAttachment::MaxBytes)
      {
        item->SetError(AttachmentTooLargeError);
        LogOut(
          QStringLiteral("Attachment %1 not sent: larger than %2 bytes").arg(item->ID()).arg(TAnSAttachment::MaxBytes));
        continue;
      }
    const int64_t opNum = NextOpNum();
    if (item->Deleted())
    {
      if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, TAnSPassword> ||
                    std::is_same_v<std::decay_t<decltype(*item)>, TAnSZELKContact>)
        item->RemoveFromAllGroups();
      TXMLNode& deleted = AddValue(element, ListName.chopped(1), QString());
      AddValue(deleted, QStringLiteral("opNum"), opNum);
      AddValue(deleted, QStringLiteral("operation"), PhoneMessage::OperationDelete);
      AddValue(deleted, QStringLiteral("id"), item->ID());
      if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, TAnSZELKContFieldType>)
        AddValue(deleted, QStringLiteral("section"), item->Section());
    }
    else
      item->GetXMLDoc(element, item->Stored() ? PhoneMessage::OperationChanged : PhoneMessage::OperationNew, opNum);
    Pending.Add(opNum, item, false);
    ++Operations;
  }
  if (Operations == before)
    Message.Command().ChildNodes().Delete(ListName);
  return Operations;
}

void TAndroidServerExt::SendBatch(TKind& Kind, TCommandMessage& Message, int Operations, bool Counted, int Added)
{
  if (Counted)
  {
    Kind.Counts.Transfered += Added < 0 ? Operations : Added;
    bool cancel = false;
    if (Kind.SentCount)
      Kind.SentCount(Kind.Counts.Transfered, Kind.Counts.Total, cancel);
    if (cancel)
    {
      Kind.Pending.Clear();
      return;
    }
  }
  if (Operations == 0)
    return;
  SendText(Message.Text());
  WaitForStatuses();
}

void TAndroidServerExt::BatchStoreTasks(bool ClearErrors)
{
  RequireClient();
  FPendingTasksOperations.Clear();
  if (ClearErrors)
  {
    FTasksCounts.Transfered = 0;
    FTasksCounts.Total = static_cast<int32_t>(
      std::count_if(FTasks.begin(), FTasks.end(), [](const auto& t) { return t->Deleted() || t->Updated(); }));
  }
  TCommandMessage message(TasksBatch, 0);
  TKind kind = TasksKind();
  int operations = AddSection(message, FTaskFieldTypes, QStringLiteral("types"), ClearErrors, kind.Pending, 0);
  if (operations == 0)
    operations = AddSection(message, FTaskLists, QStringLiteral("taskLists"), ClearErrors, kind.Pending, 0);
  const bool items = operations == 0;
  if (items)
    operations = AddSection(message, FTasks, QStringLiteral("tasks"), ClearErrors, kind.Pending, 0);
  SendBatch(kind, message, operations, items);
}

void TAndroidServerExt::BatchStoreNotes(bool ClearErrors)
{
  RequireClient();
  FPendingNotesOperations.Clear();
  FPendingSheetsOperations.Clear();
  if (ClearErrors)
  {
    FNotesCounts.Transfered = 0;
    FNotesCounts.Total = static_cast<int32_t>(
      std::count_if(FNotes.begin(), FNotes.end(), [](const auto& n) { return n->Deleted() || n->Updated(); }));
  }
  TCommandMessage message(NotesBatch, 0);
  TKind kind = NotesKind();
  int operations = AddSection(message, FNoteTrees, QStringLiteral("noteTrees"), ClearErrors, kind.Pending, 0);
  if (operations != 0)
  {
    SendBatch(kind, message, operations, false);
    return;
  }
  operations = AddSection(message, FNotes, QStringLiteral("notes"), ClearErrors, kind.Pending, 0);
  if (operations != 0)
  {
    SendBatch(kind, message, operations, true);
    return;
  }
  // The sheets' content, bounded by count and by size; a failed sheet stays out until it is
  // changed again.
  TXMLNode& list = AddValue(message.Command(), QStringLiteral("sheets"), QString());
  int64_t size = 0;
  for (const auto& note : FNotes)
  {
    for (int i = 0; i < note->SheetsCount() && operations < BatchLimit && size < SheetsBatchSize; ++i)
    {
      TAnSNoteSheet* sheet = note->GetSheet(i);
      if (sheet->Operation() == TAnSNoteSheet::OperationNone || sheet->Error() != 0)
        continue;
      const int64_t opNum = NextOpNum();
      sheet->GetXMLDoc(list, sheet->Operation(), opNum);
      FPendingSheetsOperations.Add(opNum, sheet, false);
      size += sheet->GetSize();
      ++operations;
    }
  }
  if (operations == 0)
    message.Command().ChildNodes().Delete(QStringLiteral("sheets"));
  SendBatch(kind, message, operations, true, 0);
}

void TAndroidServerExt::BatchStoreZELKCalendar(bool ClearErrors)
{
  RequireClient();
  FPendingZELKCalendarOperations.Clear();
  if (ClearErrors)
  {
    FZELKCalendarCounts.Transfered = 0;
    FZELKCalendarCounts.Total = static_cast<int32_t>(std::count_if(
      FZELKEvents.begin(), FZELKEvents.end(), [](const auto& e) { return e->Deleted() || e->Updated(); }));
  }
  TCommandMessage message(CalendarBatch, 0);
  TKind kind = CalendarKind();
  int operations = AddSection(message, FZELKCategories, QStringLiteral("categories"), ClearErrors, kind.Pending, 0);
  const bool items = operations == 0;
  if (items)
  {
    for (const auto& event : FZELKEvents)
      if (event->Updated() && !event->Deleted())
        event->AdjustRepeatState();
    operations = AddSection(message, FZELKEvents, QStringLiteral("zelkEvents"), ClearErrors, kind.Pending, 0);
  }
  SendBatch(kind, message, operations, items);
}

void TAndroidServerExt::BatchStoreZELKContacts(bool ClearErrors)
{
  RequireClient();
  FPendingZELKContactsOperations.Clear();
  if (ClearErrors)
  {
    FZELKContactsCounts.Transfered = 0;
    FZELKContactsCounts.Total = static_cast<int32_t>(std::count_if(
      FZELKContacts.begin(), FZELKContacts.end(), [](const auto& c) { return c->Deleted() || c->Updated(); }));
  }
  TCommandMessage message(ContactsBatch, 0);
  TKind kind = ContactsKind();
  // Field types under a parent go after the parents.
  std::stable_partition(FZELKContFieldTypes.begin(), FZELKContFieldTypes.end(),
                        [](const auto& type) { return type->ParentID() == -1; });
  int operations = AddSection(message, FZELKContFieldTypes, QStringLiteral("types"), ClearErrors, kind.Pending, 0);
  if (operations == 0)
  {
    operations = AddSection(message, FZELKContacts, QStringLiteral("contacts"), ClearErrors, kind.Pending, 0);
    kind.Counts.Transfered += operations;
    if (operations != 0)
    {
      SendBatch(kind, message, operations, false);
      return;
    }
    // The contacts' progress is told once their groups are reached.
    operations = AddSection(message, FZELKContGroups, QStringLiteral("groups"), ClearErrors, kind.Pending, 0);
    SendBatch(kind, message, operations, true, 0);
    return;
  }
  SendBatch(kind, message, operations, false);
}

void TAndroidServerExt::BatchStorePasswords(bool ClearErrors)
{
  RequireClient();
  if (!PhoneCipher::IsUsablePassword(FMasterPassword))
    throw Exception(QStringLiteral("The phone's master password is not set: password entries cannot be sent"));
  FPendingPasswordsOperations.Clear();
  if (ClearErrors)
  {
    FPasswordsCounts.Transfered = 0;
    FPasswordsCounts.Total = static_cast<int32_t>(
      std::count_if(FPasswords.begin(), FPasswords.end(), [](const auto& p) { return p->Deleted() || p->Updated(); }));
  }
  TCommandMessage message(PasswordsBatch, 0);
  // One section a message: field types, then groups, then entries.
  TKind kind = PasswordsKind();
  int operations = AddSection(message, FPassFieldTypes, QStringLiteral("types"), ClearErrors, kind.Pending, 0);
  if (operations == 0)
    operations = AddSection(message, FPassGroups, QStringLiteral("groups"), ClearErrors, kind.Pending, 0);
  const bool entries = operations == 0;
  if (entries)
    operations = AddSection(message, FPasswords, QStringLiteral("passwords"), ClearErrors, kind.Pending, 0);
  SendBatch(kind, message, operations, entries);
}

void TAndroidServerExt::BatchStoreAttachments(bool ClearErrors)
{
  RequireClient();
  FPendingAttachmentsOperations.Clear();
  if (ClearErrors)
  {
    FAttachmentsCounts.Transfered = 0;
    FAttachmentsCounts.Total = static_cast<int32_t>(std::count_if(
      FAttachments.begin(), FAttachments.end(), [](const auto& a) { return a->Deleted() || a->Updated(); }));
  }
  TCommandMessage message(AttachmentsBatch, 0);
  TKind kind = AttachmentsKind();
  const int operations = AddSection(message, FAttachments, QStringLiteral("attachments"), ClearErrors, kind.Pending, 0);
  SendBatch(kind, message, operations, true);
}

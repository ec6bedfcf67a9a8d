// The Android server's reading of the messages it receives: each kind's data pages, the check
// text, and the statuses that answer its batches.
#include "AndroidServerExt.h"

#include <algorithm>

#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"
#include "mobile/protocol/WireItem.h"

namespace
{
// Parents before children: the levels are taken once, before the sort moves anything (an item
// finds its parent in the very list being sorted).
template <class T>
void SortByLevel(std::vector<std::unique_ptr<T>>& list)
{
  SortByChainLevel(
    list, [](const std::unique_ptr<T>& item) { return static_cast<const T*>(item.get()); },
    [](const T* item) { return static_cast<const T*>(item->GetParent()); });
}

// The element children of a node, in order.
std::vector<TXMLNode*> Elements(TXMLNode& node)
{
  // Text, comments and other non-element nodes are left out. The pointers are borrowed from the
  // document, so they hold only as long as the node tree does.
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
  // Only direct children are looked at. A missing "opNum" gives an empty number, and a missing or
  // unreadable "code" gives -1, which both status handlers treat as an error because it is not 0.
  const TXMLNode* opNum = status.ChildNodes().FindNode(QStringLiteral("opNum"));
  const TXMLNode* code = status.ChildNodes().FindNode(QStringLiteral("code"));
  apply(opNum ? opNum->Text().trimmed() : QString(),
        code ? static_cast<int32_t>(AnSValues::ToInt64(code->Text(), -1)) : -1);
}

// The "id" child of an item element; -1 without one, 0 when it is not a number.
int64_t GetIDFromXML(TXMLNode& element)
{
  // "<id>17</id>" gives 17, "<id>x</id>" gives 0, and no "id" child gives -1.
  const TXMLNode* id = element.ChildNodes().FindNode(QStringLiteral("id"));
  return id ? AnSValues::ToInt64(id->Text(), 0) : -1;
}
}

// The state of one message while it is read.
struct TAndroidServerExt::TParse
{
  // The defaults match no message: 255 lies outside the 8 to 25 that ParseData handles itself, and
  // -1 is not the id 1 that asks for an acknowledgement.
  int Type = 255;
  int Id = -1;
  // Handed to the progress handler by CountReceived; once set, ReadMessage takes no further
  // element and ParseData answers with a cancel message.
  bool Cancel = false;
};

void TAndroidServerExt::ParseSheet(TXMLNode& Element)
{
  const int64_t id = GetIDFromXML(Element);
  if (id < 0)
    return;
  // A sheet is only filled in here, never made: its note must have brought it already, and content
  // for an id that no note holds is dropped.
  for (const auto& note : FNotes)
  {
    const int index = note->IndexOfSheetWithID(id);
    if (index < 0)
      continue;
    TAnSNoteSheet* sheet = note->GetSheet(index);
    // The phone's content replaces what is held, so an operation still marked on the sheet no
    // longer applies.
    sheet->SetOperation(TAnSNoteSheet::OperationNone);
    // Dates are converted from UTC to local time first, then shifted by the session's time
    // difference.
    sheet->ReadContent(
      Element, [this](const QString& text) { return UTCToLocalDateTime(AnSValues::ParseDateTime(text)) + TimeDiff(); });
    // The content is here now, whatever flag the note handed on to the sheet earlier.
    sheet->SetInfoOnly(false);
    return;
  }
}

bool TAndroidServerExt::CheckMasterPassword(const QString& Encrypted, TParse& Parse)
{
  // The flag is set before the throw, so that after the connection has ended NotSetMasterPass()
  // still tells this case from a wrong password.
  if (Encrypted.trimmed().isEmpty())
  {
    // The phone has no master password, so it cannot prove itself: the connection ends.
    FNotSetMasterPass = true;
    throw EPhoneRefused(QStringLiteral("No master password on the phone"));
  }
  // Each round tries the current password on the same check text. The loop ends with a match, with
  // the handler giving up, or with an exception when no handler is set.
  for (;;)
  {
    // The usability test comes first, so Decrypt never runs with a password the cipher cannot key.
    FMasterPasswordChecked =
      PhoneCipher::IsUsablePassword(FMasterPassword) && PhoneCipher::Decrypt(FMasterPassword, Encrypted) == CheckText();
    if (FMasterPasswordChecked)
    {
      // From here on ReadPasswordsElement accepts entries, groups and field types, and the final
      // check in ParseData passes.
      SessionRef().Verify();
      return true;
    }
    if (!OnWrongMasterPassword)
      throw Exception(QStringLiteral("Wrong password"));
    // A copy, because the handler may replace FMasterPassword and the test below compares the old
    // value with the new one.
    const QString tried = FMasterPassword;
    OnWrongMasterPassword(*this);
    // An empty answer gives up; so does the same password again, which would only fail again.
    if (FMasterPassword.isEmpty() || FMasterPassword == tried)
      return false;
  }
}

void TAndroidServerExt::CountReceived(TKind& Kind, TParse& Parse)
{
  // After a "count" of 3 the first item reports 1 of 3. The handler's cancel comes back through
  // Parse.Cancel, which ReadMessage tests before the next element, so the item just read is kept.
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
    // The command element counts as depth 1, so its children start at 2 and the contents of a
    // section are at 3.
    int Depth;
  };
  std::vector<TFrame> stack;
  // Children are pushed last to first: for a, b, c the stack holds c, b, a, and a is popped first.
  // Nested elements go on top of it in the same way, so a section is finished before its next
  // sibling begins.
  const auto children = Elements(Command);
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    stack.push_back({*it, 2});
  while (!stack.empty() && !Parse.Cancel)
  {
    const TFrame frame = stack.back();
    stack.pop_back();
    TXMLNode& node = *frame.Node;
    const QString name = node.NodeName();
    // These two belong to the envelope, which ParseData has already read. A "type" further down is
    // a field type and must get through.
    if (frame.Depth == 2 && (name == u"type" || name == u"id"))
      continue;
    const TElementRead read = ReadElement(node, name, frame.Depth, Kind, Parse);
    // The rest of the message is dropped; elements taken before this one stay in the lists.
    if (read == TElementRead::Refused)
      return false;
    if (read == TElementRead::Taken)
      continue;
    const auto nested = Elements(node);
    for (auto it = nested.rbegin(); it != nested.rend(); ++it)
      stack.push_back({*it, frame.Depth + 1});
  }
  // A cancelled read also gives true: ParseData still has to close the request and tell the phone.
  return true;
}

TAndroidServerExt::TElementRead TAndroidServerExt::ReadElement(TXMLNode& Node, const QString& Name, int Depth,
                                                               TKind& Kind, TParse& Parse)
{
  // A new count restarts the progress at zero; text that is not a number gives a total of 0.
  if (Parse.Type == Kind.Data && Name == u"count")
  {
    Kind.Counts.Total = static_cast<int32_t>(AnSValues::ToInt64(Node.Text(), 0));
    Kind.Counts.Transfered = 0;
    return TElementRead::Taken;
  }
  // Elements nobody takes are entered, so the containers around the items need no case of their
  // own. Passwords return directly because only they can refuse a message.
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
    // A to-do already held is updated in place, so receiving the same id twice leaves one item.
    TAnSTask* task = TaskWithID(GetIDFromXML(Node));
    const bool made = !task;
    if (made)
      task = NewTask();
    task->FromXML(Node);
    // A new item joins the index only after FromXML, since its id is not known before. The other
    // indexed kinds keep the same order.
    if (made)
      Indexed(FTasksIndex, task);
    task->SetInfoOnly(FOnlyInfoRequested);
    CountReceived(Kind, Parse);
    return true;
  }
  if (Name == u"taskList")
  {
    // Lists are appended without a lookup by id, unlike to-dos.
    TAnSTaskList* list = NewTaskList();
    list->FromXML(Node);
    Indexed(FTaskListsIndex, list);
    return true;
  }
  // Depth 3 means directly inside a section of the command; a "type" at another depth is not a
  // field type.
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
    const bool made = !note;
    if (made)
      note = NewNote();
    // The note hands the flag on to its sheets.
    note->SetInfoOnly(FOnlyInfoRequested);
    note->FromXML(Node);
    if (made)
      Indexed(FNotesIndex, note);
    CountReceived(Kind, Parse);
    return true;
  }
  if (Name == u"noteTree")
  {
    NewNoteTree()->FromXML(Node);
    return true;
  }
  // A sheet travelling on its own fills one that a note already holds. It does not count towards
  // the progress, which is in notes.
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
    const bool made = !event;
    if (made)
      event = NewZELKEvent();
    event->FromXML(Node);
    if (made)
      Indexed(FZELKEventsIndex, event);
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
    const bool made = !contact;
    if (made)
      contact = NewZELKContact();
    contact->FromXML(Node);
    if (made)
      Indexed(FZELKContactsIndex, contact);
    contact->SetInfoOnly(FOnlyInfoRequested);
    CountReceived(Kind, Parse);
    return true;
  }
  if (Name == u"group")
  {
    TAnSZELKContGroup* group = NewZELKContGroup();
    group->FromXML(Node);
    Indexed(FZELKContGroupsIndex, group);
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
  // Handled ahead of the check below, as it must be readable while the session is still
  // unverified.
  if (Name == u"checkText")
    return CheckMasterPassword(Node.Text(), Parse) ? TElementRead::Taken : TElementRead::Refused;
  // The check text comes first: nothing of the kind is taken from a phone that has not proved
  // its master password.
  if ((Name == u"password" || Name == u"group" || (Name == u"type" && Depth == 3)) && !SessionRef().Verified())
    throw EPhoneRefused(QStringLiteral("Password data without a check text"));
  if (Name == u"password")
  {
    TAnSPassword* password = PasswordWithID(GetIDFromXML(Node));
    const bool made = !password;
    if (made)
      password = NewPassword();
    password->FromXML(Node);
    if (made)
      Indexed(FPasswordsIndex, password);
    password->SetInfoOnly(FOnlyInfoRequested);
    CountReceived(Kind, Parse);
    return TElementRead::Taken;
  }
  if (Name == u"group")
  {
    TAnSPassGroup* group = NewPassGroup();
    group->FromXML(Node);
    Indexed(FPassGroupsIndex, group);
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
  const bool made = !attachment;
  if (made)
    attachment = NewAttachment();
  attachment->FromXML(Node);
  if (made)
    Indexed(FAttachmentsIndex, attachment);
  // A refused attachment stays in the list with its error and still counts as received, so the
  // progress can reach the total.
  if (attachment->Error() == AttachmentTooLargeError)
    LogOut(QStringLiteral("Attachment %1 refused: larger than %2 bytes")
             .arg(attachment->ID())
             .arg(TAnSAttachment::MaxBytes));
  CountReceived(Kind, Parse);
}

void TAndroidServerExt::ApplyStatus(TKind& Kind, TXMLNode& Status)
{
  // In a notes batch the number may belong to a sheet or to a note or tree, which wait in separate
  // lists. Both are tried, and a list that does not hold the number ignores it.
  ReadStatusElement(Status, [this, &Kind](const QString& opNum, int32_t code) {
    if (Kind.Data == NotesData)
      ProcessSheetStatus(opNum, code);
    ProcessStatus(Kind.Pending, opNum, code);
  });
}

void TAndroidServerExt::ApplyStatuses(TKind& Kind, TXMLNode& Statuses)
{
  // The phone's own answers go first. With operations 1, 2 and 3 pending and only 2 answered, with
  // code 5, item 2 gets error 5, then 1 and 3 are closed with code 0.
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
  // Taking the operation removes it, so a second status for the same number, or one for an unknown
  // number, does nothing.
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
  // As for sheets, an unknown or already answered number is ignored.
  if (!Pending.Take(OpNum, operation))
    return;
  TAnSZELKBaseItem* item = operation.Item;
  // A failed item is neither marked as stored nor removed, even when the operation was a deletion.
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
    // This must stay last: tree, list and category above point to this same item, and their ids
    // are needed to find what depends on them.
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
    // Text that is not well-formed XML goes to the base server, as do messages of types outside 8
    // to 25.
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
  // Only the data and batch types are listed, so 12, 15, 18, 21 and 23 match no flag and end in
  // the log line below.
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
  // False only when the master password check gave up; nothing is sorted, reported or acknowledged
  // then.
  if (!ReadMessage(*command, kind, parse))
    return false;
  // A password page proves the phone first; one without the check text (an empty one would
  // read as a phone without entries) ends the connection.
  if (type == PasswordsData && !SessionRef().Verified())
    throw EPhoneRefused(QStringLiteral("Password data without a check text"));
  // Sorting waits until the whole page is read, since a child may arrive before its parent. It
  // moves the owning pointers, not the items, so plain pointers to items stay valid.
  if (type == TasksData)
    SortByLevel(FTasks);
  if (type == PasswordsData)
    SortByLevel(FPassGroups);
  if (type == ContactsData)
    SortByLevel(FZELKContGroups);
  if (type == NotesData)
    SortByLevel(FNotes);
  const bool data = type == kind.Data;
  // A data page with id 1 does not end the answer: it is acknowledged, and the received event
  // waits for a later page. A request for categories only is never continued, so its page is final
  // even with id 1.
  const bool acknowledge = data && parse.Id == 1 && !(type == CalendarData && FZELKCategoriesOnly);
  LogOut(QStringLiteral("XML Parsed"));
  if (data && (!acknowledge || parse.Cancel))
  {
    // The wait for this type is closed before "next" can open a new one. With 120 ids asked for 50
    // at a time, the final pages of the first two requests lead to another request, and the event
    // comes after the third.
    SessionRef().Done(type);
    if (!FReqItemsList.isEmpty() || (notes && !FReqItemsList2.isEmpty()))
      kind.Get(QStringLiteral("next"));
    else if (kind.Received)
      kind.Received(*this);
  }
  if (type == kind.Batch)
  {
    // Sends the next batch if items remain. If nothing is pending afterwards, the whole store is
    // finished; storing is then unblocked before the handler runs.
    kind.BatchStore(false);
    if (kind.Pending.IsEmpty() && FPendingSheetsOperations.IsEmpty())
    {
      SetStoringBlocked(false);
      if (kind.StatusesReceived)
        kind.StatusesReceived(*this);
    }
  }
  // Cancelling wins over acknowledging, so a cancelled page with id 1 does not ask the phone to go
  // on.
  if (parse.Cancel)
    SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::CancelTransfer));
  else if (acknowledge)
  {
    RequireClient();
    // The acknowledgement carries the request type, not the data type: a to-do page of type 8 is
    // answered with 9 and 1.
    SendText(TCommandMessage::ControlText(kind.Request, 1));
  }
  return true;
}

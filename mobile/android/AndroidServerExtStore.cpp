// The Android server's batches: the changed items of each kind sent to the phone in pages, their
// operations pending until the phone's statuses answer them.
#include "AndroidServerExt.h"

#include <algorithm>

#include "foundation/text/XMLDocument.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"

// Appends one page of List's changed items to Message under the element ListName and returns
// Operations raised by the items put in. The page ends at BatchLimit, which also counts the
// operations passed in, so changed items may remain for another call. A result equal to the value
// passed in means that the section had nothing it could send; the batches use this to move on to
// their next section.
template <class TList>
int TAndroidServerExt::AddSection(TCommandMessage& Message, TList& List, const QString& ListName, bool ClearErrors,
                                  TPending& Pending, int Operations)
{
  // Counting down keeps the indexes still to visit right when RemoveItem takes an item out. An
  // item deleted before the phone ever stored it needs no operation at all.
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
    // An item with an error stays out of the following pages until a call with ClearErrors resets
    // it; otherwise each page would offer it again.
    if (item->Error() != 0 || !(item->Deleted() || item->Updated()))
      continue;
    // Tested at compile time, so the other item types need no Data of their own. A deletion
    // carries no data and passes at any size, and an attachment of exactly MaxBytes is still sent.
    if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, TAnSAttachment>)
      if (!item->Deleted() && item->Data().size() > TAnSAttachment::MaxBytes)
      {
        item->SetError(AttachmentTooLargeError);
        LogOut(
          QStringLiteral("Attachment %1 not sent: larger than %2 bytes").arg(item->ID()).arg(TAnSAttachment::MaxBytes));
        continue;
      }
    // Drawn only after the skips above, so each number belongs to an operation in the message and
    // to its entry in Pending.
    const int64_t opNum = NextOpNum();
    // A deleted item that gets this far is stored on the phone: the first loop has taken the
    // others out.
    if (item->Deleted())
    {
      if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, TAnSPassword> ||
                    std::is_same_v<std::decay_t<decltype(*item)>, TAnSZELKContact>)
        item->RemoveFromAllGroups();
      // The element is named after the list without its last letter: tasks gives task.
      TXMLNode& deleted = AddValue(element, ListName.chopped(1), QString());
      AddValue(deleted, QStringLiteral("opNum"), opNum);
      AddValue(deleted, QStringLiteral("operation"), PhoneMessage::OperationDelete);
      AddValue(deleted, QStringLiteral("id"), item->ID());
      if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, TAnSZELKContFieldType>)
        AddValue(deleted, QStringLiteral("section"), item->Section());
    }
    else
      item->GetXMLDoc(element, item->Stored() ? PhoneMessage::OperationChanged : PhoneMessage::OperationNew, opNum);
    // Pending gets a bare pointer while List keeps the item, so the item must not leave the list
    // before its status is dealt with.
    Pending.Add(opNum, item, false);
    ++Operations;
  }
  // The element was made before it was known whether any item would follow; an empty one is taken
  // out again.
  if (Operations == before)
    Message.Command().ChildNodes().Delete(ListName);
  return Operations;
}

// Reports the progress when Counted, then sends the page and waits for its statuses. A negative
// Added counts the page's operations, any other value is added as it is: with 20 operations, -1
// raises Transfered by 20 and 0 leaves it alone. The report comes before the sending, so its
// callback can still stop this page, and it is made for an empty page too.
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
      // The page is not sent, so no status would ever answer these operations.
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
    // A call with ClearErrors starts the progress afresh, one without it adds to the counts so
    // far. Total holds the tasks alone, because pages of types and lists go uncounted.
    FTasksCounts.Transfered = 0;
    FTasksCounts.Total = static_cast<int32_t>(
      std::count_if(FTasks.begin(), FTasks.end(), [](const auto& t) { return t->Deleted() || t->Updated(); }));
  }
  TCommandMessage message(TasksBatch, 0);
  TKind kind = TasksKind();
  int operations = AddSection(message, FTaskFieldTypes, QStringLiteral("types"), ClearErrors, kind.Pending, 0);
  // One section a message: the lists get their turn only when no field type went out, and the
  // tasks only when no list did. With 3 changed types and 5 changed tasks, this call sends the
  // types and a later one comes to the tasks.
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
    // The size is tested before a sheet is added, so the last one may pass the limit: with a limit
    // of 100 and sheets of 60 each, the second still goes and the third waits. A single sheet
    // larger than the limit can therefore be sent too.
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
  // FNotesCounts.Total counts notes, not sheets, so nothing is added here; the callback still runs
  // and can cancel the page.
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
    // Has to come before AddSection, which writes the events into the message. It goes over all
    // changed events, not just those that fit this page.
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
  // AddSection fills its page from the front of the list, so a type without a parent travels in
  // the same page as the types under it or in an earlier one.
  int operations = AddSection(message, FZELKContFieldTypes, QStringLiteral("types"), ClearErrors, kind.Pending, 0);
  if (operations == 0)
  {
    operations = AddSection(message, FZELKContacts, QStringLiteral("contacts"), ClearErrors, kind.Pending, 0);
    // Added by hand because SendBatch, called uncounted, neither adds nor reports. With pages of
    // 30 and 10 contacts the count rises to 40 unreported, and the first call that reaches the
    // groups reports it.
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
  // Comes before any change of state and covers the whole batch: without a usable password not
  // even field types or groups are sent.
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
  // Only entries count as progress, to match Total. With nothing left in any section the progress
  // is still reported, but no message is sent.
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

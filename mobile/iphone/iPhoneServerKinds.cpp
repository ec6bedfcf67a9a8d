// The contacts and calendars kinds of the iPhone server: their pulls, pushes and statuses.
#include <algorithm>

#include "foundation/text/XMLDocument.h"
#include "mobile/iphone/iPhoneServer.h"
#include "mobile/protocol/CommandMessage.h"

namespace
{
// Moves the owning pointer out before erasing its slot, so the item is destroyed only after the
// vector is whole again. The callers below ignore the result, so the item dies at the end of their
// statement. An item that is not in the list gives null and changes nothing.
template <class T>
std::unique_ptr<T> Take(std::vector<std::unique_ptr<T>>& List, const T* Item)
{
  const auto it = std::find_if(List.begin(), List.end(), [Item](const auto& p) { return p.get() == Item; });
  if (it == List.end())
    return nullptr;
  std::unique_ptr<T> taken = std::move(*it);
  List.erase(it);
  return taken;
}

// The callbacks hold List by reference and read it live, so the list must outlive the push and its
// count may shrink while operations are being added. The cast in the last callback relies on each
// push getting only items of its own list.
template <class T, class TRemove>
TPushList PushList(const char* Name, std::vector<std::unique_ptr<T>>& List, TRemove Remove)
{
  return TPushList{QString::fromLatin1(Name), [&List] { return static_cast<int>(List.size()); },
                   [&List](int index) -> TWireItem* { return List.at(index).get(); },
                   [Remove](TWireItem* item) { Remove(static_cast<T*>(item)); }};
}

// Collects the element children and skips text between the tags. The pointers still belong to
// Parent, so they are valid only while its tree is unchanged.
std::vector<TXMLNode*> Elements(TXMLNode& Parent)
{
  std::vector<TXMLNode*> result;
  for (const auto& child : Parent.ChildNodes())
    if (child->NodeType() == ntElement)
      result.push_back(child.get());
  return result;
}

// Sends one message of a push and waits for its statuses. Containers go first; the items only
// once no container is left. CountContainers: a container message counts as sent too.
struct TPushKind
{
  int Type;
  TPushList Containers;
  TPushList Items;
  TPendingOperations& Pending;
  TTransferCounts& Counts;
  const TiPhoneServer::TiPSOnItemsTransfered& OnSentCount;
  bool CountContainers;
};
}

bool TiPhoneServer::IsKindMessage(int Type)
{
  return Type == PhoneMessage::ContactsData || Type == PhoneMessage::ContactsPush ||
         Type == PhoneMessage::CalendarsData || Type == PhoneMessage::CalendarsPush;
}

void TiPhoneServer::ClearKindsPending()
{
  FPendingContactOperations.Clear();
  FPendingCalendarsOperations.Clear();
}

TiPSContact* TiPhoneServer::NewContact()
{
  FContacts.push_back(std::make_unique<TiPSContact>(*this));
  return FContacts.back().get();
}

TiPSContGroup* TiPhoneServer::NewContGroup()
{
  FContGroups.push_back(std::make_unique<TiPSContGroup>(*this));
  return FContGroups.back().get();
}

TiPSCalendar* TiPhoneServer::NewCalendar()
{
  FCalendars.push_back(std::make_unique<TiPSCalendar>(*this));
  return FCalendars.back().get();
}

TiPSEvent* TiPhoneServer::NewEvent()
{
  FEvents.push_back(std::make_unique<TiPSEvent>(*this));
  // The default calendar can be null here: GetCalendars resets it, and so does removing that
  // calendar.
  FEvents.back()->SetCalendar(FDefaultCalendar);
  return FEvents.back().get();
}

TiPSCalendar* TiPhoneServer::FindCalendarByID(const QString& ID) const
{
  for (const auto& calendar : FCalendars)
    if (calendar->ID() == ID)
      return calendar.get();
  return nullptr;
}

TiPSContGroup* TiPhoneServer::FindContGroupByID(int32_t ID) const
{
  // Zero stands for no id; HandleContactStatus likewise refuses it as the id of a new item.
  if (ID == 0)
    return nullptr;
  for (const auto& group : FContGroups)
    if (group->IntID() == ID)
      return group.get();
  return nullptr;
}

void TiPhoneServer::RemoveContact(TiPSContact* Contact)
{
  // The pending operations hold plain pointers, so they must let go of the contact before Take
  // frees it.
  FPendingContactOperations.Forget(Contact);
  Take(FContacts, Contact);
}

void TiPhoneServer::RemoveContGroup(TiPSContGroup* Group)
{
  // The contacts leave the group while it still exists; freeing it first would leave them with a
  // dangling pointer.
  for (const auto& contact : FContacts)
    contact->RemoveFromGroup(Group);
  FPendingContactOperations.Forget(Group);
  Take(FContGroups, Group);
}

void TiPhoneServer::RemoveCalendar(TiPSCalendar* Calendar)
{
  // As contacts leave a removed group, events leave a removed calendar.
  for (const auto& event : FEvents)
    if (event->Calendar() == Calendar)
      event->SetCalendar(nullptr);
  // NewEvent hands this pointer to each new event, so it must not outlive the calendar.
  if (FDefaultCalendar == Calendar)
    FDefaultCalendar = nullptr;
  FPendingCalendarsOperations.Forget(Calendar);
  Take(FCalendars, Calendar);
}

void TiPhoneServer::RemoveEvent(TiPSEvent* Event)
{
  FPendingCalendarsOperations.Forget(Event);
  Take(FEvents, Event);
}

void TiPhoneServer::GetContacts()
{
  // Pending operations point at the items, so they go before the items do. The lists are emptied
  // before the client is checked, so they are empty even when that check fails.
  FPendingContactOperations.Clear();
  FContacts.clear();
  FContGroups.clear();
  ClearReceiveBuffer();
  RequireClient();
  // The expectation is set before the request goes out, so it is in place when the answer arrives.
  FSession.Expect(PhoneMessage::ContactsData);
  SendText(TCommandMessage::ControlText(PhoneMessage::ContactsRequest, 0));
}

void TiPhoneServer::GetCalendars(TDateTime StartDate, TDateTime EndDate, bool ShowRecurrences)
{
  FPendingCalendarsOperations.Clear();
  // Events go before the calendars they point to, and the default calendar is reset before its
  // target is freed.
  FEvents.clear();
  FDefaultCalendar = nullptr;
  FCalendars.clear();
  ClearReceiveBuffer();
  RequireClient();
  FSession.Expect(PhoneMessage::CalendarsData);
  TCommandMessage message(PhoneMessage::CalendarsRequest, 0);
  AddTimeStamp(message.Command(), QStringLiteral("startDate"), StartDate, false);
  AddTimeStamp(message.Command(), QStringLiteral("endDate"), EndDate, false);
  AddValue(message.Command(), QStringLiteral("showRecurrences"), ShowRecurrences ? 1 : 0);
  SendText(message.Text());
}

// Handles both directions of a kind. A data message fills the lists and then asks for the next
// portion or ends the pull; an answer to a push settles its operations and then sends the next
// batch. The child elements are handled in document order.
void TiPhoneServer::ParseKindMessage(TXMLNode& Command, int Type)
{
  const bool contacts = Type == PhoneMessage::ContactsData || Type == PhoneMessage::ContactsPush;
  const bool data = Type == PhoneMessage::ContactsData || Type == PhoneMessage::CalendarsData;
  TTransferCounts& counts = contacts ? FContactsCounts : FEventsCounts;
  bool moreFollows = false, cancel = false;
  for (TXMLNode* child : Elements(Command))
  {
    const QString name = child->NodeName();
    // The value 1 announces another portion; without this element the message counts as the last
    // one.
    if (name == u"id" && data)
      moreFollows = ToInteger(child->Text(), name) == 1;
    else if (name == u"count" && data)
    {
      // A count restarts the progress, and messages without one add to it. With a count of 250 and
      // 100 contacts the progress is 100 of 250; another 100 without a count makes it 200.
      counts.Total = static_cast<int32_t>(ToInteger(child->Text(), name));
      counts.Transfered = 0;
    }
    else if (name == u"groups" && Type == PhoneMessage::ContactsData)
    {
      for (TXMLNode* element : Elements(*child))
        NewContGroup()->FromXML(*element);
    }
    else if (name == u"calendars" && Type == PhoneMessage::CalendarsData)
    {
      for (TXMLNode* element : Elements(*child))
        NewCalendar()->FromXML(*element);
    }
    else if ((name == u"contacts" && Type == PhoneMessage::ContactsData) ||
             (name == u"events" && Type == PhoneMessage::CalendarsData))
    {
      const auto items = Elements(*child);
      for (TXMLNode* element : items)
        if (contacts)
          NewContact()->FromXML(*element);
        else
          NewEvent()->FromXML(*element);
      // Counted after the whole block has been read, so the owner hears of progress once per block
      // and may set cancel, which is acted on after the loop.
      counts.Transfered += static_cast<int32_t>(items.size());
      const TiPSOnItemsTransfered& received = contacts ? OnContactsReceivedCount : OnEventsReceivedCount;
      if (received)
        received(counts.Transfered, counts.Total, cancel);
    }
    else if (name == u"statuses" && !data)
    {
      for (TXMLNode* status : Elements(*child))
        if (status->NodeName() == u"status")
        {
          if (contacts)
            HandleContactStatus(*status);
          else
            HandleCalendarStatus(*status);
        }
    }
  }
  LogOut(QStringLiteral("XML Parsed"));
  if (data)
  {
    // A cancelled pull ends like a complete one, so the owner still gets its received event and
    // has to check for the cancellation itself. The expectation is closed before the event because
    // the handler may at once request another kind.
    if (!moreFollows || cancel)
    {
      FSession.Done(Type);
      const TNotifyEvent& received = contacts ? OnContactsReceived : OnCalendarsReceived;
      if (received)
        received(*this);
    }
    if (cancel)
    {
      SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::CancelTransfer));
      LogOut(QStringLiteral("Cancelling transfer..."));
    }
    else if (moreFollows)
    {
      // The argument 1 asks for the next portion; GetContacts and GetCalendars send 0 to begin a
      // pull.
      SendText(
        TCommandMessage::ControlText(contacts ? PhoneMessage::ContactsRequest : PhoneMessage::CalendarsRequest, 1));
      LogOut(QStringLiteral("Requesting data..."));
    }
    return;
  }
  if (contacts)
  {
    // Passing false keeps the errors and the running counts, as this continues the same push. If
    // the call leaves nothing pending, the push is over, by completion or by cancellation, and
    // only then is storing unblocked and the owner told.
    BatchStoreContacts(false);
    if (FPendingContactOperations.IsEmpty())
    {
      SetStoringBlocked(false);
      if (OnContactStatusesReceived)
        OnContactStatusesReceived(*this);
    }
  }
  else
  {
    BatchStoreCalendars(false);
    if (FPendingCalendarsOperations.IsEmpty())
    {
      SetStoringBlocked(false);
      if (OnCalendarsStatusesReceived)
        OnCalendarsStatusesReceived(*this);
    }
  }
}

namespace
{
// The pending operation a status answers, when it succeeded; a failed one keeps its code as the
// item's error and is logged.
bool Succeeded(TiPhoneServer& Server, TXMLNode& Status, TPendingOperations& Pending,
               TPendingOperations::TOperation& Operation, TStatusReply& Reply)
{
  Reply = ReadStatus(Status);
  // A status whose number matches no pending operation is ignored.
  if (!Pending.Take(Reply.OpNum, Operation))
    return false;
  if (Reply.Code == 0)
    return true;
  // The callers stop on false, so a failed item keeps its updated mark, and a failed deletion
  // leaves the item in its list.
  Operation.Item->SetError(Reply.Code);
  Server.LogOut(QStringLiteral("Operation #%1 error %2: %3").arg(Reply.OpNum).arg(Reply.Code).arg(Reply.Description));
  return false;
}

// A new item the phone confirmed without its id keeps an error: sending it again would only
// bring the same answer, so it waits for the next push.
void NoRecordID(TiPhoneServer& Server, const TStatusReply& Reply, TWireItem& Item)
{
  Item.SetError(NoRecordIDError);
  Server.LogOut(
    QStringLiteral("Operation #%1 error %2: no recordId for a new item").arg(Reply.OpNum).arg(NoRecordIDError));
}
}

void TiPhoneServer::HandleContactStatus(TXMLNode& Status)
{
  TStatusReply reply;
  TPendingOperations::TOperation operation;
  if (!Succeeded(*this, Status, FPendingContactOperations, operation, reply))
    return;
  TWireItem& item = *operation.Item;
  // The container flag tells which type the item really is, so it must pick the cast. The item is
  // freed by the removal, hence the return before anything else touches it.
  if (item.Deleted())
  {
    if (operation.Container)
      RemoveContGroup(static_cast<TiPSContGroup*>(&item));
    else
      RemoveContact(static_cast<TiPSContact*>(&item));
    return;
  }
  if (item.ID().isEmpty())
  {
    bool ok = false;
    // Contact ids are numbers and are stored in plain decimal form: "042" becomes "42", while
    // "abc" or "0" counts as no id. An item that already has an id keeps it.
    const int32_t id = reply.RecordID.toInt(&ok);
    if (!ok || id == 0)
    {
      NoRecordID(*this, reply, item);
      return;
    }
    item.SetID(QString::number(id));
  }
  item.SetUpdated(false);
}

void TiPhoneServer::HandleCalendarStatus(TXMLNode& Status)
{
  TStatusReply reply;
  TPendingOperations::TOperation operation;
  if (!Succeeded(*this, Status, FPendingCalendarsOperations, operation, reply))
    return;
  TWireItem& item = *operation.Item;
  if (item.Deleted())
  {
    if (operation.Container)
      RemoveCalendar(static_cast<TiPSCalendar*>(&item));
    else
      RemoveEvent(static_cast<TiPSEvent*>(&item));
    return;
  }
  // An event takes the id the phone gives, also in place of the one it had; a calendar only
  // when it has none.
  if (!reply.RecordID.isEmpty() && (!operation.Container || item.ID().isEmpty()))
    item.SetID(reply.RecordID);
  // Still empty only when neither the item nor the status had an id. The updated mark then stays
  // set.
  if (item.ID().isEmpty())
  {
    NoRecordID(*this, reply, item);
    return;
  }
  item.SetUpdated(false);
}

void TiPhoneServer::BatchStoreContacts(bool ClearErrors)
{
  RequireClient();
  LogOut(QStringLiteral("BatchStoreContacts..."));
  TPushList groups = PushList("groups", FContGroups, [this](TiPSContGroup* group) { RemoveContGroup(group); });
  TPushList contacts = PushList("contacts", FContacts, [this](TiPSContact* contact) { RemoveContact(contact); });
  // True marks the start of a push, so the totals are taken once here; the follow-up batches pass
  // false and only add to them.
  if (ClearErrors)
  {
    FContactsCounts.Transfered = 0;
    FContactsCounts.Total = CountPushOperations(contacts);
    LogOut(QStringLiteral("Total contacts to send: ") + QString::number(FContactsCounts.Total));
  }
  BatchStoreKind(PhoneMessage::ContactsPush, groups, contacts, FPendingContactOperations, FContactsCounts,
                 OnContactsSentCount, ClearErrors, true);
}

void TiPhoneServer::BatchStoreCalendars(bool ClearErrors)
{
  RequireClient();
  TPushList calendars = PushList("calendars", FCalendars, [this](TiPSCalendar* calendar) { RemoveCalendar(calendar); });
  TPushList events = PushList("events", FEvents, [this](TiPSEvent* event) { RemoveEvent(event); });
  // As with contacts, the totals are fixed at the start of the push, before operations are
  // confirmed and drop out of the count.
  if (ClearErrors)
  {
    FEventsCounts.Transfered = 0;
    FEventsCounts.Total = CountPushOperations(events);
  }
  BatchStoreKind(PhoneMessage::CalendarsPush, calendars, events, FPendingCalendarsOperations, FEventsCounts,
                 OnEventsSentCount, ClearErrors, false);
}

// Sends at most one message per call; the answer to it makes ParseKindMessage call again. With 3
// changed groups and 5 contacts, all within the limit, the first call sends the groups, the second
// finds no group left and sends the contacts, and the third finds nothing and leaves Pending
// empty, which ends the push.
void TiPhoneServer::BatchStoreKind(int Type, const TPushList& Containers, const TPushList& Items,
                                   TPendingOperations& Pending, TTransferCounts& Counts,
                                   const TiPSOnItemsTransfered& OnSentCount, bool ClearErrors, bool CountContainers)
{
  Pending.Clear();
  TCommandMessage message(Type, 0);
  int operations =
    AddPushOperations(message.Command(), Containers, true, ClearErrors, PushLimit, OpNumCounterRef(), Pending);
  // Items wait until no container operation is left, so the statuses that give new containers
  // their ids have been handled by then.
  const bool itemPhase = operations == 0;
  if (itemPhase)
    operations = AddPushOperations(message.Command(), Items, false, ClearErrors, PushLimit, OpNumCounterRef(), Pending);
  if (itemPhase || CountContainers)
  {
    // The count includes the operations about to be sent, as the owner is told before the message
    // goes out. In the item phase it is told even when nothing is left to send.
    Counts.Transfered += operations;
    bool cancel = false;
    if (OnSentCount)
      OnSentCount(Counts.Transfered, Counts.Total, cancel);
    if (cancel)
    {
      // The message is dropped unsent. Its operations must go too, since an empty Pending is how
      // ParseKindMessage sees that the push has ended.
      Pending.Clear();
      return;
    }
  }
  if (operations == 0)
    return;
  SendText(message.Text());
  WaitForStatuses();
}

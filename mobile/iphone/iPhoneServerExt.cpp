/*
 * Adds tasks and passwords to the phone server: it keeps their lists, pulls them page by page and
 * pushes changes in batches. A pull empties the lists and sends a request; ParseData then fills
 * them from each page and asks for the next until the last has come. A push leaves operations
 * pending, HandleStatus settles them by their opNum, and ParseData sends the next batch. Messages
 * of other kinds go on to the base class. Password entries are taken only once ReadCheckText has
 * verified the session, and the ID indexes have to be told when their lists change.
 */
#include "iPhoneServerExt.h"

#include <algorithm>

#include "foundation/text/XMLDocument.h"
#include "foundation/text/XMLPullReader.h"
#include "mobile/protocol/WireItem.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"

namespace
{
template <class T>
T* Append(std::vector<std::unique_ptr<T>>& list, TiPhoneServerExt& server)
{
  // The list owns the item and the caller borrows it. The pointer stays valid while the vector
  // grows, because only the unique_ptr moves.
  list.push_back(std::make_unique<T>(server));
  return list.back().get();
}

template <class T>
std::unique_ptr<T> Take(std::vector<std::unique_ptr<T>>& list, const T* item)
{
  const auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
  if (it == list.end())
    return nullptr;
  // Moved out before the erase, so the item is freed only when the caller drops the result, with
  // the list already in order. An item that is not in the list gives null.
  std::unique_ptr<T> taken = std::move(*it);
  list.erase(it);
  return taken;
}

// Parents before children; a looping chain counts as top level. The levels are taken once,
// before the sort, never inside its comparisons.
template <class T>
void SortByLevel(std::vector<std::unique_ptr<T>>& list)
{
  SortByChainLevel(
    list, [](const std::unique_ptr<T>& item) { return static_cast<const T*>(item.get()); },
    [](const T* item) { return static_cast<const T*>(item->Parent()); });
}

template <class T>
TPushList PushListOf(const QString& name, std::vector<std::unique_ptr<T>>& list, std::function<void(TWireItem*)> remove)
{
  // The functions hold a reference to the list and read its size and items at the time of the
  // call, so removals in between are seen. The result must not outlive the list.
  return TPushList{name, [&list] { return static_cast<int>(list.size()); },
                   [&list](int index) -> TWireItem* { return list.at(index).get(); }, std::move(remove)};
}
}

// The state of one message while the extension reads it.
struct TiPhoneServerExt::TParse
{
  // Zero stands for no type yet, and ReadCheckText sets it back to zero to have the rest of a page
  // ignored.
  int Type = 0;
  // Set when the message turned out to be one for this class; while it is false at the end, the
  // whole text goes to the base.
  bool Own = false;
  bool IdHandled = false;
  bool MoreFollows = false;
  // Passed by reference to the owner's count handlers, which set it to stop the transfer.
  bool Cancel = false;
  // True only for the page that carried the matching check text; it decides how the next page is
  // requested.
  bool CheckAccepted = false;
  bool CheckRead = false;
};

TiPhoneServerExt::TiPhoneServerExt() = default;

TiPhoneServerExt::~TiPhoneServerExt()
{
  // The base's destruction tells the phone the sync is done and stops; the items go after.
  try
  {
    SyncDone();
  }
  catch (const std::exception&)
  {
  }
  // Stop calls the virtual ClearPending, which reaches this class only while its own part exists.
  // The base destructor then finds the server inactive.
  Stop();
}

void TiPhoneServerExt::Start()
{
  TiPhoneServer::Start();
  // When the base raises because the port cannot be opened, the password state stays as it was.
  FMasterPasswordChecked = false;
  FMasterPassword.clear();
}

void TiPhoneServerExt::ListsChanged()
{
  // All three are told together, whichever list changed. Passwords have no index, as they are not
  // looked up by ID here.
  FTaskListsIndex.Changed();
  FTasksIndex.Changed();
  FPassGroupsIndex.Changed();
}

void TiPhoneServerExt::ClearPending()
{
  // Called by the base at start, at stop and for a new connection; the pending contacts and
  // calendars are emptied separately by ClearKindsPending.
  FPendingTasksOperations.Clear();
  FPendingPasswordsOperations.Clear();
}

void TiPhoneServerExt::ClearItems()
{
  TiPhoneServer::ClearItems();
  // Tasks go before their lists and passwords before their groups, so no item is left pointing at
  // a freed container. The indexes are told after each step, before anything could look up an ID
  // in a list just emptied.
  FTasks.clear();
  ListsChanged();
  FTaskLists.clear();
  ListsChanged();
  FPasswords.clear();
  ListsChanged();
  FPassGroups.clear();
  ListsChanged();
  // The proof belongs to one connection; the next phone has to bring its own check text.
  FMasterPasswordChecked = false;
}

qsizetype TiPhoneServerExt::ItemsHeld() const
{
  return TiPhoneServer::ItemsHeld() +
         static_cast<qsizetype>(FTasks.size() + FTaskLists.size() + FPasswords.size() + FPassGroups.size());
}

bool TiPhoneServerExt::AwaitsStatuses(int Type) const
{
  if (Type == PhoneMessage::TasksPush)
    return !FPendingTasksOperations.IsEmpty();
  if (Type == PhoneMessage::PasswordsPush)
    return !FPendingPasswordsOperations.IsEmpty();
  // Contacts and calendars are answered by the base, which gives false for types it does not know.
  return TiPhoneServer::AwaitsStatuses(Type);
}

TiPSTaskList* TiPhoneServerExt::NewTaskList()
{
  auto* item = Append(FTaskLists, *this);
  // Only the new item is announced here, still without data from the phone. ParseData calls Added
  // once FromXML has filled it.
  FTaskListsIndex.Appended(FTaskLists, item);
  return item;
}

TiPSTaskList* TiPhoneServerExt::TaskListWithID(const QString& ListID) const
{
  return FTaskListsIndex.Find(FTaskLists, ListID);
}

TiPSTask* TiPhoneServerExt::NewTask()
{
  auto* item = Append(FTasks, *this);
  FTasksIndex.Appended(FTasks, item);
  return item;
}

TiPSTask* TiPhoneServerExt::TaskWithID(const QString& TaskID) const
{
  return FTasksIndex.Find(FTasks, TaskID);
}

TiPSPassGroup* TiPhoneServerExt::NewPassGroup()
{
  auto* item = Append(FPassGroups, *this);
  FPassGroupsIndex.Appended(FPassGroups, item);
  return item;
}

TiPSPassGroup* TiPhoneServerExt::PassGroupWithID(const QString& GroupID) const
{
  return FPassGroupsIndex.Find(FPassGroups, GroupID);
}

TiPSPassword* TiPhoneServerExt::NewPassword()
{
  return Append(FPasswords, *this);
}

void TiPhoneServerExt::RemoveTaskList(TiPSTaskList* List)
{
  ListsChanged();
  // Going downwards keeps the remaining positions valid, because RemoveTask erases the element at
  // i. The count is tested again before each access in case the list has shrunk further.
  for (int i = TasksCount() - 1; i >= 0; --i)
    if (i < TasksCount() && FTasks[i]->List() == List)
      RemoveTask(FTasks[i].get());
  // Pending operations hold plain pointers to items, so this one is forgotten before Take frees
  // it; a late status for it then finds nothing.
  FPendingTasksOperations.Forget(List);
  Take(FTaskLists, List);
}

void TiPhoneServerExt::RemoveTask(TiPSTask* Task)
{
  ListsChanged();
  // Subtasks are kept and move to the top level: removing a task with two subtasks leaves both
  // without a parent.
  for (const auto& task : FTasks)
    if (task->Parent() == Task)
      task->SetParent(nullptr);
  FPendingTasksOperations.Forget(Task);
  Take(FTasks, Task);
}

void TiPhoneServerExt::RemovePassGroup(TiPSPassGroup* Group)
{
  ListsChanged();
  // Unlike the tasks of a removed list, the passwords of a removed group survive without a group,
  // and its subgroups move to the top level.
  for (const auto& password : FPasswords)
    if (password->Group() == Group)
      password->SetGroup(nullptr);
  for (const auto& group : FPassGroups)
    if (group->Parent() == Group)
      group->SetParent(nullptr);
  FPendingPasswordsOperations.Forget(Group);
  Take(FPassGroups, Group);
}

void TiPhoneServerExt::RemovePassword(TiPSPassword* Password)
{
  ListsChanged();
  FPendingPasswordsOperations.Forget(Password);
  Take(FPasswords, Password);
}

void TiPhoneServerExt::GetTasks()
{
  FPendingTasksOperations.Clear();
  FTasks.clear();
  ListsChanged();
  FTaskLists.clear();
  ListsChanged();
  // Drops what is left of an earlier transfer, so that old bytes are not read as the start of the
  // new answer.
  ClearReceiveBuffer();
  // The lists are already empty when this raises for want of a phone.
  RequireClient();
  // The session must expect the data before the request goes out, or the answer would count as out
  // of turn. Code 0 starts the pull; ParseData asks for later pages with 1.
  SessionRef().Expect(PhoneMessage::TasksData);
  SendText(TCommandMessage::ControlText(PhoneMessage::TasksRequest, 0));
}

void TiPhoneServerExt::GetPasswords(const QString& MasterPassword)
{
  // The limit is in UTF-8 bytes, not characters: a password of ten letters such as é takes twenty.
  // The refusal comes before anything is emptied, so the earlier entries survive it.
  if (MasterPassword.toUtf8().size() > PhoneCipher::MaxPasswordBytes)
    PhoneCipher::Encrypt(MasterPassword, QString());  // raises the clear refusal
  FMasterPasswordChecked = false;
  FMasterPassword = MasterPassword;
  FPendingPasswordsOperations.Clear();
  FPasswords.clear();
  ListsChanged();
  FPassGroups.clear();
  ListsChanged();
  ClearReceiveBuffer();
  RequireClient();
  // Awaited before the request is sent, as in GetTasks. The pull opens with code 2, and ParseData
  // goes on with 0 or 1.
  SessionRef().Expect(PhoneMessage::PasswordsData);
  SendText(TCommandMessage::ControlText(PhoneMessage::PasswordsRequest, 2));
}

void TiPhoneServerExt::ReadCheckText(const QString& Encrypted, TParse& Parse)
{
  Parse.CheckRead = true;
  // The password is not compared itself: the phone's text, deciphered with the owner's password,
  // has to give the known check text.
  FMasterPasswordChecked = PhoneCipher::Decrypt(FMasterPassword, Encrypted) == PhoneCipher::CheckText();
  if (FMasterPasswordChecked)
  {
    Parse.CheckAccepted = true;
    // This also opens the way for contacts, calendars and tasks, whose data HandleMessage refuses
    // until the session is verified.
    SessionRef().Verify();
    return;
  }
  if (Encrypted.trimmed().isEmpty())
    throw EPhoneRefused(QStringLiteral("No master password on client"));
  if (!OnWrongMasterPassword)
    throw EPhoneRefused(QStringLiteral("Wrong password"));
  // The rest of the message was enciphered with another password: it is ignored, and the
  // owner decides how to go on: it asks again (the pull is awaited anew) or gives up, and the
  // connection ends.
  Parse.Type = 0;
  // Ended before the handler runs: if that calls GetPasswords with another password, the data is
  // expected again and the connection goes on.
  SessionRef().Done(PhoneMessage::PasswordsData);
  OnWrongMasterPassword(*this);
  if (!SessionRef().Expects(PhoneMessage::PasswordsData))
    throw EPhoneRefused(QStringLiteral("Wrong password"));
}

bool TiPhoneServerExt::ParseData(const QString& Text)
{
  // A page may hold thousands of items: it is read a part at a time, and only each item (or
  // other element of the command) is built as nodes, read and freed before the next. The text is
  // read whole first, unless that was done for its envelope, so that nothing is taken from a
  // message that cannot be read.
  try
  {
    TXMLPullReader check(ReadWhole(Text) ? QString() : Text);
    while (check.ReadNext() != TXMLPullReader::tkEndOfText)
    {
    }
  }
  catch (const std::exception&)
  {
    // Text that cannot be read is left to the base, which logs what its own reading raises and
    // returns false.
    return TiPhoneServer::ParseData(Text);
  }
  TXMLPullReader reader(Text);
  while (reader.ReadNext() != TXMLPullReader::tkEndOfText && reader.Token() != TXMLPullReader::tkStartElement)
  {
  }
  if (reader.Token() != TXMLPullReader::tkStartElement || reader.Name() != u"command")
    return TiPhoneServer::ParseData(Text);

  TParse parse;
  // The elements inside the one the reader stands at, each built and handed over in turn.
  auto elements = [&reader](const std::function<void(TXMLNode&)>& take) {
    int count = 0;
    // The depth is noted before reading on, so the loop ends at the end tag of this element and
    // not at that of a nested one. An element without children gives 0.
    const int depth = reader.Depth();
    while (reader.ReadNext() != TXMLPullReader::tkEndOfText &&
           !(reader.Depth() == depth && reader.Token() == TXMLPullReader::tkEndElement))
      if (reader.Token() == TXMLPullReader::tkStartElement)
      {
        ++count;
        take(*TXMLNode::ReadElement(reader));
      }
    return count;
  };
  try
  {
    while (reader.ReadNext() != TXMLPullReader::tkEndOfText &&
           !(reader.Depth() == 1 && reader.Token() == TXMLPullReader::tkEndElement))
    {
      if (reader.Token() != TXMLPullReader::tkStartElement)
        continue;
      const QString name = reader.Name();
      // Elements are judged by the type read so far, so the type has to come first; data before it
      // is skipped.
      const int type = parse.Type;
      if (name == u"type")
        parse.Type = static_cast<int>(ToInteger(reader.ReadElementText(), name));
      else if (name == u"id" && (type == PhoneMessage::TasksData || type == PhoneMessage::PasswordsData))
      {
        // An id of 1 announces another page; any other number makes this the last one.
        parse.MoreFollows = ToInteger(reader.ReadElementText(), name) == 1;
        parse.Own = true;
        parse.IdHandled = true;
      }
      else if (name == u"count" && (type == PhoneMessage::TasksData || type == PhoneMessage::PasswordsData))
      {
        TTransferCounts& counts = type == PhoneMessage::TasksData ? FTasksCounts : FPasswordsCounts;
        counts.Total = static_cast<int32_t>(ToInteger(reader.ReadElementText(), name));
        // A page that brings a count starts the tally anew, while pages without one add to it.
        counts.Transfered = 0;
      }
      else if (name == u"taskLists" && type == PhoneMessage::TasksData)
        elements([this](TXMLNode& element) {
          TiPSTaskList* item = NewTaskList();
          item->FromXML(element);
          // Added follows FromXML, because the element has to be read before the index can know
          // the list's ID.
          FTaskListsIndex.Added(item);
        });
      else if (name == u"tasks" && type == PhoneMessage::TasksData)
      {
        const int items = elements([this](TXMLNode& element) {
          TiPSTask* item = NewTask();
          item->FromXML(element);
          FTasksIndex.Added(item);
        });
        // The pages of a pull gather in one list, so the whole list is put in order again after
        // each: a page may bring the parent of a task that came earlier.
        SortByLevel(FTasks);
        // With a total of 80 and pages of 50 and 30 tasks, the owner is told 50 of 80 and then 80
        // of 80.
        FTasksCounts.Transfered += items;
        if (OnTasksReceivedCount)
          OnTasksReceivedCount(FTasksCounts.Transfered, FTasksCounts.Total, parse.Cancel);
      }
      else if ((name == u"passwordGroups" || name == u"passwords") && type == PhoneMessage::PasswordsData &&
               !SessionRef().Verified())
        // The check text comes first: nothing of the kind is taken from a phone that has not
        // proved its master password.
        throw EPhoneRefused(QStringLiteral("Password data without a check text"));
      else if (name == u"passwordGroups" && type == PhoneMessage::PasswordsData)
      {
        elements([this](TXMLNode& element) {
          TiPSPassGroup* item = NewPassGroup();
          item->FromXML(element);
          FPassGroupsIndex.Added(item);
        });
        SortByLevel(FPassGroups);
      }
      else if (name == u"passwords" && type == PhoneMessage::PasswordsData)
      {
        FPasswordsCounts.Transfered += elements([this](TXMLNode& element) { NewPassword()->FromXML(element); });
        if (OnPasswordsReceivedCount)
          OnPasswordsReceivedCount(FPasswordsCounts.Transfered, FPasswordsCounts.Total, parse.Cancel);
      }
      else if (name == u"checkText" && type == PhoneMessage::PasswordsData)
        ReadCheckText(reader.ReadElementText(), parse);
      else if (name == u"statuses" && (type == PhoneMessage::TasksPush || type == PhoneMessage::PasswordsPush))
      {
        parse.Own = true;
        // Each status is settled as it is read; the next batch is sent only after the whole
        // message, further down.
        elements([&](TXMLNode& status) {
          if (status.NodeName() == u"status")
            HandleStatus(status, type == PhoneMessage::TasksPush ? FPendingTasksOperations : FPendingPasswordsOperations);
        });
      }
      else
        reader.SkipElement();
    }
  }
  catch (...)
  {
    if (parse.IdHandled)
      LogOut(QStringLiteral("XML Parsed"));
    // Exceptions pass through here, where the base's ParseData turns them into false. That lets
    // EPhoneRefused reach OnClientRead, which closes the connection.
    throw;
  }
  if (!parse.Own)
    return TiPhoneServer::ParseData(Text);

  LogOut(QStringLiteral("XML Parsed"));
  const bool data = parse.Type == PhoneMessage::TasksData || parse.Type == PhoneMessage::PasswordsData;
  // A password page proves the phone first; one without the check text (an empty one would
  // read as a phone without entries) ends the connection.
  if (parse.Type == PhoneMessage::PasswordsData && !SessionRef().Verified())
    throw EPhoneRefused(QStringLiteral("Password data without a check text"));
  // A cancelled transfer ends like a complete one, so the owner is told in both cases. Done comes
  // before the handler, as it would otherwise undo the expectation of a new pull started there.
  if (data && (!parse.MoreFollows || parse.Cancel))
  {
    SessionRef().Done(parse.Type);
    const TNotifyEvent& received = parse.Type == PhoneMessage::TasksData ? OnTasksReceived : OnPasswordsReceived;
    if (received)
      received(*this);
  }
  if (parse.Type == PhoneMessage::TasksPush)
  {
    // Sends the next batch without resetting errors or counts and returns at once if the first
    // call is still waiting. With 45 changed tasks and 20 operations a message, the batches are
    // 20, 20 and 5; after the last statuses nothing is pending, and clearing the flag ends that
    // wait.
    BatchStoreTasks(false);
    if (FPendingTasksOperations.IsEmpty())
    {
      SetStoringBlocked(false);
      if (OnTasksStatusesReceived)
        OnTasksStatusesReceived(*this);
    }
  }
  else if (parse.Type == PhoneMessage::PasswordsPush)
  {
    // Passwords follow the same steps as tasks: next batch first, and the wait ends once nothing
    // is pending.
    BatchStorePasswords(false);
    if (FPendingPasswordsOperations.IsEmpty())
    {
      SetStoringBlocked(false);
      if (OnPasswordsStatusesReceived)
        OnPasswordsStatusesReceived(*this);
    }
  }
  // Cancelling goes before asking for more, so no further page is requested even when the phone
  // announced one.
  if (data && parse.Cancel)
  {
    SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::CancelTransfer));
    LogOut(QStringLiteral("Cancelling transfer..."));
  }
  else if (data && parse.MoreFollows)
  {
    // An owner's handler may have closed the connection while the page was read.
    RequireClient();
    // The page with the accepted check text is answered with code 0, the password pages after it
    // with 1.
    if (parse.Type == PhoneMessage::TasksData)
      SendText(TCommandMessage::ControlText(PhoneMessage::TasksRequest, 1));
    else
      SendText(TCommandMessage::ControlText(PhoneMessage::PasswordsRequest, parse.CheckAccepted ? 0 : 1));
    LogOut(QStringLiteral("Requesting data..."));
  }
  return true;
}

void TiPhoneServerExt::HandleStatus(TXMLNode& Status, TPendingOperations& Pending)
{
  const TStatusReply reply = ReadStatus(Status);
  TPendingOperations::TOperation operation;
  // The number is unknown, was answered before, or its item has been removed meanwhile: there is
  // nothing left to settle.
  if (!Pending.Take(reply.OpNum, operation))
    return;
  TWireItem* item = operation.Item;
  if (reply.Code != 0)
  {
    // The item keeps its updated or deleted mark, as the phone did not carry out the change.
    item->SetError(reply.Code);
    LogOut(QStringLiteral("Operation #%1 error %2: %3").arg(reply.OpNum).arg(reply.Code).arg(reply.Description));
    return;
  }
  // A deleted item stays in its list until the phone confirms. One pending set holds containers
  // and items alike, so the actual type picks the remove method, which frees the item; it must not
  // be touched afterwards.
  if (item->Deleted())
  {
    if (auto* list = dynamic_cast<TiPSTaskList*>(item))
      RemoveTaskList(list);
    else if (auto* task = dynamic_cast<TiPSTask*>(item))
      RemoveTask(task);
    else if (auto* group = dynamic_cast<TiPSPassGroup*>(item))
      RemovePassGroup(group);
    else if (auto* password = dynamic_cast<TiPSPassword*>(item))
      RemovePassword(password);
    return;
  }
  // An empty ID marks an item new to the phone, whose answer has to bring the ID under which later
  // changes are sent.
  if (item->ID().isEmpty())
  {
    if (reply.RecordID.isEmpty())
    {
      // Sending it again would only bring the same answer: it fails until the next push.
      item->SetError(NoRecordIDError);
      LogOut(
        QStringLiteral("Operation #%1 error %2: no recordId for a new item").arg(reply.OpNum).arg(NoRecordIDError));
      return;
    }
    item->SetID(reply.RecordID);
    // The item can now be found by its new ID, so the indexes have to take notice.
    ListsChanged();
  }
  // Reached only on success, so a failed change remains marked as updated.
  item->SetUpdated(false);
}

TPushList TiPhoneServerExt::TaskListsPush()
{
  // The cast holds because FTaskLists contains nothing but task lists; the same goes for the three
  // methods below with their own lists.
  return PushListOf(QStringLiteral("taskLists"), FTaskLists,
                    [this](TWireItem* item) { RemoveTaskList(static_cast<TiPSTaskList*>(item)); });
}

TPushList TiPhoneServerExt::TasksPush()
{
  return PushListOf(QStringLiteral("tasks"), FTasks,
                    [this](TWireItem* item) { RemoveTask(static_cast<TiPSTask*>(item)); });
}

TPushList TiPhoneServerExt::PassGroupsPush()
{
  return PushListOf(QStringLiteral("passwordGroups"), FPassGroups,
                    [this](TWireItem* item) { RemovePassGroup(static_cast<TiPSPassGroup*>(item)); });
}

TPushList TiPhoneServerExt::PasswordsPush()
{
  return PushListOf(QStringLiteral("passwords"), FPasswords,
                    [this](TWireItem* item) { RemovePassword(static_cast<TiPSPassword*>(item)); });
}

void TiPhoneServerExt::BatchStoreTasks(bool ClearErrors)
{
  // The owner starts a push with ClearErrors true, which sets up the counts; ParseData continues
  // it with false.
  BatchStore(PhoneMessage::TasksPush, TaskListsPush(), TasksPush(), FPendingTasksOperations, FTasksCounts,
             OnTasksSentCount, ClearErrors);
}

void TiPhoneServerExt::BatchStorePasswords(bool ClearErrors)
{
  BatchStore(PhoneMessage::PasswordsPush, PassGroupsPush(), PasswordsPush(), FPendingPasswordsOperations,
             FPasswordsCounts, OnPasswordsSentCount, ClearErrors);
}

void TiPhoneServerExt::BatchStore(int Type, TPushList Containers, TPushList Items, TPendingOperations& Pending,
                                  TTransferCounts& Counts, const TiPSOnItemsTransfered& OnSentCount, bool ClearErrors)
{
  RequireClient();
  if (ClearErrors)
  {
    // Only the first call of a push sets the counts, so that progress adds up over its batches.
    // Containers are left out, in line with the false given to BatchStoreKind: 2 changed lists and
    // 5 changed tasks give a total of 5.
    Counts.Transfered = 0;
    Counts.Total = CountPushOperations(Items);
  }
  BatchStoreKind(Type, Containers, Items, Pending, Counts, OnSentCount, ClearErrors, false);
}

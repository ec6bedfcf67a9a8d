#include "AndroidServerExt.h"

#include <algorithm>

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
  bool Stopped = false;
};

TAndroidServerExt::TAndroidServerExt() = default;

TAndroidServerExt::~TAndroidServerExt()
{
  // The owner may be gone already: the last disconnect reaches no handler.
  OnPasswordsReceived = nullptr;
  OnPasswordsStatusesReceived = nullptr;
  OnPasswordsReceivedCount = nullptr;
  OnPasswordsSentCount = nullptr;
  OnWrongMasterPassword = nullptr;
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
  FPendingPasswordsOperations.Clear();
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

void TAndroidServerExt::RemovePasswordsItem(TAnSZELKBaseItem* Item)
{
  FPendingPasswordsOperations.Forget(Item);
  Erase(FPasswords, Item) || Erase(FPassGroups, Item) || Erase(FPassFieldTypes, Item);
}

void TAndroidServerExt::ClearPasswords()
{
  FPendingPasswordsOperations.Clear();
  FPassFieldTypes.clear();
  FPassGroups.clear();
  FPasswords.clear();
}

void TAndroidServerExt::GetPasswords(const QString& PassIDs)
{
  FOnlyInfoRequested = false;
  FPendingPasswordsOperations.Clear();
  const bool none = PassIDs == u"none", next = PassIDs == u"next";
  if (none)
    ClearPasswords();
  if (!next)
    FReqItemsList.clear();
  RequireClient();
  TCommandMessage message(PasswordsRequest, 0);
  if (!none)
  {
    AddValue(message.Command(), QStringLiteral("groups"), QString());
    if (!next)
      FReqItemsList = AnSValues::SplitIDs(PassIDs);
    TXMLNode& list = AddValue(message.Command(), QStringLiteral("passwords"), QString());
    for (int i = 0; i < BatchLimit && !FReqItemsList.isEmpty(); ++i)
      AddValue(AddValue(list, QStringLiteral("password"), QString()), QStringLiteral("id"), FReqItemsList.takeFirst());
  }
  SendText(message.Text());
}

void TAndroidServerExt::GetPasswordsInfo()
{
  FOnlyInfoRequested = true;
  ClearPasswords();
  RequireClient();
  SendText(TCommandMessage::ControlText(PasswordsRequest, InfoRequestId));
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

bool TAndroidServerExt::ReadPasswordsMessage(TXMLNode& Command, TParse& Parse)
{
  // Document order, without recursion on the input's depth; an item element is read whole and
  // not entered, so an entry's own "password" field is never taken for an entry.
  struct TFrame
  {
    TXMLNode* Node;
    int Depth;
  };
  auto ApplyStatus = [this](TXMLNode& status) {
    ReadStatusElement(status, [this](const QString& opNum, int32_t code) { ProcessPasswordStatus(opNum, code); });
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
    if (name == u"count" && Parse.Type == PasswordsData)
    {
      FPasswordsCounts.Total = static_cast<int32_t>(AnSValues::ToInt64(node.Text(), 0));
      FPasswordsCounts.Transfered = 0;
      continue;
    }
    if (frame.Depth == 2 && (name == u"type" || name == u"id"))
      continue;
    if (Parse.Type == PasswordsData)
    {
      if (name == u"checkText")
      {
        if (!CheckMasterPassword(node.Text(), Parse))
          return false;
        continue;
      }
      if (name == u"password")
      {
        TAnSPassword* password = PasswordWithID(GetIDFromXML(node));
        if (!password)
          password = NewPassword();
        password->FromXML(node);
        password->SetInfoOnly(FOnlyInfoRequested);
        ++FPasswordsCounts.Transfered;
        if (OnPasswordsReceivedCount)
          OnPasswordsReceivedCount(FPasswordsCounts.Transfered, FPasswordsCounts.Total, Parse.Cancel);
        continue;
      }
      if (name == u"group")
      {
        NewPassGroup()->FromXML(node);
        continue;
      }
      if (name == u"type" && frame.Depth == 3)
      {
        NewPassFieldType()->FromXML(node);
        continue;
      }
    }
    else if (Parse.Type == PasswordsBatch && name == u"status")
    {
      ApplyStatus(node);
      continue;
    }
    else if (Parse.Type == PasswordsBatch && name == u"statuses")
    {
      for (TXMLNode* status : Elements(node))
        if (status->NodeName() == u"status")
          ApplyStatus(*status);
      // What the phone did not answer counts as done once its statuses end.
      for (const QString& opNum : FPendingPasswordsOperations.OpNums())
        ProcessPasswordStatus(opNum, 0);
      continue;
    }
    const auto nested = Elements(node);
    for (auto it = nested.rbegin(); it != nested.rend(); ++it)
      stack.push_back({*it, frame.Depth + 1});
  }
  return true;
}

void TAndroidServerExt::ProcessPasswordStatus(const QString& OpNum, int32_t Code)
{
  TPendingOperationsOf<TAnSZELKBaseItem>::TOperation operation;
  if (!FPendingPasswordsOperations.Take(OpNum, operation))
    return;
  TAnSZELKBaseItem* item = operation.Item;
  if (Code != 0)
  {
    item->SetError(Code);
    return;
  }
  item->SetStored(true);
  if (item->Deleted())
    RemovePasswordsItem(item);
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
  if (parse.Type != PasswordsData && parse.Type != PasswordsBatch)
  {
    // A kind this build does not offer.
    LogOut(QStringLiteral("Message type %1 ignored").arg(parse.Type));
    return true;
  }
  if (!ReadPasswordsMessage(*command, parse))
    return false;
  const int type = parse.Type;
  if (type == PasswordsData)
    std::stable_sort(FPassGroups.begin(), FPassGroups.end(),
                     [](const auto& a, const auto& b) { return a->GetLevel() < b->GetLevel(); });
  const bool acknowledge = type == PasswordsData && parse.Id == 1;
  if (type == PasswordsData || type == PasswordsBatch)
    LogOut(QStringLiteral("XML Parsed"));
  if (type == PasswordsData && (!acknowledge || parse.Cancel))
  {
    if (!FReqItemsList.isEmpty())
      GetPasswords(QStringLiteral("next"));
    else if (OnPasswordsReceived)
      OnPasswordsReceived(*this);
  }
  if (type == PasswordsBatch)
  {
    BatchStorePasswords(false);
    if (FPendingPasswordsOperations.IsEmpty())
    {
      SetStoringBlocked(false);
      if (OnPasswordsStatusesReceived)
        OnPasswordsStatusesReceived(*this);
    }
  }
  if (parse.Cancel)
    SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::CancelTransfer));
  else if (acknowledge)
  {
    RequireClient();
    SendText(TCommandMessage::ControlText(PasswordsRequest, 1));
  }
  return true;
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
  int operations = 0;
  // One section a message: field types, then groups, then entries.
  auto section = [&](auto& list, const QString& listName, bool entries) {
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
    {
      if (ClearErrors)
        list[i]->SetError(0);
      if (list[i]->Deleted() && !list[i]->Stored())
        RemovePasswordsItem(list[i].get());
    }
    TXMLNode& element = AddValue(message.Command(), listName, QString());
    for (size_t i = 0; i < list.size() && operations < BatchLimit; ++i)
    {
      auto* item = list[i].get();
      if (item->Error() != 0 || !(item->Deleted() || item->Updated()))
        continue;
      const int64_t opNum = NextOpNum();
      if (item->Deleted())
      {
        if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, TAnSPassword>)
          item->RemoveFromAllGroups();
        TXMLNode& deleted = AddValue(element, listName.chopped(1), QString());
        AddValue(deleted, QStringLiteral("opNum"), opNum);
        AddValue(deleted, QStringLiteral("operation"), PhoneMessage::OperationDelete);
        AddValue(deleted, QStringLiteral("id"), item->ID());
      }
      else
        item->GetXMLDoc(element, item->Stored() ? PhoneMessage::OperationChanged : PhoneMessage::OperationNew, opNum);
      FPendingPasswordsOperations.Add(opNum, item, !entries);
      ++operations;
    }
    if (operations == 0)
      message.Command().ChildNodes().Delete(listName);
  };
  section(FPassFieldTypes, QStringLiteral("types"), false);
  if (operations == 0)
    section(FPassGroups, QStringLiteral("groups"), false);
  if (operations == 0)
  {
    section(FPasswords, QStringLiteral("passwords"), true);
    FPasswordsCounts.Transfered += operations;
    bool cancel = false;
    if (OnPasswordsSentCount)
      OnPasswordsSentCount(FPasswordsCounts.Transfered, FPasswordsCounts.Total, cancel);
    if (cancel)
    {
      FPendingPasswordsOperations.Clear();
      return;
    }
  }
  if (operations == 0)
    return;
  SendText(message.Text());
  WaitForStatuses();
}

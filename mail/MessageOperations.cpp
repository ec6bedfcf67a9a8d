/*
 * Carries the user's changes to messages (flags, category, tags, deleting, moving, copying) into
 * the database, to the folder views and, except for the category, to the IMAP server. The
 * operations on existing rows group the messages by folder, write the rows, then tell the server
 * and report the folders as changed. The groups point to the caller's messages and to folders
 * found in Accounts, so both have to stay alive throughout a call.
 */
#include "mail/MessageOperations.h"

#include <QBuffer>
#include <QStringList>
#include <functional>
#include <map>

#include "foundation/core/Notifier.h"
#include "mail/runs/Outbox.h"
#include "mail/spam/SpamFilter.h"
#include "mail/threads/IMAPActions.h"
#include "mail/threads/NewMail.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Category.h"

namespace
{
// The messages of one folder: the server hears of them in one action per folder.
struct TFolderGroup
{
  TMailFolder* Folder = nullptr;
  std::vector<TMessage*> Messages;
  // Comma-separated ids in the order of Messages, such as "12,15": the form in which the IMAP
  // actions, the new-mail list and the spam filter are given them.
  QString IDs() const
  {
    QStringList Result;
    for (const TMessage* Message : Messages)
      Result << QString::number(Message->GetidItem());
    return Result.join(u',');
  }
};

// Messages whose folder no listed account holds are left out: there is no account to tell.
std::map<int32_t, TFolderGroup> ByFolder(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages)
{
  std::map<int32_t, TFolderGroup> Groups;
  for (TMessage* Message : Messages)
    if (TMailFolder* Folder = Accounts.FindFolder(Message->GetidFolder()))
    {
      TFolderGroup& Group = Groups[Message->GetidFolder()];
      Group.Folder = Folder;
      Group.Messages.push_back(Message);
    }
  return Groups;
}

// One statement for every message of the groups, in one transaction.
void UpdateRows(TDB& DB, const std::vector<const TFolderGroup*>& Groups, const QString& SQLText,
                const std::function<void(TSQL&, TMessage&)>& Bind)
{
  // An exception from any row leaves before Commit. The statement is prepared once and run again
  // for each message, so Bind has to set every parameter each time.
  TWriteTransaction Transaction(DB, false);
  TSQL& SQL = DB.PrepareWriteSQL(1, SQLText);
  for (const TFolderGroup* Group : Groups)
    for (TMessage* Message : Group->Messages)
    {
      Bind(SQL, *Message);
      SQL.ExecQuery();
    }
  Transaction.Commit();
}

// The statement for every message of a listed account's folder, in one transaction; the
// groups it wrote, none when no listed account holds any of the messages.
std::map<int32_t, TFolderGroup> UpdateAll(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages,
                                          const QString& SQLText, const std::function<void(TSQL&, TMessage&)>& Bind)
{
  auto Groups = ByFolder(Accounts, Messages);
  std::vector<const TFolderGroup*> All;
  // All points into the map's nodes, so Groups must not change until UpdateRows is done.
  for (const auto& [idFolder, Group] : Groups)
    All.push_back(&Group);
  if (!All.empty())
    UpdateRows(Accounts.GetDB(), All, SQLText, Bind);
  return Groups;
}

// Value goes into the row and ServerValue to the server, as the two can mean the opposite. Column
// is set into the statement's text, since a column name cannot be a parameter; it has to be a
// column of MessageView.
void SetFlag(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, const QString& Column,
             const QString& IMAPFlag, bool Value, bool ServerValue)
{
  const auto Groups = UpdateAll(
    Accounts, Messages,
    QStringLiteral("update MessageView set LastChanged=current_timestamp,%1=:P0 where idMessage=:P1").arg(Column),
    [Value](TSQL& SQL, TMessage& Message) {
      SQL.Params(0).SetAsInteger(Value ? 1 : 0);
      SQL.Params(1).SetAsInt64(Message.GetidItem());
    });
  for (const auto& [idFolder, Group] : Groups)
  {
    IMAPChangeFlags(Group.Folder->GetAccount(), idFolder, Group.IDs(), IMAPFlag, ServerValue, false);
    TellFolderChanged(idFolder);
  }
}

// 0 stands for a folder without an account as well as for an account without Deleted Items, so it
// has to be ruled out before the result is used as a target.
int32_t TrashOf(TMailFolder& Folder)
{
  TMailAccount* Account = Folder.GetAccount();
  return Account ? Account->GetSpecialFolders(mftDeletedItems) : 0;
}

// The rows move to the target; into Deleted Items they become read and leave their thread.
void MoveRows(TFolderGroup& Group, int32_t idTarget, bool ToTrash)
{
  // One group, so one transaction per folder: when a later folder fails, the earlier ones stay
  // moved.
  UpdateRows(Group.Folder->GetFolderList()->GetDB(), {&Group},
             ToTrash ? QStringLiteral("update MessageView set LastChanged=current_timestamp,idFolder=:P0,Unread=0,"
                                      "idParent=-1 where idMessage=:P1")
                     : QStringLiteral("update MessageView set LastChanged=current_timestamp,idFolder=:P0,idParent=-1 "
                                      "where idMessage=:P1"),
             [idTarget](TSQL& SQL, TMessage& Message) {
               SQL.Params(0).SetAsInteger(idTarget);
               SQL.Params(1).SetAsInt64(Message.GetidItem());
             });
}

// Messages the user moved or deleted are no longer news.
void ForgetNewMail(const TFolderGroup& Group)
{
  if (TNewMail* NewMail = GetNewMail())
    NewMail->Delete(Group.IDs());
}

// The whole message, attachments included, into a new one; the source reads its parts again
// when next shown.
void CopyContent(TMessage& Source, TMessage& Copy)
{
  // The attachments have to be loaded before the message is streamed, or the copy would lack them.
  // Reset comes after the streaming, and the stream goes back to 0 because writing left it at its
  // end.
  Source.LoadAttachmentsToMessage();
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  Source.StoreToStream(Stream);
  Source.Reset();
  Stream.seek(0);
  Copy.LoadFromStream(Stream);
}

// idSource and idTarget have to differ; both callers see to that. The rows are written before the
// server is told, and the folders are reported last, so that a view reading again finds the new
// state.
void MoveGroup(TFolderGroup& Group, int32_t idSource, int32_t idTarget)
{
  TMailAccount* Account = Group.Folder->GetAccount();
  const int32_t Trash = TrashOf(*Group.Folder);
  const QString IDs = Group.IDs();
  if (idTarget == Trash)
  {
    MoveRows(Group, idTarget, true);
    IMAPSeenAndMoveMessages(Account, idSource, idTarget, IDs);
  }
  else
  {
    MoveRows(Group, idTarget, false);
    IMAPMoveMessages(Account, idSource, idTarget, IDs);
    // The filter hears of moves other than into the trash. Its last argument is true when the
    // target is the spam folder; an account without one has 0 there, which the test against 0
    // keeps from matching.
    if (Account)
      GetSpamFilter(Account->GetDB())
        ->OnMoveMessages(IDs, *Account, Account->GetSpecialFolders(mftSpam) == idTarget && idTarget != 0);
  }
  ForgetNewMail(Group);
  TellFolderChanged(idSource);
  TellFolderChanged(idTarget);
}
}  // namespace

void SetMessagesUnread(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, bool Unread)
{
  // "Unread" and "\Seen" are opposites: Unread true writes 1 to the row and sends false for \Seen.
  // The objects are set after the rows, so when the database throws they keep their old state.
  SetFlag(Accounts, Messages, QStringLiteral("Unread"), QStringLiteral("\\Seen"), Unread, !Unread);
  for (TMessage* Message : Messages)
    Message->SetUnread(Unread);
}

void SetMessagesFlagged(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, bool Flagged)
{
  SetFlag(Accounts, Messages, QStringLiteral("Flagged"), QStringLiteral("\\Flagged"), Flagged, Flagged);
  for (TMessage* Message : Messages)
    Message->SetFlagged(Flagged);
}

void DeleteMessages(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages)
{
  auto Groups = ByFolder(Accounts, Messages);
  for (auto& [idFolder, Group] : Groups)
  {
    const int32_t Trash = TrashOf(*Group.Folder);
    // With the trash at 9, messages in folder 5 are moved to 9 and those already in 9 are deleted.
    if (idFolder != Trash && Trash != 0)
    {
      MoveGroup(Group, idFolder, Trash);
      continue;
    }
    // Already in the trash (or an account without one): for good.
    UpdateRows(Accounts.GetDB(), {&Group}, QStringLiteral("delete from MessageView where idMessage=:P0"),
               [](TSQL& SQL, TMessage& Message) { SQL.Params(0).SetAsInt64(Message.GetidItem()); });
    IMAPChangeFlags(Group.Folder->GetAccount(), idFolder, Group.IDs(), QStringLiteral("\\Deleted"), true, false);
    ForgetNewMail(Group);
    TellFolderChanged(idFolder);
  }
}

void MoveMessages(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, int32_t idTarget)
{
  if (!Accounts.FindFolder(idTarget))
    return;
  auto Groups = ByFolder(Accounts, Messages);
  for (auto& [idFolder, Group] : Groups)
    if (idFolder != idTarget)
      MoveGroup(Group, idFolder, idTarget);
}

void SetMessagesCategory(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, int32_t idCategory)
{
  // The category is kept in the vault alone: no IMAP action follows.
  const auto Groups =
    UpdateAll(Accounts, Messages,
              QStringLiteral("update MessageView set LastChanged=current_timestamp,Category=:P0 where idMessage=:P1"),
              [idCategory](TSQL& SQL, TMessage& Message) {
                SQL.Params(0).SetAsInteger(idCategory);
                SQL.Params(1).SetAsInt64(Message.GetidItem());
              });
  for (const auto& [idFolder, Group] : Groups)
  {
    for (TMessage* Message : Group.Messages)
      Message->GetCategory().SetidCategory(idCategory);
    TellFolderChanged(idFolder);
  }
}

void StoreMessagesTags(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages)
{
  // Here the objects lead: the caller sets the tags on them first, and the rows and the server's
  // flags are filled from them.
  const auto Groups =
    UpdateAll(Accounts, Messages,
              QStringLiteral("update MessageView set LastChanged=current_timestamp,Tags=:P0 where idMessage=:P1"),
              [](TSQL& SQL, TMessage& Message) {
                SQL.Params(0).SetAsUTF8String(Message.GetTags());
                SQL.Params(1).SetAsInt64(Message.GetidItem());
              });
  for (const auto& [idFolder, Group] : Groups)
  {
    // Each message has flags of its own: the server replaces them one message at a time.
    for (TMessage* Message : Group.Messages)
      IMAPChangeFlags(Group.Folder->GetAccount(), idFolder, QString::number(Message->GetidItem()),
                      Message->GetFlagsStr(), true, true);
    TellFolderChanged(idFolder);
  }
}

int64_t SaveMessageAsTemplate(TMailAccountList& Accounts, TMessage& Message)
{
  TMailFolder* Source = Accounts.FindFolder(Message.GetidFolder());
  TMailAccount* Account = Source ? Source->GetAccount() : nullptr;
  if (!Account)
    return 0;
  if (Account->GetSpecialFolders(mftTemplates) == 0)
  {
    Account->CreateTemplatesFolder();
    Account->StoreFolders(false);
    Account->Store(false);
    const int32_t idAccount = Account->GetidAccount();
    // Queued, so the signal goes out from the event loop and not in the middle of this work; only
    // the id is captured, since Account may be gone by then.
    QMetaObject::invokeMethod(
      &Notifier(), [idAccount] { emit Notifier().MailFolderTreeChanged(idAccount); }, Qt::QueuedConnection);
  }
  const int32_t Templates = Account->GetSpecialFolders(mftTemplates);
  TMessageList List(Accounts.GetDB());
  TMessage* Template = List.AddNew();
  CopyContent(Message, *Template);
  const QString From = Message.GetFromAddress();
  const QString Domain = From.mid(From.lastIndexOf(u'@') + 1);
  Template->SetHeaderValue("Message-ID", QStringLiteral("<%1@%2>").arg(Template->GetidItem()).arg(Domain));
  Template->SetidAccount(Account->GetidAccount());
  Template->SetidFolder(Templates);
  Template->SetMessageStatus(msDraft);
  Template->SetUnread(true);
  Template->Store(false, true, true);
  // Comes after Store because the action is handed the message by its id, so the row has to exist.
  IMAPAppendMessage(Account, Templates, 0, Template->GetidItem());
  TellFolderChanged(Templates);
  return Template->GetidItem();
}

std::vector<int64_t> CopyMessages(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, int32_t idTarget)
{
  std::vector<int64_t> Copies;
  TMailFolder* Target = Accounts.FindFolder(idTarget);
  if (!Target)
    return Copies;
  TMessageList List(Accounts.GetDB());
  for (TMessage* Message : Messages)
  {
    TMessage* Copy = List.AddNew();
    CopyContent(*Message, *Copy);
    Copy->SetHeaderValue("Message-ID", "<__" + Message->GetMessageID() + ">");
    Copy->SetidFolder(idTarget);
    if (Target->GetAccount())
      Copy->SetidAccount(Target->GetAccount()->GetidAccount());
    Copy->Store(false, true, true);
    Copies.push_back(Copy->GetidItem());
    IMAPAppendMessage(Target->GetAccount(), idTarget, 0, Copy->GetidItem());
  }
  TellFolderChanged(idTarget);
  return Copies;
}

int32_t SpamTarget(TMailAccountList& Accounts, int32_t idFolder, bool Spam)
{
  TMailFolder* Folder = Accounts.FindFolder(idFolder);
  TMailAccount* Account = Folder ? Folder->GetAccount() : nullptr;
  if (!Account)
    return 0;
  if (!Spam)
    return Account->GetSpecialFolders(mftInbox);
  // The spam folder is made only when a message is to go there; its id is read again afterwards,
  // as it was 0 before.
  if (Account->GetSpecialFolders(mftSpam) == 0)
  {
    Account->CreateSpamFolder();
    Account->StoreFolders(false);
    Account->Store(false);
  }
  return Account->GetSpecialFolders(mftSpam);
}

int SpecialFolderType(TMailAccountList& Accounts, int32_t idFolder)
{
  TMailFolder* Folder = Accounts.FindFolder(idFolder);
  // -1 covers both an unknown folder and a type below 0, so callers have one value to test.
  return Folder && Folder->GetType() >= 0 ? Folder->GetType() : -1;
}

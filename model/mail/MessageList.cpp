/*
 * Fills a list of messages from select rows or a stream, completes it in bulk, stores it in one
 * transaction and works out the thread links. The loads by id, folder and account build their text
 * with SelectText and hand it to RunLoad, which executes it and lets LoadFromSQL make a message of
 * each row. Such a load can let window messages run: FLoading refuses a second load or a Clear
 * meanwhile, and a copy of FAlive tells whether the list still exists. The thread links are caches
 * that loading rows and deleting a message invalidate.
 */
#include "model/mail/MessageList.h"

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateUtils.h"
#include "model/items/BlobCompression.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Category.h"

#include <QCoreApplication>
#include <QThread>
#include <map>
#include <unordered_map>
#include "model/mail/Message.h"

namespace
{
constexpr int StoringMessagesText = /*lang*/ 1004;
constexpr int ReadingAddressesText = /*lang*/ 6044;
// A read that takes longer shows its progress; the progress is moved on every so many rows.
constexpr int SlowReadMs = 200;
constexpr int ProgressRows = 500;
}

TMessageList::TMessageList(TDB& DB) : TZELKItemList(DB, itMessage) {}

// Running loads hold their own share of this flag, so they can still read it once the list's
// memory is gone.
TMessageList::~TMessageList()
{
  *FAlive = false;
}

void TMessageList::Clear()
{
  if (FLoading)
    throw Exception(QStringLiteral("The message list is being loaded."));
  TZELKItemList::Clear();
}

TMessage* TMessageList::AddNew()
{
  return static_cast<TMessage*>(Add(std::make_unique<TMessage>(this)));
}

void TMessageList::LoadFromStream(QIODevice& Stream)
{
  // The smallest stream form of an item's own part: four ids, two texts, the index, the
  // attachment count, the tags and the link count.
  constexpr qint64 MinMessageStreamSize = 4 * sizeof(int64_t) + 6 * sizeof(int32_t);
  // The smallest message takes 4 * 8 + 6 * 4 = 56 bytes, so with 560 bytes left a count above 10
  // cannot be true.
  const int32_t Number = LoadCountFromStream(Stream, MinMessageStreamSize);
  std::vector<std::unique_ptr<TMessage>> Read;
  for (int32_t I = 0; I < Number; ++I)
  {
    auto Message = std::make_unique<TMessage>(this);
    Message->LoadFromStream(Stream);
    Read.push_back(std::move(Message));
  }
  // Reached once the last message has been read; an exception before this point leaves the old
  // content in place.
  Clear();
  for (auto& Message : Read)
    Add(std::move(Message));
}

void TMessageList::LoadAttachments()
{
  TZELKItemList::LoadAttachments(true);
  for (int I = 0; I < Count(); ++I)
    Get(I)->LoadAttachmentsToMessage();
}

TMessage* TMessageList::Get(int Index) const
{
  return static_cast<TMessage*>(TZELKItemList::Get(Index));
}

// The column positions are a contract with TMessage::LoadFromSQL, which reads by index. The listed
// form therefore puts null at 12, 13, 18, 19, 21 and 22 instead of leaving those columns out. A
// new column has to go into both forms.
QString TMessageList::SelectText(const QString& Condition, bool Listed)
{
  if (Listed)
    return QStringLiteral(
             "select idMessage,M.idParent,idFolder,idAccount,M.Created,Subject,M.LastChanged,Sent,Received,M.Status,"
             "Unread,MsgSize,null,null,Flagged,M.Tags,PGPFlags,MDNSent,null,null,M.Category,null,null "
             "from MessageView M ") +
           Condition;
  // Status=0 stands in the join and not in a where, so messages without an open follow-up stay in
  // the result with a null Completion, which is read as -2.
  return QStringLiteral(
           "select idMessage,M.idParent,idFolder,idAccount,M.Created,Subject,M.LastChanged,Sent,Received,M.Status,"
           "Unread,MsgSize,CharSet,char_length(Body),Flagged,M.Tags,PGPFlags,MDNSent,idMessageStr,idThread,M.Category,"
           "(select first 1 1 from AttachmentNameView A where A.idParent=idMessage),Completion from MessageView M left "
           "join ToDoEditView T on FollowUpID=idMessage and T.Status=0 ") +
         Condition;
}

bool TMessageList::RunLoad(TSQL& SQL)
{
  if (FLoading)
    throw Exception(QStringLiteral("The message list is being loaded already."));
  // Taken before the query runs: afterwards the list may be gone, and then neither FAlive nor
  // FLoading may be touched through it.
  const std::shared_ptr<bool> Alive = FAlive;
  FLoading = true;
  try
  {
    SQL.ExecQuery();
    LoadFromSQL(SQL);
  }
  catch (...)
  {
    if (*Alive)
      FLoading = false;
    throw;
  }
  if (!*Alive)
    return false;
  FLoading = false;
  return true;
}

void TMessageList::Load(const QString& IDs)
{
  for (const QString& Piece : IDs.split(u',', Qt::SkipEmptyParts))
  {
    bool Ok = false;
    const int64_t id = Piece.trimmed().toLongLong(&Ok);
    if (!Ok)
      continue;
    TSQL& SQL = GetDB().PrepareReadSQL(SelectText(QStringLiteral("where idMessage=:P0")));
    SQL.Params(0).SetAsInt64(id);
    // The list was freed during the load, so the next round must not ask it for its database.
    if (!RunLoad(SQL))
      return;
  }
}

void TMessageList::LoadFromFolder(int32_t idFolder, bool LoadThreads, bool Listed)
{
  if (FLoading)
    throw Exception(QStringLiteral("The message list is being loaded already."));
  Clear();
  QString Text = SelectText(QStringLiteral("where idFolder=:P0"), Listed);
  // The second half is the same select with IndexView put in front of MessageView. The replacement
  // looks for the exact text " from MessageView M ", blanks included, so SelectText has to keep it
  // in both forms.
  if (LoadThreads)
    Text += QStringLiteral(" union ") +
            SelectText(QString(), Listed)
              .replace(QLatin1String(" from MessageView M "),
                       QLatin1String(" from IndexView I left join MessageView M on idItem=idMessage ")) +
            QStringLiteral("where I.idParent=:P0");
  TSQL& SQL = GetDB().PrepareReadSQL(Text);
  SQL.Params(0).SetAsInteger(idFolder);
  const std::shared_ptr<bool> Alive = FAlive;
  // Set for the length of this load: each message asks LoadingListed while it takes its row, to
  // know that a null character set or id means not read yet and not empty.
  FLoadingListed = Listed;
  try
  {
    if (!RunLoad(SQL))
      return;
  }
  catch (...)
  {
    if (*Alive)
      FLoadingListed = false;
    throw;
  }
  FLoadingListed = false;
  if (Listed)
    UpdateFollowUp();
}

void TMessageList::LoadFromAccount(int32_t idAccount, bool LoadThreads)
{
  if (FLoading)
    throw Exception(QStringLiteral("The message list is being loaded already."));
  Clear();
  // Account 2 stands for the inboxes of all accounts.
  if (idAccount != 2)
  {
    TSQL& SQL = GetDB().PrepareReadSQL(
      SelectText(QStringLiteral("where idFolder=any(select idFolder from MailFolderView where idAccount=:P0)")));
    SQL.Params(0).SetAsInteger(idAccount);
    RunLoad(SQL);
    return;
  }
  QString Condition = QStringLiteral("where idFolder=any(select InboxFolder from MailAccountView)");
  if (LoadThreads)
    Condition += QStringLiteral(" or idMessage>0 and idMessage=any(select idItem from IndexView where idParent=2)");
  RunLoad(GetDB().PrepareReadSQL(SelectText(Condition)));
}

void TMessageList::LoadFromSQL(TFbSQL& SQL)
{
  TStatementCloser Closer(SQL);
  // Three dates a row turn into local time.
  const TLocalZoneScope Zone;
  const bool MainThread =
    QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
  const std::shared_ptr<bool> Alive = FAlive;
  for (; !SQL.Eof(); SQL.Next())
  {
    auto Message = std::make_unique<TMessage>(this, TZELKItem::TFromRow{});
    Message->LoadFromSQL(SQL);
    Add(std::move(Message));
    // A large folder keeps the window answering.
    if (MainThread && Count() % 10000 == 0)
    {
      // Code run from here may free this list, so the flag is asked before a member is used again.
      // A list that starts empty and takes 25,000 rows stops here twice, at 10,000 and at 20,000.
      QCoreApplication::processEvents();
      if (!*Alive)
        return;
    }
  }
  InvalidateThreads();
  LoadCategories();
}

bool TMessageList::ReadAddresses()
{
  // Grouped by folder so that one query serves a whole folder, then by id so that a row finds its
  // message without a search through the list.
  std::map<int32_t, std::unordered_map<int64_t, TMessage*>> ByFolder;
  int Missing = 0;
  for (int I = 0; I < Count(); ++I)
    if (TMessage* Message = Get(I); !Message->AddressesDecoded())
    {
      ByFolder[Message->GetidFolder()].emplace(Message->GetidItem(), Message);
      ++Missing;
    }
  if (Missing == 0)
    return true;
  const std::shared_ptr<bool> Alive = FAlive;
  const TStatusText Status(SlowReadMs, QString(), GetLangStr(ReadingAddressesText), false);
  int Done = 0;
  for (auto& Folder : ByFolder)
  {
    // CharSet, idMessageStr and idThread stand together from column 2 on, the index TakeStoredIds
    // is given below.
    TSQL& SQL =
      GetDB().PrepareReadSQL(QStringLiteral("select idMessage,Headers,CharSet,idMessageStr,idThread from MessageView "
                                            "where idFolder=:P0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInteger(Folder.first);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
    {
      const auto Found = Folder.second.find(SQL.Fields(0).AsInt64());
      if (Found == Folder.second.end())
        continue;
      QByteArray Headers;
      if (!SQL.Fields(1).IsNull())
        try
        {
          Headers = InflateValue(SQL.Fields(1).AsBytes());
        }
        catch (const Exception&)
        {
          // Unreadable headers decode to nothing, as the message's own read gives.
        }
      // The character set decodes them; a listed message has not read it yet.
      if (!Found->second->FStoredIdsKnown)
        Found->second->TakeStoredIds(SQL, 2);
      Found->second->DecodeAddresses(Headers);
      if (++Done % ProgressRows == 0)
      {
        StatusProgress(Done, Missing);
        if (!*Alive)
          return false;
      }
    }
  }
  for (int I = 0; I < Count(); ++I)
    if (TMessage* Message = Get(I); !Message->AddressesDecoded())
    {
      Message->GetFrom();
      Message->GetRecipient();
    }
  return true;
}

void TMessageList::LoadCategories()
{
  if (Count() == 0)
    return;
  // The categories are read once for the whole list. They go away with this method, so a message
  // takes a copy; one whose category is not found keeps just the id.
  TCategoryList Categories(GetDB());
  Categories.Load(0xFF);
  for (int I = 0; I < Count(); ++I)
  {
    if (Get(I)->GetidCategory() == 0)
      continue;
    TCategory& Category = Get(I)->GetCategory();
    if (const TCategory* Found = Categories.FindCategory(Category.FidCategory))
      Category.Assign(Found, false);
  }
}

void TMessageList::DeleteMessage(int64_t idMessage)
{
  const int Index = IndexOfItem(idMessage);
  if (Index < 0)
    return;
  TWriteTransaction Transaction(GetDB(), false);
  GetDB().ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), idMessage, true);
  Transaction.Commit();
  // The message leaves the list after the commit, so a delete that fails leaves it listed.
  Delete(Index);
  InvalidateThreads();
}

void TMessageList::Store(bool ShowStatus)
{
  if (Count() == 0)
    return;
  std::unique_ptr<TStatusText> Status;
  if (ShowStatus)
    Status = std::make_unique<TStatusText>(QString(), GetLangStr(StoringMessagesText), false);
  TWriteTransaction Transaction(GetDB(), false);
  for (int I = 0; I < Count(); ++I)
  {
    Get(I)->Store(true, true, true);
    if (ShowStatus)
      StatusProgress(I, Count() - 1);
  }
  Transaction.Commit();
}

void TMessageList::StoreConversations(int32_t idFolder)
{
  if (Count() == 0)
    return;
  // The old entries go and the new ones come in one transaction, so no half-written index is
  // committed. Messages that live in the folder itself are not listed, as the folder's own select
  // finds them.
  TWriteTransaction Transaction(GetDB(), false);
  GetDB().ExecWriteSQL(1, QStringLiteral("delete from IndexView where idParent=:P0"), idFolder, true);
  TSQL& Insert = GetDB().PrepareWriteSQL(1, QStringLiteral("insert into IndexView(idItem,idParent) values(:P0,:P1)"));
  for (int I = 0; I < Count(); ++I)
    if (Get(I)->GetidFolder() != idFolder)
    {
      Insert.Params(0).SetAsInt64(Get(I)->GetidItem());
      Insert.Params(1).SetAsInteger(idFolder);
      Insert.ExecQuery();
    }
  Transaction.Commit();
}

void TMessageList::UpdateFollowUp()
{
  for (int I = 0; I < Count(); ++I)
    Get(I)->FFollowUp = -2;
  TSQL& SQL = GetDB().PrepareReadSQL(
    QStringLiteral("select FollowUpID,Completion from ToDoEditView where Status=0 and FollowUpID>0"));
  TStatementCloser Closer(SQL);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    if (TMessage* Message = static_cast<TMessage*>(FindItem(SQL.Fields(0).AsInt64())))
      Message->FFollowUp = SQL.Fields(1).IsNull() ? -2 : SQL.Fields(1).AsInteger();
}

// Gives each thread's root its newest message from two levels down or deeper; direct replies to
// the root do not count. With B answering A and C answering B, B is skipped because the parent of
// A is not in the list, while C climbs from B to A and becomes the last child of A.
void TMessageList::UpdateLastChilds()
{
  for (int I = 0; I < Count(); ++I)
    Get(I)->FLastChild = nullptr;
  for (int I = 0; I < Count(); ++I)
  {
    TMessage* Message = Get(I);
    TMessage* Parent = static_cast<TMessage*>(FindItem(Message->FidParent));
    if (!Parent || Parent == Message || !FindItem(Parent->FidParent))
      continue;
    // The thread's root; a cycle of parents ends at the base's level limit.
    TMessage* Root = Parent;
    for (int Steps = 0; Steps < 1000; ++Steps)
    {
      TMessage* Up = static_cast<TMessage*>(FindItem(Root->FidParent));
      if (!Up || Up == Root)
        break;
      Root = Up;
    }
    if (!Root->FLastChild || Root->FLastChild->FCreated < Message->FCreated)
      Root->FLastChild = Message;
  }
  FLastChildValid = true;
}

void TMessageList::UpdateFirstChilds()
{
  std::vector<TMessage*> Parents(size_t(Count()), nullptr);
  // A pass of its own: a parent may stand after its reply in the list, and clearing its link later
  // would wipe out what the next pass sets.
  for (int I = 0; I < Count(); ++I)
  {
    Get(I)->FFirstChild = nullptr;
    TMessage* Parent = static_cast<TMessage*>(FindItem(Get(I)->FidParent));
    Parents[size_t(I)] = Parent == Get(I) ? nullptr : Parent;
  }
  for (int I = 0; I < Count(); ++I)
    if (TMessage* Parent = Parents[size_t(I)])
      if (!Parent->FFirstChild || Parent->FFirstChild->FCreated < Get(I)->FCreated)
        Parent->FFirstChild = Get(I);
  // FFirstChild is by now the newest direct reply. A message without replies borrows a link from
  // its newest sibling: if A has the replies B and the later C, B gets the first child of C, or C
  // itself when C has none. C gets nothing here, so the order of the list does not matter.
  for (int I = 0; I < Count(); ++I)
  {
    TMessage* Message = Get(I);
    TMessage* Parent = Parents[size_t(I)];
    if (Message->FidParent <= 0 || Message->FFirstChild || !Parent)
      continue;
    if (Parent->FFirstChild && Parent->FFirstChild != Message)
      Message->FFirstChild = Parent->FFirstChild->FFirstChild ? Parent->FFirstChild->FFirstChild : Parent->FFirstChild;
  }
  FFirstChildValid = true;
}

void TMessageList::SortByLevel(bool)
{
  std::unordered_map<const TZELKItem*, int> Levels;
  for (int I = 0; I < Count(); ++I)
    Levels[Get(I)] = Get(I)->GetLevel();
  std::vector<TZELKItem*> Order;
  for (int I = 0; I < Count(); ++I)
    Order.push_back(Get(I));
  std::stable_sort(Order.begin(), Order.end(), [&](const TZELKItem* A, const TZELKItem* B) {
    if (Levels[A] != Levels[B])
      return Levels[A] < Levels[B];
    return A->FCreated > B->FCreated;
  });
  for (int I = 0; I < int(Order.size()); ++I)
    Exchange(IndexOf(Order[size_t(I)]), I);
}

void InstallMessageItemListMaker()
{
  // Messages have no trash: a deleted message is gone.
  SetItemListMaker(itMessage, [](TDB& DB, bool) { return std::make_unique<TMessageList>(DB); });
}

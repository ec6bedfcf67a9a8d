/*
 * Checks what a message list loads from a vault and what its messages answer afterwards. The tests
 * store accounts and messages through the fixture, then load them into separate lists, so that the
 * answers come from the vault and not from the objects that wrote it. Much of it compares two ways
 * to the same answer: a folder listed for the screen against a whole load, or addresses read for
 * the full list against those decoded one by one. The rest covers thread links, the outbox check,
 * window messages that arrive during a load, and progress while storing.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <functional>
#include <tuple>
#include <map>

#include "MailTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "ModelTestVault.h"
#include "foundation/db/Database.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MailText.h"
#include "model/mail/MessageList.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

// Message lists: loading folders, accounts and ids, conversations, and thread links.
namespace
{
// Vault is declared first because both lists are built on its database; members are destroyed in
// reverse order, so the lists go before it.
class MessageListTest : public ::testing::Test
{
protected:
  // The account and its folders are stored by separate calls, and both are needed before messages
  // can refer to them.
  TMailAccount* NewAccount()
  {
    TMailAccount* Account = Accounts.AddNew();
    Account->CreateDefaultFolders();
    Account->Store(false);
    Account->StoreFolders(false);
    return Account;
  }
  // Headers come without a final line break, as the blank line and a short body are added here.
  // Messages gather in List in the order they are stored, which the tests use to find them by
  // index.
  TMessage* Stored(TMailAccount* Account, TMailFolderType Folder, const QByteArray& Headers)
  {
    TMessage* Message = List.AddNew();
    Message->SetidFolder(Account->GetSpecialFolders(Folder));
    Message->SetidAccount(Account->GetidAccount());
    Message->SetSourceText(Headers + "\r\n\r\nbody\r\n");
    Message->Store(false, true, false);
    return Message;
  }
  // Sorted, so that a test names what was loaded and does not depend on the order.
  static QStringList Subjects(TMessageList& Messages)
  {
    QStringList Result;
    for (int I = 0; I < Messages.Count(); ++I)
      Result << Messages.Get(I)->GetSubject();
    Result.sort();
    return Result;
  }

  ZelkTest::TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMessageList List{Vault.DB()};
};

TEST_F(MessageListTest, FoldersAccountsAndIdsLoadWhatTheyName)
{
  TMailAccount* First = NewAccount();
  TMailAccount* Second = NewAccount();
  // Stored before its reply, which can then be linked to it through In-Reply-To.
  TMessage* Parent = Stored(First, mftSentItems, "Subject: parent\r\nMessage-ID: <p@x>");
  Stored(First, mftInbox, "Subject: one\r\nMessage-ID: <r@x>\r\nIn-Reply-To: <p@x>");
  Stored(Second, mftInbox, "Subject: two");
  Stored(Second, mftDrafts, "Subject: draft");

  TMessageList Loaded(Vault.DB());
  Loaded.LoadFromFolder(First->GetSpecialFolders(mftSentItems), false);
  EXPECT_EQ(Subjects(Loaded), QStringList({"parent"}));
  // The reply was listed under its parent's folder when it was stored: it comes along, once.
  Loaded.LoadFromFolder(First->GetSpecialFolders(mftSentItems), true);
  EXPECT_EQ(Subjects(Loaded), QStringList({"one", "parent"}));
  // Takes the inboxes of both accounts but neither the sent message nor the draft.
  Loaded.LoadFromAccount(TMailAccount::AllInboxesID, false);
  EXPECT_EQ(Subjects(Loaded), QStringList({"one", "two"}));
  Loaded.LoadFromAccount(Second->GetidAccount(), false);
  EXPECT_EQ(Subjects(Loaded), QStringList({"draft", "two"}));

  // Unlike the folder and account loads, Load adds to what the list holds. "draft" and "two" are
  // still there from the line above, so List.Get(2), which is "two", now appears twice. The id
  // 424242 belongs to no message and is passed over.
  Loaded.Load(QString("%1,424242,%2").arg(Parent->GetidItem()).arg(List.Get(2)->GetidItem()));
  EXPECT_EQ(Subjects(Loaded), QStringList({"draft", "parent", "two", "two"}));

  // An empty list leaves the folder's conversation rows as they are.
  TMessageList Empty(Vault.DB());
  Empty.StoreConversations(First->GetSpecialFolders(mftSentItems));
  // The one row is the reply listed under the sent folder; storing an empty list for that folder
  // must not clear it.
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from IndexView"), 1);

  Loaded.LoadFromFolder(First->GetSpecialFolders(mftInbox), false);
  // Deleting takes the message out of the list and its row out of the vault.
  Loaded.DeleteMessage(Loaded.Get(0)->GetidItem());
  EXPECT_EQ(Loaded.Count(), 0);
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64(
              QString("select count(*) from MessageView where idFolder=%1").arg(First->GetSpecialFolders(mftInbox))),
            0);
}

// A folder listed for the screen reads no bodies and no attachments with its rows, yet each
// message answers whether its body is here as a whole load does, and the open follow-ups show
// (one finished follow-up shows nothing).
TEST_F(MessageListTest, AListedFolderAnswersAsAWholeLoadDoes)
{
  TMailAccount* Account = NewAccount();
  // Differs from Stored in taking the full source, which allows a message without a body, and in
  // letting the caller choose whether attachments are extracted on storing.
  const auto Add = [&](const QByteArray& Source, bool Extract) {
    TMessage* Message = List.AddNew();
    Message->SetidFolder(Account->GetSpecialFolders(mftInbox));
    Message->SetidAccount(Account->GetidAccount());
    Message->SetSourceText(Source);
    Message->Store(false, true, Extract);
    return Message;
  };
  Add("Subject: short\r\n\r\nbody\r\n", false);
  TMessage* Long = Add("Subject: long\r\n\r\nA body well beyond ten characters.\r\n", false);
  // No blank line follows the header, so there is no body to store.
  Add("Subject: headers only\r\n", false);
  Add("Subject: attached\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: "
      "application/pdf\r\nContent-Disposition: attachment; filename=\"a.pdf\"\r\nContent-Transfer-Encoding: "
      "base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n",
      true);
  TMessage* Done = Add("Subject: done\r\n\r\nbody\r\n", false);
  TToDoList ToDos(Vault.DB());
  for (TMessage* FollowedUp : {Long, Done})
  {
    TToDo* ToDo = ToDos.AddNew();
    ToDo->SetFollowUpID(FollowedUp->GetidItem());
    // Long stays open at 40 percent and Done is finished, so both kinds of follow-up are compared.
    ToDo->SetCompletion(FollowedUp == Long ? 40 : 100);
    ToDo->Store(false);
  }

  // Keyed by subject, so the two loads are compared whatever order their rows come in.
  const auto Answers = [](TMessageList& Messages) {
    std::map<QString, std::pair<bool, int32_t>> Result;
    for (int I = 0; I < Messages.Count(); ++I)
      Result[Messages.Get(I)->GetSubject()] = {Messages.Get(I)->FullLoaded(), Messages.Get(I)->GetFollowUp()};
    return Result;
  };
  TMessageList Whole(Vault.DB());
  Whole.LoadFromFolder(Account->GetSpecialFolders(mftInbox), false);
  TMessageList Listed(Vault.DB());
  // The last argument asks for the listing without bodies and attachments.
  Listed.LoadFromFolder(Account->GetSpecialFolders(mftInbox), false, true);
  const auto Expected = Answers(Whole);
  EXPECT_EQ(Answers(Listed), Expected);
  // The stored body is a compressed stream: even a short one counts.
  EXPECT_EQ(Expected.at("short"), std::make_pair(true, -2));
  // An open follow-up shows its percentage; messages that have none answer -2.
  EXPECT_EQ(Expected.at("long"), std::make_pair(true, 40));
  EXPECT_EQ(Expected.at("headers only"), std::make_pair(false, -2));
  EXPECT_TRUE(Expected.at("attached").first);
  EXPECT_EQ(Expected.at("done").second, 100);
}

// A listed folder leaves each message's Message-ID, thread id and character set in the vault
// until first asked. They are read then, with the vault's key of that moment (here after the
// master password changed since the load), and a message stored, changed, copied, streamed or
// sorted by sender before anyone asked keeps them.
TEST_F(MessageListTest, AListedMessageReadsItsIdsWhenFirstAskedAndKeepsThemWhereverItGoes)
{
  // A first password is set before anything is stored, so that the later change replaces a
  // password already in use.
  Vault.DB().ChangePassword(QStringLiteral("first password"), 0);
  TMailAccount* Account = NewAccount();
  const int32_t Inbox = Account->GetSpecialFolders(mftInbox);
  TMessage* Original = List.AddNew();
  Original->SetidFolder(Inbox);
  Original->SetidAccount(Account->GetidAccount());
  // The sender's name in the character set the user chose for the message.
  Original->SetSourceText("From: Zo\xe9 <zoe@x>\r\nSubject: ids\r\nMessage-ID: <m1@x>\r\nReferences: <root@x> "
                          "<p@x>\r\nIn-Reply-To: <p@x>\r\n\r\nbody\r\n");
  // The byte 0xE9 in the sender's name is an accented e in windows-1252 but not valid UTF-8. The
  // name therefore comes out right only as long as this choice is kept.
  Original->SetCharset(QStringLiteral("windows-1252"));
  Original->Store(false, true, false);

  using TIds = std::tuple<QString, QString, QString>;
  const auto IdsOf = [](TMessage& Message) {
    return TIds{Message.GetMessageID(), Message.GetThreadID(), Message.GetHeaderCharSet()};
  };
  // Loads the message whole into a list of its own, so it shows what a store wrote and not what
  // the message in memory remembers.
  const auto StoredIds = [&](int64_t idMessage) {
    TMessageList Whole(Vault.DB());
    Whole.Load(QString::number(idMessage));
    return IdsOf(*Whole.Get(0));
  };
  // Ids lose their angle brackets. The thread id is the first entry of References, root@x, and not
  // the direct parent p@x.
  const TIds Expected{"m1@x", "root@x", "windows-1252"};
  ASSERT_EQ(StoredIds(Original->GetidItem()), Expected);

  // Owns the copies made by the cases below.
  TMessageList Others(Vault.DB());
  struct TCase
  {
    const char* Name;
    std::function<TIds(TMessage&)> Use;
  };
  // The cases share one stored message and run in order, so each finds the changes of those before
  // it, such as the second password and the new subject. None of them may touch the ids before its
  // own step, or the late read would not be tested.
  const TCase Cases[] = {
    {"asked", IdsOf},
    {"asked after a new master password",
     [&](TMessage& Message) {
       // The list was loaded under the first password, so a key remembered from that time would
       // fail here.
       Vault.DB().ChangePassword(QStringLiteral("second password"), 0);
       return IdsOf(Message);
     }},
    {"a row field stored",
     [&](TMessage& Message) {
       // Toggled so that the row has a change to store. The ids were never read into this message,
       // and storing it must not write them back empty.
       Message.SetFlagged(!Message.GetFlagged());
       Message.Store(false);
       return StoredIds(Message.GetidItem());
     }},
    {"its source changed and stored whole",
     [&](TMessage& Message) {
       Message.SetSubject(QStringLiteral("ids again"));
       Message.Store(false, true, false);
       return StoredIds(Message.GetidItem());
     }},
    {"streamed",
     [&](TMessage& Message) {
       QBuffer Stream;
       Stream.open(QIODevice::ReadWrite);
       Message.StoreToStream(Stream);
       // The same buffer is written and then read, so it has to go back to its start.
       Stream.seek(0);
       TMessage* Copy = Others.AddNew();
       Copy->LoadFromStream(Stream);
       return IdsOf(*Copy);
     }},
    {"copied",
     [&](TMessage& Message) {
       TMessage* Copy = Others.AddNew();
       Copy->Assign(Message);
       return IdsOf(*Copy);
     }},
    {"sorted by sender",
     [&](TMessage& Message) {
       EXPECT_TRUE(Message.GetMessageList()->ReadAddresses());
       // Reading the senders for the list needs each message's character set, although nobody
       // asked for it yet.
       EXPECT_EQ(Message.GetFrom(), QString::fromUtf8("Zo\u00e9"));
       return IdsOf(Message);
     }},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // A new list for each case, since a message that was asked once no longer has anything left to
    // read.
    TMessageList Listed(Vault.DB());
    Listed.LoadFromFolder(Inbox, false, true);
    ASSERT_EQ(Listed.Count(), 1);
    EXPECT_EQ(Case.Use(*Listed.Get(0)), Expected);
  }
}

// The senders and recipients a list reads for all its messages at once are those each message
// decodes alone: in two folders, with an encoded name, a message changed in memory (its own
// headers count), one without a To, one not stored and one whose headers cannot be read.
TEST_F(MessageListTest, AddressesReadForAWholeListAreThoseEachMessageDecodesAlone)
{
  TMailAccount* Account = NewAccount();
  Stored(Account, mftInbox, "From: =?UTF-8?Q?Zo=C3=A9?= <zoe@x>\r\nTo: Bob <bob@x>, carol@x\r\nSubject: one");
  Stored(Account, mftSentItems, "From: ann@x\r\nSubject: no recipient");
  Stored(Account, mftInbox, "From: old@x\r\nTo: old@x\r\nSubject: changed");
  TMessage* Broken = Stored(Account, mftInbox, "From: lost@x\r\nTo: lost@x\r\nSubject: broken");
  // Writes bytes that are no valid header stream straight into the row, past the message code,
  // which would not store such a thing. The statement belongs to the same write transaction that
  // is started and committed around it.
  Vault.DB().StartTransaction(1);
  TSQL& Spoil = Vault.DB().PrepareWriteSQL(1, QStringLiteral("update MessageView set Headers=:P0 where idMessage=:P1"));
  Spoil.Params(0).SetAsBytes("not a stream");
  Spoil.Params(1).SetAsInt64(Broken->GetidItem());
  Spoil.ExecQuery();
  Vault.DB().CommitTransaction(1);
  // Leaves a comma after the last id, which Load accepts.
  QString Ids;
  for (int I = 0; I < List.Count(); ++I)
    Ids += QString::number(List.Get(I)->GetidItem()) + u',';
  // Gives one line per message as subject, sender and recipient, such as "one:Zoé>Bob, carol@x".
  // With AllAtOnce the list reads the addresses first; without it each message decodes its own
  // when asked.
  const auto Names = [](TMessageList& Messages, bool AllAtOnce) {
    if (AllAtOnce)
    {
      EXPECT_TRUE(Messages.ReadAddresses());
    }
    QStringList Result;
    for (int I = 0; I < Messages.Count(); ++I)
    {
      // Checked before the getters below, which may decode. It proves that the two lists really
      // took different paths, without which equal results would mean little.
      EXPECT_EQ(Messages.Get(I)->AddressesDecoded(), AllAtOnce);
      Result << Messages.Get(I)->GetSubject() + u':' + Messages.Get(I)->GetFrom() + u'>' + Messages.Get(I)->GetRecipient();
    }
    return Result;
  };
  TMessageList Alone(Vault.DB());
  Alone.Load(Ids);
  TMessageList AtOnce(Vault.DB());
  AtOnce.Load(Ids);
  // Both lists get the same changes in memory. Index 2 is "changed", whose row still says old@x,
  // and the message added last has no row at all.
  for (TMessageList* Messages : {&Alone, &AtOnce})
  {
    Messages->Get(2)->SetSourceText("From: new@x\r\nTo: New <new@x>\r\nSubject: changed\r\n\r\nbody\r\n");
    TMessage* Unstored = Messages->AddNew();
    Unstored->SetSourceText("From: Fresh <fresh@x>\r\nTo: f@x\r\nSubject: unstored\r\n\r\nbody\r\n");
  }
  const QStringList Expected = Names(Alone, false);
  EXPECT_EQ(Names(AtOnce, true), Expected);
  // Compared with written values too, as both ways could be wrong alike. A name wins over its
  // address, and a missing recipient reads as one space, also where the headers are unreadable.
  EXPECT_EQ(Expected, QStringList({QString::fromUtf8("one:Zo\u00e9>Bob, carol@x"), "no recipient:ann@x> ", "changed:new@x>New",
                                   "broken:> ", "unstored:Fresh>f@x"}));
}

// Works on messages in memory that are never stored, with parents set directly. Dates a day apart
// decide which message of the thread is the newest.
TEST_F(MessageListTest, ThreadLinks)
{
  const auto Add = [&](const char* Date, int64_t Parent) {
    TMessage* Message = List.AddNew();
    Message->SetSourceText(QByteArray("Date: ") + Date + "\r\n\r\nx");
    Message->FidParent = Parent;
    return Message;
  };
  TMessage* R = Add("Mon, 1 Jan 2024 10:00:00 +0000", 0);
  TMessage* A = Add("Tue, 2 Jan 2024 10:00:00 +0000", R->GetidItem());
  TMessage* B = Add("Wed, 3 Jan 2024 10:00:00 +0000", R->GetidItem());
  struct TCase
  {
    TMessage* Message;
    TMessage* FirstChild;
  };
  // A has no reply of its own at this point, yet it answers with B, the newest message of the
  // thread. B itself has none.
  for (const TCase& C : {TCase{R, B}, TCase{A, B}, TCase{B, nullptr}})
    EXPECT_EQ(C.Message->GetFirstChild(), C.FirstChild);
  // Reversed, the newest message becomes the root: B has no parent, and both R and A hang directly
  // under it.
  List.ReverseThreads = true;
  EXPECT_EQ(B->GetidParent(), 0);
  EXPECT_EQ(R->GetidParent(), B->GetidItem());
  EXPECT_EQ(A->GetidParent(), B->GetidItem());
  List.ReverseThreads = false;

  TMessage* C = Add("Thu, 4 Jan 2024 10:00:00 +0000", A->GetidItem());
  // The calls above have already worked out the links, so they must be dropped before C can show
  // up in them.
  List.InvalidateThreads();
  EXPECT_EQ(R->GetLastChild(), C);
  // C is a reply to A, yet it is R, at the root, that answers with it.
  EXPECT_EQ(A->GetLastChild(), nullptr);

  List.SortByLevel(false);
  QList<TMessage*> Order;
  for (int I = 0; I < List.Count(); ++I)
    Order << List.Get(I);
  // Siblings come newest first, so B is before A, but C stays behind its parent A although it is
  // the latest of all.
  EXPECT_EQ(Order, QList<TMessage*>({R, B, A, C}));
}
}

namespace
{
TEST_F(MessageListTest, AnOutboxIsEmptyUntilItHoldsAMessageFromAnIdentity)
{
  TMailAccount* Account = NewAccount();
  Account->GetDefIdentity()->SetEmail("me@x.org");
  Account->GetIdentities().Store(false);
  Account->Store(false);
  EXPECT_TRUE(IsOutboxEmpty(Vault.DB(), Account->GetidAccount()));
  Stored(Account, mftOutbox, "From: Someone <other@x.org>\r\nSubject: not mine");
  EXPECT_TRUE(IsOutboxEmpty(Vault.DB(), Account->GetidAccount()));
  Stored(Account, mftOutbox, "From: Me <ME@x.org>\r\nSubject: mine");
  EXPECT_FALSE(IsOutboxEmpty(Vault.DB(), Account->GetidAccount()));
  EXPECT_FALSE(IsOutboxEmpty(Vault.DB(), 4242));
}
}

namespace
{
// Window messages run every 10,000 rows while a list loads on the main thread: one that asks
// the same list to load or clear again is refused, and one that frees it ends the load.
TEST_F(MessageListTest, ALoadLetsWindowMessagesThroughButNotIntoItsList)
{
  TMailAccount* Account = NewAccount();
  const int32_t Inbox = Account->GetSpecialFolders(mftInbox);
  Vault.DB().StartTransaction(1);
  // Rows are inserted directly with a few columns, which is enough for loading and spares storing
  // 10,001 messages. That number is one past the interval, so window messages get their turn
  // during the load.
  TSQL& Insert = Vault.DB().PrepareWriteSQL(
    1, "insert into MessageView (idMessage,idParent,idFolder,idAccount,Subject) values(:P0,0,:P1,:P2,'x')");
  for (int I = 0; I < 10001; ++I)
  {
    Insert.Params(0).SetAsInt64(CreateID(itMessage));
    Insert.Params(1).SetAsInteger(Inbox);
    Insert.Params(2).SetAsInteger(Account->GetidAccount());
    Insert.ExecQuery();
  }
  Vault.DB().CommitTransaction(1);

  TMessageList Loading(Vault.DB());
  int Refused = 0;
  // Queued, so it does not run here but inside the load started below, when that lets window
  // messages through.
  QMetaObject::invokeMethod(
    QCoreApplication::instance(),
    [&] {
      // Each call is caught by itself, so that a refused load does not skip the Clear, and no
      // exception passes through Qt's event loop.
      try
      {
        Loading.LoadFromFolder(Inbox, false);
      }
      catch (const Exception&)
      {
        ++Refused;
      }
      try
      {
        Loading.Clear();
      }
      catch (const Exception&)
      {
        ++Refused;
      }
    },
    Qt::QueuedConnection);
  Loading.LoadFromFolder(Inbox, false);
  // Two also proves that the queued call ran during the load; otherwise the count would still be
  // 0.
  EXPECT_EQ(Refused, 2);
  EXPECT_EQ(Loading.Count(), 10001);

  auto Doomed = std::make_unique<TMessageList>(Vault.DB());
  QMetaObject::invokeMethod(
    QCoreApplication::instance(), [&] { Doomed.reset(); }, Qt::QueuedConnection);
  // The load is called through a plain pointer because Doomed is emptied while it runs. Raw points
  // to a freed list once the call returns and must not be used again.
  TMessageList* Raw = Doomed.get();
  Raw->LoadFromFolder(Inbox, false);
  EXPECT_EQ(Doomed, nullptr);
}
}

namespace
{
TEST_F(MessageListTest, AListStoresItsMessagesWholeWithProgress)
{
  TMailAccount* Account = NewAccount();
  for (const char* Subject : {"one", "two", "three"})
  {
    TMessage* Message = List.AddNew();
    Message->SetidFolder(Account->GetSpecialFolders(mftInbox));
    Message->SetidAccount(Account->GetidAccount());
    Message->SetSourceText(QByteArray("Subject: ") + Subject + "\r\n\r\nbody\r\n");
  }
  struct TDisplay : IStatusDisplay
  {
    void NextStep() override {}
    void Progress(int Position, int Maximum) override { Steps << QString("%1/%2").arg(Position).arg(Maximum); }
    QStringList Steps;
  } Display;
  // The display is shared by the whole program and lives on this test's stack, so it is taken away
  // again before the test ends.
  SetStatusDisplay(&Display);
  List.Store(true);
  SetStatusDisplay(nullptr);
  // Positions count from 0 and the maximum is the last index, so three messages run from 0/2 to
  // 2/2.
  EXPECT_EQ(Display.Steps, QStringList({"0/2", "1/2", "2/2"}));
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from MessageView where Body is not null"), 3);
}
}

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "MailLogCapture.h"
#include "MockGraphMailbox.h"
#include "ModelTestVault.h"
#include "SubjectRule.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "WorkerPool.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/Params.h"
#include "mail/graph/ExchangeThread.h"
#include "services/graph/OCMail.h"
#include "mail/spam/SpamFilter.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThread.h"
#include "mail/threads/MailThreadList.h"
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// The worker of a Graph mail account against a Graph service on loopback that keeps its mail
// as the service does (a moved message gets a new id).
namespace
{
class ExchangeThreadTest : public ::testing::Test
{
protected:
  ExchangeThreadTest()
  {
    // The service comes from the settings, as the program's does.
    auto Ini = std::make_unique<TIniFile>();
    Ini->WriteString("OAuth", "GraphBase", Graph.Base());
    Ini->WriteString("OAuth", "MicrosoftLoginBase", Graph.Base());
    Ini->WriteString("OAuth", "MicrosoftClientID", "client-of-the-settings");
    Saved = std::exchange(Params::SettingsIni, std::move(Ini));

    Account = Accounts.AddNew();
    Account->SetName("Graph");
    Account->SetInProtocol(2);
    Account->SetInPass("refresh-1");
    Account->Store(false);
    Vault.DB().ExecWriteSQL(1, "update MailAccountView set Timeout=5 where idAccount=:P0", Account->GetidAccount(),
                            false);
    Inbox = AddFolder("Inbox", "FInbox");
    Work = AddFolder("Work", "FWork");
  }
  ~ExchangeThreadTest() override
  {
    Manager.reset();
    DoneMessageThreads();
    // The process's spam filter belongs to this test's vault.
    DoneSpamFilter();
    Params::SettingsIni = std::move(Saved);
  }

  // A folder whose record names its Graph folder.
  int32_t AddFolder(const QString& Name, const QString& GraphID)
  {
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName(Name);
    Folder->SetSyncType(4);
    Folder->Store(false);
    const int32_t id = int32_t(Folder->GetidItem());
    TSyncInfoList Records(Vault.DB(), stExchange);
    Records.Load(Account->GetidAccount(), 0);
    Records.Add(GetStrHashInt64(GraphID), id, GraphID);
    Records.Store(false, false);
    return id;
  }
  // A whole local message of the folder with a server copy in the mock; its local id.
  int64_t AddMessage(int32_t idFolder, const QString& GraphFolder, const QByteArray& Subject, bool Unread)
  {
    const QByteArray Source = "From: a@example.test\r\nTo: me@example.test\r\nSubject: " + Subject +
                              "\r\nMessage-ID: <" + Subject + "@example.test>\r\n\r\nText of " + Subject + "\r\n";
    const QString GraphID = Mailbox.Add(GraphFolder, Source, !Unread);
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetidAccount(Account->GetidAccount());
    Message->SetidFolder(idFolder);
    Message->SetSourceText(Source);
    Message->SetUnread(Unread);
    Message->Store(false, true, true);
    TSyncInfoList Records(Vault.DB(), stExchange);
    Records.Load(Account->GetidAccount(), idFolder);
    Records.Add(GetStrHashInt64(GraphID), Message->GetidItem(), GraphID);
    Records.Store(false, false);
    return Message->GetidItem();
  }
  // The Graph id the message's record names, and the folder of the record; empty when none.
  std::pair<QString, int32_t> RecordOf(int64_t idMessage)
  {
    TSQL& SQL = Vault.DB().PrepareReadSQL(
      QStringLiteral("select IDStr, idDatabase from SyncInfoView where SyncType=%1 and idDevice=%2 and "
                     "idLocalRecord=%3")
        .arg(int(stExchange))
        .arg(Account->GetidAccount())
        .arg(idMessage));
    SQL.ExecQuery();
    std::pair<QString, int32_t> Result;
    if (!SQL.Eof())
      Result = {SQL.Fields(0).AsString(), SQL.Fields(1).AsInteger()};
    SQL.Close();
    return Result;
  }
  void MakePool()
  {
    Manager = StartedWorkerPool(
      Vault.DB(), Account->GetidAccount(),
      [this](TIMAPThreadManager& Owner, int) {
        auto Worker = std::make_unique<TExchangeThread>(Vault.DB(), Owner, Account->GetidAccount());
        TExchangeThread* Raw = Worker.get();
        Worker->SetRetryWait([this, Raw](int Milliseconds) {
          std::lock_guard Lock(WaitLock);
          Waits.push_back({Milliseconds, Raw->GetError()});
          if (Waits.size() >= StopAfterWaits)
            Raw->Cancel(false);
        });
        return Worker;
      },
      true);
  }
  // Hands out one action and waits until a worker is done with it; its error.
  QString Run(TIMAPAction Action, int32_t idFolder, const QString& ID, const QString& Data1 = {},
              const QString& Data2 = {})
  {
    if (!Manager)
      MakePool();
    Manager->AddAction(Action, idFolder, ID, Data1, Data2);
    EXPECT_TRUE(Manager->HandOut());
    EXPECT_TRUE(WaitUntil(
      [&] {
        for (int i = 0; i < Manager->WorkerCount(); ++i)
          if (Manager->Worker(i).CurrentAction() != acNone)
            return false;
        return true;
      },
      60000));
    QString Errors;
    for (int i = 0; i < Manager->WorkerCount(); ++i)
      Errors += Manager->Worker(i).GetError();
    return Errors;
  }
  // "METHOD path" of the requests for messages, the queries left out.
  QStringList MessageCalls() const
  {
    QStringList Calls;
    for (const QString& Call : Graph.Calls())
      if (Call.contains("/me/messages"))
        Calls << Call.section(u'?', 0, 0);
    return Calls;
  }
  struct TLocalRow
  {
    int64_t id = 0;
    bool Whole = false;
  };
  // The stored messages of a folder by subject.
  std::map<QString, TLocalRow> LocalMessages(int32_t idFolder)
  {
    std::map<QString, TLocalRow> Rows;
    TSQL& SQL = Vault.DB().PrepareReadSQL(
      QStringLiteral("select idMessage, Subject, case when Body is null then 0 else 1 end from MessageView "
                     "where idFolder=%1")
        .arg(idFolder));
    for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
      Rows[SQL.Fields(1).AsString()] = {SQL.Fields(0).AsInt64(), SQL.Fields(2).AsInteger() == 1};
    SQL.Close();
    return Rows;
  }
  // The folder's Graph id and the delta token its record keeps.
  QString FolderRecord(int32_t idFolder)
  {
    return Vault.DB().ReadFieldAsString(
      QStringLiteral("select IDStr from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=0 and "
                     "idLocalRecord=:P0")
        .arg(int(stExchange))
        .arg(Account->GetidAccount()),
      idFolder);
  }
  static QByteArray Source(const QByteArray& Subject, const QDateTime& Date = QDateTime::currentDateTime())
  {
    return "From: a@example.test\r\nTo: me@example.test\r\nSubject: " + Subject + "\r\nDate: " +
           Date.toString(Qt::RFC2822Date).toLatin1() + "\r\nMessage-ID: <" + Subject +
           "@example.test>\r\n\r\nText of " + Subject + "\r\n";
  }
  int TokenRequests() const
  {
    int Count = 0;
    for (const TLoopbackRequest& Request : Graph.Requests())
      Count += Request.Path.contains("/oauth2/") ? 1 : 0;
    return Count;
  }
  QStringList Bodies() const
  {
    QStringList Result;
    for (const auto& [ID, Body] : Mailbox.Patches())
      Result << QString::fromUtf8(Body);
    return Result;
  }

  TTestLanguage Language{4283};
  TMockGraph Graph{R"({"access_token":"access-1","refresh_token":"refresh-2"})"};
  TMockGraphMailbox Mailbox{Graph};
  std::unique_ptr<TIniFile> Saved;
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  int32_t Inbox = 0, Work = 0;
  std::unique_ptr<TIMAPThreadManager> Manager;
  std::mutex WaitLock;
  // Each wait of a worker after a failed sign-in: how long, and the error shown meanwhile.
  std::vector<std::pair<int, QString>> Waits;
  size_t StopAfterWaits = 1000;
};

TEST_F(ExchangeThreadTest, FlagChangesSendTheServicesOwnBodiesOrDeleteAndOtherFlagsNothing)
{
  const struct
  {
    const char* Flag;
    const char* Set;
    QStringList Bodies;
    bool Deleted;
  } Cases[] = {
    {"\\Seen", "1", {R"({"isRead":true})"}, false},
    {"\\Seen", "0", {R"({"isRead":false})"}, false},
    {"\\Flagged", "1", {R"({"flag":{"flagStatus":"flagged"}})"}, false},
    {"\\Flagged", "", {R"({"flag":{"flagStatus":"notFlagged"}})"}, false},
    {"\\Answered", "1", {}, false},
    {"\\Deleted", "1", {}, true},
  };
  int n = 0;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(std::string(Case.Flag) + " " + Case.Set);
    const int64_t id = AddMessage(Inbox, "FInbox", "Flags" + QByteArray::number(++n), true);
    const QString GraphID = RecordOf(id).first;
    const size_t Before = Mailbox.Patches().size();
    EXPECT_EQ(Run(acChangeFlags, Inbox, QString::number(id), Case.Flag, Case.Set), "");
    QStringList Sent;
    for (size_t i = Before; i < Mailbox.Patches().size(); ++i)
    {
      EXPECT_EQ(Mailbox.Patches()[i].first, GraphID);
      Sent << QString::fromUtf8(Mailbox.Patches()[i].second);
    }
    EXPECT_EQ(Sent, Case.Bodies);
    bool Present = false;
    for (const auto& Message : Mailbox.Messages())
      Present = Present || Message.ID == GraphID;
    EXPECT_EQ(Present, !Case.Deleted);
  }
  // A message without a record sends nothing.
  const int Calls = int(MessageCalls().size());
  EXPECT_EQ(Run(acChangeFlags, Inbox, "424242", "\\Seen", "1"), "");
  EXPECT_EQ(int(MessageCalls().size()), Calls);
}

TEST_F(ExchangeThreadTest, AMovedMessageRecordsItsNewIdAndASecondMoveUsesIt)
{
  const int64_t id = AddMessage(Inbox, "FInbox", "Moved", true);
  const QString First = RecordOf(id).first;
  EXPECT_EQ(Run(acMoveMessages, Inbox, QString::number(id), QString::number(Work)), "");
  const auto [Second, InFolder] = RecordOf(id);
  EXPECT_NE(Second, First);
  EXPECT_EQ(InFolder, Work);
  ASSERT_EQ(Mailbox.Messages().size(), 1u);
  EXPECT_EQ(Mailbox.Messages()[0].ID, Second);
  EXPECT_EQ(Mailbox.Messages()[0].Folder, "FWork");

  EXPECT_EQ(Run(acMoveMessages, Work, QString::number(id), QString::number(Inbox)), "");
  EXPECT_EQ(MessageCalls(), (QStringList{"POST /v1.0/me/messages/" + First + "/move",
                                         "POST /v1.0/me/messages/" + Second + "/move"}));
  EXPECT_EQ(RecordOf(id).second, Inbox);
  EXPECT_EQ(Mailbox.Messages()[0].Folder, "FInbox");
  EXPECT_TRUE(Bodies().isEmpty());
}

// A read-state move sends its body only where the vault's state differs from it.
TEST_F(ExchangeThreadTest, AReadStateMoveSendsItsBodyOnlyWhereTheStateDiffers)
{
  const struct
  {
    const char* What;
    TIMAPAction Action;
    bool Unread;
    QStringList Bodies;
  } Cases[] = {
    {"read and moved, already read", acSeenAndMoveMessages, false, {}},
    {"read and moved, unread", acSeenAndMoveMessages, true, {R"({"isRead":true})"}},
    {"unread and moved, read", acUnseenAndMoveMessages, false, {R"({"isRead":false})"}},
    {"unread and moved, already unread", acUnseenAndMoveMessages, true, {}},
  };
  int n = 0;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    const int64_t id = AddMessage(Inbox, "FInbox", "State" + QByteArray::number(++n), Case.Unread);
    const int Before = int(Bodies().size());
    EXPECT_EQ(Run(Case.Action, Inbox, QString::number(id), QString::number(Work)), "");
    EXPECT_EQ(Bodies().mid(Before), Case.Bodies);
    EXPECT_EQ(RecordOf(id).second, Work);
  }
}

// An edited message is uploaded as a new copy, which its record takes; its old copy goes only
// once the new one is there, so a refused upload leaves the old copy and the record alone.
TEST_F(ExchangeThreadTest, AnUploadReplacesTheServerCopyOnlyOnceTheNewCopyIsThere)
{
  const int64_t id = AddMessage(Inbox, "FInbox", "Edited", false);
  const QString Old = RecordOf(id).first;

  Mailbox.FailUploads(TMockGraph::Json(
    "413 Payload Too Large", R"({"error":{"code":"ErrorQuotaExceeded","message":"The mailbox is full."}})"));
  EXPECT_NE(Run(acAppendMessage, Inbox, QString::number(id)), "");
  ASSERT_EQ(Mailbox.Messages().size(), 1u);
  EXPECT_EQ(Mailbox.Messages()[0].ID, Old);
  EXPECT_EQ(RecordOf(id).first, Old);

  Mailbox.FailUploads({});
  EXPECT_EQ(Run(acAppendMessage, Inbox, QString::number(id)), "");
  const auto Messages = Mailbox.Messages();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].ID, Old);
  EXPECT_EQ(Messages[0].Folder, "FInbox");
  EXPECT_TRUE(Messages[0].MIME.contains("Text of Edited"));
  EXPECT_EQ(RecordOf(id), (std::pair<QString, int32_t>{Messages[0].ID, Inbox}));
}

// A body comes into the vault by the record's Graph id, or by the one the action names; a
// source larger than [Mail] MaxMessageMB is refused and nothing is stored.
TEST_F(ExchangeThreadTest, ABodyLoadStoresTheServicesSourceWithinTheMessageCap)
{
  const int64_t id = AddMessage(Inbox, "FInbox", "Body", false);
  const QString GraphID = RecordOf(id).first;
  Vault.DB().ExecWriteSQL(1, "update MessageView set Body=null where idMessage=:P0", id, false);
  auto StoredBody = [&] {
    TMessageList List(Vault.DB());
    List.Load(QString::number(id));
    return List.Count() == 1 ? List.Get(0)->GetSourceFull() : QByteArray();
  };
  EXPECT_EQ(Run(acLoadMessageBody, Inbox, QString::number(id)), "");
  EXPECT_TRUE(StoredBody().contains("Text of Body"));

  const QString Big = Mailbox.Add("FInbox", "Subject: Big\r\n\r\n" + QByteArray(1536 * 1024, 'x'));
  const int32_t SavedCap = Params::Mail.MaxMessageMB;
  Params::Mail.MaxMessageMB = 1;
  const auto Restore = qScopeGuard([&] { Params::Mail.MaxMessageMB = SavedCap; });
  Manager.reset();  // the cap is read when a client is made
  EXPECT_NE(Run(acLoadMessageSync, Inbox, QString::number(id), Big), "");
  EXPECT_FALSE(StoredBody().contains("xxxx"));
  Params::Mail.MaxMessageMB = 2;
  Manager.reset();
  EXPECT_EQ(Run(acLoadMessageSync, Inbox, QString::number(id), Big), "");
  EXPECT_TRUE(StoredBody().contains("xxxx"));
}

// The pool shares one access token; the refresh token the service rotates is kept and makes no
// worker sign in again. The token is fetched under a lock of its own: the main thread reads the
// queue while the service takes its time.
TEST_F(ExchangeThreadTest, TheWorkersShareOneTokenAndARotatedRefreshTokenIsKeptWithoutSigningInAgain)
{
  std::mutex Gate;
  std::condition_variable Opened;
  bool Open = false, TimedOut = false;
  std::atomic<int> TokenAsked{0};
  Graph.Forget("POST", "/common/oauth2/v2.0/token");
  Graph.Handle("POST", "/common/oauth2/v2.0/token", [&](const TLoopbackRequest&) {
    ++TokenAsked;
    std::unique_lock Lock(Gate);
    TimedOut = !Opened.wait_for(Lock, std::chrono::seconds(10), [&] { return Open; });
    return TMockGraph::Json("200 OK", R"({"access_token":"access-1","refresh_token":"refresh-2"})");
  });
  const int64_t id = AddMessage(Inbox, "FInbox", "Token", true);
  MakePool();
  Manager->AddAction(acChangeFlags, Inbox, QString::number(id), "\\Seen", "1");
  ASSERT_TRUE(Manager->HandOut());
  ASSERT_TRUE(WaitUntil([&] { return TokenAsked > 0; }, 30000));
  Manager->QueuedActions();
  {
    std::lock_guard Lock(Gate);
    Open = true;
  }
  Opened.notify_all();
  ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));
  EXPECT_FALSE(TimedOut) << "the main thread waited for the sign-in";
  EXPECT_EQ(Manager->Worker(0).GetError(), "");

  TMailAccountList Stored(Vault.DB());
  Stored.Load(Account->GetidAccount(), true);
  EXPECT_EQ(Stored.FindAccount(Account->GetidAccount())->GetInPass(), "refresh-2");
  // Two more actions on two workers at once: the second worker takes the pool's token, and
  // the stored refresh token makes neither fetch a new one.
  for (int i = 0; i < 2; ++i)
    Manager->AddAction(acChangeFlags, Inbox, QString::number(id), "\\Flagged", QString::number(i));
  ASSERT_TRUE(Manager->HandOut());
  ASSERT_TRUE(Manager->HandOut());
  ASSERT_TRUE(WaitUntil(
    [&] { return Manager->Worker(0).CurrentAction() == acNone && Manager->Worker(1).CurrentAction() == acNone; },
    60000));
  EXPECT_EQ(TokenAsked, 1);
  EXPECT_EQ(Bodies().size(), 3);
}

// The first sync of a folder the vault holds nothing of takes each message in as the listing
// arrives and keeps no token; the next lists it again, pairs every message by its record and
// keeps a token; from then on only changes come: a removal deletes the local copy, a new
// message comes in, and a message deleted in the vault goes on the service.
TEST_F(ExchangeThreadTest, AFolderIsListedWholeUntilItHasRecordsAndThenReadByItsDeltaToken)
{
  const QString First = Mailbox.Add("FInbox", Source("First"));
  Mailbox.Add("FInbox", Source("Second"));
  Mailbox.Add("FInbox", Source("Third"));
  const QString Listing = "GET /v1.0/me/mailFolders/FInbox/messages";
  const QString Delta = Listing + "/delta";
  auto FolderCalls = [&] {
    QStringList Calls;
    for (const QString& Call : Graph.Calls())
      if (Call.contains("/mailFolders/FInbox/messages"))
        Calls << Call.section(u'?', 0, 0);
    return Calls;
  };

  EXPECT_EQ(Run(acSyncFolder, Inbox, {}), "");
  auto Rows = LocalMessages(Inbox);
  ASSERT_EQ(Rows.size(), 3u);
  for (const auto& [Subject, Row] : Rows)
    EXPECT_FALSE(RecordOf(Row.id).first.isEmpty()) << Subject.toStdString();
  EXPECT_EQ(FolderRecord(Inbox), "FInbox");
  EXPECT_EQ(FolderCalls(), QStringList{Listing});

  EXPECT_EQ(Run(acSyncFolder, Inbox, {}), "");
  EXPECT_EQ(LocalMessages(Inbox).size(), 3u) << "every message pairs by its record";
  // Listed whole again; the token comes from a delta read from scratch.
  EXPECT_EQ(FolderCalls().count(Listing), 2);
  EXPECT_EQ(FolderCalls().mid(2).count(Delta), FolderCalls().size() - 2);
  const QString Token = FolderRecord(Inbox).section(u',', 1);
  EXPECT_FALSE(Token.isEmpty());

  Mailbox.Remove(First);
  Mailbox.Add("FInbox", Source("Fourth"));
  EXPECT_EQ(Run(acSyncFolder, Inbox, {}), "");
  Rows = LocalMessages(Inbox);
  EXPECT_EQ(Rows.count("First"), 0u);
  EXPECT_EQ(Rows.count("Fourth"), 1u);
  EXPECT_EQ(Rows.size(), 3u);
  EXPECT_TRUE(Graph.Calls().contains("GET /v1.0/me/mailFolders/FInbox/messages/delta?$deltatoken=" + Token));
  EXPECT_NE(FolderRecord(Inbox).section(u',', 1), Token);

  const QString SecondID = RecordOf(Rows.at("Second").id).first;
  Vault.DB().ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), Rows.at("Second").id,
                          false);
  EXPECT_EQ(Run(acSyncFolder, Inbox, {}), "");
  EXPECT_TRUE(MessageCalls().contains("DELETE /v1.0/me/messages/" + SecondID));
  EXPECT_EQ(Mailbox.Messages().size(), 2u);
  EXPECT_EQ(LocalMessages(Inbox).size(), 2u);
}

// In a folder of sync type 4 a read message older than 30 days comes as its headers; a younger
// one too while the listing arrives, its body queued for a load of its own.
TEST_F(ExchangeThreadTest, AReadMessageComesWholeOrAsHeadersByItsAgeInAFolderOfSyncTypeFour)
{
  Mailbox.Add("FInbox", Source("Old", QDateTime::currentDateTime().addDays(-31)), true);
  const QString Young = Mailbox.Add("FInbox", Source("Young", QDateTime::currentDateTime().addDays(-29)), true);
  EXPECT_EQ(Run(acSyncFolder, Inbox, {}), "");
  auto Rows = LocalMessages(Inbox);
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_FALSE(Rows.at("Old").Whole);
  EXPECT_FALSE(Rows.at("Young").Whole);
  const std::vector<TIMAPActionData> Queued = Manager->QueuedActions();
  ASSERT_EQ(Queued.size(), 1u);
  EXPECT_EQ(Queued[0].Action, acLoadMessageSync);
  EXPECT_EQ(Queued[0].ID, QString::number(Rows.at("Young").id));
  EXPECT_EQ(Queued[0].Data1, Young);

  ASSERT_TRUE(Manager->HandOut());
  ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));
  EXPECT_EQ(Manager->Worker(0).GetError(), "");
  Rows = LocalMessages(Inbox);
  EXPECT_TRUE(Rows.at("Young").Whole);
  EXPECT_FALSE(Rows.at("Old").Whole);
}

// The first tree sync gives every folder of the service a local folder, the special ones
// matched by their well-known kind and the service's own others kept out of the sync; later a
// folder made in the vault is made on the service, one gone from a whole listing goes to the
// trash, and a sync with nothing changed makes and deletes nothing.
TEST_F(ExchangeThreadTest, TheFolderTreeIsPairedBothWaysAndSpecialFoldersByTheirKind)
{
  const QList<std::array<QString, 4>> ServerFolders = {
    {"AQI", "Inbox", "", "inbox"},           {"AQS", "Sent Items", "", "sentitems"},
    {"AQD", "Deleted Items", "", "deleteditems"}, {"AQR", "Drafts", "", "drafts"},
    {"AQJ", "Junk Email", "", "junkemail"},  {"AQA", "Archive", "", "archive"},
    {"AQC", "Conversation History", "", "conversationhistory"},
    {"AQP", "Projects", "", ""},             {"AQL", "Plans", "AQP", ""},
  };
  // Like most mailboxes, this one lacks several of the service's well-known folders (clutter,
  // scheduled …): asked for by name, they answer 404.
  for (const auto& [ID, Name, Parent, WellKnown] : ServerFolders)
    Mailbox.AddFolder(ID, Name, Parent, WellKnown);
  // An account the tree sync starts from nothing.
  Account = Accounts.AddNew();
  Account->SetName("Fresh");
  Account->SetInProtocol(2);
  Account->SetInPass("refresh-1");
  Account->Store(false);
  auto Fresh = [&] {
    auto List = std::make_unique<TMailAccountList>(Vault.DB());
    List->Load(Account->GetidAccount(), true);
    List->FindAccount(Account->GetidAccount())->LoadFolders();
    return List;
  };
  // By the name the service knows it by.
  auto FolderOf = [&](TMailAccount& Loaded, const QString& Name) -> TMailFolder* {
    for (int i = 0; i < Loaded.GetFolders().Count(); ++i)
      if (Loaded.GetFolders().Get(i)->FSubject == Name)
        return Loaded.GetFolders().Get(i);
    return nullptr;
  };

  EXPECT_EQ(Run(acSyncFolders, 0, {}), "");
  {
    auto List = Fresh();
    TMailAccount& Loaded = *List->FindAccount(Account->GetidAccount());
    for (const auto& [ID, Name, Parent, WellKnown] : ServerFolders)
    {
      TMailFolder* Folder = FolderOf(Loaded, Name);
      ASSERT_TRUE(Folder) << Name.toStdString();
      EXPECT_EQ(FolderRecord(int32_t(Folder->GetidItem())), ID) << Name.toStdString();
    }
    EXPECT_EQ(Loaded.GetSpecialFolders(mftInbox), FolderOf(Loaded, "Inbox")->GetidItem());
    EXPECT_EQ(Loaded.GetSpecialFolders(mftSentItems), FolderOf(Loaded, "Sent Items")->GetidItem());
    EXPECT_EQ(Loaded.GetSpecialFolders(mftDeletedItems), FolderOf(Loaded, "Deleted Items")->GetidItem());
    EXPECT_EQ(Loaded.GetSpecialFolders(mftSpam), FolderOf(Loaded, "Junk Email")->GetidItem());
    EXPECT_EQ(FolderOf(Loaded, "Conversation History")->GetSyncType(), -1);
    EXPECT_EQ(FolderOf(Loaded, "Plans")->GetidParent(), FolderOf(Loaded, "Projects")->GetidItem());
    // A folder sync of each synchronised folder waits.
    int Syncs = 0;
    for (const TIMAPActionData& Data : Manager->QueuedActions())
      Syncs += Data.Action == acSyncFolder ? 1 : 0;
    EXPECT_GE(Syncs, 3);
  }
  Manager->CancelAction(acSyncFolder);

  // Nothing changed: nothing is made or deleted.
  const size_t Folders = Mailbox.Folders().size();
  EXPECT_EQ(Run(acSyncFolders, -1, {}), "");
  EXPECT_EQ(Mailbox.Folders().size(), Folders);
  EXPECT_EQ(Fresh()->FindAccount(Account->GetidAccount())->GetFolders().Count(), int(Folders));

  // Made in the vault under Projects; Plans and Archive deleted on the service.
  {
    auto List = Fresh();
    TMailAccount& Loaded = *List->FindAccount(Account->GetidAccount());
    TMailFolder* Local = Loaded.GetFolders().AddNew();
    Local->SetName("Local");
    Local->SetSyncType(4);
    Local->SetidParent(FolderOf(Loaded, "Projects")->GetidItem());
    Local->Store(false);
  }
  Mailbox.RemoveFolder("AQL");
  EXPECT_EQ(Run(acSyncFolders, -1, {}), "");
  {
    auto List = Fresh();
    TMailAccount& Loaded = *List->FindAccount(Account->GetidAccount());
    // A folder deleted goes to the trash, on both sides.
    ASSERT_NE(FolderOf(Loaded, "Plans"), nullptr);
    EXPECT_EQ(FolderOf(Loaded, "Plans")->GetidParent(), Loaded.GetSpecialFolders(mftDeletedItems));
    EXPECT_EQ(FolderRecord(int32_t(FolderOf(Loaded, "Plans")->GetidItem())).isEmpty(), false);
    bool Made = false;
    for (const auto& Folder : Mailbox.Folders())
      Made = Made || (Folder.Name == "Local" && Folder.Parent == "AQP");
    EXPECT_TRUE(Made);
    EXPECT_FALSE(FolderRecord(int32_t(FolderOf(Loaded, "Local")->GetidItem())).isEmpty());
  }

  // A listing that failed on one folder is no evidence: nothing goes. Once the service answers
  // again, what it no longer has goes to the trash; a special folder stays.
  Mailbox.RemoveFolder("AQA");
  Mailbox.RemoveFolder("AQP");
  Graph.OnRaw("GET", "/v1.0/me/mailFolders/drafts",
              TMockGraph::Json("503 Service Unavailable", R"({"error":{"code":"x","message":"Busy"}})"));
  EXPECT_EQ(Run(acSyncFolders, -1, {}), "");
  int64_t idProjects = 0;
  {
    auto List = Fresh();
    TMailAccount& Loaded = *List->FindAccount(Account->GetidAccount());
    EXPECT_NE(FolderOf(Loaded, "Archive"), nullptr);
    ASSERT_NE(FolderOf(Loaded, "Projects"), nullptr);
    EXPECT_NE(FolderOf(Loaded, "Projects")->GetidParent(), Loaded.GetSpecialFolders(mftDeletedItems));
    idProjects = FolderOf(Loaded, "Projects")->GetidItem();
  }
  Graph.Forget("GET", "/v1.0/me/mailFolders/drafts");
  EXPECT_EQ(Run(acSyncFolders, -1, {}), "");
  auto List = Fresh();
  TMailAccount& Loaded = *List->FindAccount(Account->GetidAccount());
  EXPECT_EQ(Loaded.GetSpecialFolders(mftArchive), FolderOf(Loaded, "Archive")->GetidItem());
  ASSERT_NE(Loaded.GetFolders().FindFolder(idProjects), nullptr);
  EXPECT_EQ(Loaded.GetFolders().FindFolder(idProjects)->GetidParent(), Loaded.GetSpecialFolders(mftDeletedItems));
}

// A folder renamed or moved in the vault is renamed or moved on the service first; a change the
// service refuses leaves the folder as it was.
TEST_F(ExchangeThreadTest, AFolderIsRenamedOrMovedOnTheServiceFirst)
{
  Mailbox.AddFolder("FInbox", "Inbox", {}, "inbox");
  Mailbox.AddFolder("FWork", "Work");
  auto Server = [&](const QString& ID) {
    for (const auto& Folder : Mailbox.Folders())
      if (Folder.ID == ID)
        return Folder;
    return TMockGraphMailbox::TFolder{};
  };
  auto Local = [&] {
    TMailAccountList List(Vault.DB());
    List.Load(Account->GetidAccount(), true);
    TMailAccount* Loaded = List.FindAccount(Account->GetidAccount());
    Loaded->LoadFolders();
    const TMailFolder* Folder = Loaded->FindFolder(Work);
    return std::pair<QString, int64_t>{Folder->FSubject, Folder->GetidParent()};
  };

  EXPECT_EQ(Run(acRename, Work, {}, "Jobs"), "");
  EXPECT_EQ(Server("FWork").Name, "Jobs");
  EXPECT_EQ(Local(), (std::pair<QString, int64_t>{"Jobs", 0}));

  EXPECT_EQ(Run(acRename, Work, QString::number(Inbox), {}, "0"), "");
  EXPECT_EQ(Server("FWork").Parent, "FInbox");
  EXPECT_EQ(Local(), (std::pair<QString, int64_t>{"Jobs", Inbox}));
  EXPECT_EQ(FolderRecord(Work), "FWork");

  Graph.On("PATCH", "/v1.0/me/mailFolders/FWork", "403 Forbidden",
           R"({"error":{"code":"ErrorAccessDenied","message":"Access is denied."}})");
  EXPECT_NE(Run(acRename, Work, {}, "Refused"), "");
  EXPECT_EQ(Server("FWork").Name, "Jobs");
  EXPECT_EQ(Local().first, "Jobs");
}

// What a rule does to new mail in the Inbox is done to its copy on the service: a move (the
// record taking the new id), a copy, a flag and a read mark.
TEST_F(ExchangeThreadTest, WhatARuleDoesToNewMailItsServiceCopyFollows)
{
  Account->SetSpecialFolders(mftInbox, Inbox);
  Account->SetSpamFilter(false);
  Account->Store(false);
  TMailRuleList Rules(Vault.DB());
  for (const auto& [Text, Action] : {std::pair{"Invoice", mraMove}, std::pair{"Copy", mraCopy},
                                     std::pair{"Flag", mraFlag}, std::pair{"Read", mraSetRead}})
    AddSubjectRule(Rules, Text, Action, Work);
  AddSubjectRule(Rules, "Forward", mraForward, 0, "boss@example.test");
  Rules.Store(false);
  Rules.StoreCondActions(false);
  std::map<QString, QString> IDs;
  for (const char* Subject : {"Invoice 7", "Copy me", "Flag me", "Read me", "Forward me", "plain"})
    IDs[Subject] = Mailbox.Add("FInbox", Source(QByteArray(Subject).replace(' ', '-')));
  // The forward goes to the program's silent forward on the main thread.
  std::vector<std::pair<int64_t, QString>> Forwarded;
  TMailThread::SetSilentForward([&](TDB&, int32_t, int32_t, int64_t idMessage, const QString& Recipients) {
    Forwarded.emplace_back(idMessage, Recipients);
  });
  const auto Uninstall = qScopeGuard([] { TMailThread::SetSilentForward({}); });

  EXPECT_EQ(Run(acSyncFolder, Inbox, {}), "");
  const auto InInbox = LocalMessages(Inbox), InWork = LocalMessages(Work);
  EXPECT_EQ(InInbox.size(), 5u);
  ASSERT_EQ(InInbox.count("Forward-me"), 1u);
  EXPECT_EQ(Forwarded, (std::vector<std::pair<int64_t, QString>>{{InInbox.at("Forward-me").id, "boss@example.test"}}));
  ASSERT_EQ(InWork.count("Invoice-7"), 1u);
  EXPECT_EQ(InWork.count("Copy-me"), 1u);
  // The service: the moved message in Work under the id its record has, a copy beside it.
  std::map<QString, QStringList> WorkOnService;
  for (const auto& Message : Mailbox.Messages())
    if (Message.Folder == "FWork")
      WorkOnService[Message.MIME.contains("Invoice-7") ? "Invoice-7" : "Copy-me"] << Message.ID;
  ASSERT_EQ(WorkOnService["Invoice-7"].size(), 1);
  EXPECT_EQ(RecordOf(InWork.at("Invoice-7").id), (std::pair<QString, int32_t>{WorkOnService["Invoice-7"][0], Work}));
  EXPECT_EQ(WorkOnService["Copy-me"].size(), 1);
  const auto Patches = Mailbox.Patches();
  EXPECT_NE(std::find(Patches.begin(), Patches.end(),
                      std::pair<QString, QByteArray>{IDs["Flag me"], R"({"flag":{"flagStatus":"flagged"}})"}),
            Patches.end());
  EXPECT_NE(
    std::find(Patches.begin(), Patches.end(), std::pair<QString, QByteArray>{IDs["Read me"], R"({"isRead":true})"}),
    Patches.end());
}

// A refresh token the service refuses shows the other-mailbox text and is tried again every
// 15 seconds.
TEST_F(ExchangeThreadTest, ARefusedRefreshTokenShowsItsTextAndIsTriedAgain)
{
  Graph.Forget("POST", "/common/oauth2/v2.0/token");
  Graph.Handle("POST", "/common/oauth2/v2.0/token", [](const TLoopbackRequest&) {
    return TMockGraph::Json("400 Bad Request", R"({"error":"invalid_grant","error_description":"expired"})");
  });
  StopAfterWaits = 2;
  MakePool();
  Manager->AddAction(acChangeFlags, Inbox, "1", "\\Seen", "1");
  ASSERT_TRUE(Manager->HandOut());
  ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 30000));
  std::lock_guard Lock(WaitLock);
  ASSERT_EQ(Waits.size(), 2u);
  for (const auto& [Milliseconds, Error] : Waits)
  {
    EXPECT_EQ(Milliseconds, 15000);
    EXPECT_EQ(Error, "T4283");
  }
}
}  // namespace

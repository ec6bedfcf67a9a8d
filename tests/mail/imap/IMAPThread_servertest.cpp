#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <csignal>
#include <QScopeGuard>
#include <QUrlQuery>
#include <atomic>
#include <functional>
#include <algorithm>
#include <tuple>
#include <memory>
#include <map>
#include <mutex>
#include <QRegularExpression>
#include <QSet>
#include <optional>
#include <vector>

#include "DovecotServer.h"
#include "LoopbackRequestServer.h"
#include "TestClock.h"
#include "MailLogCapture.h"
#include "MailLoopback.h"
#include "ModelTestVault.h"
#include "foundation/settings/Params.h"
#include "TestSupport.h"
#include "PythonMessages.h"
#include "ScriptedMailServer.h"
#include "SubjectRule.h"
#include "WorkerPool.h"
#include "foundation/crypto/ContentHash.h"
#include "mail/imap/IMAP4.h"
#include "mail/RuleFolderRun.h"
#include "mail/imap/IMAPThread.h"
#include "mail/net/MailSocket.h"
#include "mail/runs/MailRuns.h"
#include "mail/spam/SpamFilter.h"
#include "mail/threads/MailThreadList.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/NewMail.h"
#include "mail/threads/PendingRequests.h"
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailIdentity.h"
#include "services/oauth/OAuthConnection.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

namespace
{
const QList<std::pair<QString, QString>> SpecialUse = {
  {"Sent", "\\Sent"}, {"Junk", "\\Junk"}, {"Trash", "\\Trash"}, {"Drafts", "\\Drafts"}, {"Archive", "\\Archive"}};

// The remote id of a folder's record as another program computes it: the first eight bytes of
// the MD5 of the path's UTF-16LE, read as a little-endian signed number.
int64_t PythonPathHash(const QString& Path)
{
  QProcess Python;
  Python.start("python3", {"-c",
                           "import hashlib,sys; d=hashlib.md5(sys.argv[1].encode('utf-16-le')).digest(); "
                           "print(int.from_bytes(d[:8],'little',signed=True))",
                           Path});
  EXPECT_TRUE(Python.waitForFinished(20000));
  return Python.readAllStandardOutput().trimmed().toLongLong();
}

// The flags of every message of a mailbox as another client reads them (imaplib), by UID,
// without \Recent, which only tells which session saw the message first.
std::map<qint64, QSet<QString>> PythonInboxFlags(int Port, const QString& Mailbox = QStringLiteral("INBOX"))
{
  QProcess Python;
  Python.start("python3", {"-c",
                           "import imaplib,re,sys; c=imaplib.IMAP4('127.0.0.1', int(sys.argv[1])); "
                           "c.login(sys.argv[2], sys.argv[3]); c.select(sys.argv[4]); "
                           "t,d=c.uid('FETCH','1:*','(FLAGS)'); "
                           "[print(re.search(rb'UID (\\d+)',l).group(1).decode(), "
                           "re.search(rb'FLAGS \\(([^)]*)\\)',l).group(1).decode()) for l in d if l]",
                           QString::number(Port), TDovecotServer::User, TDovecotServer::Password, Mailbox});
  EXPECT_TRUE(Python.waitForFinished(20000));
  std::map<qint64, QSet<QString>> Flags;
  for (const QString& Line : QString::fromUtf8(Python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
  {
    QStringList Words = Line.split(u' ', Qt::SkipEmptyParts);
    const qint64 UID = Words.takeFirst().toLongLong();
    Words.removeAll(QStringLiteral("\\Recent"));
    Flags[UID] = QSet<QString>(Words.begin(), Words.end());
  }
  return Flags;
}

// A SOCKS 5 proxy taking every connection to one loopback port whatever host the client names,
// so that an account can name its provider's own server; stopped when the object goes.
class TNamedHostRelay
{
public:
  explicit TNamedHostRelay(int TargetPort)
  {
    FProcess.start("/usr/bin/python3", {FixturePath("mail/fixtures/socks_relay.py"), QString::number(TargetPort)});
    if (FProcess.waitForReadyRead(20000))
      FPort = FProcess.readLine().trimmed().toInt();
  }
  ~TNamedHostRelay()
  {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  int Port() const { return FPort; }
  // Stalls every connection through the proxy until Resume, as a congested network does.
  void Pause() { ::kill(pid_t(FProcess.processId()), SIGSTOP); }
  void Resume() { ::kill(pid_t(FProcess.processId()), SIGCONT); }
  // The host names the clients asked for so far, one per connection.
  QStringList Hosts()
  {
    // The proxy prints a name before it connects on, so an answer given is a name printed.
    while (FProcess.waitForReadyRead(100))
      ;
    FHosts += QString::fromUtf8(FProcess.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return FHosts;
  }

private:
  QProcess FProcess;
  int FPort = 0;
  QStringList FHosts;
};

// An account of the test's dovecot served by a pool of IMAP workers.
class IMAPThreadTest : public ::testing::Test
{
protected:
  void SetUp() override { NewAccount(Server.Port()); }
  // An account of its own, folders and records none yet, on the dovecot of that port.
  void NewAccount(int Port)
  {
    Account = Accounts.AddNew();
    Account->SetName("Dovecot");
    Account->SetInServer("127.0.0.1");
    Account->SetInPort(uint16_t(Port));
    Account->SetInSSL(0);
    Account->SetInLogin(TDovecotServer::User);
    Account->SetInPass(TDovecotServer::Password);
    Accounts.Store();
  }
  void TearDown() override
  {
    Manager.reset();
    // What a test installed as the program does.
    DoneMessageThreads();
    SetIMAPThreadManagerFactory({});
    TMailThread::SetRunBody(mtmRetrieve, {});
    TMailThread::SetRunBody(mtmSend, {});
    TMailThread::SetSilentForward({});
    // The process's spam filter belongs to this test's vault.
    DoneSpamFilter();
  }

  void MakePool()
  {
    Manager = StartedWorkerPool(Vault.DB(), Account->GetidAccount(), [this](TIMAPThreadManager& Owner, int) {
      auto Worker = std::make_unique<TIMAPThread>(Vault.DB(), Owner, Account->GetidAccount());
      Worker->SetRetryWait([this](int Milliseconds) {
        std::lock_guard Guard(WaitLock);
        Waits.push_back({Milliseconds, Manager->Worker(0).GetError()});
        if (Waits.size() >= StopAfterWaits)
          Manager->Worker(0).Cancel(false);
      });
      return Worker;
    });
  }
  // Hands out one action to the first worker and waits until it is done.
  void Run(TIMAPAction Action, int32_t idFolder = 0)
  {
    Manager->AddAction(Action, idFolder);
    ASSERT_TRUE(Manager->HandOut());
    ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));
  }
  // Hands out one action to the first worker, which fails to connect and ends when the test's
  // wait cancels it.
  void RunUntilGivenUp(TIMAPAction Action, int32_t idFolder)
  {
    Manager->AddAction(Action, idFolder);
    ASSERT_TRUE(Manager->HandOut());
    ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).IsFinished(); }));
  }
  // The folders of the queued folder syncs, in queue order.
  std::vector<int32_t> QueuedFolderSyncs() const
  {
    std::vector<int32_t> Folders;
    for (const TIMAPActionData& Data : Manager->QueuedActions())
      if (Data.Action == acSyncFolder)
        Folders.push_back(Data.idFolder);
    return Folders;
  }
  // Changes on the server through a client of the test's own.
  // Port 0: the fixture's server.
  void OnServer(const std::function<void(TIMAP4& Client)>& Change, int Port = 0)
  {
    TMailSocket Socket(LoopbackSettings(Port != 0 ? Port : Server.Port()));
    Socket.Connect();
    TIMAP4 Client(Socket);
    Client.ReadGreeting();
    ASSERT_TRUE(Client.Login(TDovecotServer::User, TDovecotServer::Password));
    Change(Client);
    Client.Logout();
  }
  // Runs a quota query on the first worker and waits for its answer on the main thread.
  std::pair<qint64, qint64> QueryQuota(int32_t idFolder)
  {
    QObject Caller;
    std::optional<std::pair<qint64, qint64>> Answer;
    const QString Request =
      TPendingRequests::Add(&Caller, std::function<void(qint64, qint64)>([&](qint64 Usage, qint64 Limit) {
        Answer = {Usage, Limit};
      }));
    Manager->AddAction(acGetQuota, idFolder, {}, Request);
    EXPECT_TRUE(Manager->HandOut());
    EXPECT_TRUE(WaitUntil([&] { return Answer.has_value(); }, 60000));
    return Answer.value_or(std::pair<qint64, qint64>{-2, -2});
  }
  // Messages of those subjects and flags in the server's Inbox (UIDs 1, 2 …), a pool that has
  // the folder tree, and records of the first Recorded UIDs, UID n known locally as 100 + n.
  // The Inbox's folder id.
  int32_t InboxWithRecords(const QStringList& Subjects, const QString& Flags, int Recorded)
  {
    OnServer([&](TIMAP4& Client) {
      for (const QString& Subject : Subjects)
        ASSERT_TRUE(Client.AppendMsgNoEncodeFromStream("INBOX", "Subject: " + Subject.toUtf8() + "\r\n\r\nx\r\n", Flags,
                                                       QDateTime::currentDateTimeUtc()));
    });
    MakePool();
    Run(acSyncFolders);
    EXPECT_EQ(Manager->Worker(0).GetError(), "");
    // The folder syncs the tree sync queued would go before the test's action.
    Manager->CancelAction(acSyncFolder);
    TMailAccountList Stored(Vault.DB());
    Stored.Load(Account->GetidAccount(), true);
    const int32_t idInbox = Stored.FindAccount(Account->GetidAccount())->GetSpecialFolders(mftInbox);
    TSyncInfoList Records(Vault.DB(), stIMAP);
    Records.Load(Account->GetidAccount(), idInbox);
    for (int UID = 1; UID <= Recorded; ++UID)
      Records.Add(UID, 100 + UID, QString());
    Records.Store(false, false);
    return idInbox;
  }
  // Hands out one action to the first worker and waits until it is done, without an error.
  void RunOne(TIMAPAction Action, int32_t idFolder, const QString& ID, const QString& Data1 = {},
              const QString& Data2 = {})
  {
    Manager->AddAction(Action, idFolder, ID, Data1, Data2);
    ASSERT_TRUE(Manager->HandOut());
    ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));
    EXPECT_EQ(Manager->Worker(0).GetError(), "");
  }
  // The folder tree taken in, the folder syncs it queued dropped; the Inbox's id.
  int32_t TreeSynced()
  {
    if (!Manager)
      MakePool();
    Run(acSyncFolders);
    EXPECT_EQ(Manager->Worker(0).GetError(), "");
    Manager->CancelAction(acSyncFolder);
    return FolderNamed("INBOX");
  }
  // The stored folder whose server name is Name; 0 when none.
  int32_t FolderNamed(const QString& Name)
  {
    TMailAccountList Fresh(Vault.DB());
    Fresh.Load(Account->GetidAccount(), true);
    TMailAccount* Loaded = Fresh.FindAccount(Account->GetidAccount());
    Loaded->LoadFolders();
    for (int i = 0; i < Loaded->GetFolders().Count(); ++i)
      if (Loaded->GetFolders().Get(i)->FSubject == Name)
        return int32_t(Loaded->GetFolders().Get(i)->GetidItem());
    return 0;
  }
  void SetFolderSyncType(int32_t idFolder, int32_t SyncType)
  {
    TMailAccountList Fresh(Vault.DB());
    Fresh.Load(Account->GetidAccount(), true);
    TMailAccount* Loaded = Fresh.FindAccount(Account->GetidAccount());
    Loaded->LoadFolders();
    TMailFolder* Folder = Loaded->GetFolders().FindFolder(idFolder);
    ASSERT_TRUE(Folder);
    Folder->SetSyncType(SyncType);
    Folder->Store(false);
  }
  struct TLocalRow
  {
    int64_t id = 0;
    bool Unread = false;
    bool Whole = false;
  };
  // The stored messages of a folder by subject.
  std::map<QString, TLocalRow> LocalMessages(int32_t idFolder)
  {
    std::map<QString, TLocalRow> Rows;
    TSQL& SQL = Vault.DB().PrepareReadSQL(
      QStringLiteral("select idMessage, Subject, Unread, case when Body is null then 0 else 1 end from MessageView "
                     "where idFolder=%1")
        .arg(idFolder));
    for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
      Rows[SQL.Fields(1).AsString()] = {SQL.Fields(0).AsInt64(), SQL.Fields(2).AsInteger() != 0,
                                        SQL.Fields(3).AsInteger() != 0};
    SQL.Close();
    return Rows;
  }
  // The message records of a folder: UID by local id.
  std::map<int64_t, int64_t> RecordsOf(int32_t idFolder)
  {
    std::map<int64_t, int64_t> Records;
    TSQL& SQL = Vault.DB().PrepareReadSQL(
      QStringLiteral("select idLocalRecord, idRecord from SyncInfoView where SyncType=7 and idDevice=%1 and "
                     "idDatabase=%2")
        .arg(Account->GetidAccount())
        .arg(idFolder));
    for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
      Records[SQL.Fields(0).AsInt64()] = SQL.Fields(1).AsInt64();
    SQL.Close();
    return Records;
  }
  // Messages put into a mailbox on the server as they are, each with its flags.
  void AppendOnServer(const QString& Mailbox, const QList<std::pair<QByteArray, QString>>& Messages)
  {
    OnServer([&](TIMAP4& Client) {
      for (const auto& [Source, Flags] : Messages)
        ASSERT_TRUE(Client.AppendMsgNoEncodeFromStream(Mailbox, Source, Flags, QDateTime::currentDateTimeUtc()));
    });
  }
  QString Doveadm(const QStringList& Arguments)
  {
    QProcess Process;
    Process.start("/usr/bin/doveadm", QStringList{"-c", Server.ConfigFile()} + Arguments);
    EXPECT_TRUE(Process.waitForFinished(30000));
    return QString::fromUtf8(Process.readAllStandardOutput());
  }
  // The number of messages of a mailbox on the server.
  int ServerCount(const QString& Mailbox)
  {
    return Doveadm({"search", "-u", TDovecotServer::User, "mailbox", Mailbox, "all"})
      .split(u'\n', Qt::SkipEmptyParts)
      .size();
  }
  void CreateOnServer(const QStringList& Names)
  {
    OnServer([&](TIMAP4& Client) {
      for (const QString& Name : Names)
        Client.CreateMailBox(Name);
    });
  }

  // A server of each test's own, as the tests change its mailboxes.
  TDovecotServer Server{SpecialUse};
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  std::unique_ptr<TIMAPThreadManager> Manager;
  std::mutex WaitLock;
  std::vector<std::pair<int, QString>> Waits;
  size_t StopAfterWaits = 1000;
};

TEST_F(IMAPThreadTest, TheFirstTreeSyncGivesEveryMailboxAFolderAndQueuesTheirSyncs)
{
  ASSERT_NO_FATAL_FAILURE(CreateOnServer({"Work", "[Gmail]", "[Gmail]/Sent Mail", "Work/Plans"}));
  MakePool();
  Run(acSyncFolders);
  ASSERT_EQ(Manager->Worker(0).GetError(), "");
  EXPECT_EQ(Manager->FMailBoxSeparator, u'/');
  EXPECT_TRUE(Manager->FFirstSync);

  TMailAccountList Stored(Vault.DB());
  Stored.Load(Account->GetidAccount(), true);
  TMailAccount* Loaded = Stored.FindAccount(Account->GetidAccount());
  ASSERT_TRUE(Loaded);
  Loaded->LoadFolders();
  TMailFolderList& Folders = Loaded->GetFolders();

  // Each special mailbox is matched by its attribute to the account's slot.
  const std::pair<int, const char*> Specials[] = {{mftInbox, "INBOX"},        {mftSentItems, "Sent"},
                                                  {mftDeletedItems, "Trash"}, {mftDrafts, "Drafts"},
                                                  {mftSpam, "Junk"},          {mftArchive, "Archive"}};
  for (const auto& [Type, Name] : Specials)
  {
    const TMailFolder* Folder = Folders.FindFolder(Loaded->GetSpecialFolders(Type));
    ASSERT_TRUE(Folder) << Name;
    EXPECT_EQ(Folder->FSubject, Name);
  }

  // One record of type 7 per mailbox: the folder and the path's hash, no UIDVALIDITY yet.
  TSQL& SQL = Vault.DB().PrepareReadSQL(
    QStringLiteral("select idRecord, idLocalRecord, Hash from SyncInfoView where SyncType=7 and idDevice=%1 and "
                   "idDatabase=0")
      .arg(Account->GetidAccount()));
  std::vector<std::tuple<int64_t, int64_t, int32_t>> Rows;
  for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
    Rows.push_back({SQL.Fields(0).AsInt64(), SQL.Fields(1).AsInt64(), SQL.Fields(2).AsInteger()});
  SQL.Close();
  const QStringList Paths = {
    "INBOX",   "Outbox",           "Sent", "Junk", "Trash", "Drafts", "Archive", "Work", "Work/Plans",
    "[Gmail]", "[Gmail]/Sent Mail"};
  EXPECT_EQ(Rows.size(), size_t(Paths.size()));
  for (const QString& Path : Paths)
  {
    const int64_t Hash = PythonPathHash(Path);
    const auto Row = std::find_if(Rows.begin(), Rows.end(), [&](const auto& R) { return std::get<0>(R) == Hash; });
    ASSERT_NE(Row, Rows.end()) << Path.toStdString();
    EXPECT_TRUE(Folders.FindFolder(std::get<1>(*Row))) << Path.toStdString();
    EXPECT_EQ(std::get<2>(*Row), 0) << Path.toStdString();
  }

  // The syncs go Inbox first, special folders in slot order, then the others by path with
  // "[" after the letters; Gmail's root holds nothing to sync.
  std::vector<QString> Order;
  for (int32_t id : QueuedFolderSyncs())
  {
    TMailFolder* Folder = Folders.FindFolder(id);
    Order.push_back(Folder->GetType() >= 0 ? QString::number(Folder->GetType()) : Folder->FSubject);
  }
  EXPECT_EQ(Order, (std::vector<QString>{"0", "1", "2", "3", "4", "6", "7", "Work", "Plans", "Sent Mail"}));
}

TEST_F(IMAPThreadTest, ARefusedConnectionIsRetriedAfterFiveTenAndFifteenSecondsAndShownFromTheSecondFailure)
{
  QTcpServer Closed;
  ASSERT_TRUE(Closed.listen(QHostAddress::LocalHost));
  Account->SetInPort(uint16_t(Closed.serverPort()));
  Closed.close();
  Accounts.Store();
  StopAfterWaits = 4;
  MakePool();
  ASSERT_NO_FATAL_FAILURE(RunUntilGivenUp(acSyncFolders, 0));
  std::lock_guard Guard(WaitLock);
  ASSERT_EQ(Waits.size(), 4u);
  const int Expected[] = {5000, 10000, 15000, 15000};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(Waits[i].first, Expected[i]) << i;
  EXPECT_EQ(Waits[0].second, "") << "one failure may be a passing one";
  EXPECT_NE(Waits[1].second, "");
}

TEST_F(IMAPThreadTest, ADroppedConnectionOrAChangedPasswordConnectsAgainAtTheNextAction)
{
  MakePool();
  Run(acSyncFolders, -1);
  ASSERT_EQ(Manager->Worker(0).GetError(), "");
  EXPECT_TRUE(QueuedFolderSyncs().empty()) << "a negative folder refreshes the tree only";
  Run(acSyncFolders, -1);
  EXPECT_TRUE(Waits.empty()) << "an unchanged account keeps its connection";

  QProcess Kick;
  Kick.start("/usr/bin/doveadm", {"-c", Server.ConfigFile(), "kick", TDovecotServer::User});
  ASSERT_TRUE(Kick.waitForFinished(20000));
  // doveadm returns before the kicked session has closed its socket; the case is a connection
  // that is gone when the next action comes, so the action waits until dovecot has let it go.
  ASSERT_TRUE(WaitUntil(
    [&] {
      QProcess Who;
      Who.start("/usr/bin/doveadm", {"-c", Server.ConfigFile(), "who", "-1"});
      return Who.waitForFinished(20000) && !Who.readAllStandardOutput().contains(TDovecotServer::User.toUtf8());
    },
    10000));
  Run(acSyncFolders, -1);
  EXPECT_EQ(Manager->Worker(0).GetError(), "");
  EXPECT_TRUE(Waits.empty()) << "a dropped connection is made again at once";

  Account->SetInPass("not-the-password");
  Accounts.Store();
  StopAfterWaits = 1;
  ASSERT_NO_FATAL_FAILURE(RunUntilGivenUp(acSyncFolders, -1));
  EXPECT_EQ(Waits.size(), 1u) << "the new password was not tried";
}

TEST_F(IMAPThreadTest, AMailboxGoneFromTheServerTakesItsFolderToDeletedItemsButKeepsASpecialOne)
{
  ASSERT_NO_FATAL_FAILURE(CreateOnServer({"Gone"}));
  MakePool();
  Run(acSyncFolders, -1);
  TMailAccountList Stored(Vault.DB());
  const auto Reload = [&] {
    Stored.Load(Account->GetidAccount(), true);
    TMailAccount* Loaded = Stored.FindAccount(Account->GetidAccount());
    Loaded->LoadFolders();
    return Loaded;
  };
  TMailAccount* Before = Reload();
  int64_t idGone = 0;
  for (int i = 0; i < Before->GetFolders().Count(); ++i)
    if (Before->GetFolders().Get(i)->FSubject == "Gone")
      idGone = Before->GetFolders().Get(i)->GetidItem();
  ASSERT_NE(idGone, 0);
  const int32_t idArchive = Before->GetSpecialFolders(mftArchive);

  ASSERT_NO_FATAL_FAILURE(OnServer([](TIMAP4& Client) {
    ASSERT_TRUE(Client.DeleteMailBox("Gone"));
    ASSERT_TRUE(Client.DeleteMailBox("Archive"));
  }));

  Run(acSyncFolders, -1);
  TMailAccount* After = Reload();
  const TMailFolder* Moved = After->GetFolders().FindFolder(idGone);
  ASSERT_TRUE(Moved);
  EXPECT_EQ(Moved->GetidParent(), After->GetSpecialFolders(mftDeletedItems));
  EXPECT_EQ(After->GetSpecialFolders(mftArchive), idArchive);
  EXPECT_TRUE(After->GetFolders().FindFolder(idArchive)) << "a special folder stays";
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64(
              QStringLiteral("select count(*) from SyncInfoView where SyncType=7 and idDatabase=0 and idRecord=%1")
                .arg(GetStrHashInt64("Gone"))),
            0);
}

TEST_F(IMAPThreadTest, ACheckOfAnImapAccountTakesTheServersFolderTreeInThroughTheProgramsPool)
{
  ASSERT_NO_FATAL_FAILURE(CreateOnServer({"Work"}));
  Account->SetInProtocol(1);
  Accounts.Store();
  InstallMailRuns();
  MessageCheck(*Account, false);
  const QString Records = QStringLiteral("select count(*) from SyncInfoView where SyncType=7 and idDevice=%1 and "
                                         "idDatabase=0 and idRecord=%2")
                            .arg(Account->GetidAccount())
                            .arg(GetStrHashInt64("Work"));
  EXPECT_TRUE(WaitUntil([&] { return Vault.DB().ReadFieldAsInt64(Records) == 1; }, 60000));
  TIMAPThreadManager* Pool = FindIMAPThreadManager(Account->GetidAccount());
  ASSERT_TRUE(Pool);
  EXPECT_GE(Pool->WorkerCount(), Params::TMailParams::MinImapWorkers);
}

TEST_F(IMAPThreadTest, AnOAuthAccountNeverSendsItsRefreshTokenAsAPassword)
{
  QTcpServer Listener;
  ASSERT_TRUE(Listener.listen(QHostAddress::LocalHost));
  Account->SetInPort(uint16_t(Listener.serverPort()));
  Account->SetInLogin("XOAUTH2");
  Account->SetInPass("refresh-secret");
  Accounts.Store();
  StopAfterWaits = 2;
  MakePool();
  ASSERT_NO_FATAL_FAILURE(RunUntilGivenUp(acSyncFolders, 0));
  EXPECT_FALSE(Listener.waitForNewConnection(0)) << "the worker connected";
  std::lock_guard Guard(WaitLock);
  ASSERT_EQ(Waits.size(), 2u);
  EXPECT_EQ(Waits[1].second, "Checking OAuth credentials error");
}

// An OAuth account's pool signs in with one access token from the provider's token endpoint (a
// loopback one): dovecot takes the access token as the XOAUTH2 bearer. The provider rotates the
// refresh token at every exchange. The account names the provider's server, reached through a
// proxy that leads to the test's dovecot.
TEST_F(IMAPThreadTest, TheWorkersShareOneOAuthTokenRefreshedHourlyWithoutHoldingTheQueue)
{
  TDovecotServer OAuthServer(SpecialUse, QStringLiteral("auth_mechanisms = plain login xoauth2\n"));
  TNamedHostRelay Relay(OAuthServer.Port());
  ASSERT_NE(Relay.Port(), 0);
  const TProxySettings SavedProxy = Params::Proxy;
  Params::Proxy.ProxyType = 3;
  Params::Proxy.Server = "127.0.0.1";
  Params::Proxy.Port = Relay.Port();
  const auto RestoreProxy = qScopeGuard([&] { Params::Proxy = SavedProxy; });
  TTestClock TestClock;
  std::mutex TokenLock;
  QList<QByteArray> GrantedRefreshTokens;
  QList<QByteArray> AccessTokens = {"revoked-token", TDovecotServer::Password.toUtf8()};
  LoopbackRequestServer Provider([&](const TLoopbackRequest& Request, int Connection, const std::atomic<bool>&) {
    std::lock_guard Lock(TokenLock);
    QByteArray Body = R"({"default_email":"tester@example.org"})";
    if (Request.Path.endsWith("/token"))
    {
      GrantedRefreshTokens << QUrlQuery(QString::fromUtf8(Request.Body)).queryItemValue("refresh_token").toUtf8();
      const QByteArray Access = AccessTokens.size() > 1 ? AccessTokens.takeFirst() : AccessTokens.first();
      Body = R"({"access_token":")" + Access + R"(","refresh_token":"refresh-)" +
             QByteArray::number(GrantedRefreshTokens.size() + 1) + R"(","expires_in":3600})";
    }
    LoopbackRequestServer::Send(Connection,
                                LoopbackRequestServer::Response("200 OK", Body, "Content-Type: application/json\r\n"));
  });
  TOAuthProviders Providers;
  Providers.YandexOAuthBase = Provider.Url("");
  Providers.YandexLoginBase = Provider.Url("");
  const TMailThread::TOAuthEmailLookup Yandex = TMailThread::ProviderEmailLookup(Providers);
  int QueueReadsDuringRefresh = 0;
  // The main thread reads the queue while it refreshes, which a refresh holding the queue's lock
  // would deadlock.
  TMailThread::SetOAuthEmailLookup([&](TMailOAuthService Service, QString& Access, QString& Refresh, QString& EMail) {
    Manager->QueuedActions();
    ++QueueReadsDuringRefresh;
    Yandex(Service, Access, Refresh, EMail);
  });
  const auto RestoreLookup = qScopeGuard([] { TMailThread::SetOAuthEmailLookup({}); });
  NewAccount(143);
  Account->SetInServer("imap.yandex.ru");
  Account->SetInLogin("XOAUTH2");
  Account->SetInPass("refresh-1");
  Account->GetDefIdentity()->SetEmail("tester@example.org");
  Account->GetDefIdentity()->Store(false);
  Accounts.Store();
  TestClock.Advance(1000);
  auto StoredRefreshToken = [&] {
    TMailAccountList Stored(Vault.DB());
    Stored.Load(Account->GetidAccount(), true);
    return Stored.FindAccount(Account->GetidAccount())->GetInPass();
  };
  auto Granted = [&] {
    std::lock_guard Lock(TokenLock);
    return GrantedRefreshTokens;
  };
  // Each connection a worker makes goes through the proxy.
  auto Connections = [&] { return int(Relay.Hosts().size()); };

  // The first token is refused by the server: the next attempt fetches another at once.
  MakePool();
  Run(acSyncFolders, -1);
  EXPECT_EQ(Manager->Worker(0).GetError(), "");
  EXPECT_EQ(Waits.size(), 1u);
  EXPECT_EQ(Granted(), (QList<QByteArray>{"refresh-1", "refresh-2"}));
  EXPECT_EQ(StoredRefreshToken(), "refresh-3");
  EXPECT_EQ(QueueReadsDuringRefresh, 2);
  const int FirstConnections = Connections();

  // Expunges of as many folders, one to each of that many workers: the proxy stalls until all
  // are handed out.
  auto ExpungeOnWorkers = [&](int Count) {
    const QStringList Folders = {"INBOX", "Sent", "Junk"};
    Relay.Pause();
    const auto Resume = qScopeGuard([&] { Relay.Resume(); });
    for (int i = 0; i < Count; ++i)
    {
      Manager->AddAction(acExpunge, FolderNamed(Folders[i]));
      ASSERT_TRUE(Manager->HandOut());
    }
    Relay.Resume();
    ASSERT_TRUE(WaitUntil(
      [&] {
        for (int i = 0; i < Count; ++i)
          if (Manager->Worker(i).CurrentAction() != acNone)
            return false;
        return true;
      },
      60000));
    for (int i = 0; i < Count; ++i)
      EXPECT_EQ(Manager->Worker(i).GetError(), "");
  };

  // The second worker signs in with the token the first fetched.
  ASSERT_NO_FATAL_FAILURE(ExpungeOnWorkers(2));
  EXPECT_EQ(Granted().size(), 2);
  EXPECT_EQ(Connections(), FirstConnections + 1);

  // An hour on, the third worker's sign-in refreshes with the refresh token stored last; the
  // two signed in keep their connections.
  TestClock.Advance(61 * 60 * 1000);
  ASSERT_NO_FATAL_FAILURE(ExpungeOnWorkers(3));
  EXPECT_EQ(Granted(), (QList<QByteArray>{"refresh-1", "refresh-2", "refresh-3"}));
  EXPECT_EQ(StoredRefreshToken(), "refresh-4");
  EXPECT_EQ(Connections(), FirstConnections + 2);
  // Storing the rotated refresh token changed the account, but nothing a connection needs.
  ASSERT_NO_FATAL_FAILURE(ExpungeOnWorkers(3));
  EXPECT_EQ(Connections(), FirstConnections + 2);
  EXPECT_EQ(Granted().size(), 3);
  const QStringList Hosts = Relay.Hosts();
  EXPECT_EQ(QSet<QString>(Hosts.begin(), Hosts.end()), QSet<QString>{"imap.yandex.ru"});
}

TEST_F(IMAPThreadTest, TheQuotaQueryAnswersTheServersStorageUseAndLimitOrMinusOneWithoutQuota)
{
  const struct
  {
    const char* What;
    QString Config;
    // The Inbox's query or that of a folder the account does not have.
    int32_t idFolder;
    qint64 Limit;
  } Cases[] = {
    {"a quota of 10 MB", TDovecotServer::QuotaConfig(10240), 0, 10240},
    {"no quota", QString(), 0, -1},
    {"a folder that is not the account's", TDovecotServer::QuotaConfig(10240), 987654, -1},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    TDovecotServer Quota(SpecialUse, Case.Config);
    {
      // 10 KiB exactly in the Inbox, so that a quota counts some use.
      TMailSocket Socket(LoopbackSettings(Quota.Port()));
      Socket.Connect();
      TIMAP4 Client(Socket);
      Client.ReadGreeting();
      ASSERT_TRUE(Client.Login(TDovecotServer::User, TDovecotServer::Password));
      QByteArray Message = "Subject: quota\r\n\r\n";
      Message += QByteArray(10240 - Message.size() - 2, 'q') + "\r\n";
      ASSERT_TRUE(Client.AppendMsgNoEncodeFromStream("INBOX", Message, {}, QDateTime::currentDateTimeUtc()));
      Client.Logout();
    }
    Account->SetInPort(uint16_t(Quota.Port()));
    Accounts.Store();
    MakePool();
    const auto [Usage, Limit] = QueryQuota(Case.idFolder);
    EXPECT_EQ(Limit, Case.Limit);
    if (Case.Limit < 0)
      EXPECT_EQ(Usage, -1);
    else
      EXPECT_EQ(Usage, 10);
    Manager.reset();
  }
}

TEST_F(IMAPThreadTest, AQuotaQueryWhoseCallerWentMeanwhileCallsNothing)
{
  MakePool();
  bool Called = false;
  auto Caller = std::make_unique<QObject>();
  const QString Request =
    TPendingRequests::Add(Caller.get(), std::function<void(qint64, qint64)>([&](qint64, qint64) { Called = true; }));
  Manager->AddAction(acGetQuota, 0, {}, Request);
  ASSERT_TRUE(Manager->HandOut());
  Caller.reset();
  ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));
  // The answer had its turn on the main thread.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Called);
}

TEST_F(IMAPThreadTest, AFlagChangeAddsRemovesOrReplacesTheFlagsOfTheRecordedServerCopiesOnly)
{
  // Three messages with UIDs 1 to 3, known locally as 101 to 103.
  int32_t idInbox = 0;
  ASSERT_NO_FATAL_FAILURE(idInbox = InboxWithRecords({"1", "2", "3"}, "\\Answered $Work", 3));

  using TFlags = QSet<QString>;
  const TFlags Start = {"\\Answered", "$Work"};
  const struct
  {
    const char* IDs;
    const char* Flags;
    const char* How;
    std::map<qint64, TFlags> After;
  } Steps[] = {
    {"101,102", "\\Seen \\Flagged", "-1", {{1, {"\\Seen", "\\Flagged"}}, {2, {"\\Seen", "\\Flagged"}}, {3, Start}}},
    {"103", "\\Seen", "1", {{1, {"\\Seen", "\\Flagged"}}, {2, {"\\Seen", "\\Flagged"}}, {3, Start + TFlags{"\\Seen"}}}},
    {"101,103", "\\Seen $Work", "0", {{1, {"\\Flagged"}}, {2, {"\\Seen", "\\Flagged"}}, {3, {"\\Answered"}}}},
    // No record, no server copy to change; a flag word that is no atom never reaches the server.
    {"999", "\\Deleted", "1", {{1, {"\\Flagged"}}, {2, {"\\Seen", "\\Flagged"}}, {3, {"\\Answered"}}}},
    {"102", "\\Deleted) UID", "1", {{1, {"\\Flagged"}}, {2, {"\\Seen", "\\Flagged", "UID"}}, {3, {"\\Answered"}}}},
  };
  for (const auto& Step : Steps)
  {
    SCOPED_TRACE(std::string(Step.IDs) + " " + Step.Flags + " " + Step.How);
    ASSERT_NO_FATAL_FAILURE(RunOne(acChangeFlags, idInbox, Step.IDs, Step.Flags, Step.How));
    EXPECT_EQ(PythonInboxFlags(Server.Port()), Step.After);
  }
}

TEST_F(IMAPThreadTest, ASearchAnswersTheLocalIdsOfItsRecordedHitsAndNothingWithoutOne)
{
  // UID 3 is on the server only.
  int32_t idInbox = 0;
  ASSERT_NO_FATAL_FAILURE(idInbox = InboxWithRecords({"one", "Order #4242", "#4242 again"}, {}, 2));
  const struct
  {
    const char* Criteria;
    // Empty: no answer.
    const char* IDs;
  } Cases[] = {
    {"SUBJECT \"#4242\"", "102"},
    {"ALL", "101,102"},
    {"SUBJECT \"nowhere\"", ""},
    {"SUBJECT \"again\"", ""},
    // Refused by the server: no answer, no error.
    {"NOSUCHKEY", ""},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Criteria);
    QObject Caller;
    QStringList Answers;
    const QString Request =
      TPendingRequests::Add(&Caller, std::function<void(QString)>([&](const QString& IDs) { Answers << IDs; }));
    ASSERT_NO_FATAL_FAILURE(RunOne(acSearch, idInbox, Case.Criteria, Request));
    // The answer had its turn on the main thread.
    WaitUntil([&] { return !Answers.isEmpty(); }, *Case.IDs ? 20000 : 300);
    EXPECT_EQ(Answers, *Case.IDs ? QStringList{Case.IDs} : QStringList{});
  }
}

TEST_F(IMAPThreadTest, AnExpungeRemovesTheMessagesFlaggedDeletedOnly)
{
  int32_t idInbox = 0;
  ASSERT_NO_FATAL_FAILURE(idInbox = InboxWithRecords({"keep", "drop", "keep too"}, {}, 3));
  ASSERT_NO_FATAL_FAILURE(RunOne(acChangeFlags, idInbox, "102", "\\Deleted", "1"));
  ASSERT_NO_FATAL_FAILURE(RunOne(acExpunge, idInbox, {}));
  const auto Left = PythonInboxFlags(Server.Port());

  EXPECT_EQ(Left.size(), 2U);
  EXPECT_TRUE(Left.contains(1) && Left.contains(3));
}

TEST_F(IMAPThreadTest, ARenamedFolderTakesItsSubfoldersAlongAndTheirRecordsTheNewPaths)
{
  ASSERT_NO_FATAL_FAILURE(CreateOnServer({"Work", "Work/Sub", "Taken"}));
  MakePool();
  Run(acSyncFolders);
  Manager->CancelAction(acSyncFolder);
  // The stored folder of that own name, and a stored folder's record's remote id.
  auto FolderNamed = [&](const QString& Name) {
    TMailAccountList Fresh(Vault.DB());
    Fresh.Load(Account->GetidAccount(), true);
    TMailAccount* Loaded = Fresh.FindAccount(Account->GetidAccount());
    Loaded->LoadFolders();
    int32_t idFolder = 0;
    for (int i = 0; i < Loaded->GetFolders().Count(); ++i)
      if (Loaded->GetFolders().Get(i)->FSubject == Name)
        idFolder = int32_t(Loaded->GetFolders().Get(i)->GetidItem());
    return idFolder;
  };
  auto RecordOf = [&](int32_t idFolder) {
    return Vault.DB().ReadFieldAsInt64(QStringLiteral("select idRecord from SyncInfoView where SyncType=7 and "
                                                      "idDevice=%1 and idDatabase=0 and idLocalRecord=%2")
                                         .arg(Account->GetidAccount())
                                         .arg(idFolder));
  };
  auto ServerNames = [&] {
    QStringList Names;
    OnServer([&](TIMAP4& Client) {
      QList<TIMAPMailbox> Mailboxes;
      ASSERT_TRUE(Client.ListMailBoxes(Mailboxes));
      for (const TIMAPMailbox& Mailbox : Mailboxes)
        Names << Mailbox.Name;
    });
    Names.sort();
    return Names;
  };
  const int32_t idWork = FolderNamed("Work");
  const int32_t idSub = FolderNamed("Sub");
  ASSERT_NE(idWork, 0);
  ASSERT_NE(idSub, 0);
  const QStringList Before = ServerNames();

  // A name the server has already: refused, nothing changes.
  ASSERT_NO_FATAL_FAILURE(RunOne(acRename, idWork, {}, "Taken"));
  EXPECT_EQ(ServerNames(), Before);
  EXPECT_EQ(FolderNamed("Work"), idWork);
  EXPECT_EQ(RecordOf(idWork), PythonPathHash("Work"));

  ASSERT_NO_FATAL_FAILURE(RunOne(acRename, idWork, {}, "Jobs"));
  QStringList After = Before;
  After.removeAll("Work");
  After.removeAll("Work/Sub");
  After << "Jobs"
        << "Jobs/Sub";
  After.sort();
  EXPECT_EQ(ServerNames(), After);
  EXPECT_EQ(FolderNamed("Jobs"), idWork);
  EXPECT_EQ(RecordOf(idWork), PythonPathHash("Jobs"));
  EXPECT_EQ(RecordOf(idSub), PythonPathHash("Jobs/Sub"));

  // The next tree sync finds every mailbox paired: it makes and removes nothing.
  const int64_t Folders = Vault.DB().ReadFieldAsInt64(
    QStringLiteral("select count(*) from MailFolderView where idAccount=%1").arg(Account->GetidAccount()));
  Run(acSyncFolders);
  EXPECT_EQ(ServerNames(), After);
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64(
              QStringLiteral("select count(*) from MailFolderView where idAccount=%1").arg(Account->GetidAccount())),
            Folders);
  EXPECT_EQ(FolderNamed("Sub"), idSub);
}

TEST_F(IMAPThreadTest, AnIdlingWorkerQueuesTheInboxSyncOnNewMailAndEndsIdleWithDoneWhenCancelled)
{
  TMailLogCapture Log;
  MakePool();
  Run(acSyncFolders);
  Manager->CancelAction(acSyncFolder);
  TMailAccountList Fresh(Vault.DB());
  Fresh.Load(Account->GetidAccount(), true);
  const int32_t idInbox = Fresh.FindAccount(Account->GetidAccount())->GetSpecialFolders(mftInbox);
  ASSERT_TRUE(Manager->StartIdle());
  ASSERT_TRUE(
    WaitUntil([&] { return QString::fromUtf8(Log.Written()).contains(QRegularExpression("C: A\\d+ IDLE")); }));
  auto InboxSyncs = [&] {
    const auto Queued = Manager->QueuedActions();
    return std::count_if(Queued.begin(), Queued.end(), [&](const TIMAPActionData& Data) {
      return Data.Action == acSyncFolder && Data.idFolder == idInbox;
    });
  };
  EXPECT_EQ(InboxSyncs(), 0);

  OnServer([](TIMAP4& Client) {
    ASSERT_TRUE(
      Client.AppendMsgNoEncodeFromStream("INBOX", "Subject: new\r\n\r\nx\r\n", {}, QDateTime::currentDateTimeUtc()));
  });
  EXPECT_TRUE(WaitUntil([&] { return InboxSyncs() == 1; }, 10000));

  // Other work takes the worker back: IDLE ends with DONE and the worker is free.
  TIMAPWorker* Idling = Manager->FindIdleThread();
  ASSERT_TRUE(Idling);
  Idling->Cancel(false);
  ASSERT_TRUE(WaitUntil([&] { return Idling->CurrentAction() == acNone; }, 10000));
  // Each IDLE, the one the new mail ended and the cancelled one, ended with DONE and its
  // completion, so the connection serves the next action.
  const QString Written = QString::fromUtf8(Log.Written());
  EXPECT_EQ(Written.count(QRegularExpression("C: A\\d+ IDLE")), 2);
  EXPECT_EQ(Written.count("C: DONE"), 2);
  EXPECT_EQ(Written.count("OK Idle completed"), 2);
  EXPECT_EQ(InboxSyncs(), 1) << "a cancelled IDLE queues nothing more";
}
TEST_F(IMAPThreadTest, AFolderSyncTakesNewMailInAndMirrorsReadMarksAndDeletionsBothWays)
{
  QList<std::pair<QByteArray, QString>> Messages;
  for (const QByteArray& Source : PythonMessages(3))
    Messages.push_back({Source, {}});
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", Messages));
  const int32_t idInbox = TreeSynced();
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));

  auto Rows = LocalMessages(idInbox);
  ASSERT_EQ(Rows.size(), 3u);
  // Message i has UID i; every one is recorded with it.
  const auto Records = RecordsOf(idInbox);
  for (int i = 1; i <= 3; ++i)
  {
    const TLocalRow Row = Rows["Message " + QString::number(i)];
    EXPECT_TRUE(Row.Unread) << i;
    EXPECT_TRUE(Row.Whole) << i << ": an unread message of a folder of sync type 4 comes whole";
    ASSERT_TRUE(Records.contains(Row.id)) << i;
    EXPECT_EQ(Records.at(Row.id), i);
  }
  EXPECT_EQ(FolderGetLastUID(Vault.DB(), idInbox), 3);

  {
    // Nothing changed on the server: no header is fetched, the last UID stays.
    TMailLogCapture Log;
    ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
    EXPECT_FALSE(Log.Written().contains("Load headers")) << Log.Written().toStdString();
    EXPECT_EQ(FolderGetLastUID(Vault.DB(), idInbox), 3);
    EXPECT_EQ(LocalMessages(idInbox).size(), 3u);
  }

  // Another client reads message 2 and expunges message 3; the vault deletes message 1.
  ASSERT_NO_FATAL_FAILURE(OnServer([](TIMAP4& Client) {
    ASSERT_TRUE(Client.Select("INBOX"));
    ASSERT_TRUE(Client.UIDStoreFlags("2", "\\Seen", true));
    ASSERT_TRUE(Client.UIDStoreFlags("3", "\\Deleted", true));
    ASSERT_TRUE(Client.ExpungeMailBox());
  }));
  Vault.DB().ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), Rows["Message 1"].id,
                          false);
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));

  Rows = LocalMessages(idInbox);
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_FALSE(Rows["Message 2"].Unread);
  const auto Flags = PythonInboxFlags(Server.Port());
  EXPECT_TRUE(Flags.at(1).contains("\\Deleted")) << "the local deletion reaches the server";
  EXPECT_FALSE(Flags.contains(3));
  EXPECT_EQ(RecordsOf(idInbox).size(), 1u);
}

// A cancel while the folder sync deletes undoes its deletions at once: the records, the local
// messages and the server copies stay, no row stays locked, and the next sync deletes.
TEST_F(IMAPThreadTest, ACancelDuringTheDeletionsUndoesThemAtOnceAndTheNextSyncDeletes)
{
  QList<std::pair<QByteArray, QString>> Messages;
  for (const QByteArray& Source : PythonMessages(3))
    Messages.push_back({Source, {}});
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", Messages));
  const int32_t idInbox = TreeSynced();
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  ASSERT_EQ(LocalMessages(idInbox).size(), 3u);
  // Message 1 goes on the server, message 3 in the vault.
  ASSERT_NO_FATAL_FAILURE(OnServer([](TIMAP4& Client) {
    ASSERT_TRUE(Client.Select("INBOX"));
    ASSERT_TRUE(Client.UIDStoreFlags("1", "\\Deleted", true));
    ASSERT_TRUE(Client.ExpungeMailBox());
  }));
  Vault.DB().ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"),
                          LocalMessages(idInbox).at("Message 3").id, false);

  // The test holds the records' rows, so that the first deletion waits until the cancel came.
  TMailLogCapture Log;
  TDB& DB = Vault.DB();
  const QString TouchRecords =
    QStringLiteral("update SyncInfoView set LastChanged=LastChanged where SyncType=7 and idDevice=%1 and idDatabase=%2")
      .arg(Account->GetidAccount())
      .arg(idInbox);
  DB.StartTransaction(2);
  DB.ExecWriteSQL(2, TouchRecords, true);
  Manager->AddAction(acSyncFolder, idInbox);
  ASSERT_TRUE(Manager->HandOut());
  const bool Deleting = WaitUntil(
    [&] {
      const QByteArray Written = Log.Written();
      return Written.contains("Deleted UID=") || Written.contains("Deleted id=");
    },
    60000);
  Manager->Worker(0).Cancel(false);
  DB.RollbackTransaction(2);
  ASSERT_TRUE(Deleting);
  ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));

  // A writer that will not wait gets every row the cancelled deletions had.
  TFbTransaction& Second = DB.GetWriteTR(2);
  const QStringList WaitingParams = Second.Params;
  Second.Params = {"read_committed", "no_rec_version", "nowait"};
  DB.StartTransaction(2);
  EXPECT_NO_THROW(DB.ExecWriteSQL(2, TouchRecords, true));
  DB.RollbackTransaction(2);
  Second.Params = WaitingParams;
  EXPECT_EQ(RecordsOf(idInbox).size(), 3u);
  EXPECT_EQ(LocalMessages(idInbox).size(), 2u);
  EXPECT_FALSE(PythonInboxFlags(Server.Port()).at(3).contains("\\Deleted"));

  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  const auto Rows = LocalMessages(idInbox);
  EXPECT_EQ(Rows.size(), 1u);
  EXPECT_TRUE(Rows.count("Message 2"));
  EXPECT_EQ(RecordsOf(idInbox).size(), 1u);
  EXPECT_TRUE(PythonInboxFlags(Server.Port()).at(3).contains("\\Deleted"));
  // The workers end before the log capture does.
  Manager.reset();
}

// A sync of the outbox that a send asked for (Data2 "1") runs the send once it has taken in what
// the server's outbox holds, and asks for no sync of it again; a sweep's sync of it sends
// nothing. An outbox the server cannot select still sends what the vault holds.
TEST_F(IMAPThreadTest, TheOutboxSyncASendAskedForRunsTheSendAfterTakingTheServersOutboxIn)
{
  std::atomic<int> Sends{0};
  std::atomic<int> OutboxRowsAtSend{-1};
  std::atomic<int32_t> idOutbox{0};
  TMailThread::SetRunBody(mtmSend, [&](TMailThread& Thread) {
    const std::unique_ptr<TDB> Own = Thread.CreateDB();
    OutboxRowsAtSend = int(
      Own->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=%1").arg(idOutbox.load())));
    ++Sends;
  });
  const auto Restore = qScopeGuard([] { TMailThread::SetRunBody(mtmSend, {}); });
  const struct
  {
    const char* What;
    QString Mailbox;  // Data1: the mailbox to sync, empty for the folder's own
    QString Send;     // Data2
    bool Emptied;     // the local outbox and its records emptied first
    int Sends;
    int OutboxRows;  // local messages in the outbox when the send ran
  } Cases[] = {
    {"a sweep's sync", {}, {}, true, 0, -1},
    {"asked for by a send", {}, "1", true, 1, 1},
    {"an outbox the server cannot select", "No such mailbox", "1", false, 1, 1},
  };
  // The server's outbox holds mail of the account's own address: mail it sends.
  Account->GetDefIdentity()->SetEmail("sender1@example.test");
  Account->GetIdentities().Store(false);
  CreateOnServer({"Outbox"});
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("Outbox", {{PythonMessages(1)[0], {}}}));
  TreeSynced();
  idOutbox = FolderNamed("Outbox");
  ASSERT_NE(idOutbox, 0);
  {
    TMailAccountList Stored(Vault.DB());
    Stored.Load(Account->GetidAccount(), true);
    ASSERT_EQ(Stored.FindAccount(Account->GetidAccount())->GetSpecialFolders(mftOutbox), idOutbox.load());
  }
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    Sends = 0;
    OutboxRowsAtSend = -1;
    if (Case.Emptied)
    {
      Vault.DB().ExecWriteSQL(1, QStringLiteral("delete from MessageView where idFolder=:P0"), idOutbox.load(), false);
      Vault.DB().ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=7 and idDatabase=:P0"),
                              idOutbox.load(), false);
    }
    ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idOutbox, {}, Case.Mailbox, Case.Send));
    EXPECT_TRUE(WaitUntil([&] { return Sends == Case.Sends; }));
    EXPECT_TRUE(WaitUntil([] {
      for (TMailThread* Thread : MailThreads())
        if (Thread->FMailThreadMode == mtmSend && Thread->IsRun())
          return false;
      return true;
    }));
    EXPECT_EQ(Sends, Case.Sends);
    EXPECT_EQ(OutboxRowsAtSend, Case.OutboxRows);
    EXPECT_TRUE(QueuedFolderSyncs().empty());
    DoneMessageThreads();
  }
}

TEST_F(IMAPThreadTest, NewMessagesComeWholeOrAsHeadersByTheFolderSyncTypeTheirReadMarkDateAndSize)
{
  // A message of exactly Size bytes.
  auto OfSize = [](const QByteArray& Subject, int Size) {
    QByteArray Source =
      "From: a@example.test\r\nMessage-ID: <" + Subject + "@example.test>\r\nSubject: " + Subject + "\r\n\r\n";
    while (Source.size() + 80 <= Size)
      Source += QByteArray(78, 'x') + "\r\n";
    Source += QByteArray(Size - Source.size() - 2, 'y') + "\r\n";
    EXPECT_EQ(Source.size(), Size);
    return Source;
  };
  auto Dated = [](const QByteArray& Subject, int DaysAgo) {
    const QDateTime When = QDateTime::currentDateTime().addDays(-DaysAgo);
    return "From: a@example.test\r\nMessage-ID: <" + Subject +
           "@example.test>\r\nDate: " + QLocale::c().toString(When, "ddd, d MMM yyyy HH:mm:ss").toLatin1() + " " +
           When.timeZoneAbbreviation().toLatin1() + "\r\nSubject: " + Subject + "\r\n\r\nbody\r\n";
  };
  const struct
  {
    const char* Mailbox;
    QByteArray Source;
    const char* Flags;
    bool Whole;
  } Cases[] = {
    // An Inbox of sync type 1 in a spam-filtered account: what the filter can judge comes whole.
    {"INBOX", OfSize("small", 1048575), "", true},
    {"INBOX", OfSize("large", 1048576), "", false},
    {"INBOX", OfSize("read", 2000), "\\Seen", false},
    // A folder of sync type 4: unread mail, and read mail of today, comes whole.
    {"Work", Dated("yesterday", 1), "\\Seen", false},
    {"Work", Dated("unread", 1), "", true},
    {"Work", Dated("today", 0), "\\Seen", true},
  };
  ASSERT_NO_FATAL_FAILURE(CreateOnServer({"Work"}));
  for (const auto& Case : Cases)
    ASSERT_NO_FATAL_FAILURE(AppendOnServer(Case.Mailbox, {{Case.Source, Case.Flags}}));
  Account->SetSpamFilter(true);
  Accounts.Store();
  const int32_t idInbox = TreeSynced();
  const int32_t idWork = FolderNamed("Work");
  ASSERT_NO_FATAL_FAILURE(SetFolderSyncType(idInbox, 1));
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idWork, {}));

  for (const auto& Case : Cases)
  {
    const QString Subject = QString::fromLatin1(Case.Source.mid(Case.Source.indexOf("Subject: ") + 9).split('\r')[0]);
    SCOPED_TRACE(Subject.toStdString());
    const auto Rows = LocalMessages(std::string(Case.Mailbox) == "INBOX" ? idInbox : idWork);
    ASSERT_TRUE(Rows.contains(Subject));
    EXPECT_EQ(Rows.at(Subject).Whole, Case.Whole);
    EXPECT_EQ(Rows.at(Subject).Unread, !QByteArray(Case.Flags).contains("Seen"));
  }
}

TEST_F(IMAPThreadTest, AChangedUIDValidityPairsTheLocalMessagesAgainWithoutUploadingThem)
{
  ASSERT_NO_FATAL_FAILURE(CreateOnServer({"Work"}));
  QList<std::pair<QByteArray, QString>> Messages;
  for (const QByteArray& Source : PythonMessages(2))
    Messages.push_back({Source, "\\Seen"});
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("Work", Messages));
  TreeSynced();
  const int32_t idWork = FolderNamed("Work");
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idWork, {}));
  const auto Before = LocalMessages(idWork);
  ASSERT_EQ(Before.size(), 2u);
  const auto FolderHash = [&] {
    return Vault.DB().ReadFieldAsInt64(QStringLiteral("select Hash from SyncInfoView where SyncType=7 and idDevice=%1 "
                                                      "and idDatabase=0 and idLocalRecord=%2")
                                         .arg(Account->GetidAccount())
                                         .arg(idWork));
  };
  const int64_t OldValidity = FolderHash();
  EXPECT_NE(OldValidity, 0) << "the folder's record keeps the mailbox's UIDVALIDITY";

  // The mailbox made again holds the same messages under new UIDs.
  Doveadm({"mailbox", "delete", "-u", TDovecotServer::User, "Work"});
  Doveadm({"mailbox", "create", "-u", TDovecotServer::User, "Work"});
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("Work", {{"Subject: first\r\n\r\nnot ours\r\n", {}}}));
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("Work", Messages));
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idWork, {}));

  EXPECT_NE(FolderHash(), OldValidity);
  const auto After = LocalMessages(idWork);
  ASSERT_EQ(After.size(), 3u);
  const auto Records = RecordsOf(idWork);
  // The local messages stay and record the UIDs the server gives them now.
  EXPECT_EQ(After.at("Message 1").id, Before.at("Message 1").id);
  EXPECT_EQ(After.at("Message 2").id, Before.at("Message 2").id);
  EXPECT_EQ(Records.at(After.at("Message 1").id), 2);
  EXPECT_EQ(Records.at(After.at("Message 2").id), 3);
  EXPECT_EQ(Records.size(), 3u);
  for (const TIMAPActionData& Data : Manager->QueuedActions())
    EXPECT_NE(Data.Action, acAppendMessage) << "nothing is uploaded again";
  EXPECT_EQ(ServerCount("Work"), 3);
}

TEST_F(IMAPThreadTest, MovedMessagesRecordTheirDestinationUIDsWhateverTheServerTellsOfThem)
{
  const struct
  {
    const char* What;
    QStringList Hidden;
    TIMAPAction Action;
    // The flags the destination copies have.
    QSet<QString> Flags;
    // The destination was searched for the moved messages: the server told no UIDs.
    bool Searched;
  } Cases[] = {
    {"UIDPLUS and MOVE", {}, acMoveMessages, {"\\Seen"}, false},
    {"no MOVE: copied and flagged, COPYUID with the copy's completion", {"MOVE"}, acMoveMessages, {"\\Seen"}, false},
    {"no UIDPLUS: found by Message-ID and sender", {"UIDPLUS"}, acSeenAndMoveMessages, {"\\Seen"}, true},
    {"neither UIDPLUS nor MOVE: copied and flagged", {"UIDPLUS", "MOVE"}, acUnseenAndMoveMessages, {}, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    TMailLogCapture Log;
    TDovecotServer Own(SpecialUse, TDovecotServer::HiddenCapabilitiesConfig(Case.Hidden));
    NewAccount(Own.Port());
    MakePool();
    OnServer(
      [](TIMAP4& Client) {
        ASSERT_TRUE(Client.CreateMailBox("Work"));
        // A message already in Work, so that the moved ones are not its only ones.
        ASSERT_TRUE(Client.AppendMsgNoEncodeFromStream("Work", PythonMessages(1, 9)[0], {}, QDateTime()));
        // Read: a folder of sync type 1 keeps them as headers, which the move makes whole first.
        for (const QByteArray& Source : PythonMessages(3))
          ASSERT_TRUE(Client.AppendMsgNoEncodeFromStream("INBOX", Source, "\\Seen", QDateTime()));
      },
      Own.Port());
    const int32_t idInbox = TreeSynced();
    const int32_t idWork = FolderNamed("Work");
    ASSERT_NO_FATAL_FAILURE(SetFolderSyncType(idInbox, 1));
    ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
    ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idWork, {}));
    const auto Rows = LocalMessages(idInbox);
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_FALSE(Rows.at("Message 1").Whole);
    const int64_t id1 = Rows.at("Message 1").id, id3 = Rows.at("Message 3").id;

    ASSERT_NO_FATAL_FAILURE(
      RunOne(Case.Action, idInbox, QString::number(id1) + "," + QString::number(id3), QString::number(idWork)));

    // Work held UID 1; the moved messages are 2 and 3 there, in the order they had.
    EXPECT_EQ(RecordsOf(idWork),
              (std::map<int64_t, int64_t>{{LocalMessages(idWork).at("Message 9").id, 1}, {id1, 2}, {id3, 3}}));
    EXPECT_EQ(RecordsOf(idInbox), (std::map<int64_t, int64_t>{{Rows.at("Message 2").id, 2}}));
    EXPECT_TRUE(LocalMessages(idInbox).at("Message 1").Whole) << "a header copy is made whole before it moves";
    const auto WorkFlags = PythonInboxFlags(Own.Port(), "Work");
    ASSERT_EQ(WorkFlags.size(), 3u);
    EXPECT_EQ(WorkFlags.at(2), Case.Flags);
    EXPECT_EQ(WorkFlags.at(3), Case.Flags);
    const auto InboxFlags = PythonInboxFlags(Own.Port());
    EXPECT_TRUE(!InboxFlags.contains(1) || InboxFlags.at(1).contains("\\Deleted"));
    EXPECT_EQ(Log.Written().contains("RetrieveMsgInfo LastUID"), Case.Searched);
    // The workers end before the log capture does.
    Manager.reset();
  }
}

// A move of more messages than one command carries goes as several moves, the last part first,
// each answered with its own COPYUID: every record pairs its message with that message's copy.
TEST_F(IMAPThreadTest, AMoveCutIntoSeveralCommandsRecordsEachAnswersUIDs)
{
  const int Count = 1500;
  CreateOnServer({"Work"});
  QList<std::pair<QByteArray, QString>> Messages;
  for (const QByteArray& Source : PythonMessages(Count))
    Messages.push_back({Source, "\\Seen"});
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", Messages));
  const int32_t idInbox = TreeSynced();
  const int32_t idWork = FolderNamed("Work");
  ASSERT_NO_FATAL_FAILURE(SetFolderSyncType(idInbox, 1));
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  const auto Rows = LocalMessages(idInbox);
  ASSERT_EQ(int(Rows.size()), Count);
  QStringList IDs;
  for (const auto& [Subject, Row] : Rows)
    IDs << QString::number(Row.id);

  Manager->AddAction(acMoveMessages, idInbox, IDs.join(u','), QString::number(idWork));
  ASSERT_GE(Manager->QueuedActions().size(), 2u);
  while (!Manager->QueuedActions().empty())
  {
    ASSERT_TRUE(Manager->HandOut());
    ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));
    ASSERT_EQ(Manager->Worker(0).GetError(), "");
  }

  // The server's subjects in Work by UID, as another client reads them.
  QProcess Python;
  Python.start("python3", {"-c",
                           "import imaplib,re,sys; c=imaplib.IMAP4('127.0.0.1', int(sys.argv[1])); "
                           "c.login(sys.argv[2], sys.argv[3]); c.select('Work'); "
                           "t,d=c.uid('FETCH','1:*','(BODY.PEEK[HEADER.FIELDS (SUBJECT)])'); "
                           "[print(re.search(rb'UID (\\d+)',p[0]).group(1).decode(), "
                           "p[1].decode().split(':',1)[1].strip()) for p in d if isinstance(p, tuple)]",
                           QString::number(Server.Port()), TDovecotServer::User, TDovecotServer::Password});
  ASSERT_TRUE(Python.waitForFinished(60000));
  std::map<QString, int64_t> ServerUIDs;
  for (const QString& Line : QString::fromUtf8(Python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
    ServerUIDs[Line.section(u' ', 1)] = Line.section(u' ', 0, 0).toLongLong();
  ASSERT_EQ(int(ServerUIDs.size()), Count);
  const auto Records = RecordsOf(idWork);
  ASSERT_EQ(int(Records.size()), Count);
  for (const auto& [Subject, Row] : Rows)
  {
    ASSERT_TRUE(Records.count(Row.id)) << Subject.toStdString();
    EXPECT_EQ(Records.at(Row.id), ServerUIDs.at(Subject)) << Subject.toStdString();
  }
  EXPECT_TRUE(RecordsOf(idInbox).empty());
}

TEST_F(IMAPThreadTest, AMoveTheServerRefusesLeavesTheRecordsAsTheyWere)
{
  ASSERT_NO_FATAL_FAILURE(CreateOnServer({"Work"}));
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {{PythonMessages(1)[0], {}}}));
  const int32_t idInbox = TreeSynced();
  const int32_t idWork = FolderNamed("Work");
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  const auto Before = RecordsOf(idInbox);
  ASSERT_EQ(Before.size(), 1u);
  // The destination went from the server since the tree was synchronised.
  Doveadm({"mailbox", "delete", "-u", TDovecotServer::User, "Work"});
  ASSERT_NO_FATAL_FAILURE(
    RunOne(acMoveMessages, idInbox, QString::number(Before.begin()->first), QString::number(idWork)));
  EXPECT_EQ(RecordsOf(idInbox), Before);
  EXPECT_TRUE(RecordsOf(idWork).empty());
  EXPECT_EQ(PythonInboxFlags(Server.Port()).at(1), QSet<QString>{});
}

TEST_F(IMAPThreadTest, AnEditedDraftReplacesItsServerCopyOnlyOnceTheNewCopyIsThere)
{
  const struct
  {
    const char* What;
    QString Config;
    bool Uploaded;
  } Cases[] = {
    {"room enough", {}, true},
    // The first copy fits; the edited one is refused.
    {"a quota of 1 KB", TDovecotServer::QuotaConfig(1), false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    TDovecotServer Own(SpecialUse, Case.Config);
    NewAccount(Own.Port());
    MakePool();
    OnServer(
      [](TIMAP4& Client) {
        ASSERT_TRUE(Client.AppendMsgNoEncodeFromStream(
          "INBOX",
          "From: me@example.test\r\nMessage-ID: <draft@example.test>\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
          "Subject: draft\r\n\r\nfirst words\r\n",
          "\\Draft \\Seen", QDateTime()));
      },
      Own.Port());
    const int32_t idInbox = TreeSynced();
    ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
    const int64_t id = LocalMessages(idInbox).at("draft").id;
    ASSERT_EQ(RecordsOf(idInbox), (std::map<int64_t, int64_t>{{id, 1}}));
    {
      // The user goes on writing: a longer body and a new date.
      TMessageList Messages(Vault.DB());
      Messages.Load(QString::number(id));
      ASSERT_EQ(Messages.Count(), 1);
      Messages.Get(0)->SetSourceText("From: me@example.test\r\nMessage-ID: <draft@example.test>\r\nDate: Tue, 2 Jan "
                                     "2024 10:00:00 +0000\r\nSubject: draft\r\n\r\n" +
                                     QByteArray(3000, 'w') + "\r\n");
      Messages.Get(0)->Store(false, true, true);
    }
    ASSERT_NO_FATAL_FAILURE(RunOne(acAppendMessage, idInbox, QString::number(id)));

    const auto Flags = PythonInboxFlags(Own.Port());
    if (Case.Uploaded)
    {
      EXPECT_EQ(Flags.at(1), (QSet<QString>{"\\Seen", "\\Deleted"}));
      EXPECT_EQ(Flags.at(2), (QSet<QString>{"\\Seen", "\\Draft"}));
      EXPECT_EQ(RecordsOf(idInbox), (std::map<int64_t, int64_t>{{id, 2}}));
    }
    else
    {
      EXPECT_EQ(Flags, (std::map<qint64, QSet<QString>>{{1, {"\\Seen", "\\Draft"}}}));
      EXPECT_EQ(RecordsOf(idInbox), (std::map<int64_t, int64_t>{{id, 1}}));
    }
    Manager.reset();
  }
}

TEST_F(IMAPThreadTest, ABodyIsLoadedIntoTheVaultOrForACallerThatStillWaitsForIt)
{
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {{PythonMessages(1)[0], "\\Seen"}}));
  const int32_t idInbox = TreeSynced();
  ASSERT_NO_FATAL_FAILURE(SetFolderSyncType(idInbox, 1));
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  const TLocalRow Row = LocalMessages(idInbox).at("Message 1");
  ASSERT_FALSE(Row.Whole);

  // A caller that waits gets the source; one that went meanwhile gets nothing.
  QObject Caller;
  QByteArray Answer;
  const QString Request =
    TPendingRequests::Add(&Caller, std::function<void(QByteArray)>([&](const QByteArray& Source) { Answer = Source; }));
  ASSERT_NO_FATAL_FAILURE(RunOne(acLoadMessage, idInbox, QString::number(Row.id), Request));
  ASSERT_TRUE(WaitUntil([&] { return !Answer.isEmpty(); }, 20000));
  EXPECT_TRUE(Answer.contains("Body 1, with a line"));
  EXPECT_FALSE(LocalMessages(idInbox).at("Message 1").Whole) << "the caller's load stores nothing";
  bool Called = false;
  auto Gone = std::make_unique<QObject>();
  const QString Late =
    TPendingRequests::Add(Gone.get(), std::function<void(QByteArray)>([&](const QByteArray&) { Called = true; }));
  Gone.reset();
  ASSERT_NO_FATAL_FAILURE(RunOne(acLoadMessage, idInbox, QString::number(Row.id), Late));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Called);

  ASSERT_NO_FATAL_FAILURE(RunOne(acLoadMessageBody, idInbox, QString::number(Row.id)));
  EXPECT_TRUE(LocalMessages(idInbox).at("Message 1").Whole);
}

TEST_F(IMAPThreadTest, AServerThatFailsToListAMailboxOfMessagesLeavesItsLocalCopiesAlone)
{
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {{PythonMessages(1)[0], {}}, {PythonMessages(1, 2)[0], {}}}));
  const int32_t idInbox = TreeSynced();
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  ASSERT_EQ(LocalMessages(idInbox).size(), 2u);
  Vault.DB().ExecWriteSQL(1,
                          QStringLiteral("update SyncInfoView set Hash=7 where SyncType=7 and idDatabase=0 and "
                                         "idLocalRecord=:P0"),
                          idInbox, false);
  Manager.reset();

  // Another server of the same mailbox: it says the Inbox holds two messages, then refuses to
  // list them.
  TScriptedMailServer Failing("* OK ready\r\n", {
                                                  "A0001 OK [CAPABILITY IMAP4rev1] signed in\r\n",
                                                  "* CAPABILITY IMAP4rev1\r\nA0002 OK done\r\n",
                                                  "* LIST () \"/\" INBOX\r\nA0003 OK done\r\n",
                                                  "* 2 EXISTS\r\n* OK [UIDVALIDITY 7] valid\r\nA0004 OK selected\r\n",
                                                  "A0005 NO [SERVERBUG] the index is broken\r\n",
                                                });
  Account->SetInPort(uint16_t(Failing.Port()));
  Accounts.Store();
  MakePool();
  Manager->AddAction(acSyncFolder, idInbox);
  ASSERT_TRUE(Manager->HandOut());
  ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));

  EXPECT_NE(Manager->Worker(0).GetError(), "");
  EXPECT_EQ(LocalMessages(idInbox).size(), 2u);
  EXPECT_EQ(RecordsOf(idInbox).size(), 2u);
  Manager.reset();
  EXPECT_FALSE(Failing.Received().contains("STORE")) << "nothing was flagged on the server";
}

TEST_F(IMAPThreadTest, WhatARuleDoesToNewMailItsServerCopyFollows)
{
  ASSERT_NO_FATAL_FAILURE(CreateOnServer({"Work", "Local"}));
  QList<std::pair<QByteArray, QString>> Incoming;
  for (const char* Subject : {"Invoice 7", "Purge this", "Keep local", "plain", "Flag me", "Read me", "Tag me"})
    Incoming.push_back({"From: shop@example.test\r\nMessage-ID: <" + QByteArray(Subject).replace(' ', '.') +
                          "@example.test>\r\nSubject: " + Subject + "\r\n\r\nbody\r\n",
                        {}});
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", Incoming));
  const int32_t idInbox = TreeSynced();
  const int32_t idWork = FolderNamed("Work");
  const int32_t idLocal = FolderNamed("Local");
  // Local is kept in the vault only.
  ASSERT_NO_FATAL_FAILURE(SetFolderSyncType(idLocal, -1));
  TMailRuleList Rules(Vault.DB());
  for (const auto& [Text, Action, idFolder] :
       {std::tuple{"Invoice", mraMove, idWork}, std::tuple{"Purge", mraDelete, 0}, std::tuple{"Keep", mraMove, idLocal},
        std::tuple{"Flag", mraFlag, 0}, std::tuple{"Read", mraSetRead, 0}, std::tuple{"Tag", mraAddTags, 0}})
    AddSubjectRule(Rules, Text, Action, idFolder, QStringLiteral("Work"));
  Rules.Store(false);
  Rules.StoreCondActions(false);
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));

  TMailAccountList Fresh(Vault.DB());
  Fresh.Load(Account->GetidAccount(), true);
  const int32_t idDeleted = Fresh.FindAccount(Account->GetidAccount())->GetSpecialFolders(mftDeletedItems);
  const std::pair<int32_t, const char*> Local[] = {
    {idInbox, "plain"},    {idInbox, "Flag me"},      {idInbox, "Read me"},   {idInbox, "Tag me"},
    {idWork, "Invoice 7"}, {idDeleted, "Purge this"}, {idLocal, "Keep local"}};
  for (const auto& [idFolder, Subject] : Local)
    EXPECT_TRUE(LocalMessages(idFolder).contains(Subject)) << Subject;
  EXPECT_EQ(LocalMessages(idInbox).size(), 4u);
  // On the server: the moved copy in Work with the record of its new UID, the deleted one read
  // in Trash, the one kept locally flagged \Deleted in the Inbox.
  EXPECT_EQ(PythonInboxFlags(Server.Port(), "Work"), (std::map<qint64, QSet<QString>>{{1, {}}}));
  EXPECT_EQ(RecordsOf(idWork), (std::map<int64_t, int64_t>{{LocalMessages(idWork).at("Invoice 7").id, 1}}));
  EXPECT_EQ(PythonInboxFlags(Server.Port(), "Trash"), (std::map<qint64, QSet<QString>>{{1, {"\\Seen"}}}));
  // A rule's flag, read mark and tag reach the server copy that stays.
  EXPECT_EQ(
    PythonInboxFlags(Server.Port()),
    (std::map<qint64, QSet<QString>>{{3, {"\\Deleted"}}, {4, {}}, {5, {"\\Flagged"}}, {6, {"\\Seen"}}, {7, {"Work"}}}));

  // The next sync finds everything where it was left.
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  EXPECT_EQ(LocalMessages(idInbox).size(), 4u);
  EXPECT_EQ(LocalMessages(idLocal).size(), 1u);
}

// A rule's forward hands the message to the program's silent forward on the main thread, stored
// whole and marked forwarded where the main thread's connection reads it; a forward that fails
// leaves the intake going.
TEST_F(IMAPThreadTest, ARulesForwardReachesTheMainThreadWithTheStoredMessageAndAFailureStopsNoIntake)
{
  struct TForwardCall
  {
    bool OnMainThread = false;
    int32_t idAccount = 0, idIdentity = 0;
    int64_t idMessage = 0;
    QString Recipients;
    bool Answered = false, Whole = false;
    QString Subject;
  };
  ASSERT_NO_FATAL_FAILURE(AppendOnServer(
    "INBOX", {{"From: shop@example.test\r\nMessage-ID: <fw@example.test>\r\nSubject: Forward me\r\n\r\nbody\r\n", {}},
              {"From: shop@example.test\r\nMessage-ID: <p@example.test>\r\nSubject: plain\r\n\r\nbody\r\n", {}}}));
  TMailRuleList Rules(Vault.DB());
  AddSubjectRule(Rules, "Forward", mraForward, 0, "boss@example.test, deputy@example.test");
  // A forward without recipients does nothing.
  AddSubjectRule(Rules, "plain", mraForward);
  Rules.Store(false);
  Rules.StoreCondActions(false);

  for (const bool Fails : {false, true})
  {
    SCOPED_TRACE(Fails ? "the forward fails" : "the forward works");
    if (Fails)
    {
      // Another account takes the same mail in anew.
      Manager.reset();
      NewAccount(Server.Port());
    }
    // The account's own address, which the forward goes out from.
    TMailIdentity* Identity = Account->GetDefIdentity();
    Identity->SetEmail(QStringLiteral("ann@example.test"));
    const int32_t idIdentity = Identity->GetidIdentity();
    Account->GetIdentities().Store(false);
    Accounts.Store();
    const int32_t idInbox = TreeSynced();
    std::vector<TForwardCall> Calls;
    TMailThread::SetSilentForward(
      [&](TDB& DB, int32_t idAccount, int32_t idIdentityGiven, int64_t idMessage, const QString& Recipients) {
        TForwardCall Call;
        Call.OnMainThread = QThread::currentThread() == qApp->thread();
        Call.idAccount = idAccount;
        Call.idIdentity = idIdentityGiven;
        Call.idMessage = idMessage;
        Call.Recipients = Recipients;
        TMessageList Stored(DB);
        Stored.Load(QString::number(idMessage));
        if (Stored.Count() == 1)
        {
          TMessage& Message = *Stored.Get(0);
          Call.Answered = (Message.GetFlags() & mfAnswered) != 0;
          Call.Whole = Message.FullLoaded();
          Call.Subject = Message.GetSubject();
        }
        Calls.push_back(Call);
        if (Fails)
          throw Exception("No way to send");
      });
    ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));

    const std::map<QString, TLocalRow> Local = LocalMessages(idInbox);
    ASSERT_EQ(Local.size(), 2u);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_TRUE(Calls[0].OnMainThread);
    EXPECT_EQ(Calls[0].idAccount, Account->GetidAccount());
    EXPECT_EQ(Calls[0].idIdentity, idIdentity);
    EXPECT_EQ(Calls[0].idMessage, Local.at("Forward me").id);
    EXPECT_EQ(Calls[0].Recipients, "boss@example.test, deputy@example.test");
    EXPECT_EQ(Calls[0].Subject, "Forward me");
    EXPECT_TRUE(Calls[0].Answered);
    EXPECT_TRUE(Calls[0].Whole);
  }
}

TEST_F(IMAPThreadTest, MailArrivingWhileAWorkerIdlesBecomesALocalRowAndABodyLoadIsServedMeanwhile)
{
  TMailLogCapture Log;
  Account->SetUseIdle(true);
  Accounts.Store();
  const int32_t idInbox = TreeSynced();
  // Header copies, so that there is a body to load.
  ASSERT_NO_FATAL_FAILURE(SetFolderSyncType(idInbox, 1));
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  // The manager's own thread hands out from now on, and idles when nothing is left.
  Manager->Start();
  ASSERT_TRUE(
    WaitUntil([&] { return QString::fromUtf8(Log.Written()).contains(QRegularExpression("C: A\\d+ IDLE")); }, 20000));

  // Read on another client: it comes as headers.
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {{PythonMessages(1)[0], "\\Seen"}}));
  ASSERT_TRUE(WaitUntil([&] { return LocalMessages(idInbox).contains("Message 1"); }, 10000));
  const TLocalRow Row = LocalMessages(idInbox).at("Message 1");
  EXPECT_FALSE(Row.Whole);

  Manager->AddAction(acLoadMessageBody, idInbox, QString::number(Row.id));
  EXPECT_TRUE(WaitUntil([&] { return LocalMessages(idInbox).at("Message 1").Whole; }, 10000));
  // The workers' last lines go to the captured log, not to a zip in the working folder.
  Manager.reset();
}

TEST_F(IMAPThreadTest, NothingTakenInDuringTheFirstSweepIsAnnouncedAndTheNextNewMailIs)
{
  TNewMail Tracker(Vault.DB());
  SetNewMail(&Tracker);
  struct TUninstall
  {
    ~TUninstall() { SetNewMail(nullptr); }
  } Uninstall;
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {{PythonMessages(1)[0], {}}}));
  const int32_t idInbox = TreeSynced();
  ASSERT_TRUE(Manager->FFirstSync) << "a new account's first tree sync";
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  ASSERT_EQ(LocalMessages(idInbox).size(), 1u);
  EXPECT_EQ(Tracker.GetCount(), 0);

  // The manager ends the first sweep once its queue ran empty.
  Manager->FFirstSync = false;
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {{PythonMessages(1, 2)[0], {}}}));
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  ASSERT_EQ(Tracker.GetCount(), 1);
  EXPECT_EQ(Tracker.GetItem(0).idMessage, LocalMessages(idInbox).at("Message 2").id);
}

TEST_F(IMAPThreadTest, NewSpamGoesToJunkOnBothSidesUnread)
{
  // The process's filter of this vault, trained on the spam filter tests' corpus.
  ZelkTest::TempDir Corpus;
  QProcess Python;
  Python.start("/usr/bin/python3", {ZelkTest::FixturePath("mail/fixtures/make_corpus.py"), Corpus.Path()});
  ASSERT_TRUE(Python.waitForFinished(60000));
  ASSERT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  Account->SetSpamFilter(true);
  Accounts.Store();
  {
    std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
    TMessageList Training(Vault.DB());
    for (const QString& Name : QDir(Corpus.Path()).entryList({"*.eml"}, QDir::Files, QDir::Name))
    {
      TMessage* Message = Training.AddNew();
      Message->SetSourceText(ZelkTest::ReadFile(Corpus.File(Name)));
      Filter->AddMessage(*Message, *Account, Name.startsWith("spam"));
    }
  }
  auto Mail = [](const QByteArray& Subject, const QByteArray& Body) {
    return "From: Someone <someone@example.org>\r\nTo: me@example.org\r\nSubject: " + Subject + "\r\nMessage-ID: <" +
           Subject.toLower().replace(' ', '.') + "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
           Body + "\r\nand a second line\r\n";
  };
  ASSERT_NO_FATAL_FAILURE(AppendOnServer(
    "INBOX",
    {{Mail("Jackpot prize", "Claim your unclaimed lottery jackpot and casino bonus today, guaranteed millions"), {}},
     {Mail("Lunch", "The quarterly budget review meeting agenda and minutes"), {}}}));
  const int32_t idInbox = TreeSynced();
  const int32_t idJunk = FolderNamed("Junk");
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));

  const auto Inbox = LocalMessages(idInbox);
  const auto Junk = LocalMessages(idJunk);
  ASSERT_EQ(Inbox.size(), 1u);
  EXPECT_TRUE(Inbox.contains("Lunch"));
  ASSERT_EQ(Junk.size(), 1u);
  ASSERT_TRUE(Junk.contains("Jackpot prize"));
  EXPECT_TRUE(Junk.at("Jackpot prize").Unread);
  EXPECT_EQ(PythonInboxFlags(Server.Port(), "Junk"), (std::map<qint64, QSet<QString>>{{1, {}}}));
  EXPECT_EQ(PythonInboxFlags(Server.Port()), (std::map<qint64, QSet<QString>>{{2, {}}}));
  EXPECT_EQ(RecordsOf(idJunk), (std::map<int64_t, int64_t>{{Junk.at("Jackpot prize").id, 1}}));
}

TEST_F(IMAPThreadTest, AMessageMovedLocallyWhoseMoveIsStillQueuedKeepsItsServerCopy)
{
  ASSERT_NO_FATAL_FAILURE(CreateOnServer({"Work"}));
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {{PythonMessages(1)[0], {}}, {PythonMessages(1, 2)[0], {}}}));
  const int32_t idInbox = TreeSynced();
  const int32_t idWork = FolderNamed("Work");
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  const int64_t id = LocalMessages(idInbox).at("Message 1").id;

  // The program moves the message in the vault, then queues the move behind an upload of it,
  // which holds the move back; the Inbox's sync runs first.
  Vault.DB().ExecWriteSQL(1, QStringLiteral("update MessageView set idFolder=%1 where idMessage=:P0").arg(idWork), id,
                          false);
  Manager->AddAction(acAppendMessage, idInbox, QString::number(id));
  Manager->AddAction(acMoveMessages, idInbox, QString::number(id), QString::number(idWork));
  Manager->AddAction(acSyncFolder, idInbox);
  ASSERT_TRUE(Manager->HandOut());
  ASSERT_EQ(Manager->Worker(0).FCurAction.Action, acSyncFolder);
  ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));
  EXPECT_EQ(Manager->Worker(0).GetError(), "");

  EXPECT_EQ(PythonInboxFlags(Server.Port()).at(1), QSet<QString>{}) << "the server copy is the move's";
  EXPECT_TRUE(RecordsOf(idInbox).contains(id));
}

TEST_F(IMAPThreadTest, AWholeMessageEditedInTheVaultIsQueuedForUploadByTheNextSync)
{
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {{PythonMessages(1)[0], "\\Seen"}}));
  const int32_t idInbox = TreeSynced();
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  const int64_t id = LocalMessages(idInbox).at("Message 1").id;
  auto QueuedUploads = [&] {
    std::vector<QString> IDs;
    for (const TIMAPActionData& Data : Manager->QueuedActions())
      if (Data.Action == acAppendMessage && Data.idFolder == idInbox)
        IDs.push_back(Data.ID);
    return IDs;
  };
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  EXPECT_TRUE(QueuedUploads().empty()) << "an unchanged message stays as it is";

  // Edited a second after its record: its new Date is later than the record.
  QThread::msleep(1100);
  {
    TMessageList Messages(Vault.DB());
    Messages.Load(QString::number(id));
    ASSERT_EQ(Messages.Count(), 1);
    const QByteArray Now =
      QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, d MMM yyyy HH:mm:ss")).toLatin1();
    Messages.Get(0)->SetSourceText("From: sender1@example.test\r\nMessage-ID: <m1@example.test>\r\nDate: " + Now +
                                   " +0000\r\nSubject: Message 1\r\n\r\nrewritten\r\n");
    Messages.Get(0)->Store(false, true, true);
  }
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  EXPECT_EQ(QueuedUploads(), std::vector<QString>{QString::number(id)});
}

TEST_F(IMAPThreadTest, ARuleRunNowMovesItsMatchesHereAndOnTheServerAndTheIntakeFilesTheNextOne)
{
  const auto Source = [](const QByteArray& Subject, int N) {
    return std::make_pair("From: shop@example.test\r\nTo: tester@example.test\r\nSubject: " + Subject +
                            "\r\nMessage-ID: <run-" + QByteArray::number(N) + "@example.test>\r\n\r\nText\r\n",
                          QString());
  };
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {Source("Invoice 1", 1), Source("Lunch", 2), Source("Invoice 2", 3),
                                                   Source("Invoice 3", 4), Source("Minutes", 5)}));
  Account->SetInProtocol(1);
  Accounts.Store();
  const int32_t idInbox = TreeSynced();
  const int32_t idArchive = FolderNamed("Archive");
  ASSERT_NE(idArchive, 0);
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  ASSERT_EQ(LocalMessages(idInbox).size(), 5u);

  TMailRuleList Rules(Vault.DB());
  TMailRule* Rule = Rules.AddNew();
  Rule->SetName("Invoices");
  TMailRuleCondition* Condition = Rule->AddNewCondition();
  Condition->Field = mrfSubject;
  Condition->Text = "Invoice";
  TMailRuleAction* Move = Rule->AddNewAction();
  Move->Action = mraMove;
  Move->idFolder = idArchive;
  Rule->Store(false);
  Rule->StoreCondActions(false);

  const TRuleFolderRunResult Result = RunRuleOnFolder(Vault.DB(), Rule->GetidRule(), idInbox, nullptr, nullptr);
  EXPECT_EQ(Result.Matched, 3);
  EXPECT_EQ(LocalMessages(idArchive).size(), 3u) << "moved here at once";
  // The server's side as the program queues it, then handed to this pool's worker.
  SetIMAPThreadManagerFactory([](TMailAccount& Owner) {
    return std::make_unique<TIMAPThreadManager>(Owner.GetDB(), Owner.GetidAccount(), false, 0, nullptr);
  });
  QueueRuleServerActions(Vault.DB(), Result);
  TIMAPThreadManager* Queue = FindIMAPThreadManager(Account->GetidAccount());
  ASSERT_TRUE(Queue);
  const std::vector<TIMAPActionData> Queued = Queue->QueuedActions();
  ASSERT_EQ(Queued.size(), 1u);
  EXPECT_EQ(Queued[0].Action, acMoveMessages);
  Manager->AddAction(Queued[0].Action, Queued[0].idFolder, Queued[0].ID, Queued[0].Data1, Queued[0].Data2);
  ASSERT_TRUE(Manager->HandOut());
  ASSERT_TRUE(WaitUntil([&] { return Manager->Worker(0).CurrentAction() == acNone; }, 60000));
  EXPECT_EQ(Manager->Worker(0).GetError(), "");
  const auto Subjects = [this](const QString& Mailbox) {
    return Doveadm({"search", "-u", TDovecotServer::User, "mailbox", Mailbox, "header", "Subject", "Invoice"})
      .split(u'\n', Qt::SkipEmptyParts)
      .size();
  };
  EXPECT_EQ(Subjects("Archive"), 3);
  EXPECT_EQ(Subjects("INBOX"), 0);
  EXPECT_EQ(ServerCount("INBOX"), 2);

  // An invoice arriving later is filed by the rule as the Inbox's sync takes it in.
  ASSERT_NO_FATAL_FAILURE(AppendOnServer("INBOX", {Source("Invoice 4", 6)}));
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  EXPECT_TRUE(LocalMessages(idArchive).count("Invoice 4")) << "filed here";
  EXPECT_FALSE(LocalMessages(idInbox).count("Invoice 4"));
  EXPECT_TRUE(WaitUntil([&] { return Subjects("Archive") == 4; }, 20000)) << "and on the server";
}

}  // namespace

namespace
{
// A whole-message folder sync as a scripted server sees it, from the sign-in to the listing of
// UIDs 1 … Listed (UIDVALIDITY 7); the fetches come after it, from tag A0006 on.
QList<QByteArray> WholeSyncScript(int Listed)
{
  QByteArray Listing;
  for (int UID = 1; UID <= Listed; ++UID)
    Listing += "* " + QByteArray::number(UID) + " FETCH (UID " + QByteArray::number(UID) + " FLAGS ())\r\n";
  return {"A0001 OK [CAPABILITY IMAP4rev1] signed in\r\n", "* CAPABILITY IMAP4rev1\r\nA0002 OK done\r\n",
          "* LIST () \"/\" INBOX\r\nA0003 OK done\r\n",
          "* " + QByteArray::number(Listed) + " EXISTS\r\n* OK [UIDVALIDITY 7] valid\r\nA0004 OK selected\r\n",
          Listing + "A0005 OK done\r\n"};
}

// The source of message UID of that script.
QByteArray WholeSyncMessage(int UID)
{
  return "Subject: M" + QByteArray::number(UID) + "\r\n\r\nbody " + QByteArray::number(UID) + "\r\n";
}

// The answers to the size fetch and the set fetch of the UIDs First … Last, every message
// whole, tagged from Tag on.
QList<QByteArray> WholeSyncSet(int First, int Last, int Tag)
{
  QByteArray Sizes, Set;
  for (int UID = First; UID <= Last; ++UID)
  {
    const QByteArray Number = QByteArray::number(UID);
    const QByteArray Source = WholeSyncMessage(UID);
    Sizes += "* " + Number + " FETCH (UID " + Number + " RFC822.SIZE " + QByteArray::number(Source.size()) + ")\r\n";
    Set += "* " + Number + " FETCH (UID " + Number + " FLAGS () BODY[] {" + QByteArray::number(Source.size()) +
           "}\r\n" + Source + ")\r\n";
  }
  return {Sizes + 'A' + QByteArray::number(Tag).rightJustified(4, '0') + " OK done\r\n",
          Set + 'A' + QByteArray::number(Tag + 1).rightJustified(4, '0') + " OK done\r\n"};
}
}

// Whole messages come in sets: each set's answer may hold what the server announced for it and
// no more. A hostile answer is an error that stores nothing of its set, sets before it stay
// stored, and the next sync takes in what is left.
TEST_F(IMAPThreadTest, AWholeMessageSyncStoresNothingOfASetWhoseAnswerGoesBeyondWhatWasAnnounced)
{
  const int32_t idInbox = TreeSynced();
  ASSERT_NO_FATAL_FAILURE(SetFolderSyncType(idInbox, 2));
  Manager.reset();
  const QByteArray Last = WholeSyncMessage(501);
  const QByteArray LastSize = "* 501 FETCH (UID 501 RFC822.SIZE " + QByteArray::number(Last.size()) + ")\r\n";
  QByteArray Endless;
  for (int i = 0; i < 4000; ++i)
    Endless += "* 501 FETCH (FLAGS ())\r\n";
  const struct
  {
    const char* What;
    QByteArray Answer;
  } Cases[] = {
    {"a literal beyond the answer's room", "* 501 FETCH (UID 501 FLAGS () BODY[] {99999999}\r\n"},
    {"a message larger than announced",
     "* 501 FETCH (UID 501 FLAGS () BODY[] {9000}\r\n" + Last + QByteArray(9000 - Last.size(), 'x') + ")\r\n"},
    {"an answer that goes on and on", Endless},
    {"a message not asked for", "* 2 FETCH (UID 2 FLAGS () BODY[] {3}\r\nabc)\r\n"},
  };
  // Run once with the first 500 messages taken in as one set, and once for each further case
  // with those stored.
  for (qsizetype Case = -1; Case < qsizetype(std::size(Cases)); ++Case)
  {
    const char* What = Case < 0 ? "the first run" : Cases[Case].What;
    QList<QByteArray> Script = WholeSyncScript(501);
    if (Case < 0)
    {
      Script += WholeSyncSet(1, 500, 6);
      Script += {LastSize + "A0008 OK done\r\n", Cases[0].Answer};
    }
    else
      Script += {LastSize + "A0006 OK done\r\n", Cases[Case].Answer};
    TScriptedMailServer Hostile("* OK ready\r\n", Script);
    Account->SetInPort(uint16_t(Hostile.Port()));
    Accounts.Store();
    MakePool();
    Run(acSyncFolder, idInbox);
    EXPECT_NE(Manager->Worker(0).GetError(), "") << What;
    Manager.reset();
    const auto Rows = LocalMessages(idInbox);
    EXPECT_EQ(Rows.size(), 500u) << What;
    EXPECT_FALSE(Rows.contains("M501")) << What;
    EXPECT_EQ(RecordsOf(idInbox).size(), 500u) << What;
    const QByteArray Sent = Hostile.Received();
    EXPECT_TRUE(Sent.contains(Case < 0 ? "A0007 UID FETCH 1:500 (UID FLAGS BODY.PEEK[])\r\n"
                                       : "A0007 UID FETCH 501 (UID FLAGS BODY.PEEK[])\r\n"))
      << What << Sent.right(300).toStdString();
    EXPECT_FALSE(Sent.contains("STORE")) << What;
  }

  QList<QByteArray> Script = WholeSyncScript(501);
  Script += WholeSyncSet(501, 501, 6);
  TScriptedMailServer Fair("* OK ready\r\n", Script);
  Account->SetInPort(uint16_t(Fair.Port()));
  Accounts.Store();
  MakePool();
  ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
  Manager.reset();
  const auto Rows = LocalMessages(idInbox);
  EXPECT_EQ(Rows.size(), 501u);
  ASSERT_TRUE(Rows.contains("M501"));
  EXPECT_TRUE(Rows.at("M501").Whole);
  EXPECT_EQ(RecordsOf(idInbox).at(Rows.at("M501").id), 501);
  EXPECT_EQ(FolderGetLastUID(Vault.DB(), idInbox), 501);
}

// A whole-message folder takes its messages whole with their flags; one announced beyond the
// largest message the client reads comes as its headers, and later syncs leave it so rather
// than fail on it.
TEST_F(IMAPThreadTest, AWholeMessageFolderTakesAMessageBeyondTheSizeLimitAsItsHeaders)
{
  const int32_t Kept = Params::Mail.MaxMessageMB;
  const auto Restore = qScopeGuard([Kept] { Params::Mail.MaxMessageMB = Kept; });
  Params::Mail.MaxMessageMB = 1;
  const QList<QByteArray> Sources = PythonMessages(3);
  QByteArray Large = "From: big@example.test\r\nMessage-ID: <large@example.test>\r\nSubject: Large\r\n\r\n";
  while (Large.size() < 1536 * 1024)
    Large += QByteArray(78, 'z') + "\r\n";
  ASSERT_NO_FATAL_FAILURE(
    AppendOnServer("INBOX", {{Sources[0], "\\Seen"}, {Large, {}}, {Sources[1], "\\Flagged"}, {Sources[2], {}}}));
  const int32_t idInbox = TreeSynced();
  ASSERT_NO_FATAL_FAILURE(SetFolderSyncType(idInbox, 2));
  for (int Sync = 0; Sync < 2; ++Sync)
  {
    ASSERT_NO_FATAL_FAILURE(RunOne(acSyncFolder, idInbox, {}));
    const auto Rows = LocalMessages(idInbox);
    ASSERT_EQ(Rows.size(), 4u) << Sync;
    for (const char* Subject : {"Message 1", "Message 2", "Message 3"})
    {
      ASSERT_TRUE(Rows.contains(Subject)) << Subject;
      EXPECT_TRUE(Rows.at(Subject).Whole) << Subject;
    }
    EXPECT_FALSE(Rows.at("Message 1").Unread);
    EXPECT_TRUE(Rows.at("Message 3").Unread);
    EXPECT_FALSE(Rows.at("Large").Whole);
    EXPECT_EQ(Vault.DB().ReadFieldAsInt64(QStringLiteral("select Flagged from MessageView where idMessage=:P0"),
                                          Rows.at("Message 2").id),
              1);
    const auto Records = RecordsOf(idInbox);
    EXPECT_EQ(Records.size(), 4u);
    EXPECT_EQ(Records.at(Rows.at("Large").id), 2);
    EXPECT_EQ(FolderGetLastUID(Vault.DB(), idInbox), 4);
  }
}

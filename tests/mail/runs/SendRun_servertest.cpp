/*
 * Puts messages in an account's outbox, runs its send thread to the end, and checks both ends: the
 * copies in the recipients' mailboxes and the folder each message has in the vault afterwards. The
 * sender address picks an identity, and the identity picks the outgoing server, which is how tests
 * steer a message to a given server. Postfix and dovecot are started once and shared by the suite,
 * while vault and account are new for each test; subjects therefore have to be unique across
 * tests, since mailboxes and the postfix log keep what earlier tests left. Scripted servers stand
 * in for ones that refuse, fall silent or are absent.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include "LocalPorts.h"
#include "MailDelivery.h"
#include "MailLogCapture.h"
#include "ModelTestVault.h"
#include "ScriptedMailServer.h"
#include "ServerSuite.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "mail/runs/MailRuns.h"
#include "mail/threads/MailThread.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// An account's send thread against postfix (delivering into dovecot) on a real vault, and
// against servers that misbehave: what reaches whom, what is filed in Sent, and that nothing
// unsent leaves the outbox.
namespace
{
struct TSendServers : TMailServers
{
  TSendServers() : TMailServers({"a@example.test", "b@example.test", "c@example.test"}) {}
};

class SendRunTest : public TServerSuite<TSendServers>
{
protected:
  static void SetUpTestSuite()
  {
    TServerSuite<TSendServers>::SetUpTestSuite();
    InstallMailRuns();
  }
  // Undone in the reverse order of the set-up: the run bodies go first, then the servers they talk
  // to.
  static void TearDownTestSuite()
  {
    TMailThread::SetRunBody(mtmSend, {});
    TMailThread::SetRunBody(mtmRetrieve, {});
    TServerSuite<TSendServers>::TearDownTestSuite();
  }

  // Leaves an account with default folders, one outgoing server and one identity. The account is
  // stored before the server exists and again afterwards, so that its row names the server's id.
  void SetUp() override
  {
    TServerSuite<TSendServers>::SetUp();
    Account = Accounts.AddNew();
    Account->SetName("Out");
    Account->CreateDefaultFolders();
    Account->Store(false);
    Account->StoreFolders(false);
    First = Server(FServer->Postfix.Port(), 1);
    Account->SetidOutServer(First);
    Account->Store(false);
    // A server that stops answering is given up within seconds.
    Vault.DB().ExecWriteSQL(1, "update MailAccountView set Timeout=3 where idAccount=:P0", Account->GetidAccount(),
                            false);
    // Server id 0 means the account's own outgoing server, so mail from this address goes through
    // First.
    Identity("me@example.test", 0);
  }

  // A server of the vault: loopback, the given TLS value, signed in as dovecot's user.
  int32_t Server(int Port, int SSL, const QString& Login = TDovecotServer::User)
  {
    TMailSMTPServerList Servers(Vault.DB());
    TMailSMTPServer* Made = Servers.AddNew();
    Made->SetServer("127.0.0.1");
    Made->SetPort(uint16_t(Port));
    Made->SetSSL(int8_t(SSL));
    Made->SetLogin(Login);
    Made->SetPass(TDovecotServer::Password);
    Servers.Store(false);
    // The id is read while the local list still exists; callers keep only the number.
    return Made->GetidServer();
  }
  void Identity(const QString& Email, int32_t idServer)
  {
    TMailIdentity* Made = Account->GetIdentities().AddNew();
    Made->SetidAccount(Account->GetidAccount());
    Made->SetEmail(Email);
    Made->SetidServer(idServer);
    Account->GetIdentities().Store(false);
  }
  // An outbox message; its Date in days from now.
  int64_t Outgoing(const QString& Subject, const QByteArray& Recipients, const QByteArray& From = "me@example.test",
                   double Days = 0, const QByteArray& Body = "Hello there.\r\n")
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetidAccount(Account->GetidAccount());
    Message->SetidFolder(Account->GetSpecialFolders(mftOutbox));
    // Days may be a fraction or negative: 1 becomes 86400 seconds, which dates the message this
    // time tomorrow.
    const QByteArray Date =
      QDateTime::currentDateTime().addSecs(qint64(Days * 86400)).toString(Qt::RFC2822Date).toLatin1();
    // Recipients is whole header lines, each with its own CRLF, so a caller can give To and Bcc
    // together. The subject also forms the Message-ID, so it must hold only characters that fit
    // there.
    Message->SetSourceText("From: " + From + "\r\n" + Recipients + "Subject: " + Subject.toUtf8() + "\r\nDate: " +
                           Date + "\r\nMessage-ID: <" + Subject.toUtf8() + "@example.test>\r\n\r\n" + Body);
    Message->SetSize(int32_t(Body.size()));
    Message->Store(false, true, true);
    return Message->GetidItem();
  }
  // One send run to its end; its error.
  QString Run()
  {
    TMailThread Thread(Vault.DB(), Account->GetidAccount(), mtmSend);
    Thread.Start();
    // Given a long wait, because a run may first have to sit out the three-second timeout of a
    // silent server.
    EXPECT_TRUE(WaitUntil([&] { return !Thread.IsRun(); }, 60000));
    return Thread.GetError();
  }
  int64_t FolderOf(int64_t idMessage)
  {
    // Read from the vault, because the run moves the stored message and not an object the test
    // holds.
    return Vault.DB().ReadFieldAsInt64("select idFolder from MessageView where idMessage=:P0", idMessage);
  }
  int64_t Folder(TMailFolderType Type) { return Account->GetSpecialFolders(Type); }

  TTestLanguage Language{{4283, 6037, 6038, 6308}};
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  int32_t First = 0;
};

TEST_F(SendRunTest, AMessageReachesItsRecipientsBccInTheEnvelopeOnlyAndIsFiledInSentAsRead)
{
  TMailLogCapture Logs;
  // Bcc recipients must get the message through the envelope, while the header line naming them
  // must be gone from every copy, their own included.
  const int64_t ID = Outgoing("to-and-bcc", "To: a@example.test\r\nBcc: b@example.test\r\n");
  EXPECT_EQ(Run(), "");
  for (const QString User : {"a@example.test", "b@example.test"})
  {
    SCOPED_TRACE(User.toStdString());
    const QStringList Copies = FServer->Delivered(User, "to-and-bcc");
    ASSERT_EQ(Copies.size(), 1) << FServer->Postfix.Log().toStdString();
    // The leading line break ties the match to the start of a header line, so the same letters
    // inside a value do not count.
    EXPECT_FALSE(Copies[0].contains("\nBcc:", Qt::CaseInsensitive));
    EXPECT_TRUE(Copies[0].contains("\nX-Mailer: ZELK Vault  v. 12.5\n")) << Copies[0].toStdString();
  }
  EXPECT_EQ(FolderOf(ID), Folder(mftSentItems));
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select Unread from MessageView where idMessage=:P0", ID), 0);
  EXPECT_FALSE(
    Vault.DB().ReadFieldAsString("select cast(Sent as varchar(30)) from MessageView where idMessage=:P0", ID).isEmpty())
    << "the sent time is kept";
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from MessageView where idFolder=:P0", Folder(mftOutbox)), 0);
  // Signed in with AUTH PLAIN: neither the password nor the sign-in's payload is in a log.
  EXPECT_TRUE(Logs.Written().contains("AUTH PLAIN")) << Logs.Written().toStdString();
  const QByteArray Password = TDovecotServer::Password.toUtf8();
  // The AUTH PLAIN payload is NUL, user, NUL, password. The NUL needs its explicit length of 1,
  // since QByteArray would otherwise measure the literal as an empty string.
  Logs.ExpectNone({Password, QByteArray("\0", 1) + TDovecotServer::User.toUtf8() + QByteArray("\0", 1) + Password});
}

TEST_F(SendRunTest, EachServerIsVisitedOnceAndWhatIsNotDueOrNotOursStays)
{
  const int32_t Second = Server(FServer->Postfix.SecondPort(), 1);
  Identity("other@example.test", Second);
  // The log is shared by the suite, so connections are counted only in what is added after this
  // point.
  const qsizetype LogBefore = FServer->Postfix.Log().size();
  // The two servers alternate in the outbox. Sending strictly in this order would connect to each
  // server twice; one connection each shows that the run groups messages by server.
  const int64_t A1 = Outgoing("first-server-1", "To: a@example.test\r\n");
  const int64_t B1 = Outgoing("second-server-1", "To: b@example.test\r\n", "other@example.test");
  const int64_t A2 = Outgoing("first-server-2", "To: a@example.test\r\n");
  const int64_t B2 = Outgoing("second-server-2", "To: b@example.test\r\n", "other@example.test");
  const int64_t Later = Outgoing("later", "To: a@example.test\r\n", "me@example.test", 1);
  const int64_t Stranger = Outgoing("stranger", "To: a@example.test\r\n", "nobody@example.test");
  EXPECT_EQ(Run(), "");
  for (int64_t Sent : {A1, A2, B1, B2})
    EXPECT_EQ(FolderOf(Sent), Folder(mftSentItems));
  EXPECT_EQ(FolderOf(Later), Folder(mftOutbox)) << "a message for later waits";
  EXPECT_EQ(FolderOf(Stranger), Folder(mftOutbox)) << "a sender that is no identity's";
  EXPECT_EQ(FServer->Delivered("b@example.test", "second-server-2").size(), 1);
  const QString Log = FServer->Postfix.Log().mid(LogBefore);
  // The second listener logs as postfix/second/smtpd, which this pattern does not match, so each
  // server's connections are counted apart.
  EXPECT_EQ(Log.count(QRegularExpression(R"(postfix/smtpd\[\d+\]: connect from)")), 1) << Log.toStdString();
  EXPECT_EQ(Log.count(QRegularExpression(R"(postfix/second/smtpd\[\d+\]: connect from)")), 1) << Log.toStdString();
  EXPECT_TRUE(FServer->Delivered("a@example.test", "later", 500).isEmpty());
}

TEST_F(SendRunTest, RefusedRecipientsAndAnOversizedMessageStayInTheOutboxWhileTheRestGoes)
{
  // The refused message is queued first, so the one after it shows that a refusal does not end the
  // session.
  const int64_t Unknown = Outgoing("unknown-user", "To: x@example.test\r\n");
  const int64_t Fine = Outgoing("after-refusal", "To: c@example.test\r\n");
  const QString Error = Run();
  EXPECT_EQ(FolderOf(Unknown), Folder(mftOutbox));
  EXPECT_EQ(FolderOf(Fine), Folder(mftSentItems));
  // With a single refusal the run's error is the recipient followed by the server's own reply.
  EXPECT_TRUE(Error.startsWith("x@example.test: 550")) << Error.toStdString();
  EXPECT_TRUE(Error.contains("User unknown", Qt::CaseInsensitive)) << Error.toStdString();

  // The message to x is still in the outbox and is tried again in this run. Together with y that
  // makes two refusals, and the error becomes the general text instead of one server reply.
  Outgoing("unknown-too", "To: y@example.test\r\n");
  EXPECT_EQ(Run(), "T6308") << "two refused recipients";

  // The body alone is 1000 bytes over postfix's limit, so the message is too large whatever its
  // headers add.
  const int64_t Big = Outgoing("too-big", "To: a@example.test\r\n", "me@example.test", 0,
                               QByteArray(TPostfixServer::MessageSizeLimit + 1000, 'x') + "\r\n");
  const int64_t Small = Outgoing("after-big", "To: a@example.test\r\n");
  // The messages to x and y are still waiting and fail again here, so the error is a mix and only
  // its presence is checked.
  EXPECT_FALSE(Run().isEmpty());
  EXPECT_EQ(FolderOf(Big), Folder(mftOutbox));
  EXPECT_EQ(FolderOf(Small), Folder(mftSentItems)) << "the same connection goes on";
}

// A rule for outgoing mail files the sent message where it says instead of Sent.
TEST_F(SendRunTest, AnOutgoingRuleFilesTheSentMessageInItsFolder)
{
  TMailFolder* Reports = Account->GetFolders().AddNew();
  Reports->SetName("Reports");
  // Stored first, because the rule's action below refers to the folder by id.
  Reports->Store(false);
  {
    // The list lives only in this block: the run has to find the rule in the vault. Conditions and
    // actions are stored by a second call, after the rule itself.
    TMailRuleList Rules(Vault.DB());
    TMailRule* Rule = Rules.AddNew();
    Rule->SetName("Sent reports");
    Rule->SetApplyToOut(true);
    TMailRuleCondition* Condition = Rule->AddNewCondition();
    Condition->Field = mrfSubject;
    // Matches the subject weekly-report but not lunch, so the second message shows that others
    // still go to Sent.
    Condition->Text = "report";
    TMailRuleAction* Action = Rule->AddNewAction();
    Action->Action = mraMove;
    Action->idFolder = int32_t(Reports->GetidItem());
    Rules.Store(false);
    Rules.StoreCondActions(false);
  }
  const int64_t Report = Outgoing("weekly-report", "To: a@example.test\r\n");
  const int64_t Other = Outgoing("lunch", "To: a@example.test\r\n");
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(FolderOf(Report), Reports->GetidItem());
  EXPECT_EQ(FolderOf(Other), Folder(mftSentItems));
  EXPECT_EQ(FServer->Delivered("a@example.test", "weekly-report").size(), 1);
}

// Servers that fail: each keeps its own messages back, and only them.
TEST_F(SendRunTest, AServerThatFailsKeepsItsMessagesInTheOutboxAndTheOtherServerStillSends)
{
  // An empty Greeting means no server is started at all, and an empty Error means any error will
  // do.
  struct TCase
  {
    const char* Name;
    QByteArray Greeting;
    QList<QByteArray> Replies;
    QString Login;
    QString Error;  // the run's error, when it is known
  };
  // Replies are used up one per command, so the length of a list sets where the server falls
  // silent. Five replies answer EHLO, AUTH, MAIL, RCPT and DATA, and leave the end of the message
  // without an answer; an empty list already leaves EHLO without one.
  const QList<TCase> Cases = {
    {"refused sign-in",
     "220 hi\r\n",
     {"250-hi\r\n250 AUTH PLAIN\r\n", "535 5.7.8 wrong credentials\r\n"},
     TDovecotServer::User,
     {}},
    {"no answer to the message's end",
     "220 hi\r\n",
     {"250 hi\r\n", "235 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n"},
     TDovecotServer::User,
     {}},
    {"silent after the greeting", "220 hi\r\n", {}, TDovecotServer::User, {}},
    {"no server", {}, {}, TDovecotServer::User, {}},
    // A token whose mailbox is not told is no sign-in of the server's address: nothing is sent.
    {"token of no known mailbox", "220 hi\r\n", {"250 hi\r\n"}, "XOA2_fail@example.test", "T4283"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    std::unique_ptr<TScriptedMailServer> Scripted;
    int Port = FreePort();
    if (!Case.Greeting.isEmpty())
    {
      Scripted = std::make_unique<TScriptedMailServer>(Case.Greeting, Case.Replies);
      Port = Scripted->Port();
    }
    const QByteArray Failing = "fail-" + QByteArray::number(Port) + "@example.test";
    Identity(QString::fromLatin1(Failing), Server(Port, 0, Case.Login));
    const int64_t Held = Outgoing(QString("held-%1").arg(Port), "To: a@example.test\r\n", Failing);
    // Sent from the default identity, so it goes to postfix in the same run in which the scripted
    // server fails.
    const int64_t Through = Outgoing(QString("through-%1").arg(Port), "To: b@example.test\r\n");
    const QString Error = Run();
    EXPECT_FALSE(Error.isEmpty());
    if (!Case.Error.isEmpty())
    {
      EXPECT_EQ(Error, Case.Error);
    }
    EXPECT_EQ(FolderOf(Held), Folder(mftOutbox));
    EXPECT_EQ(FolderOf(Through), Folder(mftSentItems)) << "a failing server does not starve the other";
    if (Scripted)
    {
      // A sign-in by token must not even be started in any of these cases.
      EXPECT_FALSE(Scripted->Received().contains("AUTH XOAUTH2"));
    }
    // Nothing stays behind for the next case.
    TMessageList Outbox(Vault.DB());
    // A held message left here would be tried again in the next case and could supply the error
    // expected there. The added servers and identities may stay, as no later message uses them.
    Outbox.LoadFromFolder(int32_t(Folder(mftOutbox)), false);
    Outbox.DeleteMessage(Held);
  }
}
}

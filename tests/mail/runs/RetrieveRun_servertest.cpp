/*
 * Runs an account's POP3 receive thread from start to end against a dovecot server, or a scripted
 * one for replies dovecot would not give, and compares three places afterwards: the Inbox in the
 * vault, the vault's records of messages left behind, and the ids the server still lists. Settings
 * reach the thread through the vault, so each run stores the account first. The server is asked
 * over a separate POP3 session, so the checks do not rely on what the run says about itself.
 * New-mail counts come from a tracker registered for the life of each test.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QSslCertificate>

#include "DovecotInbox.h"
#include "DovecotServer.h"
#include "MailLogCapture.h"
#include "MailLoopback.h"
#include "PythonMessages.h"
#include "ScriptedMailServer.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "mail/net/MailSocket.h"
#include "mail/pop3/POP3.h"
#include "mail/runs/MailRuns.h"
#include "mail/threads/MailThread.h"
#include "mail/threads/NewMail.h"
#include "model/mail/MailAccount.h"

using namespace ZelkTest;

// A POP3 account's receive thread against dovecot, on a real vault: what lands in the Inbox,
// the records of what stays on the server, what the server keeps, and what is announced.
namespace
{
class RetrieveRunTest : public ::testing::Test
{
protected:
  // Run bodies are static, shared by the whole process: they are installed before the first test
  // here and the retrieve body is emptied after the last.
  static void SetUpTestSuite() { InstallMailRuns(); }
  static void TearDownTestSuite() { TMailThread::SetRunBody(mtmRetrieve, {}); }

  RetrieveRunTest()
  {
    // The servers present certificates signed by the test CA, so it has to be known before the
    // first TLS connection, by the run or by OnServer.
    TMailSocket::SetExtraCaCertificates(QSslCertificate::fromData(ReadFile(TestCertificateFile("ca"))));
    Account = Accounts.AddNew();
    Account->SetName("POP");
    Account->SetInServer("127.0.0.1");
    Account->SetInPort(uint16_t(Server.Ports().Pop3s));
    // 2 is TLS from the first byte, which is what the pop3s port expects; OnServer connects to the
    // same port with mtlsImplicit.
    Account->SetInSSL(2);
    Account->SetInLogin(TDovecotServer::User);
    Account->SetInPass(TDovecotServer::Password);
    Account->SetSpamFilter(false);
    Account->CreateDefaultFolders();
    Account->Store(false);
    Account->StoreFolders(false);
    SetNewMail(&Tracker);
  }
  // The registered tracker is a member, so the global pointer is cleared here, before the members
  // are destroyed.
  ~RetrieveRunTest() override { SetNewMail(nullptr); }

  // One run of the account's receive thread, to its end; its error.
  QString Run(int32_t LeaveMsg)
  {
    // The thread is given only the database and the account id, so the stored row is what carries
    // LeaveMsg, and any port or password a test has just set. In these tests 0 keeps messages on
    // the server and -1 deletes them.
    Account->SetLeaveMsg(LeaveMsg);
    Account->Store(false);
    TMailThread Thread(Vault.DB(), Account->GetidAccount(), mtmRetrieve);
    Thread.Start();
    EXPECT_TRUE(WaitUntil([&] { return !Thread.IsRun(); }));
    // Title and error are copied out while the local thread object still exists.
    Task = Thread.GetTask();
    return Thread.GetError();
  }
  // The unique ids on the server.
  QStringList OnServer()
  {
    TMailSocket Socket(LoopbackSettings(Server.Ports().Pop3s, mtlsImplicit));
    Socket.Connect();
    TPOP3 Client(Socket);
    Client.ReadGreeting();
    EXPECT_TRUE(Client.Login(TDovecotServer::User, TDovecotServer::Password));
    QList<TPOP3::TUidlItem> Items;
    EXPECT_TRUE(Client.Uidl(Items));
    Client.Quit();
    QStringList Result;
    for (const auto& Item : Items)
      Result << Item.UID;
    return Result;
  }
  QStringList Column(const QString& SQLText)
  {
    QStringList Result;
    // The account id is put into the SQL as text, not bound, so SQLText must write the placeholder
    // exactly as :P0.
    TSQL& SQL = Vault.DB().PrepareReadSQL(QString(SQLText).replace(":P0", QString::number(Account->GetidAccount())));
    for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
      Result << SQL.Fields(0).AsUTF8String();
    SQL.Close();
    // Sorted, so callers can compare with a fixed list whatever order the rows come in; ids from
    // OnServer need their own sort before such a comparison.
    Result.sort();
    return Result;
  }
  QStringList InboxSubjects()
  {
    return Column("select Subject from MessageView where idAccount=:P0 and idFolder=" +
                  QString::number(Account->GetSpecialFolders(mftInbox)));
  }
  QStringList Records() { return Column("select idMessage from ReceivedMessageView where idAccount=:P0"); }

  TTestLanguage Language{{6029}, {{6035, "T6035 %d"}}};
  TDovecotServer Server{"server"};
  // Declared before the account list and the tracker, which take its database; members are
  // destroyed in reverse, so the vault outlives both.
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  TNewMail Tracker{Vault.DB()};
  QString Task;
};

TEST_F(RetrieveRunTest, KeepingOnTheServerFilesEachMessageOnceAndAnnouncesOnlyAfterTheFirstDownload)
{
  TMailLogCapture Logs;
  ASSERT_NO_FATAL_FAILURE(AppendToDovecotInbox(Server, PythonMessages(3, 1)));
  EXPECT_EQ(Run(0), "");
  EXPECT_EQ(InboxSubjects(), (QStringList{"Message 1", "Message 2", "Message 3"}));
  QStringList Uids = OnServer();
  Uids.sort();
  EXPECT_EQ(Records(), Uids) << "a record per message left, by its unique id";
  EXPECT_EQ(Uids.size(), 3);
  EXPECT_EQ(Tracker.GetCount(), 0) << "a first download announces nothing";
  // Only the start is compared, because the kilobytes after the bracket depend on the generated
  // messages.
  EXPECT_TRUE(Task.startsWith("T6029: 3 (")) << Task.toStdString();

  EXPECT_EQ(Run(0), "");
  EXPECT_EQ(InboxSubjects().size(), 3) << "a second run downloads nothing";
  EXPECT_EQ(Task, "T6029: 0");

  // One message numbered 4 joins the three already kept, so exactly one download and one
  // announcement are due.
  ASSERT_NO_FATAL_FAILURE(AppendToDovecotInbox(Server, PythonMessages(1, 4)));
  EXPECT_EQ(Run(0), "");
  EXPECT_EQ(InboxSubjects().size(), 4);
  EXPECT_EQ(Tracker.GetCount(), 1) << "the next new message is announced";
  EXPECT_EQ(OnServer().size(), 4);
  EXPECT_TRUE(Logs.Written().contains("Retrieve end"));
  Logs.ExpectNone({TDovecotServer::Password.toUtf8()});
}

TEST_F(RetrieveRunTest, DeletingAtOnceEmptiesTheServerAndDropsTheAccountsRecords)
{
  ASSERT_NO_FATAL_FAILURE(AppendToDovecotInbox(Server, PythonMessages(2, 1)));
  EXPECT_EQ(Run(0), "");
  ASSERT_EQ(Records().size(), 2);
  ASSERT_NO_FATAL_FAILURE(AppendToDovecotInbox(Server, PythonMessages(1, 3)));
  // Two messages are already filed and recorded, one is new. The run has to delete all three from
  // the server while downloading only the third, which gives three in the Inbox and no records.
  EXPECT_EQ(Run(-1), "");
  EXPECT_EQ(InboxSubjects().size(), 3);
  EXPECT_TRUE(OnServer().isEmpty());
  EXPECT_TRUE(Records().isEmpty());
}

TEST_F(RetrieveRunTest, AWrongPasswordEndsTheRunWithTheServersTextAndFilesNothing)
{
  TMailLogCapture Logs;
  ASSERT_NO_FATAL_FAILURE(AppendToDovecotInbox(Server, PythonMessages(1, 1)));
  // Set in memory only; Run stores it before the thread starts.
  Account->SetInPass("not-the-password-42");
  const QString Error = Run(0);
  EXPECT_FALSE(Error.isEmpty());
  Logs.ExpectNone({"not-the-password-42"}, Error.toUtf8());
  EXPECT_TRUE(InboxSubjects().isEmpty());
  EXPECT_EQ(OnServer().size(), 1);
}
}

namespace
{
// A message the server lists beyond the message cap stays there and the run says how many
// it left; the one before it is filed.
TEST_F(RetrieveRunTest, AMessageBeyondTheCapIsLeftOnTheServerAndReported)
{
  const QByteArray Message = "From: a@example.test\r\nSubject: small\r\n\r\nbody\r\n";
  // Replies are handed out in order, one per command, so the list fixes the command sequence of
  // the run. The second message is listed with 3000000000 bytes, more than a signed 32-bit number
  // holds, and has no RETR reply because it must not be asked for.
  TScriptedMailServer Scripted("+OK ready\r\n", {
                                                  "+OK\r\n",                                // USER
                                                  "+OK signed in\r\n",                      // PASS
                                                  "+OK 2 3000000051\r\n",                   // STAT
                                                  "+OK\r\n1 u-1\r\n2 u-2\r\n.\r\n",         // UIDL
                                                  "+OK\r\n1 51\r\n2 3000000000\r\n.\r\n",   // LIST
                                                  "+OK 51 octets\r\n" + Message + ".\r\n",  // RETR 1
                                                  "+OK bye\r\n",                            // QUIT
                                                });
  Account->SetInPort(uint16_t(Scripted.Port()));
  // The scripted server speaks plain text, so TLS is turned off along with the change of port.
  Account->SetInSSL(0);
  EXPECT_EQ(Run(0), "T6035 1");
  EXPECT_EQ(InboxSubjects(), QStringList{"small"});
  // The message left behind gets no record; only the one that was filed does.
  EXPECT_EQ(Records(), QStringList{"u-1"});
  EXPECT_FALSE(Scripted.Received().contains("RETR 2"));
}
}

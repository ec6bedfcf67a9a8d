/*
 * Runs ReceivePOP3 against a Dovecot server and against scripted servers, with a store in memory
 * in place of the vault. The store remembers filed messages and records between runs, so a second
 * run knows what the first one fetched. The tests compare three things: the counts in the result,
 * the content of the store and what is left on the server or was sent to it. Above all, a message
 * that was not filed must not be deleted.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <map>

#include "DovecotInbox.h"
#include "DovecotServer.h"
#include "MailLoopback.h"
#include "PythonMessages.h"
#include "ScriptedMailServer.h"
#include "foundation/core/Clock.h"
#include "mail/net/MailSocket.h"
#include "mail/pop3/POP3.h"
#include "mail/runs/POP3Receive.h"

using namespace ZelkTest;

namespace
{
// The vault's side kept in memory: the filed sources with their "not announced" mark, and the
// records by unique id.
class TMemoryStore : public IReceiveStore
{
public:
  // Turns false with the first message filed, so a run has to ask before it files anything: the
  // three messages of a first download are all expected to be marked as not announced.
  bool IsFirstDownload() override { return Filed.empty(); }
  TRetrievedMessageInfoList LoadRecords() override
  {
    TRetrievedMessageInfoList Result;
    // The records come out in the order of their ids, not in the order in which they were stored.
    for (const auto& [ID, Date] : Records)
      Result.push_back(std::make_unique<TRetrievedMessageInfo>(TRetrievedMessageInfo{ID, Date}));
    return Result;
  }
  void FileMessage(const QByteArray& Source, bool DoNotNotify) override { Filed.push_back({Source, DoNotNotify}); }
  // Storing an id again replaces its time, so there is one record for each id.
  void StoreRecord(const QString& ID, TDateTime Received) override { Records[ID] = Received; }
  void DeleteRecord(const QString& ID) override { Records.erase(ID); }

  std::vector<std::pair<QByteArray, bool>> Filed;
  std::map<QString, TDateTime> Records;
};

class POP3ReceiveTest : public ::testing::Test
{
protected:
  POP3ReceiveTest()
  {
    TMailSocket::SetExtraCaCertificates(QSslCertificate::fromData(ReadFile(TestCertificateFile("ca"))));
  }

  void Seed(const QList<QByteArray>& Messages) { AppendToDovecotInbox(Server, Messages); }

  // One complete session with a connection of its own. Store lives on in the fixture, so calling
  // this twice behaves like two runs of the same account.
  TReceiveResult Receive(int32_t LeaveMsg)
  {
    TMailSocket Socket(LoopbackSettings(Server.Ports().Pop3s, mtlsImplicit));
    Socket.Connect();
    TPOP3 Client(Socket);
    Client.ReadGreeting();
    EXPECT_TRUE(Client.Login(TDovecotServer::User, TDovecotServer::Password));
    const TReceiveResult Result = ReceivePOP3(Client, Store, LeaveMsg, 1024 * 1024, Cancel);
    Client.Quit();  // deletions take effect at the sign-off
    return Result;
  }

  // Counts in a new session, after the one before has signed off, and so sees the deletions that
  // took effect.
  int OnServer()
  {
    TMailSocket Socket(LoopbackSettings(Server.Ports().Pop3s, mtlsImplicit));
    Socket.Connect();
    TPOP3 Client(Socket);
    Client.ReadGreeting();
    EXPECT_TRUE(Client.Login(TDovecotServer::User, TDovecotServer::Password));
    // Starts at -1 so that a failed Stat can't pass for an empty mailbox.
    int Count = -1;
    qint64 Size = 0;
    EXPECT_TRUE(Client.Stat(Count, Size));
    Client.Quit();
    return Count;
  }

  TDovecotServer Server{"server"};
  TMemoryStore Store;
  std::atomic<bool> Cancel{false};
};

TEST_F(POP3ReceiveTest, KeepingForEverFilesEachMessageOnceAndAnnouncesOnlyAfterTheFirstDownload)
{
  const QList<QByteArray> Messages = PythonMessages(3);
  ASSERT_EQ(Messages.size(), 3);
  ASSERT_NO_FATAL_FAILURE(Seed(Messages));
  // 0 keeps the messages on the server for ever, so the records alone prevent a second download.
  TReceiveResult First = Receive(0);
  EXPECT_EQ(First.New, 3);
  EXPECT_EQ(First.Filed, 3);
  EXPECT_EQ(First.Deleted, 0);
  ASSERT_EQ(Store.Filed.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
  {
    EXPECT_EQ(Store.Filed[i].first, Messages[qsizetype(i)]);
    EXPECT_TRUE(Store.Filed[i].second) << "a first download is not announced";
  }
  EXPECT_EQ(Store.Records.size(), 3u);
  EXPECT_EQ(OnServer(), 3);

  TReceiveResult Second = Receive(0);
  // The server still lists three messages, but their ids are all in the records.
  EXPECT_EQ(Second.New, 0);
  EXPECT_EQ(Store.Filed.size(), 3u);

  // Now one id out of four is unknown, and the store is no longer empty, so this message is to be
  // announced.
  ASSERT_NO_FATAL_FAILURE(Seed(PythonMessages(1, 4)));
  TReceiveResult Third = Receive(0);
  EXPECT_EQ(Third.Filed, 1);
  ASSERT_EQ(Store.Filed.size(), 4u);
  EXPECT_FALSE(Store.Filed[3].second) << "the next new message is announced";
  EXPECT_EQ(OnServer(), 4);
}

TEST_F(POP3ReceiveTest, DeletingAtOnceEmptiesTheServerAndKeepsNoRecords)
{
  ASSERT_NO_FATAL_FAILURE(Seed(PythonMessages(3)));
  const TReceiveResult Result = Receive(-1);
  EXPECT_EQ(Result.Filed, 3);
  EXPECT_EQ(Result.Deleted, 3);
  // A message gone from the server is not listed again, so no record is needed to recognise it.
  EXPECT_TRUE(Store.Records.empty());
  EXPECT_EQ(OnServer(), 0);
}

TEST_F(POP3ReceiveTest, KeepingThreeDaysDeletesOnlyTheMessageKnownForFour)
{
  ASSERT_NO_FATAL_FAILURE(Seed(PythonMessages(3)));
  Receive(3);
  ASSERT_EQ(Store.Records.size(), 3u);
  const QString Old = Store.Records.begin()->first;
  // The records are given ages of 4 and 2 days, and the third keeps the time of the first run.
  // With 3 days to keep, the first alone is due. Which message it belongs to depends on the order
  // of the ids, so the test checks counts and the id, not the content.
  Store.Records[Old] = Clock::Now() - 4;
  Store.Records[std::next(Store.Records.begin())->first] = Clock::Now() - 2;
  const TReceiveResult Result = Receive(3);
  EXPECT_EQ(Result.New, 0);
  EXPECT_EQ(Result.Deleted, 1);
  EXPECT_EQ(Store.Records.size(), 2u);
  // The record goes together with the message.
  EXPECT_EQ(Store.Records.count(Old), 0u);
  EXPECT_EQ(OnServer(), 2);
  // The server's own account of the session: one deletion of three.
  EXPECT_TRUE(Server.Log().contains("del=1/3")) << Server.Log().right(2000).toStdString();
}

// A server that refuses the second message, and lists the third beyond the cap.
TEST(POP3ReceiveRefusedTest, WhatWasNotStoredStaysOnTheServerWhenDeletingAtOnce)
{
  const QByteArray Message = "From: a@example.test\r\nSubject: one\r\n\r\nbody\r\n";
  // The replies are handed out in this order, whatever is asked, so they fix the sequence of
  // commands: STAT, UIDL and LIST, then each message in turn. There is none for a RETR 3, which
  // must not be sent.
  TScriptedMailServer Server("+OK ready\r\n", {
                                                "+OK 3 9000090\r\n",  // STAT
                                                "+OK\r\n1 u-1\r\n2 u-2\r\n3 u-3\r\n.\r\n",  // UIDL
                                                "+OK\r\n1 45\r\n2 45\r\n3 9000000\r\n.\r\n",  // LIST
                                                "+OK 45 octets\r\n" + Message + ".\r\n",  // RETR 1
                                                "+OK deleted\r\n",  // DELE 1
                                                "-ERR message is locked\r\n",  // RETR 2
                                              });
  TMemoryStore Store;
  // Declared outside the block, which closes the connection before the server's side is examined.
  TReceiveResult Result;
  {
    TMailSocket Socket(LoopbackSettings(Server.Port()));
    Socket.Connect();
    TPOP3 Client(Socket);
    Client.ReadGreeting();
    std::atomic<bool> Cancel{false};
    // The cap of 1,048,576 bytes is below the 9,000,000 listed for the third message, so its size
    // alone rules it out. With -1, whatever is filed is deleted at once.
    Result = ReceivePOP3(Client, Store, -1, 1024 * 1024, Cancel);
  }
  // New counts the ids without a record, including the two messages that could not be fetched.
  EXPECT_EQ(Result.New, 3);
  EXPECT_EQ(Result.Filed, 1);
  EXPECT_EQ(Result.Deleted, 1);
  // u-2 was refused by the server and u-3 is beyond the cap; both are reported in the same list.
  EXPECT_EQ(Result.NotReceived, (QStringList{"u-2", "u-3"}));
  ASSERT_EQ(Store.Filed.size(), 1u);
  EXPECT_EQ(Store.Filed[0].first, Message);
  const QByteArray Sent = Server.Received();
  EXPECT_TRUE(Sent.contains("DELE 1\r\n"));
  EXPECT_FALSE(Sent.contains("DELE 2")) << "a refused message was deleted unread";
  EXPECT_FALSE(Sent.contains("RETR 3")) << "a message beyond the cap was asked for";
  EXPECT_FALSE(Sent.contains("DELE 3"));
}
}  // namespace

namespace
{
// A server that breaks off before the messages: the run fails with the server's text, files
// nothing and deletes nothing; a cancelled run asks for nothing.
TEST(POP3ReceiveRefusedTest, AServerThatRefusesTheListingsOrACancelledRunTouchesNothing)
{
  struct TCase
  {
    const char* Name;
    QList<QByteArray> Replies;
    bool Cancelled;
    QString Error;
  };
  // The cancelled case has answers for the three listings, so it passes whether or not the run
  // asks for them; what counts is that no message is fetched or deleted.
  const TCase Cases[] = {
    {"STAT refused", {"-ERR mailbox busy\r\n"}, false, "mailbox busy"},
    {"UIDL refused", {"+OK 1 45\r\n", "-ERR no UIDL here\r\n"}, false, "no UIDL here"},
    {"cancelled", {"+OK 1 45\r\n", "+OK\r\n1 u-1\r\n.\r\n", "+OK\r\n1 45\r\n.\r\n"}, true, {}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TScriptedMailServer Server("+OK ready\r\n", Case.Replies);
    TMemoryStore Store;
    QString Error;
    {
      TMailSocket Socket(LoopbackSettings(Server.Port()));
      Socket.Connect();
      TPOP3 Client(Socket);
      Client.ReadGreeting();
      // Set before the run starts, so the run meets the stop at its first check.
      std::atomic<bool> Cancel{Case.Cancelled};
      try
      {
        // Run with -1, the setting that deletes at once, so that a wrong deletion would show up as
        // a DELE.
        ReceivePOP3(Client, Store, -1, 1024 * 1024, Cancel);
      }
      catch (const std::exception& E)
      {
        Error = QString::fromUtf8(E.what());
      }
    }
    // Without an expected text there must be no error at all: a cancelled run ends quietly and
    // does not throw.
    EXPECT_TRUE(Case.Error.isEmpty() ? Error.isEmpty() : Error.contains(Case.Error)) << Error.toStdString();
    EXPECT_TRUE(Store.Filed.empty());
    const QByteArray Sent = Server.Received();
    EXPECT_FALSE(Sent.contains("RETR"));
    EXPECT_FALSE(Sent.contains("DELE"));
  }
}
}  // namespace

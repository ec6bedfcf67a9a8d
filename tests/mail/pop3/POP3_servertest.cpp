/*
 * Runs the POP3 client over loopback sockets, first against a Dovecot server, then against a
 * scripted one. The first test walks a whole session in protocol order: greeting, capabilities,
 * the upgrade to TLS, login, listings, retrieval, deletion and sign-off. The second floods the
 * client past its size cap and compares the memory of the process before and after.
 */
#include <gtest/gtest.h>

#include <QSslCertificate>

#include "DovecotInbox.h"
#include "DovecotServer.h"
#include "MailLoopback.h"
#include "ResidentBytes.h"
#include "ScriptedMailServer.h"
#include "mail/imap/IMAP4.h"
#include "mail/net/MailSocket.h"
#include "mail/pop3/POP3.h"

using namespace ZelkTest;

namespace
{
TEST(POP3ServerTest, MessagesComeBackByteForByteAfterStls)
{
  // This list belongs to the TMailSocket class, not to one socket, so it is filled before the TLS
  // upgrade needs it and emptied at the end of the test.
  TMailSocket::SetExtraCaCertificates(QSslCertificate::fromData(ReadFile(TestCertificateFile("ca"))));
  TDovecotServer Server("server");
  // Lines "." and ".." and one that starts with dots travel stuffed and come back as they were.
  const QList<QByteArray> Messages = {
    "From: a@example.test\r\nSubject: dots\r\n\r\n.\r\n..\r\n...x\r\n.end\r\n",
    "From: b@example.test\r\nSubject: plain\r\n\r\nbody\r\n",
  };
  ASSERT_NO_FATAL_FAILURE(AppendToDovecotInbox(Server, Messages));

  TMailSocket Socket(LoopbackSettings(Server.Ports().Pop3, mtlsExplicit));
  Socket.Connect();
  TPOP3 Client(Socket);
  Client.ReadGreeting();
  Client.Capa();
  Client.StartTLS();
  EXPECT_TRUE(Socket.Encrypted());
  ASSERT_TRUE(Client.Login(TDovecotServer::User, TDovecotServer::Password)) << Client.LastReply().toStdString();
  int Count = 0;
  qint64 Size = 0;
  ASSERT_TRUE(Client.Stat(Count, Size));
  ASSERT_EQ(Count, 2);
  // 58 + 46 = 104 bytes: the sizes count the messages as stored, without the dots added on the
  // way.
  EXPECT_EQ(Size, Messages[0].size() + Messages[1].size());
  QList<TPOP3::TUidlItem> Uids;
  ASSERT_TRUE(Client.Uidl(Uids));
  EXPECT_EQ(Uids.size(), 2);
  QList<TPOP3::TListItem> List;
  ASSERT_TRUE(Client.List(List));
  ASSERT_EQ(List.size(), 2);
  for (int I = 0; I < 2; ++I)
  {
    QByteArray Message;
    ASSERT_TRUE(Client.Retrieve(I + 1, Message));
    EXPECT_EQ(Message, Messages[I]);
    EXPECT_EQ(List[I].Size, Messages[I].size());
  }
  QByteArray Message;
  // There are two messages, so number 3 is refused by the server, which shows as false and not as
  // an exception.
  EXPECT_FALSE(Client.Retrieve(3, Message));
  EXPECT_TRUE(Client.Delete(1));
  Client.Quit();
  TMailSocket::SetExtraCaCertificates({});
}

TEST(POP3ServerTest, AMessageBeyondTheCapIsRefusedOverAConnectionWithoutGrowingTheProcess)
{
  // The server sends 30 MB whatever it announced; the cap is 1 MB.
  const QByteArray Flood = (QByteArray(998, 'x') + "\r\n").repeated(30 * 1024) + ".\r\n";
  struct TCase
  {
    const char* What;
    QByteArray Reply;
  };
  const TCase Cases[] = {
    {"3 GB announced", "+OK 3221225472 octets\r\n" + Flood},
    {"unannounced", "+OK\r\n" + Flood},
    {"announced small, sent large", "+OK 10 octets\r\n" + Flood},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    TScriptedMailServer Server("+OK ready\r\n", {Case.Reply});
    TMailSocket Socket(LoopbackSettings(Server.Port()));
    Socket.Connect();
    TPOP3 Client(Socket, 1024 * 1024);
    Client.ReadGreeting();
    QByteArray Message;
    const qint64 Before = ResidentBytes();
    EXPECT_THROW(Client.Retrieve(1, Message), EMailProtocolError);
    // The limit of 10 MB lies between the cap of 1 MB and the 30 MB sent, so buffering the whole
    // reply would fail here.
    EXPECT_LT(ResidentBytes() - Before, 10 * 1024 * 1024);
    EXPECT_TRUE(Message.isEmpty());
  }
}
}

#include <gtest/gtest.h>

#include <QSslCertificate>

#include "DovecotServer.h"
#include "MailLoopback.h"
#include "mail/imap/IMAP4.h"
#include "mail/net/MailSocket.h"
#include "mail/pop3/POP3.h"

using namespace ZelkTest;

namespace
{
TEST(POP3ServerTest, MessagesComeBackByteForByteAfterStls)
{
  TMailSocket::SetExtraCaCertificates(QSslCertificate::fromData(ReadFile(TestCertificateFile("ca"))));
  TDovecotServer Server("server");
  // Lines "." and ".." and one that starts with dots travel stuffed and come back as they were.
  const QByteArray Messages[] = {
    "From: a@example.test\r\nSubject: dots\r\n\r\n.\r\n..\r\n...x\r\n.end\r\n",
    "From: b@example.test\r\nSubject: plain\r\n\r\nbody\r\n",
  };
  {
    TMailSocket Socket(LoopbackSettings(Server.Ports().Imaps, mtlsImplicit));
    Socket.Connect();
    TIMAP4 Imap(Socket);
    Imap.ReadGreeting();
    ASSERT_TRUE(Imap.Login(TDovecotServer::User, TDovecotServer::Password));
    for (const QByteArray& Message : Messages)
      ASSERT_TRUE(Imap.AppendMsgNoEncodeFromStream("INBOX", Message, "", QDateTime()));
    Imap.Logout();
  }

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
  EXPECT_FALSE(Client.Retrieve(3, Message));
  EXPECT_TRUE(Client.Delete(1));
  Client.Quit();
  TMailSocket::SetExtraCaCertificates({});
}
}

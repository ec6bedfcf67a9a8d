#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <gtest/gtest.h>

#include "DovecotServer.h"
#include "MailLoopback.h"
#include "mail/imap/IMAP4.h"

// Puts messages into the test user's Inbox, as they are: over IMAPS when the dovecot has TLS.
inline void AppendToDovecotInbox(const ZelkTest::TDovecotServer& Server, const QList<QByteArray>& Messages)
{
  const bool Tls = Server.Ports().Imaps != 0;
  TMailSocket Socket(LoopbackSettings(Tls ? Server.Ports().Imaps : Server.Port(), Tls ? mtlsImplicit : mtlsNone));
  Socket.Connect();
  TIMAP4 Imap(Socket);
  Imap.ReadGreeting();
  ASSERT_TRUE(Imap.Login(ZelkTest::TDovecotServer::User, ZelkTest::TDovecotServer::Password));
  for (const QByteArray& Message : Messages)
    ASSERT_TRUE(Imap.AppendMsgNoEncodeFromStream("INBOX", Message, "", QDateTime()));
  Imap.Logout();
}

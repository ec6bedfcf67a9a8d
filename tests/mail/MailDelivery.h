#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include "DovecotServer.h"
#include "PostfixServer.h"
#include "mail/net/MailSocket.h"

// postfix in front of the dovecot it delivers to and asks about sign-ins, for the tests of
// sending: postfix takes mail for the mailboxes given, dovecot keeps it where doveadm reads it.
struct TMailServers
{
  // SpecialUse: the mailboxes every user has with their special-use attribute (Sent …).
  explicit TMailServers(const QStringList& Mailboxes, const QList<std::pair<QString, QString>>& SpecialUse = {})
    : Dovecot("server", {}, ZelkTest::ddLmtp, SpecialUse), Postfix(Dovecot, Mailboxes)
  {
    TMailSocket::SetExtraCaCertificates(
      QSslCertificate::fromData(ZelkTest::ReadFile(ZelkTest::TestCertificateFile("ca"))));
  }
  ~TMailServers() { TMailSocket::SetExtraCaCertificates({}); }

  // doveadm on this dovecot; its output.
  QString Doveadm(const QStringList& Arguments) const
  {
    QProcess Process;
    Process.start("/usr/bin/doveadm", QStringList{"-c", Dovecot.ConfigFile()} + Arguments);
    EXPECT_TRUE(Process.waitForFinished(30000));
    return QString::fromUtf8(Process.readAllStandardOutput());
  }

  // The messages of the user's inbox whose subject holds Subject, as dovecot keeps them (lines
  // without their CR), once postfix delivered the first of them; none after WaitMs.
  QStringList Delivered(const QString& User, const QString& Subject, int WaitMs = 20000) const
  {
    const QStringList Query{"mailbox", "INBOX", "header", "Subject", Subject};
    QElapsedTimer Waited;
    Waited.start();
    while (Doveadm(QStringList{"search", "-u", User} + Query).trimmed().isEmpty())
    {
      if (Waited.elapsed() > WaitMs)
        return {};
      QThread::msleep(50);
    }
    // The pager form: each message's field, then a form feed line.
    const QString Text = Doveadm(QStringList{"-f", "pager", "fetch", "-u", User, "text"} + Query);
    QStringList Messages;
    for (QString Message : Text.split(u'\f', Qt::SkipEmptyParts))
    {
      Message = Message.trimmed();
      if (Message.startsWith("text:"))
        Messages << Message.mid(5).trimmed();
    }
    return Messages;
  }

  ZelkTest::TDovecotServer Dovecot;
  ZelkTest::TPostfixServer Postfix;
};

#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "DovecotServer.h"
#include "TestSupport.h"

namespace ZelkTest
{
// An SMTP server for the server tests: Debian's postfix as an instance of its own (its
// configuration, queue and log under a temporary folder) on 127.0.0.1 and a free port, run as
// `postfix -c <folder> start-fg` and stopped when the object goes. It takes mail only for the
// given mailboxes, refusing other addresses of their domains as unknown users and every other
// domain as a relay, and delivers over LMTP into the dovecot, which the mailboxes' users read
// there (TDovecotServer with ddLmtp). It offers STARTTLS with the certificate (the stem of a
// pair in tests/support/certs) and, after it, AUTH PLAIN and LOGIN checked by that dovecot.
// Nothing leaves the machine: a message for elsewhere has no way out but an error.
//
// postfix starts only as root (it gives its processes its own user then).
class TPostfixServer
{
public:
  // The largest message it takes, announced with its SIZE extension.
  static constexpr int MessageSizeLimit = 1024 * 1024;

  // Throws when postfix is missing, the caller is not root or it does not listen within 20
  // seconds, with its log.
  TPostfixServer(const TDovecotServer& Dovecot, const QStringList& Mailboxes, const QString& Certificate = "server");
  ~TPostfixServer();
  TPostfixServer(const TPostfixServer&) = delete;
  TPostfixServer& operator=(const TPostfixServer&) = delete;

  int Port() const { return FPort; }
  // A second SMTP listener of the same instance, for a second server of the client; its log
  // lines name "postfix/second/smtpd" where the first's name "postfix/smtpd".
  int SecondPort() const { return FSecondPort; }
  // A listener speaking TLS from the first byte, as port 465 does.
  int TlsPort() const { return FTlsPort; }
  QString Log() const;

private:
  void Stop();
  // The postfix master process, from its pid file (0 while there is none).
  qint64 MasterPid() const;

  TempDir FDir;
  QProcess FProcess;
  int FPort = 0;
  int FSecondPort = 0;
  int FTlsPort = 0;
};
}

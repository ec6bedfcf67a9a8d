#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "TestSupport.h"

namespace ZelkTest
{
// An IMAP server for the server tests: Debian's dovecot with a configuration of its own on
// 127.0.0.1 and a free port, one user with a plain password, its mail under a temporary folder,
// stopped when the object goes. Mailboxes named with a SPECIAL-USE attribute ("Sent" →
// "\Sent") are made at the first login with that attribute.
class TDovecotServer
{
public:
  static inline const QString User = QStringLiteral("tester");
  static inline const QString Password = QStringLiteral("imap-secret");

  // Throws when dovecot is missing or does not listen within 20 seconds.
  explicit TDovecotServer(const QList<std::pair<QString, QString>>& SpecialUse);
  ~TDovecotServer();
  TDovecotServer(const TDovecotServer&) = delete;
  TDovecotServer& operator=(const TDovecotServer&) = delete;

  int Port() const { return FPort; }
  QString Log() const;

private:
  TempDir FDir;
  QProcess FProcess;
  int FPort = 0;
};
}

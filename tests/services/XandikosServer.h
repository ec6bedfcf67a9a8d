#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A xandikos CalDAV and CardDAV server of its own on a free loopback port (no login of its own:
// every request is the principal /user/), stopped at the end of the test.
class XandikosServer
{
public:
  XandikosServer();
  ~XandikosServer();
  XandikosServer(const XandikosServer&) = delete;
  XandikosServer& operator=(const XandikosServer&) = delete;

  QString Url(const QString& path = QStringLiteral("/")) const;

private:
  QTemporaryDir FDir;
  QProcess FProcess;
  int FPort = 0;
};

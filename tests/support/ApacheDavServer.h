#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include "TestSupport.h"

namespace ZelkTest
{
// A real WebDAV server for the server tests: Debian's apache2 with mod_dav, started by the test
// on 127.0.0.1 and a free port, with its own configuration, files and logs in a temporary
// folder, stopped when the object goes. The folder Root() is served at "/remote.php/webdav/"
// with Basic authentication of User()/Password(). Directives are extra lines of the server's
// configuration (a <Directory> that refuses PUT, a forward proxy, …); "@DAV@" in them stands
// for Root().
class TApacheDavServer
{
public:
  // Throws when apache2 is missing or does not listen within 20 seconds.
  explicit TApacheDavServer(const QByteArray& Directives = {});
  ~TApacheDavServer();
  TApacheDavServer(const TApacheDavServer&) = delete;
  TApacheDavServer& operator=(const TApacheDavServer&) = delete;

  static QString User() { return QStringLiteral("zelk"); }
  static QString Password() { return QStringLiteral("dav-pässwort"); }
  // A second account whose password is plain ASCII, for tests that type it through the X
  // server: a synthesised key for a character outside the keyboard's map can get lost.
  static QString TypistUser() { return QStringLiteral("typist"); }
  static QString TypistPassword() { return QStringLiteral("dav-passwort"); }

  QString Root() const { return FDir.File("dav"); }
  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>" + Path.
  QString Url(const QString& Path = QString()) const;
  // The WebDAV folder's address: Url("/remote.php/webdav/") + Path.
  QString DavUrl(const QString& Path = QString()) const;

  // One request of the access log.
  struct TLogLine
  {
    QByteArray Method;
    QString Path;  // decoded
    int Status = 0;
    qint64 Bytes = 0;
    QByteArray Depth;  // the request's Depth header, empty when it sent none
    qint64 StartUs = 0;     // when apache began reading it, microseconds since the epoch
    qint64 DurationUs = 0;  // until its answer was sent
  };
  // Every request answered so far, the server's status questions left out; waits (10 seconds at
  // most) for the lines of answered requests that apache has yet to write.
  QList<TLogLine> AccessLog() const;
  QByteArray ErrorLog() const;

private:
  TempDir FDir;
  QProcess FProcess;
  int FPort = 0;
};
}

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include "TestSupport.h"

namespace ZelkTest
{
// A real web server for the server tests: Debian's nginx, started by the test on 127.0.0.1 and
// a free port, with its own configuration, files and logs in a temporary folder, and stopped
// when the object goes. It serves the files put under Root(); ServerDirectives are extra lines
// of its "server" block (locations with gzip and the like), HttpDirectives extra lines of its
// "http" block (a log format, maps).
class TNginxServer
{
public:
  // Throws when nginx is missing or does not listen within 20 seconds.
  explicit TNginxServer(const QByteArray& ServerDirectives = {}, const QByteArray& HttpDirectives = {});
  ~TNginxServer();
  TNginxServer(const TNginxServer&) = delete;
  TNginxServer& operator=(const TNginxServer&) = delete;

  // The folder served as "/"; files written here are served at once.
  QString Root() const { return FDir.File("www"); }
  // Writes a file under Root(), making its folders.
  void AddFile(const QString& Path, const QByteArray& Bytes) const;
  // A file under Root() of Size bytes that takes no disk space (all zero).
  void AddSparseFile(const QString& Path, qint64 Size) const;
  // "127.0.0.1:<port>" and "http://127.0.0.1:<port><Path>".
  QString Host() const;
  QString Url(const QString& Path) const;
  QByteArray ErrorLog() const;
  // A file of the server's folder for the directives to name ("access.log" …).
  QString File(const QString& Name) const { return FDir.File(Name); }

private:
  TempDir FDir;
  QProcess FProcess;
  int FPort = 0;
};
}

#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A radicale CardDAV and CalDAV server of its own on a free loopback port, with htpasswd users
// (each owning only its own collections), stopped at the end of the test.
class RadicaleServer
{
public:
  // users: "name:password" each.
  explicit RadicaleServer(const QStringList& users = {QStringLiteral("alice:wonder")});
  ~RadicaleServer();
  RadicaleServer(const RadicaleServer&) = delete;
  RadicaleServer& operator=(const RadicaleServer&) = delete;

  int Port() const { return FPort; }
  QString Url(const QString& path = QStringLiteral("/")) const;
  // Where the collection of a URL path ("/alice/<name>/") keeps its resources, one file each: a
  // benchmark fills a large collection there at once.
  QString StorageFolder(const QString& path) const;

private:
  void Stop();

  QTemporaryDir FDir;
  QProcess FProcess;
  int FPort = 0;
};

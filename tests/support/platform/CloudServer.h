#pragma once

#include <QString>
#include <memory>

#include "ApacheDavServer.h"
#include "RadicaleServer.h"

namespace ZelkTest
{
// An own server as a cloud profile meets it: apache2 serves the cloud files at
// "/remote.php/webdav/" (TApacheDavServer) and passes "/remote.php/dav/" on to a Radicale
// server for calendars and contacts, telling it that prefix; the well-known CalDAV and CardDAV
// addresses lead there. Both know the user TApacheDavServer::User() with its password.
class TCloudServer
{
public:
  TCloudServer();

  TApacheDavServer& Files() { return *FApache; }
  // The address a profile is given: Url("/remote.php/dav").
  QString ProfileUrl() const { return FApache->Url(QStringLiteral("/remote.php/dav")); }
  QString Url(const QString& Path = QString()) const { return FApache->Url(Path); }

private:
  RadicaleServer FRadicale;
  std::unique_ptr<TApacheDavServer> FApache;
};
}

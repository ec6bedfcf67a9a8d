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
// addresses lead there, and so do the maker's service's "/zelk/" (address books) and
// "/zelk/remote.php/caldav/" (calendars). Both know the user TApacheDavServer::User() with its password.
class TCloudServer
{
public:
  TCloudServer();

  TApacheDavServer& Files() { return *FApache; }
  // The address a profile is given: Url("/remote.php/dav").
  QString ProfileUrl() const { return FApache->Url(QStringLiteral("/remote.php/dav")); }
  QString Url(const QString& Path = QString()) const { return FApache->Url(Path); }
  // The path under a CalDAV prefix ("/remote.php/dav", or the service's "/zelk/remote.php/caldav")
  // of User's collection of that display name ("/<user>/<folder>/"); empty when there is none.
  QString CollectionPath(const QString& User, const QString& Name) const;
  // The folder of Radicale's store that holds the collection at Path ("/<user>/<folder>/").
  QString StorageFolder(const QString& Path) const;
  // Radicale's own address of Path, past apache: a peer that makes it read thousands of
  // resources it never saw would outlast the proxy's time-out.
  QString BackendUrl(const QString& Path) const { return FRadicale.Url(Path); }

private:
  RadicaleServer FRadicale;
  std::unique_ptr<TApacheDavServer> FApache;
};
}

/*
 * Joins two servers into one address: apache answers the client and forwards the calendar and
 * contact paths to Radicale. Radicale has to run first because its address is written into
 * apache's configuration. Collections are then looked up directly in Radicale's storage folder,
 * without a request to either server.
 */
#include "CloudServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestSupport.h"

namespace ZelkTest
{
namespace
{
// Radicale gets the same two accounts as apache, each as "name:password", so a login that apache
// forwards is valid there too.
QStringList Users()
{
  return {TApacheDavServer::User() + u':' + TApacheDavServer::Password(),
          TApacheDavServer::TypistUser() + u':' + TApacheDavServer::TypistPassword()};
}
}

// FRadicale is declared before FApache, so it starts first and is destroyed last. In the
// configuration, later Location sections override earlier ones for a path that matches both, so
// "/zelk/remote.php/caldav" must stay below "/zelk". Each section passes its own prefix in
// X-Script-Name.
TCloudServer::TCloudServer() : FRadicale(Users())
{
  // Without a trailing slash: the profile's address itself has none.
  const QByteArray Backend = FRadicale.Url(QString()).toUtf8();
  // Radicale builds its hrefs on the prefix it is told, so that they lead back through apache.
  // Radicale moves a resource only to an address on the host the request names.
  FApache = std::make_unique<TApacheDavServer>("ProxyPreserveHost On\n"
                                               "<Location /remote.php/dav>\n"
                                               "  ProxyPass " +
                                               Backend + "\n  ProxyPassReverse " + Backend +
                                               "\n"
                                               "  RequestHeader set X-Script-Name /remote.php/dav\n"
                                               "</Location>\n"
                                               // The maker's service keeps its address books
                                               // here and its calendars below.
                                               "<Location /zelk>\n"
                                               "  ProxyPass " +
                                               Backend + "\n  ProxyPassReverse " + Backend +
                                               "\n"
                                               "  RequestHeader set X-Script-Name /zelk\n"
                                               "</Location>\n"
                                               "<Location /zelk/remote.php/caldav>\n"
                                               "  ProxyPass " +
                                               Backend + "\n  ProxyPassReverse " + Backend +
                                               "\n"
                                               "  RequestHeader set X-Script-Name /zelk/remote.php/caldav\n"
                                               "</Location>\n"
                                               "Redirect 301 /.well-known/caldav /remote.php/dav/\n"
                                               "Redirect 301 /.well-known/carddav /remote.php/dav/\n");
}

// Looks through the user's folders for the display name, as the folder name need not match it:
// "Work" kept in folder "abc" of user "u" gives "/u/abc/". If two collections share a name, the
// first one listed is returned.
QString TCloudServer::CollectionPath(const QString& User, const QString& Name) const
{
  const QDir Home(FRadicale.StorageFolder(u'/' + User + u'/'));
  for (const QString& Folder : Home.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
  {
    const QString File = Home.filePath(Folder + QStringLiteral("/.Radicale.props"));
    // A folder without this file has no display name to compare and is passed over.
    if (!QFile::exists(File))
      continue;
    // Content that is not valid JSON gives an empty object and so an empty name, which matches
    // only an empty Name.
    const QJsonObject Props = QJsonDocument::fromJson(ReadFile(File)).object();
    if (Props.value(QStringLiteral("D:displayname")).toString() == Name)
      return u'/' + User + u'/' + Folder + u'/';
  }
  return {};
}

QString TCloudServer::StorageFolder(const QString& Path) const
{
  return FRadicale.StorageFolder(Path);
}
}

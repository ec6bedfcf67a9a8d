#include "CloudServer.h"

namespace ZelkTest
{
namespace
{
QStringList Users()
{
  return {TApacheDavServer::User() + u':' + TApacheDavServer::Password(),
          TApacheDavServer::TypistUser() + u':' + TApacheDavServer::TypistPassword()};
}
}

TCloudServer::TCloudServer() : FRadicale(Users())
{
  // Without a trailing slash: the profile's address itself has none.
  const QByteArray Backend = FRadicale.Url(QString()).toUtf8();
  // Radicale builds its hrefs on the prefix it is told, so that they lead back through apache.
  FApache = std::make_unique<TApacheDavServer>("<Location /remote.php/dav>\n"
                                               "  ProxyPass " +
                                               Backend + "\n  ProxyPassReverse " + Backend +
                                               "\n"
                                               "  RequestHeader set X-Script-Name /remote.php/dav\n"
                                               "</Location>\n"
                                               "Redirect 301 /.well-known/caldav /remote.php/dav/\n"
                                               "Redirect 301 /.well-known/carddav /remote.php/dav/\n");
}
}

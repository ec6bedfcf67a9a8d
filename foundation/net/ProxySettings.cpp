#include "foundation/net/ProxySettings.h"

const char* const HttpUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.2; WOW64; Trident/7.0)";

THttpClientSetup ApplyProxySettings(const TProxySettings& Settings)
{
  THttpClientSetup setup;
  setup.UserAgent = QLatin1String(HttpUserAgent);
  const QString server = Settings.Server.trimmed();
  if (Settings.ProxyType == 0 || server.isEmpty() || Settings.Port == 0)
    return setup;
  const QString scheme = Settings.ProxyType == 1   ? QStringLiteral("http://")
                         : Settings.ProxyType == 2 ? QStringLiteral("socks4://")
                                                   : QStringLiteral("socks5://");
  // An IPv6 address needs brackets before the port.
  const QString host = server.contains(QLatin1Char(':')) && !server.startsWith(QLatin1Char('['))
                         ? QLatin1Char('[') + server + QLatin1Char(']')
                         : server;
  setup.ProxyUrl = scheme + host + QLatin1Char(':') + QString::number(Settings.Port);
  if (!Settings.User.trimmed().isEmpty())
  {
    setup.ProxyUser = Settings.User;
    setup.ProxyPassword = Settings.Password;
    setup.ProxyBasicAuth = Settings.ProxyType == 1;
  }
  return setup;
}

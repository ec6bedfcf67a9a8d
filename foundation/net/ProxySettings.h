#pragma once

#include <QString>

// The proxy settings every HTTP, mail and WebDAV client is prepared with. ProxyType 0 is a
// direct connection, 1 an HTTP proxy, 2 SOCKS 4, 3 and above SOCKS 5.
struct TProxySettings
{
  int ProxyType = 0;
  QString Server;
  QString Password;
  QString User;
  int Port = 0;
};

// What a client is to use, in libcurl's terms.
struct THttpClientSetup
{
  QString UserAgent;
  QString ProxyUrl;   // "" for a direct connection, else "http://", "socks4://" or "socks5://" host:port
  QString ProxyUser;  // empty: no proxy authentication
  QString ProxyPassword;
  bool ProxyBasicAuth = false;  // HTTP proxy with a user: basic authentication
};

// The user agent every request sends.
extern const char* const HttpUserAgent;

// A proxy is used only with a type, a non-blank server and a port; anything less is a
// direct connection.
THttpClientSetup ApplyProxySettings(const TProxySettings& Settings);

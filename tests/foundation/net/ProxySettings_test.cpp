/*
 * Compares the client setup that ApplyProxySettings derives with a table, then checks that
 * ApplyProxyTo puts the same four proxy values into a request.
 */
#include "foundation/net/ProxySettings.h"

#include "foundation/net/HttpProxy.h"
#include "platform/http/HttpRequest.h"

#include <gtest/gtest.h>

TEST(ProxySettings, WhatTheClientUses)
{
  struct TCase
  {
    // Filled by position: type, server, password, user, port. Reordering the fields of
    // TProxySettings would silently swap the strings in the rows below.
    TProxySettings Settings;
    const char* Url;
    const char* User;
    bool Basic;
  };
  // Type 0 is direct even with server and port given; 1 yields http, 2 socks4, and both 3 and 7
  // yield socks5. The address ::1 needs brackets to keep its colons apart from the port.
  const TCase cases[] = {
    {{0, QStringLiteral("proxy.lan"), {}, {}, 8080}, "", "", false},
    {{1, QStringLiteral("proxy.lan"), {}, {}, 0}, "", "", false},  // no port: direct
    {{1, QStringLiteral("   "), {}, {}, 8080}, "", "", false},     // blank server: direct
    {{1, QStringLiteral(" proxy.lan "), {}, {}, 8080}, "http://proxy.lan:8080", "", false},
    {{1, QStringLiteral("proxy.lan"), QStringLiteral("pw"), QStringLiteral("me"), 3128},
     "http://proxy.lan:3128",
     "me",
     true},
    {{1, QStringLiteral("proxy.lan"), QStringLiteral("pw"), QStringLiteral("  "), 3128},
     "http://proxy.lan:3128",
     "",
     false},
    {{2, QStringLiteral("10.0.0.1"), {}, {}, 1080}, "socks4://10.0.0.1:1080", "", false},
    {{3, QStringLiteral("socks.lan"), QStringLiteral("pw"), QStringLiteral("me"), 1080},
     "socks5://socks.lan:1080",
     "me",
     false},
    {{7, QStringLiteral("::1"), {}, {}, 1080}, "socks5://[::1]:1080", "", false},
  };
  for (const auto& c : cases)
  {
    const THttpClientSetup setup = ApplyProxySettings(c.Settings);
    EXPECT_EQ(setup.UserAgent, QLatin1String(HttpUserAgent));
    EXPECT_EQ(setup.ProxyUrl, QLatin1String(c.Url)) << c.Settings.ProxyType;
    EXPECT_EQ(setup.ProxyUser, QLatin1String(c.User)) << c.Url;
    // A password without a user is dropped: the row with a blank user and "pw" expects both to be
    // empty.
    EXPECT_EQ(setup.ProxyPassword, setup.ProxyUser.isEmpty() ? QString() : c.Settings.Password) << c.Url;
    EXPECT_EQ(setup.ProxyBasicAuth, c.Basic) << c.Url;

    // A request that went through another proxy before takes these settings alone.
    THttpRequest request;
    // All four fields start out stale, so a value that the settings leave empty must be cleared
    // and not just skipped.
    request.ProxyUrl = QStringLiteral("http://stale.lan:1");
    request.ProxyUser = QStringLiteral("stale");
    request.ProxyPassword = QStringLiteral("stale");
    request.ProxyBasicAuth = true;
    ApplyProxyTo(request, c.Settings);
    EXPECT_EQ(request.ProxyUrl, setup.ProxyUrl);
    EXPECT_EQ(request.ProxyUser, setup.ProxyUser);
    EXPECT_EQ(request.ProxyPassword, setup.ProxyPassword);
    EXPECT_EQ(request.ProxyBasicAuth, setup.ProxyBasicAuth);
  }
}

#pragma once

#include "foundation/net/ProxySettings.h"
#include "platform/core/Exception.h"
#include "platform/http/HttpRequest.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

// An answer outside 2xx. The message is the status line only: the body may echo what was sent
// and is kept apart for the callers that read the server's error from it.
class EHttpProtocolError : public Exception
{
public:
  EHttpProtocolError(long status, const QByteArray& statusLine, QByteArray body, QByteArray contentType);
  long Status() const { return FStatus; }
  const QByteArray& Body() const { return FBody; }
  const QByteArray& ContentType() const { return FContentType; }

private:
  long FStatus;
  QByteArray FBody;
  QByteArray FContentType;
};

struct TOAuthAnswer
{
  long Status = 0;
  QByteArray Body;
  QByteArray ContentType;
  QMap<QByteArray, QByteArray> Headers;  // names in lower case
};

// Receives log lines: the traffic with its secrets masked, and the sign-in's own lines. Each
// client carries its own, so concurrent refreshes never write into each other's logs.
using TOAuthLog = std::function<void(const QString& line)>;

// The HTTP connection of the OAuth and account clients: TLS with verified certificates, the
// proxy, time-outs, at most two redirects, extra header lines, and the traffic log. Every
// request goes over a new connection. An answer of type text/html is refused as
// "Invalid server response": a provider's error page is never read as data.
class TOAuthConnection
{
public:
  // Sends the request; a 2xx answer is returned, any other raises EHttpProtocolError, no
  // answer raises Exception with the client's reason.
  TOAuthAnswer Request(const QByteArray& method, const QString& url, const QByteArray& body = {},
                       const QByteArray& contentType = {});
  // Stops the running request from another thread; the next request runs again.
  void Cancel();
  void ResetCancel();

  QList<QByteArray> CustomHeaders;  // "Name: value" lines sent with every request
  QByteArray Accept;                // the Accept header when not empty
  TProxySettings Proxy;
  int ConnectTimeoutMs = 600000;
  int ReadTimeoutMs = 600000;
  // The largest answer taken; a larger one fails the request.
  int64_t MaxResponseBytes = 16 * 1024 * 1024;
  QString CAFile;  // trusted authorities in place of the system's (tests)
  TOAuthLog OnLog;

private:
  THttpSession FSession;
};

// Where the providers are and who the program is to them: hosts, client ids and secrets come
// from the settings file (section [OAuth]), never from code. Bases are "https://host" forms.
struct TOAuthProviders
{
  QString MicrosoftLoginBase = QStringLiteral("https://login.microsoftonline.com");
  QString GraphBase = QStringLiteral("https://graph.microsoft.com");
  QString MicrosoftMailResource = QStringLiteral("outlook.office.com");
  QString MicrosoftClientID;
  QString YandexOAuthBase = QStringLiteral("https://oauth.yandex.ru");
  QString YandexLoginBase = QStringLiteral("https://login.yandex.ru");
  QString YandexClientID;
  QString YandexClientSecret;
  QString YahooLoginBase = QStringLiteral("https://api.login.yahoo.com");
  QString YahooClientID;
  QString GoogleAccountsBase = QStringLiteral("https://accounts.google.com");
  QString GoogleAPIBase = QStringLiteral("https://www.googleapis.com");
  QString GoogleWebBase = QStringLiteral("https://www.google.com");
  QString GoogleMailBase = QStringLiteral("https://mail.google.com");
  QString GoogleClientID;
  QString GoogleClientSecret;
  QString GoogleRedirectURI;
  TProxySettings Proxy;
  QString CAFile;
};

// The providers as the settings file and the program's proxy settings give them.
TOAuthProviders LoadOAuthProviders();
// A connection with the providers' proxy and trusted authorities and the log.
void PrepareConnection(TOAuthConnection& connection, const TOAuthProviders& providers, const TOAuthLog& log);

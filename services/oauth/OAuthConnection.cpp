/*
 * Carries the HTTP traffic of the OAuth clients and turns whatever is not a usable answer into an
 * exception. PrepareConnection copies proxy, authorities and log from a TOAuthProviders into a
 * connection; Request builds a fresh THttpRequest from those public fields each time, so a changed
 * field takes effect with the next call. The session is the one part that lasts between requests,
 * and Cancel and ResetCancel act on it.
 */
#include "services/oauth/OAuthConnection.h"

#include "foundation/net/HttpProxy.h"
#include "foundation/settings/Params.h"
#include "services/oauth/OAuthText.h"

// Without a status line the message is made from the number, such as "HTTP error 503".
EHttpProtocolError::EHttpProtocolError(long status, const QByteArray& statusLine, QByteArray body,
                                       QByteArray contentType)
  : Exception(statusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(status) : QString::fromUtf8(statusLine)),
    FStatus(status), FBody(std::move(body)), FContentType(std::move(contentType))
{
}

TOAuthAnswer TOAuthConnection::Request(const QByteArray& method, const QString& url, const QByteArray& body,
                                       const QByteArray& contentType)
{
  THttpRequest request;
  request.Method = method;
  request.Url = url;
  request.Headers = CustomHeaders;
  if (!Accept.isEmpty())
    request.Headers << "Accept: " + Accept;
  // With neither type nor body no Content-Type line is added; a body whose type is not given gets
  // the line with an empty value.
  if (!contentType.isEmpty())
    request.Headers << "Content-Type: " + contentType;
  else if (!body.isEmpty())
    request.Headers << QByteArray("Content-Type:");
  request.Body = body;
  request.UserAgent = QLatin1String(HttpUserAgent);
  ApplyProxyTo(request, Proxy);
  request.MaxRedirects = 2;
  request.ConnectTimeoutMs = ConnectTimeoutMs;
  request.ReadTimeoutMs = ReadTimeoutMs;
  request.MaxResponseBytes = MaxResponseBytes;
  request.FreshConnection = true;
  request.CAFile = CAFile;
  if (OnLog)
  {
    // The callback holds its own copy of the log function, so it does not depend on the OnLog
    // member. Traffic passes RedactSecrets before it reaches the log.
    const TOAuthLog log = OnLog;
    request.OnTraffic = [log](bool, const QByteArray& data) { log(QString::fromUtf8(RedactSecrets(data))); };
  }
  const THttpReply reply = FSession.Perform(request);
  if (!reply.Answered)
    throw Exception(reply.Error);
  const QByteArray type = reply.Headers.value("content-type");
  // The status is tested before the type: a 404 with an HTML page raises EHttpProtocolError with
  // its status and body, and only a 2xx page ends as "Invalid server response". An answer without
  // a content type passes the second test.
  if (reply.Status < 200 || reply.Status > 299)
    throw EHttpProtocolError(reply.Status, reply.StatusLine, reply.Body, type);
  if (type.toLower().contains("text/html"))
    throw EOAuthError(QStringLiteral("Invalid server response"));
  return {reply.Status, reply.Body, type, reply.Headers};
}

void TOAuthConnection::Cancel()
{
  FSession.Cancel();
}

void TOAuthConnection::ResetCancel()
{
  FSession.ResetCancel();
}

TOAuthProviders LoadOAuthProviders()
{
  // Starts from the defaults in the struct, which are also the whole result when no settings file
  // is loaded; the client ids are then empty.
  TOAuthProviders providers;
  const TIniFile* ini = Params::SettingsIni.get();
  if (!ini)
    return providers;
  const QString section = QStringLiteral("OAuth");
  auto read = [&](const char* key, QString& value) { value = ini->ReadString(section, QLatin1String(key), value); };
  read("MicrosoftLoginBase", providers.MicrosoftLoginBase);
  read("GraphBase", providers.GraphBase);
  read("MicrosoftMailResource", providers.MicrosoftMailResource);
  read("MicrosoftClientID", providers.MicrosoftClientID);
  read("YandexOAuthBase", providers.YandexOAuthBase);
  read("YandexLoginBase", providers.YandexLoginBase);
  read("YandexClientID", providers.YandexClientID);
  read("YandexClientSecret", providers.YandexClientSecret);
  read("YahooLoginBase", providers.YahooLoginBase);
  read("YahooClientID", providers.YahooClientID);
  read("GoogleAccountsBase", providers.GoogleAccountsBase);
  read("GoogleAPIBase", providers.GoogleAPIBase);
  read("GoogleWebBase", providers.GoogleWebBase);
  read("GoogleMailBase", providers.GoogleMailBase);
  read("GoogleClientID", providers.GoogleClientID);
  read("GoogleClientSecret", providers.GoogleClientSecret);
  read("GoogleRedirectURI", providers.GoogleRedirectURI);
  return providers;
}

void PrepareConnection(TOAuthConnection& connection, const TOAuthProviders& providers, const TOAuthLog& log)
{
  // Time-outs, size limit, Accept and CustomHeaders are left as the caller set them.
  connection.Proxy = providers.Proxy;
  connection.CAFile = providers.CAFile;
  connection.OnLog = log;
}

/*
 * Sends PUT and DELETE requests that carry the entity tag the client last saw, so that the server
 * itself refuses a change to a newer version. Both go through one helper, which turns that refusal
 * into EDavStaleResource and lets other errors pass unchanged.
 */
#include "services/dav/DavPut.h"

#include "foundation/core/LangTexts.h"

namespace
{
constexpr int StaleResourceText = /*lang*/ 16921;

// Sends one conditional request; a 412 becomes EDavStaleResource naming url.
TDavResponse ConditionalRequest(TDavConnection& connection, const QByteArray& method, const QString& url,
                                const QList<QByteArray>& headers, const QByteArray& body, const QList<long>& accepted)
{
  try
  {
    return connection.Request(method, url, headers, body, 10, accepted);
  }
  catch (const EDavProtocolError& e)
  {
    if (e.Status() != 412)
      throw;
    throw EDavStaleResource(GetLangStr(StaleResourceText).replace(QLatin1String("%s"), url));
  }
}
}

void DavConditionalPut(TDavConnection& connection, const QString& url, const QByteArray& contentType,
                       const QByteArray& body, bool isNew, QString& etag)
{
  // A known resource without an etag gets neither condition, so its PUT is sent unconditionally.
  QList<QByteArray> headers{"Content-Type: " + contentType};
  if (isNew)
    headers += "If-None-Match: *";
  else if (!etag.isEmpty())
    headers += "If-Match: " + etag.toUtf8();
  const TDavResponse response = ConditionalRequest(connection, "PUT", url, headers, body, {});
  // A refused PUT has thrown before this, which is what keeps the caller's etag.
  etag = QString::fromUtf8(response.Headers.value("etag"));
}

void DavConditionalDelete(TDavConnection& connection, const QString& url, const QString& etag)
{
  QList<QByteArray> headers;
  if (!etag.isEmpty())
    headers += "If-Match: " + etag.toUtf8();
  ConditionalRequest(connection, "DELETE", url, headers, {}, {404});
}

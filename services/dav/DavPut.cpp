#include "services/dav/DavPut.h"

#include "foundation/core/LangTexts.h"

namespace
{
constexpr int StaleResourceText = /*lang*/ 16921;
}

void DavConditionalPut(TDavConnection& connection, const QString& url, const QByteArray& contentType,
                       const QByteArray& body, bool isNew, QString& etag)
{
  QList<QByteArray> headers{"Content-Type: " + contentType};
  if (isNew)
    headers += "If-None-Match: *";
  else if (!etag.isEmpty())
    headers += "If-Match: " + etag.toUtf8();
  TDavResponse response;
  try
  {
    response = connection.Request("PUT", url, headers, body);
  }
  catch (const EDavProtocolError& e)
  {
    if (e.Status() != 412)
      throw;
    throw EDavStaleResource(GetLangStr(StaleResourceText).replace(QLatin1String("%s"), url));
  }
  etag = QString::fromUtf8(response.Headers.value("etag"));
}

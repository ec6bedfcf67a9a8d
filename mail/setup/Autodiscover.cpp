/*
 * Builds the autodiscover request path and judges the reply, leaving the download itself to the
 * caller.
 */
#include "mail/setup/Autodiscover.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

bool IsOffice365Autodiscover(const QByteArray& Reply, const QString& MailHost)
{
  // An empty MailHost must be refused here, because contains() is true for an empty string and any
  // Url would then match.
  if (Reply.trimmed().isEmpty() || MailHost.isEmpty())
    return false;
  QJsonParseError Error;
  const QJsonDocument Document = QJsonDocument::fromJson(Reply, &Error);
  if (Error.error != QJsonParseError::NoError || !Document.isObject())
    return false;
  const QJsonObject Object = Document.object();
  if (!Object.contains(QLatin1String("Protocol")) || !Object.contains(QLatin1String("Url")))
    return false;
  return Object.value(QLatin1String("Url")).toString().contains(MailHost, Qt::CaseInsensitive);
}

QString AutodiscoverPath(const QString& Address, const QString& Protocol)
{
  // The address is a path segment: anything that would end it or start a query is escaped.
  return "/autodiscover/autodiscover.json/v1.0/" + QString::fromLatin1(QUrl::toPercentEncoding(Address, "@")) +
         "?Protocol=" + Protocol;
}

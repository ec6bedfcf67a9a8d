/*
 * Turns the reply of a paged collection into its links and item texts, and keeps the position of a
 * run over the pages. A pass takes its request from Address and Headers, hands the parsed page to
 * Read and then asks Next whether to go on. Next decides by the links Read stored, so Read has to
 * come first.
 */
#include "services/graph/OCPage.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

TOCPage ReadOCPage(const QByteArray& reply, bool withItems)
{
  TOCPage page;
  const json value = json::parse(reply.constData(), reply.constData() + reply.size(), nullptr, false);
  if (value.is_discarded() || !value.is_object())
    return page;
  page.IsObject = true;
  for (const auto& [key, member] : value.items())
    if (member.is_string() && key == "@odata.nextLink")
      page.NextLink = QString::fromStdString(member.get<std::string>());
    else if (member.is_string() && key == "@odata.deltaLink")
      page.DeltaLink = QString::fromStdString(member.get<std::string>());
  const auto items = value.find("value");
  if (withItems && items != value.end() && items->is_array())
    for (const json& element : *items)
      page.Items << QByteArray::fromStdString(element.dump());
  return page;
}

QString OCDeltaToken(const QString& deltaLink)
{
  const int at = deltaLink.indexOf(QStringLiteral("deltatoken="), 0, Qt::CaseInsensitive);
  if (at < 0)
    return {};
  // 11 is the length of "deltatoken=", so a link ending in "$deltatoken=abc&x=1" gives "abc".
  const QString rest = deltaLink.mid(at + 11);
  const int amp = rest.indexOf(QLatin1Char('&'));
  return amp < 0 ? rest : rest.left(amp);
}

QList<QByteArray> TOCRun::Headers(bool Delta, int Top) const
{
  QList<QByteArray> headers;
  if (Delta && NextLink.isEmpty())
    headers << "Prefer: odata.track-changes";
  if (Top > 0)
    headers << "Prefer: odata.maxpagesize=" + QByteArray::number(Top);
  return headers;
}

QString TOCRun::Address(const QString& Base) const
{
  return !NextLink.isEmpty() ? NextLink : !DeltaLink.isEmpty() ? DeltaLink : Base;
}

void TOCRun::Read(const TOCPage& Page)
{
  NextLink = Page.NextLink;
  DeltaLink = Page.DeltaLink;
}

bool TOCRun::Next(QString& NewDeltaToken)
{
  if (!NextLink.isEmpty())
    return true;
  if (DeltaLink.isEmpty())
    return false;
  // Clearing the flag is what ends the run: when the reply to the delta link brings another delta
  // link, control falls through to the token.
  if (FirstDelta)
  {
    FirstDelta = false;
    return true;
  }
  NewDeltaToken = OCDeltaToken(DeltaLink);
  return false;
}


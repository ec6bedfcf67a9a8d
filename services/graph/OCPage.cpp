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
  const QString rest = deltaLink.mid(at + 11);
  const int amp = rest.indexOf(QLatin1Char('&'));
  return amp < 0 ? rest : rest.left(amp);
}

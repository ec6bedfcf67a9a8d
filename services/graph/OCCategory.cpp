#include "services/graph/OCCategory.h"

#include "services/graph/OutlookCom.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

QString OCColorPresetText(TOCColorPreset color)
{
  return color == occpNone ? QStringLiteral("none") : QStringLiteral("preset%1").arg(int(color) - 1);
}

TOCColorPreset OCColorPresetByText(const QString& text)
{
  for (int i = occpNone; i <= occpPreset24; ++i)
    if (text.compare(OCColorPresetText(TOCColorPreset(i)), Qt::CaseInsensitive) == 0)
      return TOCColorPreset(i);
  return occpNone;
}

QByteArray TOCCategory::GetJSON() const
{
  json object = json::object();
  if (FID.isEmpty())
    object["displayName"] = FDisplayName.toStdString();
  object["color"] = OCColorPresetText(FColor).toStdString();
  return QByteArray::fromStdString(object.dump(2, ' ', true));
}

void TOCCategory::ParseJSON(const QByteArray& text)
{
  FDisplayName.clear();
  FID.clear();
  FColor = occpNone;
  const json value = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (!value.is_object())
    return;
  auto member = [&](const char* key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  FDisplayName = member("displayName");
  FID = member("id");
  FColor = OCColorPresetByText(member("color"));
}

void TOCCategory::Store()
{
  const QByteArray reply =
    FID.isEmpty() ? FOutlookCom->StoreItem("POST", FOutlookCom->GraphURL(QStringLiteral("/me/outlook/masterCategories")), GetJSON())
                  : FOutlookCom->StoreItem(
                      "PATCH", FOutlookCom->GraphURL(QStringLiteral("/me/outlook/masterCategories/") + FID), GetJSON());
  if (!reply.isEmpty())
    ParseJSON(reply);
}

/*
 * Converts colour presets to and from their texts, and reads, writes and stores one master
 * category. Whether the id is empty decides both the request and what GetJSON puts into it.
 */
#include "services/graph/OCCategory.h"

#include "services/graph/OCJson.h"
#include "services/graph/OutlookCom.h"

using OCJson::json;

QString OCColorPresetText(TOCColorPreset color)
{
  // occpNone is 0, so presets are shifted by one: occpPreset0 (1) gives "preset0" and occpPreset24
  // (25) gives "preset24".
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
  // A name changed on a stored category is therefore not sent, and the reply read back in Store
  // replaces it.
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
  const json value = OCJson::Parse(text);
  if (!value.is_object())
    return;
  auto member = [&](const char* key) { return OCJson::String(value, key); };
  FDisplayName = member("displayName");
  FID = member("id");
  FColor = OCColorPresetByText(member("color"));
}

void TOCCategory::Store()
{
  const QByteArray reply =
    FID.isEmpty()
      ? FOutlookCom->StoreItem("POST", FOutlookCom->GraphURL(QStringLiteral("/me/outlook/masterCategories")), GetJSON())
      : FOutlookCom->StoreItem("PATCH", FOutlookCom->GraphURL(QStringLiteral("/me/outlook/masterCategories/") + FID),
                               GetJSON());
  // An empty reply keeps the fields as they are.
  if (!reply.isEmpty())
    ParseJSON(reply);
}

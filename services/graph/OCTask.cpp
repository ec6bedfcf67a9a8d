#include "services/graph/OCTask.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

void TOCTaskFolder::ParseJSON(const QByteArray& text)
{
  FName.clear();
  FID.clear();
  FIsDefaultFolder = FIsFlaggedEmailsFolder = false;
  const json value = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (!value.is_object())
    return;
  auto member = [&](const char* key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  FName = member("displayName");
  FID = member("id");
  const QString wellKnown = member("wellknownListName");
  FIsDefaultFolder = wellKnown == QLatin1String("defaultList");
  FIsFlaggedEmailsFolder = wellKnown == QLatin1String("flaggedEmails");
}

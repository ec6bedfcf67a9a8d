#include "services/graph/OCContact.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

void TOCContactFolder::ParseJSON(const QByteArray& text)
{
  FDisplayName.clear();
  FID.clear();
  FParentFolderID.clear();
  const json value = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (!value.is_object())
    return;
  auto member = [&](const char* key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  FDisplayName = member("displayName");
  FID = member("id");
  FParentFolderID = member("parentFolderId");
}

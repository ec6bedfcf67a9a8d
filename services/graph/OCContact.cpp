#include "services/graph/OCContact.h"

#include "services/graph/OCJson.h"

using OCJson::json;

void TOCContactFolder::ParseJSON(const QByteArray& text)
{
  FDisplayName.clear();
  FID.clear();
  FParentFolderID.clear();
  const json value = OCJson::Parse(text);
  if (!value.is_object())
    return;
  auto member = [&](const char* key) { return OCJson::String(value, key); };
  FDisplayName = member("displayName");
  FID = member("id");
  FParentFolderID = member("parentFolderId");
}

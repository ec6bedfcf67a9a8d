#include "services/graph/OCTask.h"

#include "services/graph/OCJson.h"

using OCJson::json;

void TOCTaskFolder::ParseJSON(const QByteArray& text)
{
  FName.clear();
  FID.clear();
  FIsDefaultFolder = FIsFlaggedEmailsFolder = false;
  const json value = OCJson::Parse(text);
  if (!value.is_object())
    return;
  auto member = [&](const char* key) { return OCJson::String(value, key); };
  FName = member("displayName");
  FID = member("id");
  const QString wellKnown = member("wellknownListName");
  FIsDefaultFolder = wellKnown == QLatin1String("defaultList");
  FIsFlaggedEmailsFolder = wellKnown == QLatin1String("flaggedEmails");
}

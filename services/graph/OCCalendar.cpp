/*
 * Maps calendar colours to and from their Graph names through one shared table, and fills a
 * calendar's own fields from a JSON object. Reading leaves the listed events and the
 * default-calendar mark alone.
 */
#include "services/graph/OCCalendar.h"

#include "services/graph/OCJson.h"

using OCJson::json;

namespace
{
// The index is the colour plus one: "auto" (-1) sits at 0 and "lightRed" (8) at 9.
const char* const ColorNames[] = {"auto",        "lightBlue", "lightGreen", "lightOrange", "lightGray",
                                  "lightYellow", "lightTeal", "lightPink",  "lightBrown",  "lightRed"};
}

QString OCCalendarColorName(TOCCalendarColor color)
{
  return color >= -1 && color <= 8 ? QString::fromLatin1(ColorNames[color + 1]) : QString();
}

TOCCalendarColor OCCalendarColorByName(const QString& name)
{
  for (int i = 0; i < 10; ++i)
    if (name.compare(QLatin1String(ColorNames[i]), Qt::CaseInsensitive) == 0)
      return TOCCalendarColor(i - 1);
  return occcUnknown;
}

void TOCCalendar::ParseJSON(const QByteArray& text)
{
  FName.clear();
  FID.clear();
  FHexColor.clear();
  FChangeKey.clear();
  FColor = -1;
  FCanEdit = true;
  const json value = OCJson::Parse(text);
  if (!value.is_object())
    return;
  // A missing "color" keeps "auto", while a name outside the table gives occcUnknown. A "canEdit"
  // that is not a boolean leaves the calendar editable.
  for (const auto& [key, member] : value.items())
  {
    const QString string = member.is_string() ? QString::fromStdString(member.get<std::string>()) : QString();
    if (key == "name")
      FName = string;
    else if (key == "id")
      FID = string;
    else if (key == "canEdit" && member.is_boolean())
      FCanEdit = member.get<bool>();
    else if (key == "changeKey")
      FChangeKey = string;
    else if (key == "color")
      FColor = OCCalendarColorByName(string);
    else if (key == "hexColor")
      FHexColor = string;
  }
}

#include "sync/cloud/CalDavItems.h"

#include <QStringList>

#include "foundation/crypto/ContentHash.h"
#include "services/caldav/CDItem.h"

namespace CloudDav
{
int64_t RemoteIDOf(const QString& HRef)
{
  return GetStrHashInt64(HRef.mid(HRef.lastIndexOf(u'/') + 1));
}

bool IsWhole(const TCDItem& Item, QStringView Component)
{
  const QStringList& Lines = Item.iCalLines();
  QStringList Open;
  bool Found = false;
  for (const QString& Line : Lines)
  {
    if (Line.trimmed().isEmpty())
      continue;
    if (Open.isEmpty() && Found)
      return false;  // lines after the calendar's end
    const QString Name = Line.section(u':', 0, 0).section(u';', 0, 0).trimmed().toUpper();
    const QString Value = Line.section(u':', 1).trimmed().toUpper();
    if (Name == u"BEGIN")
    {
      if (Open.isEmpty() && Value != u"VCALENDAR")
        return false;
      Open << Value;
      Found = true;
    }
    else if (Name == u"END")
    {
      if (Open.isEmpty() || Open.takeLast() != Value)
        return false;
    }
    else if (Open.isEmpty())
      return false;
  }
  return Found && Open.isEmpty() &&
         Lines.contains(QStringLiteral("BEGIN:") + Component.toString(), Qt::CaseInsensitive) &&
         (Component != u"VEVENT" || Item.FindProp(QStringLiteral("DTSTART"), {}) >= 0);
}
}

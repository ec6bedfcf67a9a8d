// The CalDAV client's reader of a home set's calendar listing on any text a server may send:
// it lists only what the answer holds, each at an absolute address, with colours either read or
// none.
#include "FuzzSupport.h"

#include "foundation/text/XMLDocument.h"
#include "services/caldav/CDCalendar.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // A scheme, then "://" and something after it.
  static const QRegularExpression absolute(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://."));
  const QString text = ZelkFuzz::Utf8(data, size);
  for (const bool iCloud : {false, true})
  {
    try
    {
      const auto calendars = TCDCalendar::ReadCalendars(text, QStringLiteral("https://dav.example/cal/"), iCloud);
      ZelkFuzz::Check(static_cast<qsizetype>(calendars.size()) <= text.count(u'<'), "no calendar without an element");
      for (const auto& calendar : calendars)
      {
        ZelkFuzz::Check(absolute.match(calendar->FURL).hasMatch(), "every calendar has an absolute address");
        ZelkFuzz::Check(!iCloud || !calendar->FSupportVTODO, "iCloud lists no task collection");
        ZelkFuzz::Check(calendar->FCalendarColor == clNone || calendar->FCalendarColor <= 0xFFFFFF, "a colour is RGB or none");
      }
    }
    catch (const EXMLException&)
    {
    }
  }
  return 0;
}

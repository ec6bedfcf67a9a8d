// The CalDAV client's reader of a home set's calendar listing on any text a server may send:
// it lists only what the answer holds, with colours either read or none.
#include "FuzzSupport.h"

#include "foundation/text/XMLDocument.h"
#include "services/caldav/CDCalendar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = ZelkFuzz::Utf8(data, size);
  for (const bool iCloud : {false, true})
  {
    try
    {
      const auto calendars = TCDCalendar::ReadCalendars(text, QStringLiteral("https://dav.example/cal/"), iCloud);
      ZelkFuzz::Check(static_cast<qsizetype>(calendars.size()) <= text.count(u'<'), "no calendar without an element");
      for (const auto& calendar : calendars)
      {
        ZelkFuzz::Check(!calendar->FURL.isEmpty(), "every calendar has an address");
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

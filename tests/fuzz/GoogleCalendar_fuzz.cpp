// Any text as a Google event, as a calendar and as a batch reply: the readers never fail but
// with a conversion error for a malformed time, and what an event writes reads back the same.
#include "FuzzSupport.h"

#include "foundation/core/ConvertError.h"
#include "services/google/GCalendars.h"
#include "services/google/GEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TGCalendars account(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
  const QByteArray text = ZelkFuzz::Bytes(data, size);
  TGCalendar calendar(account);
  calendar.SetJSON(text);
  calendar.GetJSON();
  for (const TBatchPart& part : ReadBatchReply(text))
    ZelkFuzz::Check(part.StatusLine.startsWith(QLatin1String("HTTP/")), "a part's status line is one");
  TGEvent event(calendar);
  try
  {
    event.SetJSON(text);
  }
  catch (const EConvertError&)
  {
    return 0;
  }
  const QString title = event.Title;
  const bool allDay = event.AllDay;
  TGEvent again(calendar);
  again.SetJSON(event.GetJSON());
  ZelkFuzz::Check(again.Title == title, "the title reads back");
  ZelkFuzz::Check(again.AllDay == allDay, "an all-day event reads back as one");
  return 0;
}

/*
 * Measures a round trip of iCalendar texts through event objects. The texts are generated before
 * the clock starts, and one calendar with a default time zone is shared by all events. Each text
 * is parsed into a temporary event and written out again at once.
 */
#include "services/caldav/CDCalendar.h"

#include <benchmark/benchmark.h>

// Reading and writing the events of a large calendar: 10,000 events with zones read from their
// text and written back within a second.

namespace
{
// Even numbers get New York and odd ones Berlin, while the EXDATE stays in Berlin, so even events
// mix two zones. The doubled backslashes leave the iCalendar escapes for comma and line break in
// the text, so the parser has to undo them.
QString SampleEvent(int i)
{
  const QString n = QString::number(i);
  const QString zone = i % 2 ? QStringLiteral("Europe/Berlin") : QStringLiteral("America/New_York");
  return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:event-") + n +
         QStringLiteral("\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;TZID=") + zone +
         QStringLiteral(":20250301T100000\r\nDTEND;TZID=") + zone +
         QStringLiteral(":20250301T110000\r\nSUMMARY:Event ") + n +
         QStringLiteral("\r\nDESCRIPTION:A longer description\\, with an escaped comma\\nand a second line\r\n"
                        "RRULE:FREQ=WEEKLY;COUNT=10\r\nEXDATE;TZID=Europe/Berlin:20250308T100000\r\nX-ZELK-ID:") +
         n +
         QStringLiteral("\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
                        "END:VEVENT\r\nEND:VCALENDAR\r\n");
}

void BM_CalDAVEventsReadWrite(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  QStringList texts;
  for (int i = 0; i < count; ++i)
    texts += SampleEvent(i);
  TCDCalendar calendar;
  calendar.SetDefaultTZ(QStringLiteral("Europe/Berlin"));
  for (auto _ : state)
  {
    qsizetype written = 0;
    for (const QString& text : texts)
    {
      TCDEvent event(&calendar, text);
      // Summing the sizes gives the written text a use, which keeps the compiler from dropping the
      // work.
      written += event.GetiCal().size();
    }
    benchmark::DoNotOptimize(written);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
}

BENCHMARK(BM_CalDAVEventsReadWrite)->Arg(10000)->Unit(benchmark::kMillisecond);

/*
 * Builds one large calendar text in memory and uses it for two measurements. The first parses it
 * and writes it back to bytes, both on the clock. The second parses it with the timer paused and
 * times just the import into a newly created vault, whose creation and closing are left out as
 * well.
 */
#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <QBuffer>

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "services/ical/Calendar.h"
#include "services/ical/iCalImport.h"

// A calendar file of 10,000 events as another program writes them: zone times, two attendees,
// an organizer, categories, a reminder, one event in ten repeating weekly four times. Loading
// it and storing it again (goal: together within one second), and importing it into a new
// vault in one transaction.
namespace
{
constexpr int EventCount = 10000;

// Eight events fall on each day, at the hours 8 to 15. Event 17 is on day 17 / 8 = 2 after 1
// January 2025, so 3 January, at 8 + 17 % 8 = 9 o'clock, and ends at 10.
QByteArray CalendarText()
{
  QByteArray Text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
  for (int I = 0; I < EventCount; ++I)
  {
    const QDate Day = QDate(2025, 1, 1).addDays(I / 8);
    const int Hour = 8 + I % 8;
    // Each arg call fills the lowest marker still left, so the calls must keep the order of the
    // numbers; %1 and %2 are filled at all their places at once. Hour 9 becomes 90000, padded to
    // the six digits 090000. Marker %6 stands directly before BEGIN:VALARM because it brings its
    // own line end, or is empty for the nine events in ten that do not repeat.
    Text += QStringLiteral("BEGIN:VEVENT\r\nUID:event-%1@example.com\r\n"
                           "DTSTART;TZID=Europe/Berlin:%2T%3\r\nDTEND;TZID=Europe/Berlin:%2T%4\r\n"
                           "SUMMARY:Meeting %1 about the quarterly numbers\\, part %5\r\n"
                           "DESCRIPTION:Agenda:\\n1. Numbers\\n2. Plans\\n3. Caf\xC3\xA9\r\n"
                           "ORGANIZER;CN=\"Bea Boss\":mailto:boss@example.com\r\n"
                           "ATTENDEE;CN=\"Ann Smith\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:ann@example.com\r\n"
                           "ATTENDEE;CN=\"Doe, John\";ROLE=OPT-PARTICIPANT:mailto:john@example.com\r\n"
                           "CATEGORIES:Business Meeting,Travel\r\n"
                           "%6BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
                           "END:VEVENT\r\n")
              .arg(I)
              .arg(Day.toString(QStringLiteral("yyyyMMdd")))
              .arg(Hour * 10000, 6, 10, QLatin1Char('0'))
              .arg((Hour + 1) * 10000, 6, 10, QLatin1Char('0'))
              .arg(I % 7)
              .arg(I % 10 == 0 ? QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4\r\n") : QString())
              .toUtf8();
  }
  return Text + "END:VCALENDAR\r\n";
}

void BM_LoadAndStoreCalendar10000(benchmark::State& State)
{
  const QByteArray Text = CalendarText();
  for (auto _ : State)
  {
    QBuffer Input;
    Input.setData(Text);
    Input.open(QIODevice::ReadOnly);
    // A new calendar for each round, so events of an earlier round are not stored again.
    iCalObj::TCalendar Calendar;
    Calendar.Load(Input);
    const QByteArray Stored = Calendar.StoreToBytes();
    benchmark::DoNotOptimize(Stored.size());
  }
}
BENCHMARK(BM_LoadAndStoreCalendar10000)->Unit(benchmark::kMillisecond);

void BM_ImportCalendar10000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  const QByteArray Text = CalendarText();
  int Round = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    TDatabase Database;
    // The round number in the file name gives each round a vault of its own, so no import meets
    // the events of the one before.
    CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("import%1.zelk").arg(++Round)));
    QBuffer Input;
    Input.setData(Text);
    Input.open(QIODevice::ReadOnly);
    iCalObj::TCalendar Calendar;
    Calendar.Load(Input);
    State.ResumeTiming();
    // The expected result counts a repeating event once: the 1,000 weekly series add 1,000 to the
    // total, not 4,000.
    if (ImportTasks(Database, Calendar, nullptr, {}, {}, nullptr, 0) != EventCount)
      State.SkipWithError("not every event was imported");
    State.PauseTiming();
    Database.Close();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ImportCalendar10000)->Unit(benchmark::kMillisecond)->Iterations(1);
}

/*
 * Times the import of a generated calendar into a new vault, and then the painting of a month of
 * the imported events. CalendarText builds the file's content, TImportFile writes it to a
 * temporary directory, and TImportRun opens a vault and answers the import's two questions in
 * place of dialogs. Both benchmarks also check the outcome, so an import that lost events is
 * reported as an error rather than as a good time.
 */
#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <memory>
#include <stdexcept>

#include "app/calendar/CalendarExchange.h"
#include "app/calendar/TasksForm.h"
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/PlannerSource.h"
#include "model/types/TaskOperations.h"

// A calendar file of 10,000 events as another program writes it (zone times, attendees, a
// reminder), 1,000 of them weekly series of eight with two dates left out and one occurrence
// moved, taken in through File > Import into a new vault (goal: 3 s); then the month of most of
// them brought up in the calendar view (goal: 50 ms).
namespace
{
constexpr int EventCount = 10000;

QByteArray CalendarText()
{
  QByteArray Text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
  for (int I = 0; I < EventCount; ++I)
  {
    // Twenty events a day spread the 10,000 over 500 days, from 1 January 2026 to 15 May 2027.
    const QDate Day = QDate(2026, 1, 1).addDays(I / 20);
    const QString Date = Day.toString(QStringLiteral("yyyyMMdd"));
    const int Hour = 8 + I % 10;
    const bool Series = I % 10 == 0;
    QString Rule;
    // The dates left out must fall on occurrences and carry the series' start time. The series of
    // event 0 runs weekly from 1 January at 080000, so 14 and 35 days later are its third and
    // sixth dates, 15 January and 5 February.
    if (Series)
      Rule = QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=8\r\nEXDATE;TZID=Europe/Berlin:%1T%2\r\n"
                            "EXDATE;TZID=Europe/Berlin:%3T%2\r\n")
               .arg(Day.addDays(14).toString(QStringLiteral("yyyyMMdd")))
               .arg(Hour * 10000, 6, 10, QLatin1Char('0'))
               .arg(Day.addDays(35).toString(QStringLiteral("yyyyMMdd")));
    Text +=
      QStringLiteral("BEGIN:VEVENT\r\nUID:event-%1@example.com\r\n"
                     "DTSTART;TZID=Europe/Berlin:%2T%3\r\nDTEND;TZID=Europe/Berlin:%2T%4\r\n"
                     "SUMMARY:Meeting %1 about the quarterly numbers\r\n"
                     "DESCRIPTION:Agenda:\\n1. Numbers\\n2. Plans\r\n"
                     "ORGANIZER;CN=\"Bea Boss\":mailto:boss@example.com\r\n"
                     "ATTENDEE;CN=\"Ann Smith\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:ann@example.com\r\n"
                     "%5BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
                     "END:VEVENT\r\n")
        .arg(I)
        .arg(Date)
        .arg(Hour * 10000, 6, 10, QLatin1Char('0'))
        .arg((Hour + 1) * 10000, 6, 10, QLatin1Char('0'))
        .arg(Rule)
        .toUtf8();
    // The same UID with a RECURRENCE-ID replaces one occurrence: 21 days on is the fourth date,
    // which is not among those left out, and it moves to 19:00.
    if (Series)
      Text += QStringLiteral("BEGIN:VEVENT\r\nUID:event-%1@example.com\r\n"
                             "RECURRENCE-ID;TZID=Europe/Berlin:%2T%3\r\n"
                             "DTSTART;TZID=Europe/Berlin:%2T190000\r\nDTEND;TZID=Europe/Berlin:%2T200000\r\n"
                             "SUMMARY:Meeting %1, moved\r\nEND:VEVENT\r\n")
                .arg(I)
                .arg(Day.addDays(21).toString(QStringLiteral("yyyyMMdd")))
                .arg(Hour * 10000, 6, 10, QLatin1Char('0'))
                .toUtf8();
  }
  return Text + "END:VCALENDAR\r\n";
}

struct TImportFile
{
  // Declared before File, whose initialiser uses it.
  ZelkTest::TempDir Dir;
  QString File = Dir.File(QStringLiteral("calendar.ics"));
  TImportFile()
  {
    QFile Out(File);
    if (!Out.open(QIODevice::WriteOnly) || Out.write(CalendarText()) < 0)
      throw std::runtime_error("the calendar file cannot be written");
  }
};

// A new vault and the commands on it, the file and the default calendar chosen.
struct TImportRun
{
  explicit TImportRun(const QString& Vault, const QString& File) : Host(Open(Vault))
  {
    Commands = std::make_unique<TCalendarExchangeCommands>(Host);
    Commands->OnChooseFile = [File](bool, const QString&, const QString&) { return File; };
    Commands->OnChooseTargets = [](TiCalTargetDialog&) { return true; };
  }
  ~TImportRun()
  {
    Commands.reset();
    // TaskDate lives outside this struct, so it is set back here rather than carried into the next
    // run.
    TaskDate = TDateTime();
    Database.Close();
  }
  TDatabase& Open(const QString& Vault)
  {
    CreateAndOpenBenchVault(Database, Vault);
    return Database;
  }
  // Declared before Host, because Host's initialiser opens this database through Open.
  TDatabase Database;
  TBenchHost Host;
  std::unique_ptr<TCalendarExchangeCommands> Commands;
};

// Counts the tasks that have no other task as parent. The file holds 11,000 VEVENT blocks, and the
// 1,000 moved occurrences must not add to the 10,000 expected.
int Stored(TDatabase& Database)
{
  return Database.ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where idParent=0 or idParent=idTask"));
}

void BM_ImportCalendarCommand10000(benchmark::State& State)
{
  const TImportFile File;
  int Round = 0;
  for (auto _ : State)
  {
    // Making the vault, counting and closing stay out of the measured time, which covers the
    // import command alone.
    State.PauseTiming();
    auto Run = std::make_unique<TImportRun>(File.Dir.File(QStringLiteral("import%1.zelk").arg(++Round)), File.File);
    State.ResumeTiming();
    Run->Commands->FileImpiCalMIClick();
    State.PauseTiming();
    if (Stored(Run->Database) != EventCount)
      State.SkipWithError("not every event was imported");
    Run.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ImportCalendarCommand10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The month of the imported events shown, from another month, until painted.
void BM_MonthViewAfterImport10000(benchmark::State& State)
{
  const TImportFile File;
  TImportRun Run(File.Dir.File(QStringLiteral("month.zelk")), File.File);
  Run.Commands->FileImpiCalMIClick();
  TTasksForm Form(Run.Host);
  Form.resize(1200, 800);
  Form.show();
  Form.SetLayout(TTasksForm::lyMonth);
  // The view starts on March and the first round goes to February, so each round really changes
  // the month.
  Form.ShowDate(EncodeDate(2026, 3, 1));
  QApplication::processEvents();
  bool There = false;
  for (auto _ : State)
  {
    Form.ShowDate(There ? EncodeDate(2026, 3, 1) : EncodeDate(2026, 2, 1));
    // Paints at once instead of queueing an update, so the painting falls within the measured
    // round.
    Form.MonthViewMP->repaint();
    QApplication::processEvents();
    There = !There;
  }
  // Twenty rounds end on March, whose 31 days hold 18 single events each, 558 in all, so 500 is
  // passed even without the series.
  if (Form.Source().Count() < 500)
    State.SkipWithError("the month shows fewer events than the file holds");
}
BENCHMARK(BM_MonthViewAfterImport10000)->Unit(benchmark::kMillisecond)->Iterations(20);
}

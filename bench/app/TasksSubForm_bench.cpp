#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <memory>
#include <stdexcept>

#include "app/calendar/CalendarFrame.h"
#include "app/calendar/SubCalFrame.h"
#include "app/calendar/TasksSubForm.h"
#include "foundation/core/Clock.h"
#include "foundation/settings/AgendaParams.h"
#include "foundation/ui/NodeTree.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/views/TaskView.h"

// The calendar's agenda and side panel: 21 days of agenda rebuilt over 1,000 events, a
// background result of 50 changed events merged, and the side panel's six month calendars
// counting their days' events in a vault of 10,000.
namespace
{
struct TAgendaVault
{
  ZelkTest::TempDir Dir;
  QString File;
};

// Count events spread evenly over the 21 days from today (a fifth of them whole days) and,
// when Spread, the rest of the count over the two years around today.
const TAgendaVault& MakeVault(TAgendaVault& Made, const QString& Name, int Count, int Days)
{
  if (!Made.File.isEmpty())
    return Made;
  Made.File = Made.Dir.File(Name);
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  TTaskList Events(Making);
  const TDateTime First =
    Days > 21 ? TDateTime::FromQDate(Clock::Today().addDays(-Days / 2)) : TDateTime::FromQDate(Clock::Today());
  for (int I = 0; I < Count; ++I)
  {
    TTask* Event = Events.AddNew();
    Event->SetTitle(QStringLiteral("Meeting %1").arg(I));
    const TDateTime Day = First + (I * Days / Count);
    if (I % 5 == 0)
    {
      Event->SetAllDay(true);
      Event->SetStartTime(Day);
      Event->SetEndTime(Day + 1);
    }
    else
    {
      Event->SetStartTime(Day + (8 + I % 10) / 24.0);
      Event->SetEndTime(Day + (9 + I % 10) / 24.0);
    }
  }
  Events.Store(false, false);
  Making.Close();
  return Made;
}

const TAgendaVault& AgendaVault()
{
  static TAgendaVault Made;
  return MakeVault(Made, "agenda.zelk", 1000, 21);
}

const TAgendaVault& LargeVault()
{
  static TAgendaVault Made;
  return MakeVault(Made, "large.zelk", 10000, 730);
}

struct TOpenVault
{
  explicit TOpenVault(const QString& File) : Host(Open(File)) {}
  ~TOpenVault() { Database.Close(); }
  TDatabase& Open(QString File)
  {
    if (!Database.Open(File, QString()))
      throw std::runtime_error("the agenda benchmark vault does not open");
    return Database;
  }
  TDatabase Database;
  TBenchHost Host;
};

// The agenda of today and the 20 days after it, 320 x 800, read once.
struct TShownAgenda : TOpenVault
{
  TShownAgenda() : TOpenVault(AgendaVault().File)
  {
    Params::Agenda = TAgendaParams();
    Params::Agenda.DaysBefore = 0;
    Params::Agenda.DaysAfter = 21;
    Form = std::make_unique<TTasksSubForm>(Host);
    Form->resize(320, 800);
    Form->show();
    Form->UpdateData();
    QApplication::processEvents();
  }
  ~TShownAgenda() { Form.reset(); }
  std::unique_ptr<TTasksSubForm> Form;
};

void AgendaRebuild21Days(benchmark::State& State)
{
  TShownAgenda Agenda;
  for (auto _ : State)
  {
    Agenda.Form->UpdateTasks();
    Agenda.Form->Tree()->viewport()->repaint();
  }
  if (Agenda.Form->View().GetTasks().Count() < 1000)
    State.SkipWithError("the agenda holds fewer events than the vault");
}
BENCHMARK(AgendaRebuild21Days)->Unit(benchmark::kMillisecond)->Iterations(20);

void AgendaMerge50Changed(benchmark::State& State)
{
  TShownAgenda Agenda;
  TTaskList& Shown = Agenda.Form->View().GetTasks();
  QStringList IDs;
  for (int I = 0; I < 50; ++I)
    IDs << QString::number(Shown.Items(I * 20)->GetidItem());
  int Round = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    // What a background read hands over: full copies of the changed events.
    TTaskList Fresh(Agenda.Database);
    Fresh.Load(IDs.join(u','));
    for (int I = 0; I < Fresh.Count(); ++I)
      Fresh.Items(I)->FSubject = QStringLiteral("Changed %1 %2").arg(Round).arg(I);
    ++Round;
    State.ResumeTiming();
    Agenda.Form->MergeTasks(Fresh, {});
    Agenda.Form->Tree()->viewport()->repaint();
  }
}
BENCHMARK(AgendaMerge50Changed)->Unit(benchmark::kMillisecond)->Iterations(20);

// The side panel with three calendars in each of two rows, their days counted as the calendar
// view counts them.
void SidePanelSixCalendars(benchmark::State& State)
{
  TOpenVault Open(LargeVault().File);
  Params::Options.EnabledModules[Params::mCalendar] = true;
  Params::Agenda = TAgendaParams();
  Params::SetSubCalRows(Params::mCalendar, 2);
  TSubCalFrame Panel(Open.Host, Params::mCalendar);
  Panel.resize(3 * TSubCalFrame::CalendarWidth + TSubCalFrame::SideMargin, 700);
  Panel.show();
  QApplication::processEvents();
  TDB& DB = Open.Database;
  for (TCalendarFrame* Calendar : Panel.Calendars())
    Calendar->OnCountEvents = [&DB](QDate Day) { return TaskCount(DB, TDateTime::FromQDate(Day)); };
  if (Panel.CalendarsCount() != 6)
    State.SkipWithError("the panel does not show six calendars");
  for (auto _ : State)
  {
    for (TCalendarFrame* Calendar : Panel.Calendars())
      Calendar->UpdateCalendar();
    Panel.repaint();
  }
  int Counted = 0;
  for (TCalendarFrame* Calendar : Panel.Calendars())
    Counted += Calendar->EventCount(Calendar->Month().addDays(14));
  if (Counted == 0)
    State.SkipWithError("the calendars counted no events");
}
BENCHMARK(SidePanelSixCalendars)->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace

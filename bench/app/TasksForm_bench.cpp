/*
 * Measures how long the calendar window takes to navigate, change layout and react to a find. Each
 * benchmark opens its own view on one vault file, which the first to run builds and the others
 * reuse. Building, opening and showing come before the timed loop, so they are not measured. Every
 * round forces a repaint, so drawing counts too. The steps alternate, so each round has a real
 * change to show.
 */
#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "app/calendar/TasksForm.h"
#include "app/calendar/TaskViewRoutines.h"
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/PlannerSource.h"
#include "controls/planner/WeekPlanner.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"

// The calendar view over a vault of 5,000 events spread over 2025 and 2026 (a fifth of them
// whole days) and 200 weekly series of ten occurrences stored as rows: a month brought up
// (items read, the source filled, lanes laid out, painted), the next week in the week layout,
// the list layout with its date sections, and one keystroke of a find in the month.
namespace
{
struct TCalendarVault
{
  ZelkTest::TempDir Dir;
  QString File;
};

const TCalendarVault& Vault()
{
  static TCalendarVault Made;
  // A filled path marks the vault as made, so later calls return the same one.
  if (!Made.File.isEmpty())
    return Made;
  Made.File = Made.Dir.File("calendar.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  TTaskList Events(Making);
  const TDateTime First = EncodeDate(2025, 1, 1);
  for (int I = 0; I < 5000; ++I)
  {
    TTask* Event = Events.AddNew();
    Event->SetTitle(QStringLiteral("Meeting %1").arg(I));
    // Multiplying before dividing keeps the integer result from collapsing to zero: event 2500
    // falls on day 365 (1 January 2026), the last one, 4999, on day 729.
    const TDateTime Day = First + (I * 730 / 5000);
    if (I % 5 == 0)
    {
      Event->SetAllDay(true);
      Event->SetStartTime(Day);
      // Whole days end one to three days after their start: event 5 gives 1 + 5 % 3 = 3.
      Event->SetEndTime(Day + 1 + I % 3);
    }
    else
    {
      // The divisor 24.0 turns hours into a fraction of a day; event 7 runs from 15:00 to 16:00.
      Event->SetStartTime(Day + (8 + I % 10) / 24.0);
      Event->SetEndTime(Day + (9 + I % 10) / 24.0);
    }
  }
  Events.Store(false, false);
  for (int S = 0; S < 200; ++S)
  {
    TTaskList Series(Making);
    TTask* Master = Series.AddNew();
    Master->SetTitle(QStringLiteral("Series %1").arg(S));
    // Series start three days apart. The last starts on day 597 and its tenth weekly occurrence
    // falls on day 660, still within the two years.
    Master->SetStartTime(First + S * 3 + 10.0 / 24);
    Master->SetEndTime(First + S * 3 + 11.0 / 24);
    Master->Store(false);
    TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
    Rule.SetStartDate(Master->FStartTime);
    Rule.SetRepeatType(rtWeekly);
    Rule.SetOccurCount(10);
    // The rule and the second store of its event are committed together.
    Making.StartTransaction(1);
    Rule.Store(true);
    Master->Store(true);
    Making.CommitTransaction(1);
  }
  Making.Close();
  return Made;
}

// The view on the vault, shown at 1200 x 800 in the layout, on 15 June 2026.
struct TShownView
{
  explicit TShownView(int Layout) : Host(Open())
  {
    Form = std::make_unique<TTasksForm>(Host);
    Form->resize(1200, 800);
    Form->show();
    Form->SetLayout(Layout);
    Form->ShowDate(EncodeDate(2026, 6, 15));
    QApplication::processEvents();
  }
  ~TShownView()
  {
    // The window goes before the database it reads is closed. TaskDate is no member and would
    // carry this view's date beyond it.
    Form.reset();
    TaskDate = TDateTime();
    Database.Close();
  }
  TDatabase& Open()
  {
    QString Name = Vault().File;
    if (!Database.Open(Name, QString()))
      throw std::runtime_error("the calendar benchmark vault does not open");
    return Database;
  }
  // Must stay declared before Host, whose initializer calls Open() and so needs a constructed
  // Database.
  TDatabase Database;
  TBenchHost Host;
  std::unique_ptr<TTasksForm> Form;
};

void Painted(QWidget* Widget)
{
  // Draws at once instead of queueing; the event pass then runs what is still posted.
  Widget->repaint();
  QApplication::processEvents();
}

// Forward and back by the layout's period, each step until painted.
void Navigate(benchmark::State& State, int Layout, int Least)
{
  TShownView View(Layout);
  QWidget* Planner = Layout == TTasksForm::lyMonth ? static_cast<QWidget*>(View.Form->MonthViewMP)
                                                   : static_cast<QWidget*>(View.Form->WeekViewWP);
  int Step = 1;
  for (auto _ : State)
  {
    View.Form->NavigateBy(Step);
    Painted(Planner);
    // Alternating visits just two periods; an even number of rounds ends on the starting one,
    // which the count below then checks.
    Step = -Step;
  }
  if (View.Form->Source().Count() < Least)
    State.SkipWithError("the layout shows fewer events than the vault holds");
}

void TasksViewMonthSwitch(benchmark::State& State)
{
  Navigate(State, TTasksForm::lyMonth, 100);
}
BENCHMARK(TasksViewMonthSwitch)->Unit(benchmark::kMillisecond)->Iterations(20);

void TasksViewNextWeek(benchmark::State& State)
{
  Navigate(State, TTasksForm::lyWeek, 20);
}
BENCHMARK(TasksViewNextWeek)->Unit(benchmark::kMillisecond)->Iterations(20);

void TasksViewListWithSections(benchmark::State& State)
{
  TShownView View(TTasksForm::lyMonth);
  for (auto _ : State)
  {
    View.Form->SetLayout(TTasksForm::lyList);
    Painted(View.Form->TasksVT);
    // The way back to the month is untimed, so each round measures only the switch to the list.
    State.PauseTiming();
    View.Form->SetLayout(TTasksForm::lyMonth);
    QApplication::processEvents();
    State.ResumeTiming();
  }
}
BENCHMARK(TasksViewListWithSections)->Unit(benchmark::kMillisecond)->Iterations(20);

void TasksViewFindKeystroke(benchmark::State& State)
{
  TShownView View(TTasksForm::lyMonth);
  View.Form->FindCB->setText(QStringLiteral("Meeting 12"));
  QApplication::processEvents();
  bool Longer = true;
  for (auto _ : State)
  {
    // Odd rounds type a character and even rounds remove it, so the text differs every time.
    View.Form->FindCB->setText(Longer ? QStringLiteral("Meeting 123") : QStringLiteral("Meeting 12"));
    Painted(View.Form->MonthViewMP);
    Longer = !Longer;
  }
}
BENCHMARK(TasksViewFindKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);
}

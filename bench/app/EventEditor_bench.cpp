/*
 * Times how long the event editor and the repeat rule dialog take to come up over one vault file.
 * The first call to Vault() writes and closes that file, and the later benchmarks reopen it
 * through OpenVault(). Building and opening come before the timed loops, so the figures hold
 * dialog work. The two editor benchmarks share OpenEditor() and differ in its Series flag.
 */
#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <algorithm>
#include <vector>
#include <memory>
#include <stdexcept>

#include "app/calendar/RepeatTaskDialog.h"
#include "app/calendar/TaskDialog.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/TaskList.h"

// The event editor in a vault with a master password, on occurrence 100 of a weekly series of
// 200 whose events have five reminders and 20 participants: opened for that occurrence alone and
// for its series, each until it is shown; and the repeat rule dialog opened on the series' rule.
namespace
{
constexpr int Occurrences = 200;
const QString Password = QStringLiteral("master");

struct TEventVault
{
  ZelkTest::TempDir Dir;
  QString File;
  int64_t idOccurrence = 0;
  int64_t idMaster = 0;
};

// Builds the file on the first call and returns the same record afterwards. A nonzero idOccurrence
// marks it as finished, so that field is set only after the series has been checked.
const TEventVault& Vault()
{
  static TEventVault Made;
  if (Made.idOccurrence != 0)
    return Made;
  Made.File = Made.Dir.File("events.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  Making.ChangePassword(Password, 0, kfHardened);
  TTaskList Events(Making);
  TTask* Master = Events.AddNew();
  Master->SetTitle(QStringLiteral("Weekly review"));
  Master->SetTextHTML(QStringLiteral("<p>Agenda: figures, plans and the week ahead.</p>"));
  Master->SetStartTime(EncodeDateTime(2026, 1, 5, 10, 0, 0, 0));
  Master->SetEndTime(EncodeDateTime(2026, 1, 5, 11, 0, 0, 0));
  // Minutes before the start, times 60 for seconds: 1440 becomes 86400, a day ahead. OpenEditor()
  // expects five reminders, so the two must change together.
  for (const int Minutes : {5, 15, 30, 60, 1440})
    Master->GetReminders().AddNew()->SetTime(TEventTimes::ReminderTime(Master->FStartTime, Minutes * 60));
  for (int I = 0; I < 20; ++I)
  {
    TParticipant* Participant = Master->GetParticipants().AddNew();
    Participant->SetName(QStringLiteral("Person %1").arg(I));
    Participant->SetEmail(QStringLiteral("person%1@example.org").arg(I));
  }
  Master->Store(false);
  TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
  Rule.SetStartDate(Master->FStartTime);
  Rule.SetRepeatType(rtWeekly);
  Rule.SetOccurCount(Occurrences);
  Making.StartTransaction(1);
  Rule.Store(true);
  Master->Store(true);
  Making.CommitTransaction(1);
  Made.idMaster = Master->GetidItem();
  TTaskList Series(Making);
  Series.LoadSerie(Made.idMaster);
  if (Series.Count() != Occurrences)
    throw std::runtime_error("the event benchmark series misses occurrences");
  // The hundredth occurrence is picked by date, so the order in which the series loads does not
  // matter. Index 99 lies 99 weeks after 5 January 2026, on 29 November 2027.
  std::vector<std::pair<TDateTime, int64_t>> ByDate;
  for (int I = 0; I < Series.Count(); ++I)
    ByDate.emplace_back(Series.Items(I)->FStartTime, Series.Items(I)->GetidItem());
  std::sort(ByDate.begin(), ByDate.end());
  Made.idOccurrence = ByDate[99].second;
  Making.Close();
  return Made;
}

void OpenVault(TDatabase& Database)
{
  QString Name = Vault().File;
  if (!Database.Open(Name, Password))
    throw std::runtime_error("the event benchmark vault does not open");
}

void OpenEditor(benchmark::State& State, bool Series)
{
  TDatabase Database;
  OpenVault(Database);
  TBenchHost Host(Database);
  TTaskDialogOpen Open;
  Open.idTask = Vault().idOccurrence;
  Open.Series = Series;
  for (auto _ : State)
  {
    auto Dialog = std::make_unique<TTaskDialog>(Host, Open);
    // The unique_ptr owns the dialog; Qt deleting it on close as well would free it twice.
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->show();
    // show() leaves painting to the event loop, so the queue is run before the clock stops.
    QApplication::processEvents();
    State.PauseTiming();
    if (Dialog->ReminderRows().size() != 5)
      State.SkipWithError("the editor shows other reminders than the series' five");
    // Torn down while the clock is paused, with the events this leaves handled before the next
    // round.
    Dialog.reset();
    QApplication::processEvents();
    State.ResumeTiming();
  }
  Database.Close();
}

void EventEditorOpenOccurrence(benchmark::State& State)
{
  OpenEditor(State, false);
}
BENCHMARK(EventEditorOpenOccurrence)->Unit(benchmark::kMillisecond)->Iterations(20);

void EventEditorOpenSeries(benchmark::State& State)
{
  OpenEditor(State, true);
}
BENCHMARK(EventEditorOpenSeries)->Unit(benchmark::kMillisecond)->Iterations(20);

void RepeatDialogOpen(benchmark::State& State)
{
  TDatabase Database;
  OpenVault(Database);
  TTaskList Events(Database);
  Events.Load(QString::number(Vault().idMaster));
  TTaskRepeatInfo& Rule = Events.Items(0)->GetRepeatInfo();
  Rule.Load();
  for (auto _ : State)
  {
    // Built on the stack, so its destruction is timed too, unlike the editor's in OpenEditor().
    TRepeatTaskDialog Dialog(nullptr, Rule, QLocale());
    Dialog.show();
    QApplication::processEvents();
  }
  Database.Close();
}
BENCHMARK(RepeatDialogOpen)->Unit(benchmark::kMillisecond)->Iterations(20);
}

/*
 * Times the event editor's OK handler and its check for colliding events, driving dialogs from
 * code without showing them. Two vault files are made on first use and kept for the run:
 * SeriesVault() for the saves, BusyVault() for the check. The saves write to their shared file, so
 * a later benchmark meets the title and time an earlier one left. SaveSeries() makes a new dialog
 * for each round, while the check reuses a single one.
 */
#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTextDocument>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/calendar/TaskDialog.h"
#include "controls/MyTimeCombo.h"
#include "controls/TagEditFrame.h"
#include "model/types/TaskList.h"

// Saving from the event editor: a title change carried to the 499 unchanged occurrences of a
// weekly series of 500, and the same series written again after its time moved; the busy check
// of a new weekly series of 100 in a vault of 10,000 events.
namespace
{
constexpr int Occurrences = 500;
constexpr int OtherEvents = 10000;

struct TSaveVault
{
  ZelkTest::TempDir Dir;
  QString File;
  int64_t idMaster = 0;
};

const TSaveVault& SeriesVault()
{
  static TSaveVault Made;
  if (Made.idMaster != 0)
    return Made;
  Made.File = Made.Dir.File("series.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  TTaskList Events(Making);
  TTask* Master = Events.AddNew();
  Master->SetTitle(QStringLiteral("Weekly review"));
  Master->SetStartTime(EncodeDateTime(2026, 1, 5, 10, 0, 0, 0));
  Master->SetEndTime(EncodeDateTime(2026, 1, 5, 11, 0, 0, 0));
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
  Making.Close();
  return Made;
}

const TSaveVault& BusyVault()
{
  static TSaveVault Made;
  // The file name tells a later call that the vault was made, since idMaster stays 0 here.
  if (!Made.File.isEmpty())
    return Made;
  Made.File = Made.Dir.File("busy.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  TTaskList Events(Making);
  // Every few hours over three and a half years, busy and not, never at ten in the morning.
  Making.StartTransaction(1);
  for (int I = 0; I < OtherEvents; ++I)
  {
    TTask* Event = Events.AddNew();
    Event->SetTitle(QStringLiteral("Event %1").arg(I));
    // Eight events a day, on the hour from 13:00 to 20:00: I = 10 gives day 1 and hour 15, so 2
    // January 2026 at 15:00. A day's last event ends at 20:30.
    const TDateTime Start = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0) + I / 8 + (13 + I % 8) / 24.0;
    Event->SetStartTime(Start);
    Event->SetEndTime(Start + 0.5 / 24);
    Event->SetExclusive(I % 2 == 0);
    Event->Store(true);
  }
  Making.CommitTransaction(1);
  Making.Close();
  return Made;
}

void Open(TDatabase& Database, const QString& File)
{
  QString Name = File;
  if (!Database.Open(Name, QString()))
    throw std::runtime_error("the event saving benchmark vault does not open");
}

std::unique_ptr<TTaskDialog> Editor(TBenchHost& Host, int64_t idTask)
{
  TTaskDialogOpen Opening;
  Opening.idTask = idTask;
  auto Dialog = std::make_unique<TTaskDialog>(Host, Opening);
  Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  return Dialog;
}

// Opens the series' editor, changes it (untimed), and times the save.
void SaveSeries(benchmark::State& State, const std::function<void(TTaskDialog& Dialog, int Round)>& Change)
{
  TDatabase Database;
  Open(Database, SeriesVault().File);
  TBenchHost Host(Database);
  int Round = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    auto Dialog = Editor(Host, SeriesVault().idMaster);
    Change(*Dialog, ++Round);
    State.ResumeTiming();
    // The dialog is destroyed at the end of the round with the clock running, so its teardown is
    // timed along with the save.
    if (!Dialog->OKBtnClick(nullptr))
      State.SkipWithError("the series was not saved");
  }
  Database.Close();
}

void EventSaveSeriesTitle(benchmark::State& State)
{
  SaveSeries(State, [](TTaskDialog& Dialog, int Round) {
    Dialog.TitleEd->SetText(QStringLiteral("Weekly review %1").arg(Round));
    // Marks the title as edited, as typing would, since the text was set from code.
    Dialog.TitleEd->RichViewEdit->document()->setModified(true);
  });
}
BENCHMARK(EventSaveSeriesTitle)->Unit(benchmark::kMillisecond)->Iterations(10);

void EventSaveSeriesMoved(benchmark::State& State)
{
  // The series starts at ten, so round 1 moves it to eleven and round 2 back. Ten rounds end at
  // ten again, so a repeated run begins with a real move; an odd iteration count would lose that.
  SaveSeries(State, [](TTaskDialog& Dialog, int Round) {
    // Ten and eleven in turn.
    Dialog.TimeDTP->SetTime(EncodeDateTime(2026, 1, 5, Round % 2 == 0 ? 10 : 11, 0, 0, 0));
    QApplication::processEvents();
  });
}
BENCHMARK(EventSaveSeriesMoved)->Unit(benchmark::kMillisecond)->Iterations(10);

void EventCheckOccupiedSeries(benchmark::State& State)
{
  TDatabase Database;
  Open(Database, BusyVault().File);
  TBenchHost Host(Database);
  auto Dialog = Editor(Host, 0);
  Dialog->RepeatCB->click();
  // After a widget is set from code, its handler is called to carry the choice into the rule. The
  // kind of ending is chosen before the count that belongs to it.
  Dialog->RepeatTypeCB->setCurrentIndex(1);
  Dialog->RepeatInfoChange(true);
  Dialog->NeverOnAfterCB->setCurrentIndex(2);
  Dialog->NeverOnAfterCBChange(true);
  Dialog->OccurEd->setValue(100);
  Dialog->OccurEdChange();
  Dialog->Task().SetExclusive(true);
  // Weekly from this Wednesday, the hundredth occurrence falls on 1 December 2027, inside the days
  // BusyVault() fills but clear of their hours, so the check is expected to return 0.
  Dialog->Task().SetStartTime(EncodeDateTime(2026, 1, 7, 10, 0, 0, 0));
  Dialog->Task().SetEndTime(EncodeDateTime(2026, 1, 7, 11, 0, 0, 0));
  if (Dialog->RepeatInfo().GetOccurCount() != 100)
    State.SkipWithError("the new series has no count of 100");
  for (auto _ : State)
    if (Dialog->CheckOccupied() != 0)
      State.SkipWithError("the new series collides");
  Database.Close();
}
BENCHMARK(EventCheckOccupiedSeries)->Unit(benchmark::kMillisecond)->Iterations(20);
}

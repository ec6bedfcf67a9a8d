#include <benchmark/benchmark.h>

#include "BenchVault.h"
#include "TestSupport.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "model/types/Category.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"

// The operations on selected events: a priority set over many ids and series, a long series
// deleted whole, and many events pasted.
namespace
{
// Answers every series question with "the whole series" and every other with Yes.
class TWholeSeriesPrompt : public IPrompt
{
public:
  TWholeSeriesPrompt() : FPrevious(GetPrompt()) { SetPrompt(this); }
  ~TWholeSeriesPrompt() override { SetPrompt(FPrevious); }
  int MessageBox(const QString&, const QString&, int) override { return IDYES; }
  bool ChooseOne(const QString&, const QString&, const QString&, bool, int& Choice) override
  {
    Choice = 2;
    return true;
  }

private:
  IPrompt* FPrevious;
};

// A stored daily series from 1 March 2027 at Hour; its members' ids.
QStringList StoreSeries(TDatabase& Database, int Count, int Hour)
{
  TTaskList List(Database);
  TTask* Master = List.AddNew();
  Master->SetTitle(QStringLiteral("Series %1").arg(Hour));
  Master->SetStartTime(EncodeDateTime(2027, 3, 1, Hour % 24, 0, 0, 0));
  Master->SetEndTime(EncodeDateTime(2027, 3, 1, Hour % 24, 30, 0, 0));
  Master->Store(false);
  TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
  Rule.SetStartDate(Master->FStartTime);
  Rule.SetRepeatType(rtDaily);
  Rule.SetOccurCount(Count);
  Database.StartTransaction(1);
  Rule.Store(true);
  Master->Store(true);
  Database.CommitTransaction(1);
  TTaskList Members(Database);
  Members.LoadSerie(Master->GetidItem());
  return Members.GetID().split(u',');
}

// 1,000 ids, the members of 20 series of 50, each row changed at every round.
void BM_TaskSetPriority1000IdsOf20Series(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("priority.zelk")));
  QStringList IDs;
  for (int I = 0; I < 20; ++I)
    IDs << StoreSeries(Database, 50, I);
  TTaskList List(Database);
  List.Load(IDs.join(u','));
  int Priority = 0;
  for (auto _ : State)
  {
    Priority = Priority == 1 ? 2 : 1;
    TaskSetPriority(IDs.join(u','), List, Priority, nullptr);
  }
  State.counters["ids"] = IDs.size();
  Database.Close();
}
BENCHMARK(BM_TaskSetPriority1000IdsOf20Series)->Unit(benchmark::kMillisecond);

// A series of 500 deleted whole from one of its occurrences.
void BM_TaskDeleteSeriesOf500(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("delete.zelk")));
  TWholeSeriesPrompt Prompt;
  for (auto _ : State)
  {
    State.PauseTiming();
    const QStringList IDs = StoreSeries(Database, 500, 10);
    TTaskList List(Database);
    List.Load(IDs.join(u','));
    const QString Selected = IDs.value(3);
    State.ResumeTiming();
    if (!TaskDelete(List, Selected, Selected, false))
      State.SkipWithError("the delete did not run");
  }
  Database.Close();
}
BENCHMARK(BM_TaskDeleteSeriesOf500)->Unit(benchmark::kMillisecond);

// 200 events on the clipboard pasted onto a day.
void BM_TaskPaste200Events(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("paste.zelk")));
  TWholeSeriesPrompt Prompt;
  QStringList IDs;
  {
    TTaskList List(Database);
    for (int I = 0; I < 200; ++I)
    {
      TTask* Task = List.AddNew();
      const TDateTime Start = EncodeDateTime(2027, 3, 1 + I % 28, 8 + I % 10, 0, 0, 0);
      Task->SetStartTime(Start);
      Task->SetEndTime(Start + 1.0 / 24);
      Task->SetTitle(QStringLiteral("Meeting %1").arg(I));
      Task->SetText(QStringLiteral("Agenda of meeting %1").arg(I));
    }
    List.Store(false, false);
    IDs = List.GetID().split(u',');
  }
  if (!TaskCopyToClipboard(Database, IDs.join(u',')))
    State.SkipWithError("no clipboard");
  int Pasted = 0;
  for (auto _ : State)
  {
    TTaskList Target(Database);
    TCategoryList Categories(Database);
    QStringList NewIDs;
    TaskPasteFromClipboard(false, false, Categories, EncodeDate(2027, 6, 1), Target, 0, nullptr, NewIDs);
    Pasted = static_cast<int>(NewIDs.size());
    // Every round pastes into the same vault of 200 events.
    State.PauseTiming();
    DeleteTasks(Database, NewIDs.join(u','), false);
    State.ResumeTiming();
  }
  State.counters["pasted"] = Pasted;
  ClearClipboard();
  Database.Close();
}
BENCHMARK(BM_TaskPaste200Events)->Unit(benchmark::kMillisecond);
}

#include <benchmark/benchmark.h>

#include "BenchVault.h"
#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"

// The calendar's two waits: the dates of many series (every series rebuilds them after each
// change and when a window opens), and the events of a month read from a full vault.
namespace
{
constexpr int SeriesCount = 1000;
constexpr int EventCount = 10000;

// 1,000 rules of every kind without end, so each runs the 20 years after today; daily ones
// every third day, so they stop at 20 years rather than at the 4000 dates.
std::vector<std::unique_ptr<TRepeatInfo>> MakeRules()
{
  std::vector<std::unique_ptr<TRepeatInfo>> Rules;
  for (int I = 0; I < SeriesCount; ++I)
  {
    auto Rule = std::make_unique<TRepeatInfo>(nullptr);
    Rule->SetStartDate(EncodeDate(2026, 1 + I % 12, 1 + I % 28));
    const auto Type = static_cast<TRepeatType>(I % 6);
    Rule->SetRepeatType(Type);
    if (Type == rtDaily)
      Rule->SetNumber(3);
    if (Type == rtWeekly)
      Rule->SetWeekMask(static_cast<uint8_t>(1 + I % 127));
    Rule->SetRepeatEndType(retNoEnd);
    Rules.push_back(std::move(Rule));
  }
  return Rules;
}

void BM_SeriesDates1000Over20Years(benchmark::State& State)
{
  std::vector<std::unique_ptr<TRepeatInfo>> Rules = MakeRules();
  int64_t Dates = 0;
  for (auto _ : State)
    for (auto& Rule : Rules)
    {
      Rule->UpdateDates();
      Dates += Rule->DateCount();
    }
  State.SetItemsProcessed(Dates);
  State.counters["dates per round"] = static_cast<double>(Dates) / static_cast<double>(State.iterations());
}
BENCHMARK(BM_SeriesDates1000Over20Years)->Unit(benchmark::kMillisecond);

// 10,000 events over 40 months from January 2026 (about 250 a month), each with a text, a
// location and a reminder; the window is March 2027.
void BM_LoadMonthOf10000Events(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("events.zelk")));
  {
    TTaskList List(Database);
    const TDateTime First = EncodeDate(2026, 1, 1);
    for (int I = 0; I < EventCount; ++I)
    {
      TTask* Task = List.AddNew();
      const TDateTime Start = First + (I * 1217 % (40 * 30)) + (8 + I % 10) / 24.0;
      Task->SetStartTime(Start);
      Task->SetEndTime(Start + 1.0 / 24);
      Task->SetTitle(QStringLiteral("Meeting %1").arg(I));
      Task->SetLocation(QStringLiteral("Room %1").arg(I % 40));
      Task->SetText(QStringLiteral("Agenda of meeting %1: budget, plans and the next steps.").arg(I));
      Task->GetReminder().SetTime(Start - 0.25 / 24);
    }
    Database.StartTransaction(1);
    List.Store(true, false);
    Database.CommitTransaction(1);
  }
  const TDateTime From = EncodeDate(2027, 3, 1);
  const TDateTime To = EncodeDate(2027, 4, 1);
  int Loaded = 0;
  for (auto _ : State)
  {
    TTaskList List(Database);
    List.LoadTimeInterval(From, To, tkEvents);
    Loaded = List.Count();
    benchmark::DoNotOptimize(Loaded);
  }
  State.counters["events in the month"] = Loaded;
  if (Loaded == 0)
    State.SkipWithError("the window held no events");
  Database.Close();
}
BENCHMARK(BM_LoadMonthOf10000Events)->Unit(benchmark::kMillisecond);
}

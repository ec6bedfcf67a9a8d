#include <benchmark/benchmark.h>

#include "BenchVault.h"
#include "TestSupport.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "model/exchange/PassImport.h"

// A delimited file whose first line names 20,000 columns, each a field the vault does not
// have yet, and one entry with a value in each: storing it, the user having agreed to the new
// fields. Each caption is looked up among the definitions and added once.
namespace
{
constexpr int CaptionCount = 20000;

// The user who agrees to every new field.
struct TAgreeingPrompt : IPrompt
{
  TAgreeingPrompt() { SetPrompt(this); }
  ~TAgreeingPrompt() override { SetPrompt(nullptr); }
  int MessageBox(const QString&, const QString&, int) override { return IDYES; }
};

void BM_ImportCSVCaptions20000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TPassImport Import;
  TPassImport::TEntry& Entry = Import.AddEntry();
  for (int I = 0; I < CaptionCount; ++I)
    Entry.NamedValues.emplace_back(QStringLiteral("Column %1").arg(I), QStringLiteral("v%1").arg(I));
  int Round = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    TDatabase Database;
    CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("captions%1.zelk").arg(++Round)));
    const TAgreeingPrompt Prompt;
    State.ResumeTiming();
    const TPassImport::TResult Result = Import.Store(Database);
    State.PauseTiming();
    if (Result.Entries != 1)
      State.SkipWithError("the entry was not imported");
    Database.Close();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ImportCSVCaptions20000)->Unit(benchmark::kMillisecond)->Iterations(1);
}

/*
 * Times the quick search and the tag count on a vault that each benchmark fills for itself before
 * its timed loop starts. The fill is one transaction of direct inserts; the loops then hand the
 * same result list to every call. The vault is closed when the benchmark function ends.
 */
#include <benchmark/benchmark.h>

#include "BenchVault.h"
#include "TestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "model/items/ItemSearch.h"
#include "model/items/TagStore.h"

// The quick search runs at every keystroke of a link or tag pop-up, and the tag counts fill
// the tag explorer: both over a vault of 10,000 password entries, each with two tags.
namespace
{
constexpr int EntryCount = 10000;

class TBenchVault
{
public:
  TBenchVault()
  {
    const QString File = FDir.File("bench.zelk");
    CreateAndOpenBenchVault(FDatabase, File);
    FDatabase.StartTransaction(1);
    TSQL& SQL = FDatabase.PrepareWriteSQL(
      1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject,Tags) values(:P0,-1,-1,:P1,:P2)");
    for (int i = 0; i < EntryCount; ++i)
    {
      SQL.Params(0).SetAsInt64(CreateID(itPassEntry));
      SQL.Params(1).SetAsUTF8String(QString("%1 entry %2").arg(i % 2 ? "Garage" : "Bank").arg(i));
      // Gives 50 numbered tags with 200 entries each and one tag on all 10,000: entry 57 gets
      // "tag7,common".
      SQL.Params(2).SetAsUTF8String(QString("tag%1,common").arg(i % 50));
      SQL.ExecQuery();
    }
    FDatabase.CommitTransaction(1);
  }
  ~TBenchVault() { FDatabase.Close(); }
  TDB& DB() { return FDatabase; }

private:
  // Declared before FDatabase, so it is destroyed after it and the directory outlives the vault
  // file.
  ZelkTest::TempDir FDir;
  TDatabase FDatabase;
};

void BM_SearchItems10000Entries(benchmark::State& State)
{
  TBenchVault Vault;
  TZELKSearchInfoList Hits;
  for (auto _ : State)
  {
    // Half of the subjects, those of odd i, contain these letters when case is ignored.
    SearchItems(Vault.DB(), "ga", Hits);
    benchmark::DoNotOptimize(Hits.Count());
  }
}
BENCHMARK(BM_SearchItems10000Entries)->Unit(benchmark::kMillisecond);

void BM_LoadTagsAndCounts10000Entries(benchmark::State& State)
{
  TBenchVault Vault;
  TTagCountList Counts;
  for (auto _ : State)
  {
    LoadTagsAndCounts(Vault.DB(), Counts);
    benchmark::DoNotOptimize(Counts.size());
  }
}
BENCHMARK(BM_LoadTagsAndCounts10000Entries)->Unit(benchmark::kMillisecond);
}

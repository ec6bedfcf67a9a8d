/*
 * Times the sorting of a view's entry list and leaves building, loading and shuffling outside the
 * clock. A vault object writes its rows by plain SQL into a temporary database within one write
 * transaction. The shared routine then loads them through a view, sets the sort field, and in each
 * round shuffles with the timer paused before it runs the sort. The two registered benchmarks
 * differ just in the field number they pass on.
 */
#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <random>

#include "TestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "model/items/PackedFields.h"
#include "model/types/PassEntryList.h"
#include "model/views/PassEntryView.h"

// The entry list is sorted whenever a group is selected or a column header clicked: 10,000
// password entries sorted by title (the default order) and by a field the user added, each
// round from the same shuffled order.
namespace
{
constexpr int EntryCount = 10000;
constexpr int32_t CustomField = 10001;

class TBenchVault
{
public:
  TBenchVault()
  {
    const QString File = FDir.File("bench.zelk");
    CreateAndOpenBenchVault(FDatabase, File);
    FDatabase.StartTransaction(1);
    TSQL& Field = FDatabase.PrepareWriteSQL(
      1, "insert into PassEntryFields (idField,LastChanged,Enabled,Name,FieldType) values(:P0,'1.1.1',1,'Account',0)");
    Field.Params(0).SetAsInteger(CustomField);
    Field.ExecQuery();
    TSQL& SQL = FDatabase.PrepareWriteSQL(
      1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject,FieldsData,LastChanged) "
         "values(:P0,-1,-1,:P1,:P2,:P3)");
    // The fixed seed gives the same titles and numbers at every run, so timings can be compared.
    // Titles have 2 × 5000 possible forms for 10,000 rows, so the sort has to expect equal keys.
    std::mt19937 Random(3);
    for (int I = 0; I < EntryCount; ++I)
    {
      // Titles share their first words, as real ones do ("Bank …", "Mail …").
      const QString Title = QString("%1 account %2").arg(I % 2 ? "Mail" : "Bank").arg(Random() % 5000);
      const QByteArray Packed = PackFields({{801, Title.toUtf8()},
                                            {802, QString("user%1").arg(Random() % 100).toUtf8()},
                                            {CustomField, QString("No. %1").arg(Random() % 100000).toUtf8()}});
      SQL.Params(0).SetAsInt64(CreateID(itPassEntry));
      SQL.Params(1).SetAsUTF8String(Title);
      SQL.Params(2).SetAsBytes(Packed);
      SetAsDateTime(SQL.Params(3), TDateTime(40000 + I));
      SQL.ExecQuery();
    }
    FDatabase.CommitTransaction(1);
  }
  ~TBenchVault() { FDatabase.Close(); }
  TDB& DB() { return FDatabase; }

private:
  // Declared before the database, so it is destroyed after it: the file is closed before its
  // folder object goes.
  ZelkTest::TempDir FDir;
  TDatabase FDatabase;
};

void SortEntries(benchmark::State& State, int32_t SortField)
{
  TBenchVault Vault;
  TPassEntryView View(Vault.DB());
  View.Load(0);
  View.SetSortField(SortField);
  TPassEntryList& Entries = View.GetPassEntries();
  Entries.LoadAll();
  for (auto _ : State)
  {
    State.PauseTiming();
    std::mt19937 Random(5);
    for (int I = Entries.Count() - 1; I > 0; --I)
      Entries.Exchange(I, static_cast<int>(Random() % (I + 1)));
    State.ResumeTiming();
    View.Sort();
  }
  State.SetItemsProcessed(State.iterations() * Entries.Count());
}

void BM_SortEntriesByTitle10000(benchmark::State& State)
{
  SortEntries(State, 801);
}
BENCHMARK(BM_SortEntriesByTitle10000)->Unit(benchmark::kMillisecond);

void BM_SortEntriesByCustomField10000(benchmark::State& State)
{
  SortEntries(State, CustomField);
}
BENCHMARK(BM_SortEntriesByCustomField10000)->Unit(benchmark::kMillisecond);
}

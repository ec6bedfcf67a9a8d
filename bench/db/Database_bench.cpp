#include <benchmark/benchmark.h>

#include <QFile>

#include "TestSupport.h"
#include "foundation/db/Database.h"

// Creating an empty vault from the creation script, and opening and closing an existing vault
// the way the main window does (connection checks, version gate, rights, default rows).
namespace
{
void BM_CreateVault(benchmark::State& state)
{
  ZelkTest::TempDir dir;
  const QString file = dir.File("new.zelk");
  for (auto _ : state)
  {
    TDatabase database;
    database.CreateDatabase(file);
    state.PauseTiming();
    QFile::remove(file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateVault)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenCloseVault(benchmark::State& state)
{
  ZelkTest::TempDir dir;
  const QString file = dir.File("vault.zelk");
  {
    TDatabase database;
    database.CreateDatabase(file);
  }
  for (auto _ : state)
  {
    TDatabase database;
    QString name = file;
    if (!database.Open(name, ""))
      state.SkipWithError("the vault did not open");
    database.Close();
  }
}
BENCHMARK(BM_OpenCloseVault)->Unit(benchmark::kMillisecond);
}

#include <benchmark/benchmark.h>

#include "foundation/crypto/MasterKey.h"
#include "foundation/db/Database.h"

// What one guess at a master password costs whoever holds a copy of the vault: a whole Argon2id
// derivation at the cost this computer measured for new vaults (about half a second and
// 64 MiB), against the legacy check value (an MD5 of the password). Both run on one core;
// "guesses/s" is the attacker's rate per core.
namespace
{
void BM_HardenedCheckPerGuess(benchmark::State& State)
{
  const MasterKey::TParams Params = MasterKey::TParams::New(Data::KeyCost());
  int Guess = 0;
  for (auto _ : State)
  {
    const MasterKey::TKey Key = MasterKey::Derive(QString("guess %1").arg(++Guess), Params);
    benchmark::DoNotOptimize(Key.Check);
  }
  State.counters["guesses/s"] = benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate);
  State.SetLabel(Params.ToText().section('$', 2, 3).toStdString());
}
BENCHMARK(BM_HardenedCheckPerGuess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_LegacyCheckPerGuess(benchmark::State& State)
{
  int Guess = 0;
  int64_t Sum = 0;
  for (auto _ : State)
    Sum += Data::GetPasswordHash(QString("guess %1").arg(++Guess));
  benchmark::DoNotOptimize(Sum);
  State.counters["guesses/s"] = benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LegacyCheckPerGuess)->UseRealTime();
}

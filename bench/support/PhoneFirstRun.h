#pragma once

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <functional>
#include <sys/resource.h>

#include "BenchVault.h"
#include "model/types/PassEntryList.h"

// The first run of a phone holding Count entries against a new, empty vault, once per
// iteration. Prepare, not timed, makes the engine on the vault and returns the run, which plays
// the phone's exchange and says whether it ended; the vault must then hold the Count entries.
inline void MeasurePhoneFirstRuns(benchmark::State& state, int Count,
                                  const std::function<std::function<bool()>(TDatabase&)>& Prepare)
{
  for (auto _ : state)
  {
    state.PauseTiming();
    QTemporaryDir dir;
    TDatabase database;
    CreateAndOpenBenchVault(database, dir.filePath(QStringLiteral("bench.zelk")));
    {
      const std::function<bool()> run = Prepare(database);
      state.ResumeTiming();
      if (!run())
        state.SkipWithError("the run did not end");
      state.PauseTiming();
    }
    TPassEntryList entries(database);
    entries.LoadAll();
    if (entries.Count() != Count)
      state.SkipWithError("the run did not bring the entries");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Count);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

#include "services/ical/TimeZones.h"

#include <benchmark/benchmark.h>

#include <QStringList>

// Items written with zones ask for VTIMEZONE texts twice per zone: a thousand look-ups of mixed
// zones must take no more than 10 ms in all.

namespace
{
void BM_GetiCalCodeForTZ1000(benchmark::State& state)
{
  const QStringList zones{QStringLiteral("Europe/Berlin"), QStringLiteral("America/New_York"), QStringLiteral("Etc/UTC"),
                          QStringLiteral("Asia/Tokyo"),    QStringLiteral("US/Eastern"),       QStringLiteral("Europe/Kiev"),
                          QStringLiteral("Australia/Sydney"), QStringLiteral("Nowhere/Else")};
  GetiCalCodeForTZ(zones[0]);  // the table is read once, on first use
  for (auto _ : state)
  {
    qsizetype size = 0;
    for (int i = 0; i < 1000; ++i)
      size += GetiCalCodeForTZ(zones[i % zones.size()]).size();
    benchmark::DoNotOptimize(size);
  }
}
}

BENCHMARK(BM_GetiCalCodeForTZ1000)->Unit(benchmark::kMillisecond);

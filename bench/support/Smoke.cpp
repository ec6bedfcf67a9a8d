#include <benchmark/benchmark.h>

#include <QString>

// Keeps the benchmark program non-empty until the areas add their own.
static void BM_QStringFromUtf8(benchmark::State& state)
{
  const QByteArray bytes(200, 'a');
  for (auto _ : state)
    benchmark::DoNotOptimize(QString::fromUtf8(bytes));
}
BENCHMARK(BM_QStringFromUtf8);

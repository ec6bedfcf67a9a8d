#include <benchmark/benchmark.h>

#include "TestSupport.h"
#include "foundation/settings/LangStr.h"

#include <QDir>

// Text lookups happen for every caption of every window: a binary search over the loaded
// ids, no file access.
static void BM_GetLangStr(benchmark::State& state)
{
  ZelkTest::TempDir dir;
  QByteArray file = "[Info]\nLanguageName=Bench\nLanguageID=09\n[Texts]\n";
  for (int id = 1; id <= 12000; ++id)
    file += QByteArray::number(id) + "=Text number " + QByteArray::number(id) + "|second piece\n";
  ZelkTest::WriteFile(dir.File("Languages/Bench.lng"), file);
  InitLang(dir.Path(), 0x0409);
  int id = 0;
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(GetLangStr(id % 12000 + 1));
    ++id;
  }
  ClearLanguages();
}
BENCHMARK(BM_GetLangStr);

static void BM_LoadLanguageFile(benchmark::State& state)
{
  ZelkTest::TempDir dir;
  QByteArray file = "[Info]\nLanguageName=Bench\nLanguageID=09\n[Texts]\n";
  for (int id = 1; id <= 12000; ++id)
    file += QByteArray::number(id) + "=Text number " + QByteArray::number(id) + "\n";
  ZelkTest::WriteFile(dir.File("Languages/Bench.lng"), file);
  for (auto _ : state)
    InitLang(dir.Path(), 0x0409);
  ClearLanguages();
}
BENCHMARK(BM_LoadLanguageFile)->Unit(benchmark::kMillisecond);

#include <benchmark/benchmark.h>

#include "TestSupport.h"
#include "foundation/settings/LangStr.h"

// A language file of 12000 texts "Text number <id>" followed by tail, in dir/Languages/.
static void WriteBenchLanguage(const ZelkTest::TempDir& dir, const QByteArray& tail)
{
  QByteArray file = "[Info]\nLanguageName=Bench\nLanguageID=09\n[Texts]\n";
  for (int id = 1; id <= 12000; ++id)
    file += QByteArray::number(id) + "=Text number " + QByteArray::number(id) + tail + "\n";
  ZelkTest::WriteFile(dir.File("Languages/Bench.lng"), file);
}

// Text lookups happen for every caption of every window: a binary search over the loaded
// ids, no file access.
static void BM_GetLangStr(benchmark::State& state)
{
  ZelkTest::TempDir dir;
  WriteBenchLanguage(dir, "|second piece");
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
  WriteBenchLanguage(dir, "");
  for (auto _ : state)
    InitLang(dir.Path(), 0x0409);
  ClearLanguages();
}
BENCHMARK(BM_LoadLanguageFile)->Unit(benchmark::kMillisecond);

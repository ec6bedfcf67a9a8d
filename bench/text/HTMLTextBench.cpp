#include "foundation/text/HTMLText.h"

#include "RealisticPassVault.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

// The plain text of HTML from outside: an ordinary page, and shapes that a parser would
// otherwise nest tens of thousands of levels deep (each must stay far below a second and grow
// with its size, not with its square).

static void BM_HTMLToTextOfAPage(benchmark::State& state)
{
  const QString html = QString::fromUtf8(
    ZelkTest::ReadFile(ZelkTest::FixturePath("foundation/text/fixtures/libreoffice-note.html")));
  for (auto _ : state)
    benchmark::DoNotOptimize(HTMLToText(html, false));
  state.SetBytesProcessed(state.iterations() * html.toUtf8().size());
}
BENCHMARK(BM_HTMLToTextOfAPage)->Unit(benchmark::kMicrosecond);

static void Deep(benchmark::State& state, const char* piece)
{
  const QString html = QString::fromLatin1(piece).repeated(state.range(0)) + "end";
  for (auto _ : state)
    benchmark::DoNotOptimize(HTMLToText(html, false));
  state.SetComplexityN(state.range(0));
}

static void BM_HTMLToTextSelfClosingDivs(benchmark::State& state)
{
  Deep(state, "<div/>");
}
BENCHMARK(BM_HTMLToTextSelfClosingDivs)->RangeMultiplier(2)->Range(10000, 80000)->Complexity()->Unit(benchmark::kMillisecond);

static void BM_HTMLToTextNestedNoscript(benchmark::State& state)
{
  Deep(state, "<noscript><div>");
}
BENCHMARK(BM_HTMLToTextNestedNoscript)->RangeMultiplier(2)->Range(10000, 40000)->Complexity()->Unit(benchmark::kMillisecond);

static void BM_HTMLToTextItemsInDefinitions(benchmark::State& state)
{
  Deep(state, "<li><dd>x");
}
BENCHMARK(BM_HTMLToTextItemsInDefinitions)->RangeMultiplier(2)->Range(10000, 40000)->Complexity()->Unit(benchmark::kMillisecond);

// The formatted text of every value of 10,000 realistic entries (RealisticPassVault.h), as an
// import makes it for each value it stores: mostly plain words, a few addresses and escapes.
static void BM_TextToHTMLOfRealisticValues(benchmark::State& state)
{
  TPassImport Import;
  BenchData::AddRealisticEntries(Import, 10000);
  QStringList Values;
  for (const TPassImport::TEntry& Entry : Import.Entries())
  {
    for (const auto& Value : Entry.Values)
      Values << Value.second;
    for (const auto& Value : Entry.NamedValues)
      Values << Value.second;
  }
  for (auto _ : state)
    for (const QString& Value : Values)
      benchmark::DoNotOptimize(TextToHTML(Value));
  state.SetItemsProcessed(state.iterations() * Values.size());
}
BENCHMARK(BM_TextToHTMLOfRealisticValues)->Unit(benchmark::kMillisecond);

#include <benchmark/benchmark.h>

#include "foundation/text/SearchQuery.h"
#include "foundation/text/TagText.h"

#include <QStringList>
#include <random>

namespace
{
const QStringList Vocabulary = {"apple", "bank", "login", "pie", "crust", "mail", "server", "note", "account",
                                "password", "router", "home", "office", "card", "pin", "cloud", "backup", "shop"};

// Texts of about `length` characters made of vocabulary words, the same on every run.
QStringList MakeTexts(int count, int length, bool withTags)
{
  std::mt19937 random(42);
  QStringList texts;
  texts.reserve(count);
  for (int i = 0; i < count; ++i)
  {
    QString text;
    while (text.size() < length)
    {
      const QString& word = Vocabulary[random() % Vocabulary.size()];
      const int style = withTags ? random() % 8 : 7;
      if (style == 0)
        text += "<b>" + word + "</b> ";
      else if (style == 1)
        text += "<font color=\"#c00000\">" + word + "</font> ";
      else if (style == 2)
        text += "<a href=\"https://" + word + ".example\">" + word + "</a> ";
      else
        text += word + ' ';
    }
    texts << text.left(length);
  }
  return texts;
}

// QuickFind of a three-word query over 10,000 texts of 200 characters; the match is
// the views' own: the upper-cased term occurs in the upper-cased text.
void BM_QuickFindThreeWords(benchmark::State& state)
{
  QStringList texts = MakeTexts(10000, 200, false);
  for (QString& text : texts)
    text = text.toUpper();
  int found = 0;
  for (auto _ : state)
  {
    found = 0;
    for (const QString& text : texts)
      found += QuickFind("apple pie crust", 0, [&](const QString& term) { return text.contains(term); });
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches"] = found;
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_QuickFindThreeWords)->Unit(benchmark::kMillisecond);

// A pasted text taken for a query: n one-letter words make n terms joined by "&&". The time
// grows with n, not with n squared.
void BM_QuickFindManyTerms(benchmark::State& state)
{
  const QString query = QStringLiteral("a ").repeated(state.range(0));
  const QString text = QStringLiteral("A BANK LOGIN");
  bool found = false;
  for (auto _ : state)
  {
    found = QuickFind(query, 0, [&](const QString& term) { return text.contains(term); });
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_QuickFindManyTerms)->RangeMultiplier(4)->Range(5000, 80000)->Complexity()->Unit(benchmark::kMillisecond);

// Parsing and writing back 10,000 tag texts of 200 characters with bold, colour and links.
void BM_TagTextParseAndWrite(benchmark::State& state)
{
  const QStringList texts = MakeTexts(10000, 200, true);
  qsizetype written = 0;
  for (auto _ : state)
  {
    written = 0;
    for (const QString& text : texts)
    {
      TTagsList list;
      list.SetTagText(text);
      written += list.GetTagText().size();
    }
    benchmark::DoNotOptimize(written);
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_TagTextParseAndWrite)->Unit(benchmark::kMillisecond);
}

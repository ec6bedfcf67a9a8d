/*
 * Times a round trip through HTMLToTexts and HTMLFromTexts on one generated page, handing the
 * texts back unchanged.
 */
#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QString>

#include "mail/translate/TranslateTokens.h"

// A received newsletter of 1 MB (a style sheet, a table of rows with links, styled text and
// pictures) taken apart into its text runs for translation and put back together with them.
namespace
{
QString NewsletterForTranslation()
{
  static const char* const Words[] = {"Angebot", "Treffen", "Bericht", "Garten", "Ausgabe", "Wochenende",
                                      "Rechnung", "Projekt", "bitte", "danke", "heute", "über"};
  // The fixed seed gives the same page in every run, so timings can be compared.
  QRandomGenerator Random(20261215);
  QString Html = "<html><head><style>td{padding:4px} p{color:#333} a{color:#06c}</style>"
                 "<script>var tracking = 'never sent';</script></head><body><table width='600'>";
  // The size counts UTF-16 units, not bytes, and the last row may run past the limit.
  for (int Row = 0; Html.size() < 1024 * 1024; ++Row)
  {
    Html += "<tr><td><img src='https://img.example/" + QString::number(Random.generate()) +
            ".png' width=120 height=80></td><td><p style='font-size:14px'>";
    // Paragraphs break after words 10, 20 and 30, so a row has three of ten words and a fourth
    // with the link and price.
    for (int W = 0; W < 30; ++W)
      Html += QString::fromUtf8(Words[Random.bounded(12)]) + (W % 10 == 9 ? "</p><p>" : " ");
    Html += "<a href='https://shop.example/item?id=" + QString::number(Row) + "'>Mehr lesen</a> " +
            QString::number(Row * 3) + " €</p></td></tr>";
  }
  return Html + "</table></body></html>";
}
}

static void BM_TranslateRunsOf1MBHTMLAndBack(benchmark::State& State)
{
  // Built once, outside the timed loop, and shared by the repetitions.
  static const QString Html = NewsletterForTranslation();
  qsizetype Runs = 0;
  for (auto _ : State)
  {
    QStringList Texts = HTMLToTexts(Html);
    // The same input each time, so the last count stands for all.
    Runs = Texts.size();
    benchmark::DoNotOptimize(HTMLFromTexts(Html, Texts));
  }
  State.counters["Runs"] = double(Runs);
  State.counters["MB"] = double(Html.size()) / (1024 * 1024);
}
BENCHMARK(BM_TranslateRunsOf1MBHTMLAndBack)->Unit(benchmark::kMillisecond)->Repetitions(5);

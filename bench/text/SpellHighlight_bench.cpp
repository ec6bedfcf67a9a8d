#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "BenchDictionary.h"
#include "foundation/ui/SpellHighlighter.h"

// A note of 20,000 words in 400 paragraphs, one word in ten misspelt, checked with the system's
// en_US dictionary: the first underlining of the whole note (goal 300 ms), and one keystroke,
// which re-checks only its paragraph (goal 5 ms).
namespace
{
constexpr int Words = 20000;

// Words of the dictionary itself (every 20th entry, so that about 2,500 differ) with one in
// ten misspelt by a doubled letter.
QString NoteText()
{
  const QStringList Vocabulary = BenchDictionaryWords();
  QString Text;
  for (int I = 0; I < Words; ++I)
  {
    QString Word = Vocabulary[(I * 7919) % Vocabulary.size()];
    if (I % 10 == 3)
      Word.insert(1, Word[1]);
    Text += Word;
    Text += (I + 1) % 50 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
  }
  return Text;
}

void BM_SpellHighlightNote20000(benchmark::State& State)
{
  TBenchDictionary Dictionary;
  const QString Text = NoteText();
  for (auto _ : State)
  {
    State.PauseTiming();
    QTextDocument Document;
    Document.setPlainText(Text);
    State.ResumeTiming();
    TSpellHighlighter Highlighter(&Document);
    // The highlighter's own first pass waits for the event loop; this is the same pass at once.
    Highlighter.rehighlight();
    benchmark::DoNotOptimize(Document.lastBlock().layout()->formats().size());
  }
}
BENCHMARK(BM_SpellHighlightNote20000)->Unit(benchmark::kMillisecond);

void BM_SpellHighlightKeystroke(benchmark::State& State)
{
  TBenchDictionary Dictionary;
  QTextDocument Document;
  Document.setPlainText(NoteText());
  TSpellHighlighter Highlighter(&Document);
  Highlighter.rehighlight();
  QTextCursor Cursor(Document.findBlockByNumber(200));
  int Round = 0;
  for (auto _ : State)
  {
    // A new word each time, so that the cache does not answer for it.
    Cursor.insertText(QStringLiteral("x%1q ").arg(++Round));
  }
}
BENCHMARK(BM_SpellHighlightKeystroke)->Unit(benchmark::kMillisecond);
}

/*
 * Checks how a search query becomes words, and how those words become marks and a caret in a
 * document. The first test covers the step from query to words; the other two hand ready
 * upper-case words to FindSearchMarks and read back its ranges and caret. Two helpers cut the
 * ranges out of the plain text, so most checks compare marked text instead of bare positions.
 */
#include "richtext/SearchMarks.h"

#include <QTextDocument>
#include <algorithm>
#include <gtest/gtest.h>

// Where a search's words are marked in a text: which words, how many marks, and the caret.
namespace
{
// The marked texts in order, joined by blanks.
QString Marked(const QTextDocument& Document, const TSearchMarks& Marks)
{
  QStringList Texts;
  const QString Text = Document.toPlainText();
  for (const auto& Range : Marks.Ranges)
    Texts << Text.mid(Range.Start, Range.End - Range.Start);
  return Texts.join(u' ');
}

int CountOf(const TSearchMarks& Marks, const QTextDocument& Document, const QString& Word)
{
  const QString Text = Document.toPlainText();
  // Case is ignored because a mark shows the text's own spelling: ALPHA is found as alpha, GAMMA
  // as gammA.
  return int(std::count_if(Marks.Ranges.begin(), Marks.Ranges.end(), [&](const auto& Range) {
    return Text.mid(Range.Start, Range.End - Range.Start).compare(Word, Qt::CaseInsensitive) == 0;
  }));
}
}  // namespace

TEST(SearchMarks, EveryTermOfTheQueryIsMarkedAndNotOnlyTheOnesThatMustOccur)
{
  const struct
  {
    const char* Query;
    // Words come out in upper case in the order of the query; OR and NOT drop out, and a quoted
    // phrase stays one entry.
    QStringList Words;
  } Cases[] = {
    {"milk", {"MILK"}},
    {"milk OR bread", {"MILK", "BREAD"}},
    {"milk NOT bread", {"MILK", "BREAD"}},
    {"milk bread", {"MILK", "BREAD"}},
    {"\"fresh milk\" tea", {"FRESH MILK", "TEA"}},
    {"", {}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(SearchMarkWords(QString::fromUtf8(Case.Query)), Case.Words) << Case.Query;
}

TEST(SearchMarks, AtMostTwentyMarksOverAllWordsAndEachLaterWordStillItsFirstHit)
{
  const struct
  {
    const char* What;
    int A, B, C;     // hits of the words in the text
    // The first hit of a later word comes on top of a full twenty: 15 and 5 use it up, the third
    // word still gets 1, which makes 21.
    int MarkA, MarkB, MarkC;
  } Cases[] = {
    {"one word of 30", 30, 0, 0, 20, 0, 0},
    {"two words of 15, a third of 3", 15, 15, 3, 15, 5, 1},
    {"within the limit", 5, 6, 7, 5, 6, 7},
    {"the first word fills it", 25, 4, 4, 20, 1, 1},
  };
  for (const auto& Case : Cases)
  {
    QString Text;
    // A word past its own count leaves a dash, so a line adds at most one hit per word.
    for (int I = 0; I < std::max({Case.A, Case.B, Case.C}); ++I)
      Text += QStringLiteral("%1 %2 %3 x\n").arg(I < Case.A ? "alpha" : "-", I < Case.B ? "Beta" : "-",
                                                  I < Case.C ? "gammA" : "-");
    QTextDocument Document(Text);
    const TSearchMarks Marks = FindSearchMarks(Document, {"ALPHA", "BETA", "GAMMA"});
    EXPECT_EQ(CountOf(Marks, Document, "alpha"), Case.MarkA) << Case.What;
    EXPECT_EQ(CountOf(Marks, Document, "beta"), Case.MarkB) << Case.What;
    EXPECT_EQ(CountOf(Marks, Document, "gamma"), Case.MarkC) << Case.What;
  }
}

TEST(SearchMarks, TheCaretStandsAfterTheHighestFirstHitOfAnyWord)
{
  const struct
  {
    const char* What;
    const char* Text;
    QStringList Words;
    // Marks come grouped by word in the order given, so tea precedes the milk that stands above
    // it.
    const char* Marked;
    // In the first case milk takes positions 8 to 11, hence 12; without a mark it is -1.
    int Caret;
  } Cases[] = {
    {"the second word stands higher", "one\ntwo milk\nthree tea\nmilk", {"TEA", "MILK"}, "tea milk milk", 12},
    {"inside words, any case", "Buttermilk MILKY", {"MILK"}, "milk MILK", 10},
    {"a phrase over a blank", "fresh  milk, fresh milk", {"FRESH MILK"}, "fresh milk", 23},
    {"nothing found", "water", {"MILK"}, "", -1},
    {"no words", "milk", {}, "", -1},
  };
  for (const auto& Case : Cases)
  {
    QTextDocument Document(QString::fromUtf8(Case.Text));
    const TSearchMarks Marks = FindSearchMarks(Document, Case.Words);
    EXPECT_EQ(Marked(Document, Marks), QString::fromUtf8(Case.Marked)) << Case.What;
    EXPECT_EQ(Marks.Caret, Case.Caret) << Case.What;
  }
}

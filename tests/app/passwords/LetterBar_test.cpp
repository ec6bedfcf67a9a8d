/*
 * Checks the two calculations behind the letter bar, which need no widget: which captions its
 * buttons get for a number of rows, and which list row a click on a letter jumps to.
 */
#include "app/passwords/LetterBar.h"

#include <gtest/gtest.h>

TEST(LetterBar, LettersThatDoNotFitShareButtonsInEvenRuns)
{
  struct TCase
  {
    QString Letters;
    int Rows;
    QStringList Captions;
  };
  const QString Thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc\u00df");
  // Thirty letters on 10 rows make runs of three: y, z and ä become "y-ä". A run of two shows both
  // letters without a dash, and no rows give no captions.
  const TCase Cases[] = {
    {"abc", 5, {"a", "b", "c"}},
    {Thirty, 10, {"a-c", "d-f", "g-i", "j-l", "m-o", "p-r", "s-u", "v-x", "y-\u00e4", "\u00f6-\u00df"}},
    // 26 / 12: runs end at 2, 4, 6 (6.5 rounds to even), 9, 11, 13, 15, 17, 20 (19.5), 22, 24, 26.
    {"abcdefghijklmnopqrstuvwxyz", 12, {"ab", "cd", "ef", "g-i", "jk", "lm", "no", "pq", "r-t", "uv", "wx", "yz"}},
    {"abcd", 0, {}},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TLetterBar::LetterCaptions(Case.Letters, Case.Rows), Case.Captions) << Case.Rows;
}

TEST(LetterBar, AJumpFindsTheFirstRowAtOrAfterTheLetterInTheListsOrder)
{
  struct TCase
  {
    QStringList FirstChars;
    QChar Letter;
    bool Ascending;
    int Index;
  };
  // In the descending list e, c, a, a jump to b passes a at the bottom and stops at c, index 1. A
  // letter past the end still lands on a row; only an empty list answers -1.
  const TCase Cases[] = {
    {{"a", "c", "e"}, u'b', true, 1},  {{"a", "C", "e"}, u'c', true, 1},  // without regard to case
    {{"a", "c", "e"}, u'x', true, 2},                                     // none at or after it: the last
    {{"e", "c", "a"}, u'b', false, 1},                                    // descending: walking up from the bottom
    {{"e", "c", "a"}, u'x', false, 0},                                    // none: the first
    {{"1", "a"}, u'1', true, 0},       {{}, u'a', true, -1},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TLetterBar::JumpIndex(Case.FirstChars, Case.Letter, Case.Ascending), Case.Index)
      << Case.FirstChars.join(',').toStdString() << " " << QString(Case.Letter).toStdString();
}

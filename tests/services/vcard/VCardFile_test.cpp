/*
 * Checks how the bytes of a vCard file are cut into single cards and how the pieces that form no
 * whole card are counted. VcfCard builds a minimal card, SplitVCardFile cuts the joined text, and
 * CardNames reduces the result to the FN values, which are compared in order beside the broken
 * count.
 */
#include "services/vcard/VCardFile.h"

#include <gtest/gtest.h>

namespace
{
QByteArray VcfCard(const char* Name)
{
  return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + Name + "\r\nEND:VCARD\r\n";
}

struct TSplitCase
{
  const char* Name;
  QByteArray File;
  QStringList Names;  // the FN of each card, in order
  int Broken;
};

QStringList CardNames(const QStringList& Cards)
{
  QStringList Names;
  for (const QString& Card : Cards)
  {
    const qsizetype At = Card.indexOf(QLatin1String("FN:"));
    qsizetype End = At;
    while (End < Card.size() && Card[End] != u'\r' && Card[End] != u'\n')
      ++End;
    // At + 3 skips "FN:", and End stops at a CR or an LF, so cards with either line ending work.
    Names << Card.mid(At + 3, End - At - 3);
  }
  return Names;
}
}

TEST(VCardFileTest, SplitsAFileIntoItsCardsAndCountsTheBrokenOnes)
{
  // Blank lines between cards cost nothing, but a stray line, a lone END or an unfinished card
  // adds one to Broken.
  const TSplitCase Cases[] = {
    {"OneAfterAnother", VcfCard("A") + VcfCard("B") + VcfCard("C"), {"A", "B", "C"}, 0},
    {"LFAndBlankLinesBetween", QByteArray("begin:vcard\nFN:A\nend:vcard\n\n\n") + VcfCard("B"), {"A", "B"}, 0},
    {"ByteOrderMark", "\xEF\xBB\xBF" + VcfCard("A"), {"A"}, 0},
    {"CardWithoutEndBeforeTheNext", VcfCard("A") + "BEGIN:VCARD\r\nFN:Cut\r\n" + VcfCard("C"), {"A", "C"}, 1},
    {"CutAtTheEnd", VcfCard("A") + "BEGIN:VCARD\r\nFN:Cut\r\n", {"A"}, 1},
    {"TextBetweenCards", VcfCard("A") + "garbage\r\n" + VcfCard("B"), {"A", "B"}, 1},
    {"EndWithoutBegin", "END:VCARD\r\n" + VcfCard("A"), {"A"}, 1},
    {"Empty", "", {}, 0},
    {"NoCardAtAll", "hello", {}, 1},
  };
  for (const TSplitCase& Case : Cases)
  {
    const TVCardFileCards Cards = SplitVCardFile(Case.File);
    EXPECT_EQ(CardNames(Cards.Cards), Case.Names) << Case.Name;
    EXPECT_EQ(Cards.Broken, Case.Broken) << Case.Name;
  }
}

TEST(VCardFileTest, ACardLongerThanTheCapIsSkippedAndTheNextKept)
{
  // The filler alone is as long as the cap, so the lines around it push the card over.
  const QByteArray Long = "BEGIN:VCARD\r\nFN:Long\r\nNOTE:" + QByteArray(MaxVCardChars, 'x') + "\r\nEND:VCARD\r\n";
  const TVCardFileCards Cards = SplitVCardFile(Long + VcfCard("Short"));
  EXPECT_EQ(CardNames(Cards.Cards), QStringList{"Short"});
  EXPECT_EQ(Cards.Broken, 1);
}

/*
 * Checks that shortening a cell's text leaves the picture of the cell unchanged. CellOption builds
 * the style option for one cell, CutOverflowingCellText shortens its text in place, and Drawn
 * paints an option either through DrawItemCell or straight through the application style, so that
 * both pictures can be compared pixel by pixel. The first test covers texts that may be cut, the
 * second those that must come out unchanged.
 */
#include "foundation/ui/CellText.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <functional>

#include <gtest/gtest.h>

namespace
{
// A note of five lines as the list shows it, its breaks made blanks: about 300 characters.
QString NoteText()
{
  return QStringLiteral("Security questions: first pet Rex, first school Elm Street Primary. "
                        "Recovery codes kept in the safe at home (envelope 3). "
                        "Account opened in 2019 for the household bills; "
                        "support line +44 20 7946 0958, reference AB-1234-CD. "
                        "Renewal each March, remind Anna a week before it runs out.");
}

QStyleOptionViewItem CellOption(const QString& Text, int Width)
{
  QStyleOptionViewItem Option;
  // The cell starts at the origin because Drawn makes an image of just this size; an offset cell
  // would be painted partly outside it.
  Option.rect = QRect(0, 0, Width, 20);
  Option.font = QApplication::font();
  Option.fontMetrics = QFontMetrics(Option.font);
  Option.palette = QApplication::palette();
  Option.features = QStyleOptionViewItem::HasDisplay;
  Option.text = Text;
  Option.textElideMode = Qt::ElideRight;
  Option.direction = Qt::LeftToRight;
  Option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  Option.state = QStyle::State_Enabled;
  return Option;
}

QImage Drawn(QStyleOptionViewItem Option, bool Shortened)
{
  QImage Image(Option.rect.size(), QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so without the fill two equal drawings could compare
  // as different.
  Image.fill(Qt::white);
  QPainter Painter(&Image);
  if (Shortened)
    DrawItemCell(Painter, Option);
  else
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &Option, &Painter, nullptr);
  return Image;
}
}

// Whatever the text is shortened to, the cell shows exactly what the whole text showed.
TEST(CellText, ALongOneLineTextIsShortenedAndDrawsTheSamePixels)
{
  struct TCase
  {
    const char* Name;
    QString Text;
    int Width;
    int Shortened;  // 1 or 0; -1: either, the measure decides
  };
  // One code point outside the basic plane takes two QChars, so 200 of them make 400 units, and a
  // cut after an odd number would split a pair.
  const QString Emoji = QString::fromUcs4(U"\U0001F511");
  const TCase Cases[] = {
    {"a note in a narrow column", NoteText(), 120, 1},
    {"two notes in a wide column", NoteText() + u' ' + NoteText(), 600, 1},
    {"narrow letters", QString(400, u'i'), 150, -1},
    {"wide letters", QString(400, u'W'), 150, 1},
    {"a pair of surrogates everywhere", Emoji.repeated(200), 100, 1},
    {"a text the cell holds", QStringLiteral("Bank of Example"), 150, 0},
    {"a long text in a column wider than it", NoteText(), 4000, 0},
  };
  for (const TCase& Case : Cases)
  {
    QStyleOptionViewItem Option = CellOption(Case.Text, Case.Width);
    CutOverflowingCellText(Option);
    if (Case.Shortened >= 0)
    {
      EXPECT_EQ(Option.text.size() < Case.Text.size(), Case.Shortened == 1) << Case.Name;
    }
    EXPECT_TRUE(Case.Text.startsWith(Option.text)) << Case.Name;
    EXPECT_FALSE(Option.text.back().isHighSurrogate()) << Case.Name;
    // Both pictures start from a fresh option with the whole text, since Option has already been
    // through the cut above.
    EXPECT_TRUE(Drawn(CellOption(Case.Text, Case.Width), true) == Drawn(CellOption(Case.Text, Case.Width), false))
      << Case.Name;
  }
}

// Texts laid out otherwise than one line from the left keep every character.
TEST(CellText, TextsOfSeveralLinesOtherDirectionsOrOtherCutsStayWhole)
{
  struct TCase
  {
    const char* Name;
    QString Text;
    std::function<void(QStyleOptionViewItem&)> Set;
  };
  const auto None = [](QStyleOptionViewItem&) {};
  // In the first six cases the telling character stands behind some 300 plain ones, far beyond
  // what 120 pixels show, so looking only at the visible beginning would miss it.
  const TCase Cases[] = {
    {"a line break after the beginning", NoteText() + QStringLiteral("\nsecond line"), None},
    {"a tab", NoteText() + QStringLiteral("\tcolumn"), None},
    {"a line separator", NoteText() + QChar(QChar::LineSeparator) + QStringLiteral("second"), None},
    {"Hebrew at the end", NoteText() + QStringLiteral(" \u05E9\u05DC\u05D5\u05DD"), None},
    {"Arabic digits at the end", NoteText() + QStringLiteral(" \u0661\u0662"), None},
    {"a right-to-left mark", NoteText() + QChar(0x200F), None},
    {"cut on the left", NoteText(), [](QStyleOptionViewItem& Option) { Option.textElideMode = Qt::ElideLeft; }},
    {"cut in the middle", NoteText(),
     [](QStyleOptionViewItem& Option) { Option.textElideMode = Qt::ElideMiddle; }},
    {"wrapped", NoteText(),
     [](QStyleOptionViewItem& Option) { Option.features |= QStyleOptionViewItem::WrapText; }},
    {"a right-to-left window", NoteText(),
     [](QStyleOptionViewItem& Option) { Option.direction = Qt::RightToLeft; }},
  };
  for (const TCase& Case : Cases)
  {
    // The same note at the same width of 120 is cut in the test above, so here only the changed
    // property can keep it whole.
    QStyleOptionViewItem Option = CellOption(Case.Text, 120);
    Case.Set(Option);
    CutOverflowingCellText(Option);
    EXPECT_EQ(Option.text, Case.Text) << Case.Name;
  }
}

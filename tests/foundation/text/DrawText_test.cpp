/*
 * Lays out and paints tag text on an in-memory image and checks heights, line breaks, ellipses,
 * alignment, link hits, list prefixes and search marks. Many tests run a TDrawText and then read
 * its FText, the lines as laid out, and FTags, the positions and per-character data that go with
 * them. Others call the free functions and compare their results with that layout or with the font
 * metrics of Canvas. Expected sizes are computed from the font at run time, so few pixel values
 * are fixed.
 */
#include "foundation/text/DrawText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace
{
// A white canvas with a fixed font, so that sizes do not depend on the desktop.
class Canvas
{
public:
  explicit Canvas(QSize size = QSize(400, 200)) : FImage(size, QImage::Format_RGB32)
  {
    FImage.fill(Qt::white);
    FPainter.begin(&FImage);
    QFont font("DejaVu Sans");
    // A size in pixels keeps the metrics independent of the screen resolution, which a size in
    // points would not.
    font.setPixelSize(13);
    FPainter.setFont(font);
    FPainter.setPen(Qt::black);
  }
  QPainter& Painter() { return FPainter; }
  QImage& Image() { return FImage; }
  // A text line is two pixels higher than the font; the expected heights and positions below build
  // on this.
  int LineHeight() const { return QFontMetrics(FPainter.font()).height() + 2; }
  int Width(const QString& text) { return QFontMetrics(FPainter.font()).horizontalAdvance(text); }

private:
  // The image must stay declared before the painter: members are destroyed in reverse order, and a
  // painter has to end before the device it paints on goes away.
  QImage FImage;
  QPainter FPainter;
};

TEST(DrawText, HeightIsLineCountTimesLineHeight)
{
  Canvas canvas;
  const QRect rect(0, 0, 400, 200);
  // A CR LF pair and a lone LF each count as one break, and the tags add no height.
  EXPECT_EQ(DrawTagText(canvas.Painter(), "one\r\n<b>two</b>\nthree", rect, 0, false, DT_CALCRECT),
            3 * canvas.LineHeight());
  EXPECT_EQ(DrawTagText(canvas.Painter(), "one\r\n", rect, 0, false, DT_CALCRECT), canvas.LineHeight())
    << "a final break adds no line";

  TDrawText drawer;
  const QString words = "the quick brown fox jumps over the lazy dog and runs far away";
  const int height = drawer.DrawText(canvas.Painter(), words, false, DT_WORDBREAK | DT_CALCRECT, QRect(0, 0, 120, 200));
  // Without at least three lines the checks below would say little about wrapping.
  ASSERT_GT(drawer.FText.size(), 2);
  EXPECT_EQ(height, drawer.FText.size() * canvas.LineHeight());
  // The space at each break is dropped from the lines, so joining them with single spaces must
  // restore the text.
  EXPECT_EQ(drawer.FText.join(' '), words) << "lines break at spaces, nothing is lost";
  for (const QString& line : drawer.FText)
    EXPECT_LE(canvas.Width(line), 120) << line.toStdString();
}

TEST(DrawText, EmptyTextIsOneLineHighInEveryForm)
{
  Canvas canvas;
  const QRect rect(0, 0, 100, 50);
  EXPECT_EQ(DrawTagText(canvas.Painter(), "", rect, 1, false, 0), canvas.LineHeight());
  EXPECT_EQ(DrawTagText(canvas.Painter(), "", rect, 1, false, "x", 0), canvas.LineHeight());
  // The form that takes a colour returns three pixels more than the line height.
  EXPECT_EQ(DrawTagText(canvas.Painter(), "", rect, 5, clBlue, 0), canvas.LineHeight() + 3);
  EXPECT_EQ(DrawText(canvas.Painter(), "", rect, "", 0), canvas.LineHeight());
  EXPECT_EQ(DrawTagTextWidth(canvas.Painter(), "", rect, 0), 0);
}

TEST(DrawText, EndEllipsis)
{
  Canvas canvas;
  const QRect rect(0, 0, 400, 20);
  {
    TDrawText drawer;
    drawer.FMaxLines = 1;
    drawer.DrawText(canvas.Painter(), "first line words\r\nsecond", false, DT_END_ELLIPSIS, rect);
    // The second line does not fit into FMaxLines, so the last word kept gives way to the dots:
    // "first line words" becomes "first line...".
    EXPECT_EQ(drawer.FText, QStringList({"first line..."})) << "cut at the last space of the kept line";
    // FTags holds one entry per character and must follow the cut: 10 characters plus 3 dots give
    // 13 entries.
    EXPECT_EQ(drawer.FTags[0].Count(), drawer.FText[0].size());
  }
  {
    TDrawText drawer;
    drawer.FMaxLines = 1;
    const QString longLine = QString("word ").repeated(40).trimmed();
    drawer.DrawText(canvas.Painter(), longLine, false, DT_END_ELLIPSIS, rect);
    EXPECT_EQ(drawer.FText, QStringList({longLine})) << "one long line without word breaks is clipped only";
  }
  {
    TDrawText drawer;
    drawer.FMaxLines = 2;
    drawer.DrawText(canvas.Painter(), QString("many words ").repeated(30), false, DT_WORDBREAK | DT_END_ELLIPSIS,
                    QRect(0, 0, 150, 40));
    // The checks below index the second line, so the test has to stop here if it does not exist.
    ASSERT_EQ(drawer.FText.size(), 2);
    EXPECT_TRUE(drawer.FText[1].endsWith("...")) << drawer.FText[1].toStdString();
    // Both ends of Width() are inclusive, so this spans the whole line, and the dots must fit into
    // the 150 pixels as well.
    EXPECT_LE(drawer.FTags[1].Width(0, drawer.FText[1].size() - 1), 150);
  }
  {
    TDrawText drawer;
    drawer.FMaxLines = 1;
    drawer.DrawText(canvas.Painter(), "short", false, DT_END_ELLIPSIS, rect);
    EXPECT_EQ(drawer.FText, QStringList({"short"})) << "a text that fits gets no ellipsis";
  }
}

TEST(DrawText, HitTestOnALinkCharacterGivesItsTarget)
{
  Canvas canvas;
  const QString text = "see <a href=\"https://x.org\">link</a> here\r\nline <a href=\"zelk://b/2\">two</a>";
  for (uint32_t flags : {0u, uint32_t(DT_CENTER), uint32_t(DT_RIGHT)})
  {
    const QRect rect(10, 20, 300, 100);
    TDrawText drawer;
    // This layout, made with the same flags and rectangle, tells where the characters land, so the
    // points below hold for each alignment.
    drawer.DrawText(canvas.Painter(), text, false, flags | DT_CALCRECT, rect);
    const TTags& first = drawer.FTags[0];
    const int y0 = drawer.FTags.FPosY + 5;
    // In "see link here" the "l" has index 4. Width(0, 4) reaches its right edge, and one pixel
    // less is inside it.
    const int linkX = first.FPosX + first.Width(0, 4) - 1;   // inside the "l" of "link"
    EXPECT_EQ(GetTagTextURL(canvas.Painter(), text, rect, 2, linkX, y0, flags), "https://x.org") << flags;
    EXPECT_EQ(GetTagTextURL(canvas.Painter(), text, rect, 2, first.FPosX + 2, y0, flags), "") << flags;
    const TTags& second = drawer.FTags[1];
    const int y1 = y0 + drawer.LineHeight();
    // In "line two" the link starts at index 5, so this point is at the right edge of the "t",
    // with more of the link after it.
    EXPECT_EQ(GetTagTextURL(canvas.Painter(), text, rect, 2, second.FPosX + second.Width(0, 5), y1, flags),
              "zelk://b/2") << flags;
    EXPECT_EQ(GetTagTextURL(canvas.Painter(), text, rect, 2, second.FPosX - 1, y1, flags), "") << flags;
    // Five line heights further down is below both lines, so the same x that hit the link above
    // must give nothing.
    EXPECT_EQ(GetTagTextURL(canvas.Painter(), text, rect, 2, linkX, y0 + 5 * drawer.LineHeight(), flags), "");
  }
}

TEST(DrawText, AlignmentPlacesLinesInTheRectangle)
{
  Canvas canvas;
  const QRect rect(10, 20, 300, 100);
  const auto layout = [&](uint32_t flags) {
    auto drawer = std::make_unique<TDrawText>();
    drawer->DrawText(canvas.Painter(), "ab\r\nlonger line", false, flags | DT_CALCRECT, rect);
    return drawer;
  };
  const auto left = layout(0);
  const int width0 = left->FTags[0].Width(0, 1);
  EXPECT_EQ(left->FTags[0].FPosX, 10);
  EXPECT_EQ(left->FTags.FPosY, 20);
  // The rectangle starts at 10 and is 300 wide, so its right edge is 310 and the line ends there.
  EXPECT_EQ(layout(DT_RIGHT)->FTags[0].FPosX, 310 - width0);
  EXPECT_NEAR(layout(DT_CENTER)->FTags[0].FPosX, 10 + (300 - width0) / 2.0, 0.5);
  EXPECT_EQ(layout(DT_BOTTOM)->FTags.FPosY, 120 - 2 * canvas.LineHeight());
  // Only the font height of one line is centred, even with two lines of text: at a font height of
  // 16, FPosY would be 20 + 84 / 2 = 62.
  EXPECT_NEAR(layout(DT_VCENTER)->FTags.FPosY, 20 + (100 - (canvas.LineHeight() - 2)) / 2.0, 0.5);
}

TEST(DrawText, WidthOfTheLastLine)
{
  Canvas canvas;
  const QRect rect(0, 0, 400, 100);
  const int second = DrawTagTextWidth(canvas.Painter(), "x", rect, DT_CALCRECT);
  // The longer first line must not count: the result equals that of "x" alone.
  EXPECT_EQ(DrawTagTextWidth(canvas.Painter(), "a much longer first line\r\nx", rect, DT_CALCRECT), second);
  EXPECT_GT(second, 0);
}

TEST(DrawText, ListItemsGetNumbersAndBulletsOnTabStops)
{
  Canvas canvas;
  TDrawText drawer;
  drawer.DrawText(canvas.Painter(), "<ol><li>one</li><li><b>two</b></li></ol>", false, DT_CALCRECT,
                  QRect(0, 0, 300, 100));
  ASSERT_GE(drawer.FText.size(), 2);
  EXPECT_EQ(drawer.FText[0], "1.\tone");
  EXPECT_EQ(drawer.FText[1], "2.\ttwo");
  // Indices 0 to 2 are the digit, the dot and the TAB, so this width is where the item's text
  // starts.
  EXPECT_EQ(drawer.FTags[0].Width(0, 2) % 24, 0) << "the TAB after the number ends on a 24-pixel stop";
  EXPECT_EQ(drawer.FTags[1][0].Style, fsBold) << "the prefix takes the style of the tags right after <li>";

  TDrawText bullets;
  bullets.DrawText(canvas.Painter(), "<ul><li>a</li></ul>", false, DT_CALCRECT, QRect(0, 0, 300, 100));
  EXPECT_EQ(bullets.FText[0], QString(QChar(0x25CF)) + "\ta");

  // Any number of "<" before a list stays text, at a cost proportional to the text.
  TDrawText many;
  const QString brackets = QString("<").repeated(100000);
  many.DrawText(canvas.Painter(), brackets + "<ol><li>x</li></ol>", false, DT_CALCRECT, QRect(0, 0, 300, 100));
  // A plain truth check keeps a failure from printing two strings of 100000 characters.
  EXPECT_TRUE(many.FText[0] == brackets + "1.\tx");
}

TEST(DrawText, MarkSearchText)
{
  // Matching works on the visible characters: "ab" is found across "</b>", which ends up inside
  // the mark, and "&lt;" counts as one "<" and is marked whole. "<x>" is no known tag, so its
  // brackets stay as text. Case is ignored, but the text keeps its own.
  const struct
  {
    const char* Text;
    const char* Search;
    const char* Marked;
  } cases[] = {
    {"apple pie", "pie", "apple <m>pie</m>"},
    {"Apple APPLE", "apple", "<m>Apple</m> <m>APPLE</m>"},
    {"apple pie", "apple OR pie", "<m>apple</m> <m>pie</m>"},
    // Terms are not trimmed: "APPLE &&^^PIE" gives the term "APPLE " and the unmatchable "^^PIE".
    {"apple pie", "apple NOT pie", "<m>apple </m>pie"},
    {"<b>a</b>b", "ab", "<b><m>a</b>b</m>"},
    {"apple", "apple,", "<m>apple</m>"},
    {"banana", "apple,", "banana"},
    {"x &lt; y", "<", "x <m>&lt;</m> y"},
    {"<x>", "x", "<<m>x</m>>"},
    {"", "x", ""},
    {"<b></b>", "x", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MarkSearchText(c.Text, c.Search), QString(c.Marked)) << c.Text << " / " << c.Search;
}

// Draws a list cell with styles, a colour, a background, a link and search marks, saves
// it for inspection, and checks that the marks and colours reached the pixels.
TEST(DrawText, RenderedCellWithMarks)
{
  Canvas canvas(QSize(360, 90));
  const QString cell = "<b>Bank</b> login for <font color=\"#c00000\">Jane</font> at "
                       "<a href=\"https://bank.example\">bank.example</a>\r\n"
                       "<fb color=\"#ffff00\">PIN</fb> kept <i>elsewhere</i>, see the bank notes";
  const int height = DrawTagText(canvas.Painter(), cell, QRect(4, 4, 352, 82), 3, false, "bank", DT_WORDBREAK);
  // The line height has to be read before end(), since an inactive painter no longer returns the
  // font set on it.
  const int lineHeight = canvas.LineHeight();
  canvas.Painter().end();
  ASSERT_TRUE(canvas.Image().save(ZelkTest::ArtifactPath("foundation/text/tag-text-cell.png")));
  EXPECT_GE(height, 2 * lineHeight);

  const QColor highlight = ColorToQColor(clHighlight);
  int marked = 0;
  int red = 0;
  int yellow = 0;
  for (int y = 0; y < canvas.Image().height(); ++y)
    for (int x = 0; x < canvas.Image().width(); ++x)
    {
      const QColor c = canvas.Image().pixelColor(x, y);
      marked += c == highlight;
      // Smoothed glyph edges blend with the white ground, so the text colour #c00000 is matched by
      // range; the highlight and the yellow are flat fills and are compared exactly.
      red += c.red() > 150 && c.green() < 80 && c.blue() < 80;
      yellow += c == QColor(255, 255, 0);
    }
  EXPECT_GT(marked, 100) << "search marks are painted";
  EXPECT_GT(red, 5) << "the coloured name";
  EXPECT_GT(yellow, 50) << "the background run";
}
}

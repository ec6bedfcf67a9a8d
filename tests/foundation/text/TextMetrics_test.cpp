/*
 * Checks shortening and measuring of text against QFontMetrics. Expected widths are computed from
 * the same font instead of being written as pixel counts, so the checks compare relations: fits,
 * is a prefix, equals the widest.
 */
#include "foundation/text/TextMetrics.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace
{
// A fixed family and pixel size keep the measurements independent of the default font and the
// screen resolution.
QFont TestFont()
{
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  return font;
}

TEST(TextMetrics, ShortenStringOnOneLine)
{
  const QFontMetrics metrics(TestFont());
  const QString text = "a rather long title of a password entry";
  const QRect narrow(0, 0, metrics.horizontalAdvance(text) / 2, 20);

  const QString shortened = ShortenString(metrics, text, narrow, false);
  EXPECT_TRUE(shortened.endsWith("...")) << shortened.toStdString();
  // Without its three dots the result must be an unchanged start of the text.
  EXPECT_TRUE(text.startsWith(shortened.chopped(3)));
  EXPECT_LE(metrics.horizontalAdvance(shortened), narrow.width());
  EXPECT_GT(metrics.horizontalAdvance(shortened + "xx"), narrow.width()) << "the longest prefix that fits";

  EXPECT_EQ(ShortenString(metrics, text, QRect(0, 0, 1000, 20), false), text);
  EXPECT_EQ(ShortenString(metrics, "", narrow, false), "");
  // With no width at all not even the dots are returned.
  EXPECT_EQ(ShortenString(metrics, text, QRect(0, 0, 0, 20), false), "");
}

TEST(TextMetrics, ShortenStringOnSeveralLines)
{
  const QFontMetrics metrics(TestFont());
  const QString text = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
  // The width is exactly that of the first four words, so "five" must wrap and the first line is
  // known in advance.
  const int width = metrics.horizontalAdvance("one two three four");
  // Room for about three lines: lines break at blanks, the last one ends in "...".
  const QRect rect(0, 0, width, 3 * (metrics.height() + 4) * 2);
  const QStringList lines = ShortenString(metrics, text, rect, true).split("\r\n");
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.front(), "one two three four");
  EXPECT_TRUE(lines.back().endsWith("...")) << lines.back().toStdString();
  for (const QString& line : lines)
    EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
  // Each line break replaces one blank, so joining with blanks and removing the dots gives back
  // the start of the text.
  EXPECT_TRUE(text.startsWith(lines.join(' ').chopped(3)));

  // A single unbroken word on a very narrow rectangle still ends.
  EXPECT_FALSE(ShortenString(metrics, QString(50, 'W'), QRect(0, 0, 3, 400), true).isEmpty());
}

TEST(TextMetrics, Widths)
{
  const QFont font = TestFont();
  const QFontMetrics metrics(font);
  EXPECT_EQ(GetMaxTextWidth(metrics, {"a", "wide text", "mid"}), metrics.horizontalAdvance("wide text"));
  EXPECT_EQ(GetMaxTextWidth(metrics, {}), 0);
  EXPECT_EQ(TextWidth(font, "abc"), metrics.horizontalAdvance("abc"));
  // The height is that of a full line in the font, not of the letters' own outlines.
  EXPECT_EQ(TextHeight(font, "abc"), metrics.height());
}
}

/*
 * Tests how a comma-separated tag list is painted as chips onto an image, and the cache that keeps
 * painted chips for reuse. Most tests paint through Draw and then compare the width that DrawTags
 * returns with the pixels found by InkColumns, or with a second image. The cache belongs to no
 * object: it is read and emptied through free functions, so the fixture clears it before and after
 * each test to let TagChipCount start from zero.
 */
#include "foundation/ui/TagChips.h"

#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/CustomDraw.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace
{
// A TColor holds blue, green and red from the high byte down, the reverse of the usual RGB
// notation. So 0x0000FF is pure red, and 0x80FFFF is red 255, green 255, blue 128.
constexpr TColor Red = 0x0000FF;
constexpr TColor Yellow = 0x80FFFF;

class TagChips : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ClearTagChips();
    // The settings keep a colour as decimal text, so red is stored as "255" and not as a hex
    // string.
    Params::Tags.TagColors.SetValue("urgent", QString::number(Red));
    Params::Tags.TagColors.SetValue("sun", QString::number(Yellow));
  }
  void TearDown() override { ClearTagChips(); }

  static QImage Canvas(int width = 300, int height = 24)
  {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be filled before anything is compared. White
    // is also what InkColumns takes for background.
    image.fill(Qt::white);
    return image;
  }
  static QFont Font()
  {
    QFont font;
    // Widths are compared between separate calls, so measuring and drawing have to use one font
    // size.
    font.setPointSize(10);
    return font;
  }
  // Draws (or measures) the tags across the whole image.
  static int Draw(QImage& image, const QString& tags, bool measureOnly, bool fromRight = false, bool fullTexts = false,
                  const QString& search = QString())
  {
    QPainter painter(&image);
    painter.setFont(Font());
    return DrawTags(painter, image.rect(), tags, fullTexts, measureOnly, search, fromRight);
  }
  // The columns of the middle row that are not the white background.
  static QList<int> InkColumns(const QImage& image)
  {
    // The columns are collected in ascending order, which lets the tests use first() and last() as
    // the left and right ends of the ink.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, image.height() / 2) != qRgb(255, 255, 255))
        columns << x;
    return columns;
  }

  ZelkTest::SettingsSandbox FSettings;
};

TEST(CropTag, LongTagsAreCutTo15CharactersAndDots)
{
  struct Case
  {
    QString Tag;
    QString Shown;
  };
  // The limit is 18 characters: "eighteen-character" has exactly 18 and stays whole, while the 19
  // of the next one are cut to 15 plus three dots. A cut tag is therefore 18 long again, no longer
  // than the longest uncut one.
  const Case cases[] = {
    {"", ""},
    {"short", "short"},
    {"eighteen-character", "eighteen-character"},
    {"nineteen-characters", "nineteen-charac..."},
    {"a tag that goes on and on", "a tag that goes..."},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(CropTag(c.Tag), c.Shown) << c.Tag.toStdString();
    EXPECT_LE(CropTag(c.Tag).size(), 18);
  }
}

TEST_F(TagChips, MeasuringDrawsNothingAndGivesTheDrawnWidth)
{
  // Five pieces lie between the commas. The blank one is dropped and the spaces around the others
  // do not count, which leaves the four chips expected below.
  const QString tags = " urgent, , sun,plain ,a tag that goes on and on";
  QImage measured = Canvas();
  const QImage blank = measured.copy();
  const int width = Draw(measured, tags, true);
  EXPECT_EQ(measured, blank);
  EXPECT_EQ(TagChipCount(), 0);

  QImage drawn = Canvas();
  EXPECT_EQ(Draw(drawn, tags, false), width);
  EXPECT_EQ(TagChipCount(), 4);
  // Measured again with the chips in the cache: still the same.
  EXPECT_EQ(Draw(measured, tags, true), width);

  // The ink spans the chips without the last gap, from one pixel in.
  const QList<int> ink = InkColumns(drawn);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_EQ(ink.first(), 1);
  // The returned width includes the gap after the last chip. For a width of 100 the ink runs from
  // column 1 to column 97, which is width - 3 columns.
  EXPECT_EQ(ink.last(), width - 3);
}

TEST_F(TagChips, ALongTagIsCutUnlessFullTextsAreAsked)
{
  QImage image = Canvas(600);
  const int cut = Draw(image, "a tag that goes on and on", true);
  // This text is what CropTag makes of the long tag. With 18 characters it is not cut again, so
  // both must measure the same.
  EXPECT_EQ(cut, Draw(image, "a tag that goes...", true));
  EXPECT_GT(Draw(image, "a tag that goes on and on", true, false, true), cut);
}

TEST_F(TagChips, NothingIsDrawnForNoTagsOrNoWidth)
{
  QImage image = Canvas();
  const QImage blank = image.copy();
  EXPECT_EQ(Draw(image, "", false), 0);
  EXPECT_EQ(Draw(image, " , ,", false), 0);
  // A QImage takes only one active painter at a time. The painters inside Draw are gone by now,
  // and this one is ended before the image is compared.
  QPainter painter(&image);
  EXPECT_EQ(DrawTags(painter, QRect(0, 0, 0, 20), "urgent", false, false), 0);
  painter.end();
  EXPECT_EQ(image, blank);
}

TEST_F(TagChips, FromTheRightTheLastTagEndsAtTheRightEdge)
{
  QImage image = Canvas();
  const int width = Draw(image, "urgent,sun", false, true);
  const QList<int> ink = InkColumns(image);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_EQ(ink.last(), image.width() - 2);
  // The ink is as wide as when drawn from the left. In a 300 pixel image with a width of 100 it
  // covers columns 202 to 298, again 97 columns.
  EXPECT_EQ(ink.first(), image.width() - 1 - (width - 3));
  // The last tag (yellow) stands right, the first (red) left of it.
  const int y = image.height() / 2;
  // Three pixels in from the end is past the outline but still before the text. Only the green
  // channel is needed to tell the fills apart: 255 in the yellow, 0 in the red.
  const QColor right = image.pixelColor(ink.last() - 3, y);
  const QColor left = image.pixelColor(ink.first() + 3, y);
  EXPECT_GT(right.green(), 200);
  EXPECT_LT(left.green(), 60);
}

TEST_F(TagChips, ChipsTakeTheirTagsColoursOrTheLightGrey)
{
  struct Case
  {
    QString Tag;
    TColor Fill;
  };
  const Case cases[] = {{"plain", 0xF2F2F2}, {"urgent", Red}, {"sun", Yellow}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Tag.toStdString());
    QImage image = Canvas();
    Draw(image, c.Tag, false);
    const int y = image.height() / 2;
    // Inside the chip beside the text: the fill; at its left edge: the outline.
    EXPECT_EQ(QColorToColor(image.pixelColor(4, y)), c.Fill);
    const TColor outline = c.Fill == 0xF2F2F2 ? 0xE0E0E0 : ColoredTagLook(c.Fill).Outline;
    EXPECT_EQ(QColorToColor(image.pixelColor(1, y)), outline);
  }
}

TEST_F(TagChips, ChipsMarkingASearchAreNotKept)
{
  QImage image = Canvas();
  Draw(image, "urgent", false, false, false, "urg");
  EXPECT_EQ(TagChipCount(), 0);
  // Full texts bypass the cache too, even for a tag as short as "urgent" that would look the same
  // cut or uncut.
  Draw(image, "urgent", false, false, true);
  EXPECT_EQ(TagChipCount(), 0);
  Draw(image, "urgent", false);
  EXPECT_EQ(TagChipCount(), 1);
  ClearTagChips();
  EXPECT_EQ(TagChipCount(), 0);
}

// Typing a find text repaints the list at every key: a chip the search does not mark is the
// kept one, drawn as without a search; only a marked chip is drawn anew.
TEST_F(TagChips, ChipsTheSearchDoesNotMarkAreKeptAndLookTheSame)
{
  QImage measure = Canvas();
  // This width includes the gap after the chip, so it is also the column where the area of the
  // second chip starts. The image comparisons below split there.
  const int first = Draw(measure, "urgent", true);
  QImage plain = Canvas();
  Draw(plain, "urgent,sun", false);
  // The plain drawing has cached both chips. Without clearing them the count of 1 in the loop
  // could not hold.
  ClearTagChips();
  for (const char* search : {"urg", "URG", "gent"})
  {
    SCOPED_TRACE(search);
    QImage searched = Canvas();
    Draw(searched, "urgent,sun", false, false, false, search);
    // The count stays 1 through all three passes: "sun" is kept in the first and found again
    // later, while the marked "urgent" is not added.
    EXPECT_EQ(TagChipCount(), 1);
    EXPECT_NE(searched.copy(0, 0, first, searched.height()), plain.copy(0, 0, first, plain.height()));
    EXPECT_EQ(searched.copy(first, 0, searched.width() - first, searched.height()),
              plain.copy(first, 0, plain.width() - first, plain.height()));
  }
  // A search that marks neither keeps both.
  QImage neither = Canvas();
  Draw(neither, "urgent,sun", false, false, false, "bank");
  EXPECT_EQ(TagChipCount(), 2);
  EXPECT_EQ(neither, plain);
}

TEST_F(TagChips, EachPixelRatioKeepsItsOwnChips)
{
  QImage plain = Canvas();
  const int width = Draw(plain, "urgent", false);
  QImage sharp = Canvas(600, 48);
  sharp.setDevicePixelRatio(2);
  QPainter painter(&sharp);
  painter.setFont(Font());
  // Draw is not used here because image.rect() counts device pixels. The 600 by 48 pixels at ratio
  // 2 are 300 by 24 in painter units, and the returned width is in those units as well.
  EXPECT_EQ(DrawTags(painter, QRect(0, 0, 300, 24), "urgent", false, false), width);
  painter.end();
  EXPECT_EQ(TagChipCount(), 2);
  // The chip covers twice the device pixels, not a stretched copy of the plain one.
  const QList<int> ink = InkColumns(sharp);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_EQ(ink.last() - ink.first() + 1, 2 * (width - 3));
}

TEST_F(TagChips, ASheetOfChipsIsSavedForLooking)
{
  Params::Tags.TagColors.SetValue("family", QString::number(0x3CB371));
  Params::Tags.TagColors.SetValue("navy", QString::number(0x800000));
  QImage sheet(420, 150, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.setFont(Font());
  const QString tags = "urgent,sun,plain,family,navy,a tag that goes on and on";
  DrawTags(painter, QRect(10, 10, 400, 24), tags, false, false);
  DrawTags(painter, QRect(10, 40, 400, 24), tags, false, false, QString(), true);
  DrawTags(painter, QRect(10, 70, 400, 24), "a tag that goes on and on,sun", true, false, "goes");
  for (int i = 0; i < 4; ++i)
    DrawCategory(painter, 10 + i * 24, 110, QList<TColor>{Red, Yellow, 0x3CB371, clNone}[i], 16);
  painter.setBrush(QColor(0x36, 0x9C, 0xE2));
  FillRoundRect(painter, QRect(120, 105, 80, 26), 7);
  painter.end();
  const QString path = ZelkTest::ArtifactPath("tag-chips.png");
  EXPECT_TRUE(sheet.save(path));
}
}

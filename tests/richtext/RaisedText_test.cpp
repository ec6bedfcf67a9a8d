#include "richtext/RaisedText.h"

#include "richtext/ParaInfo.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace
{
// A page of four one-line paragraphs in 12 pt: the first and third hold text raised (Offset
// above 0) or lowered (below 0) in Size points, and text shifted by Other after it where that is
// not 0; the others plain text.
void FillPage(QTextDocument& document, int size, int offset, int other = 0)
{
  document.setDocumentMargin(0);
  QTextCursor cursor(&document);
  QTextCharFormat plain;
  plain.setFontPointSize(12);
  QTextCharFormat shifted;
  shifted.setFontPointSize(size);
  shifted.setBaselineOffset(offset);
  for (int line = 0; line < 4; ++line)
  {
    if (line > 0)
      cursor.insertBlock();
    cursor.insertText("Ab", plain);
    if (line % 2 == 0)
      cursor.insertText("Xy", shifted);
    if (line % 2 == 0 && other != 0)
    {
      QTextCharFormat second = shifted;
      second.setBaselineOffset(other);
      cursor.insertText("Qj", second);
    }
  }
  document.setTextWidth(400);
}

// Each paragraph painted alone at its place: the rows its ink covers must lie within the rows
// the layout gave it, or it is cut off at the page's top or overlaps its neighbour.
struct TInk
{
  int Block;
  double Top, Bottom;
  int InkTop, InkBottom;
};

std::vector<TInk> InkOutsideBlocks(QTextDocument& document)
{
  constexpr int Border = 200;
  std::vector<TInk> outside;
  int index = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++index)
  {
    // A paragraph's rows run from its space before to where the next one's space before starts.
    // The layout scales the space as it scales the text, to its device's resolution.
    const QPaintDevice* device = document.documentLayout()->paintDevice();
    const double scale = device ? device->logicalDpiY() / 96.0 : 1.0;
    const auto start = [&document, scale](const QTextBlock& b) {
      return document.documentLayout()->blockBoundingRect(b).top() - b.blockFormat().topMargin() * scale;
    };
    const double placeTop = start(block);
    const double placeBottom = block.next().isValid() ? start(block.next()) : document.size().height();
    QImage image(500, qCeil(document.size().height()) + 2 * Border, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      // The block's layout stands at the block's place already.
      block.layout()->draw(&painter, QPointF(0, Border));
    }
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 160)
        {
          top = top < 0 ? y - Border : top;
          bottom = y - Border;
          break;
        }
    if (top < std::floor(placeTop) || bottom >= std::ceil(placeBottom))
      outside.push_back({index, placeTop, placeBottom, top, bottom});
  }
  return outside;
}

std::string Describe(const std::vector<TInk>& outside)
{
  std::string text;
  for (const TInk& ink : outside)
    text += "paragraph " + std::to_string(ink.Block) + " laid out at " + std::to_string(ink.Top) + ".." +
            std::to_string(ink.Bottom) + " inks " + std::to_string(ink.InkTop) + ".." +
            std::to_string(ink.InkBottom) + "\n";
  return text;
}

struct TShiftCase
{
  const char* Name;
  int Size, Offset, Zoom;
  int Other = 0;
};

class RaisedTextRoom : public testing::TestWithParam<TShiftCase>
{
};

TEST_P(RaisedTextRoom, HoldsRaisedAndLoweredTextWithinTheirLines)
{
  const TShiftCase& param = GetParam();
  TRichDocument document;
  // A zoomed page is laid out for a device of a higher resolution, as the notes' page does.
  QImage zoomDevice(1, 1, QImage::Format_RGB32);
  zoomDevice.setDotsPerMeterX(qRound(96 * param.Zoom / 100.0 / 0.0254));
  zoomDevice.setDotsPerMeterY(qRound(96 * param.Zoom / 100.0 / 0.0254));
  document.documentLayout()->setPaintDevice(&zoomDevice);
  FillPage(document, param.Size, param.Offset, param.Other);

  // Qt's own layout leaves the shifted text outside its line.
  EXPECT_FALSE(InkOutsideBlocks(document).empty());

  EXPECT_TRUE(FitRaisedText(document, 0, document.characterCount() - 1, false));
  const std::vector<TInk> outside = InkOutsideBlocks(document);
  EXPECT_TRUE(outside.empty()) << Describe(outside);
  // The plain paragraphs keep their own height.
  EXPECT_FALSE(document.findBlockByNumber(1).blockFormat().hasProperty(QTextFormat::LineHeight));
  EXPECT_FALSE(FitRaisedText(document, 0, document.characterCount() - 1, false));
}

INSTANTIATE_TEST_SUITE_P(Shifts, RaisedTextRoom,
                         testing::Values(TShiftCase{"SuperscriptOfLargeText", 30, 120, 100},
                                         TShiftCase{"SuperscriptOfLargeTextZoomed", 30, 120, 150},
                                         TShiftCase{"SuperscriptOfMediumText", 15, 60, 100},
                                         TShiftCase{"SubscriptOfLargeText", 30, -120, 100},
                                         TShiftCase{"SubscriptOfLargeTextZoomed", 30, -120, 150},
                                         TShiftCase{"SubscriptOfMediumText", 15, -60, 150},
                                         TShiftCase{"SuperscriptAndSubscriptOfLargeText", 30, 120, 100, -120},
                                         TShiftCase{"SuperscriptAndSubscriptOfLargeTextZoomed", 30, 120, 150, -120},
                                         TShiftCase{"SubscriptAndSuperscriptOfMediumText", 15, -60, 150, 60},
                                         TShiftCase{"ToolbarSuperscriptAndSubscript", 9, 36, 100, -36},
                                         TShiftCase{"ToolbarSuperscriptAndSubscriptZoomed", 9, 36, 150, -36}),
                         [](const testing::TestParamInfo<TShiftCase>& info) { return info.param.Name; });

TEST(FitRaisedText, StoresTheSameTextAndFollowsChanges)
{
  TRichDocument document;
  FillPage(document, 30, 120);
  const QByteArray stored = DocumentToRTF(document);
  ASSERT_TRUE(FitRaisedText(document, 0, document.characterCount() - 1, false));
  EXPECT_EQ(DocumentToRTF(document), stored);

  // Raised text made plain again takes its room away; only the paragraphs touched are read.
  QTextCursor cursor(document.findBlockByNumber(2));
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  QTextCharFormat plain;
  plain.setBaselineOffset(0);
  cursor.beginEditBlock();
  cursor.mergeCharFormat(plain);
  cursor.endEditBlock();
  EXPECT_TRUE(FitRaisedText(document, cursor.selectionStart(), cursor.selectionEnd(), true));
  EXPECT_FALSE(document.findBlockByNumber(2).blockFormat().hasProperty(QTextFormat::LineHeight));
  EXPECT_TRUE(document.findBlockByNumber(0).blockFormat().hasProperty(QTextFormat::LineHeight));
  // The room went with the change: one step undoes both, and one redoes both.
  auto third = [&document] {
    const QTextBlock block = document.findBlockByNumber(2);
    double raise = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it)
      raise = std::max(raise, it.fragment().charFormat().baselineOffset());
    return std::make_pair(raise, block.blockFormat().hasProperty(QTextFormat::LineHeight));
  };
  document.undo();
  EXPECT_EQ(third(), std::make_pair(120.0, true));
  document.redo();
  EXPECT_EQ(third(), std::make_pair(0.0, false));
  EXPECT_FALSE(FitRaisedText(document, 0, document.characterCount() - 1, true));
}

// Raised and lowered text in one line: the line is made as high as the two need, not five times
// the lowered text's depth as a fixed height would; the space added before the paragraph is the
// page's, so the paragraph's own space before is stored, shown and kept as it was.
TEST(FitRaisedText, ALineWithRaisedAndLoweredTextIsNoHigherThanBothNeed)
{
  for (const int spaceBefore : {0, 10})
  {
    TRichDocument document;
    FillPage(document, 9, 36, -36);
    QTextCursor first(document.firstBlock());
    QTextBlockFormat own;
    own.setTopMargin(spaceBefore);
    first.mergeBlockFormat(own);
    const QByteArray stored = DocumentToRTF(document);
    const auto rowHeight = [&document](int block) {
      const QTextBlock b = document.findBlockByNumber(block);
      return document.documentLayout()->blockBoundingRect(b.next()).top() -
             document.documentLayout()->blockBoundingRect(b).top();
    };
    const double plain = rowHeight(1);
    ASSERT_TRUE(FitRaisedText(document, 0, document.characterCount() - 1, false));
    EXPECT_TRUE(InkOutsideBlocks(document).empty()) << Describe(InkOutsideBlocks(document));
    // 12 pt text with 9 pt raised and lowered a third of its height: 19 pixels plain, 40 with a
    // fixed height; the two need about 5 more.
    EXPECT_LE(rowHeight(2), plain * 1.5) << "space before " << spaceBefore;
    EXPECT_LE(rowHeight(0), plain * 1.5 + spaceBefore) << "space before " << spaceBefore;
    EXPECT_EQ(ParaInfoOf(document.firstBlock().blockFormat()).SpaceBefore, spaceBefore);
    EXPECT_EQ(DocumentToRTF(document), stored);
    EXPECT_FALSE(FitRaisedText(document, 0, document.characterCount() - 1, false));

    // The lowered text made plain: the paragraph has its own space before again, nothing more.
    QTextCursor lowered(document.firstBlock());
    lowered.setPosition(4);
    lowered.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat level;
    level.setBaselineOffset(0);
    lowered.mergeCharFormat(level);
    ASSERT_TRUE(FitRaisedText(document, 0, 1, false));
    EXPECT_EQ(document.firstBlock().blockFormat().topMargin(), spaceBefore);
    EXPECT_EQ(DocumentToRTF(document).contains("\\sb"), spaceBefore > 0);
  }
}

// The paragraph dialog sets the space before the user chose; the page's room comes on top again.
TEST(FitRaisedText, ASpaceBeforeSetOverTheRoomIsTheParagraphsOwn)
{
  TRichDocument document;
  FillPage(document, 9, 36, -36);
  FitRaisedText(document, 0, document.characterCount() - 1, false);
  const double added = document.firstBlock().blockFormat().topMargin();
  ASSERT_GT(added, 0);
  TParaInfo info = ParaInfoOf(document.firstBlock().blockFormat());
  EXPECT_EQ(info.SpaceBefore, 0);
  info.SpaceBefore = 8;
  QTextCursor(document.firstBlock()).setBlockFormat(WithParaInfo(document.firstBlock().blockFormat(), info));
  FitRaisedText(document, 0, 1, false);
  EXPECT_EQ(ParaInfoOf(document.firstBlock().blockFormat()).SpaceBefore, 8);
  EXPECT_EQ(document.firstBlock().blockFormat().topMargin(), 8 + added);
  EXPECT_TRUE(DocumentToRTF(document).contains("\\sb120"));
}

TEST(FitRaisedText, KeepsALineHeightTheTextCameWith)
{
  TRichDocument document;
  FillPage(document, 30, 120);
  QTextCursor cursor(&document);
  QTextBlockFormat spaced;
  spaced.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
  cursor.mergeBlockFormat(spaced);
  FitRaisedText(document, 0, document.characterCount() - 1, false);
  EXPECT_EQ(document.begin().blockFormat().lineHeightType(), QTextBlockFormat::ProportionalHeight);
  EXPECT_EQ(document.begin().blockFormat().lineHeight(), 150);
  EXPECT_EQ(document.findBlockByNumber(2).blockFormat().lineHeightType(), QTextBlockFormat::MinimumHeight);
}
} // namespace

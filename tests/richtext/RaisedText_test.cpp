#include "richtext/RaisedText.h"

#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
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
    // A paragraph's rows run to where the next one starts.
    const double placeTop = document.documentLayout()->blockBoundingRect(block).top();
    const double placeBottom = block.next().isValid()
                                   ? document.documentLayout()->blockBoundingRect(block.next()).top()
                                   : document.size().height();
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

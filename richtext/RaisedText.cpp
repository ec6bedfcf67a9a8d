#include "richtext/RaisedText.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "richtext/RichDocument.h"

namespace
{
// The page scales a line height given at 96 dpi with its zoom and screen as it scales the
// fonts, so the fonts are measured at 96 dpi whatever the screen.
const QImage& MeasuringDevice()
{
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_Mono);
    constexpr int DotsPerMeterAt96 = 3780;
    image.setDotsPerMeterX(DotsPerMeterAt96);
    image.setDotsPerMeterY(DotsPerMeterAt96);
    return image;
  }();
  return device;
}

bool OwnRoom(const QTextBlockFormat& format)
{
  return format.boolProperty(rpRaisedTextRoom);
}

// The space the page added before the paragraph, while the space before it is still the one the
// page set; 0 once something else set it.
double AddedTop(const QTextBlockFormat& format)
{
  if (!format.hasProperty(rpRaisedTextTop) ||
      std::abs(format.topMargin() - format.doubleProperty(rpRaisedTextTopSet)) > 0.001)
    return 0;
  return format.doubleProperty(rpRaisedTextTop);
}
} // namespace

double UserTopMargin(const QTextBlockFormat& format)
{
  return format.topMargin() - AddedTop(format);
}

TRaisedTextRoom RaisedTextRoom(const QTextBlock& block)
{
  // Most paragraphs hold nothing raised and are passed over before any font is measured.
  bool shifted = false;
  for (auto it = block.begin(); !it.atEnd() && !shifted; ++it)
    shifted = it.fragment().charFormat().baselineOffset() != 0;
  if (!shifted)
    return {};
  const QFont defaultFont = block.document() ? block.document()->defaultFont() : QFont();
  // The line as its fonts make it, and the room above and below the baseline its text takes.
  double ascent = 0, descent = 0, leading = 0, above = 0, below = 0;
  for (auto it = block.begin(); !it.atEnd(); ++it)
  {
    const QTextCharFormat format = it.fragment().charFormat();
    const QFontMetricsF metrics(format.font().resolve(defaultFont), &MeasuringDevice());
    // Qt raises text by its offset in per cent of the font's ascent and descent.
    const double raise = (metrics.ascent() + metrics.descent()) * format.baselineOffset() / 100.0;
    ascent = std::max(ascent, metrics.ascent());
    descent = std::max(descent, metrics.descent());
    leading = std::max(leading, metrics.leading());
    above = std::max(above, metrics.ascent() + raise);
    below = std::max(below, metrics.descent() - raise);
  }
  const double height = ascent + descent + leading;
  // A minimum height puts a line at the bottom of the room, the extra above it; a proportional
  // one puts it at the top, the extra below. A fixed height puts the baseline at four fifths of
  // the line, so room for lowered text would take five times its depth. A distance after each
  // line holds one line's lowered text and the next one's raised text; before the first line
  // only the raised text needs room.
  if (above > ascent && below > descent)
    return {QTextBlockFormat::LineDistanceHeight, std::ceil(above - ascent + below - descent),
            std::ceil(above - ascent)};
  if (above > ascent)
    return {QTextBlockFormat::MinimumHeight, std::ceil(height + above - ascent)};
  if (below > descent)
    return {QTextBlockFormat::ProportionalHeight, std::ceil(100 * (height + below - descent) / height)};
  return {};
}

bool FitRaisedText(QTextDocument& document, int from, int to, bool joinPrevious)
{
  QTextCursor cursor(&document);
  bool changed = false;
  const QTextBlock last = document.findBlock(std::max(from, to));
  for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next())
  {
    const QTextBlockFormat format = block.blockFormat();
    // A line height the text came with is the author's; the room is only given where none is.
    if (format.lineHeightType() == QTextBlockFormat::SingleHeight || OwnRoom(format))
    {
      const TRaisedTextRoom room = RaisedTextRoom(block);
      const TRaisedTextRoom has =
          OwnRoom(format) ? TRaisedTextRoom{format.lineHeightType(), format.lineHeight(), AddedTop(format)}
                          : TRaisedTextRoom{};
      if (room != has)
      {
        QTextBlockFormat fitted = format;
        if (room.Type != QTextBlockFormat::SingleHeight)
        {
          fitted.setLineHeight(room.Height, room.Type);
          fitted.setProperty(rpRaisedTextRoom, true);
        }
        else
        {
          fitted.clearProperty(QTextFormat::LineHeight);
          fitted.clearProperty(QTextFormat::LineHeightType);
          fitted.clearProperty(rpRaisedTextRoom);
        }
        const double own = UserTopMargin(format);
        if (room.Top > 0)
        {
          fitted.setTopMargin(own + room.Top);
          fitted.setProperty(rpRaisedTextTop, room.Top);
          fitted.setProperty(rpRaisedTextTopSet, own + room.Top);
        }
        else
        {
          if (own > 0)
            fitted.setTopMargin(own);
          else
            fitted.clearProperty(QTextFormat::BlockTopMargin);
          fitted.clearProperty(rpRaisedTextTop);
          fitted.clearProperty(rpRaisedTextTopSet);
        }
        if (!changed)
        {
          if (joinPrevious)
            cursor.joinPreviousEditBlock();
          else
            cursor.beginEditBlock();
        }
        changed = true;
        cursor.setPosition(block.position());
        cursor.setBlockFormat(fitted);
      }
    }
    if (block == last)
      break;
  }
  if (changed)
    cursor.endEditBlock();
  return changed;
}

#include "foundation/ui/Edit.h"

#include "foundation/text/DrawText.h"

#include <QPainter>
#include <QRegion>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <QStyle>
#include <QStyleOptionFrame>

namespace
{
// The line edit's own gap between its contents rectangle and the first character.
constexpr int LineEditHorizontalMargin = 2;
// How far QLineEdit's cursorRect() starts before the caret's x.
constexpr int CaretRectLead = 5;
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::SetTextLeft(int pixels)
{
  if (pixels == FTextLeft)
    return;
  FTextLeft = pixels;
  ApplyMargins();
}

void TEdit::SetTextRight(int pixels)
{
  if (pixels == FTextRight)
    return;
  FTextRight = pixels;
  ApplyMargins();
}

void TEdit::SetTextTop(int pixels)
{
  if (pixels == FTextTop)
    return;
  FTextTop = pixels;
  ApplyMargins();
}

QRect TEdit::FormatRect() const
{
  return QRect(QPoint(FTextLeft, FTextTop), QPoint(width() - FTextLeft - FTextRight - 1, height() - 1));
}

void TEdit::ApplyMargins()
{
  setTextMargins(FTextLeft, FTextTop, FTextLeft + FTextRight, 0);
}

void TEdit::SetTextToMark(const QString& text)
{
  if (text == FTextToMark)
    return;
  FTextToMark = text;
  update();
}

void TEdit::SetTextHint(const QString& hint)
{
  if (hint == FTextHint)
    return;
  FTextHint = hint;
  update();
}

void TEdit::resizeEvent(QResizeEvent* event)
{
  QLineEdit::resizeEvent(event);
  ApplyMargins();
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
  QLineEdit::focusOutEvent(event);
  update();
}

QRect TEdit::ContentsRect() const
{
  QStyleOptionFrame option;
  initStyleOption(&option);
  return style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
}

void TEdit::PaintMarks(QPainter& painter, const QRect& contents)
{
  const QString shown = text();
  const QList<TTextRange> ranges = SearchTextRanges(shown, FTextToMark);
  if (ranges.isEmpty())
    return;
  // Laid out as the line edit lays out its own text, so every glyph lands on the one
  // already drawn.
  QTextLayout layout(shown, font());
  QTextOption option = layout.textOption();
  option.setTextDirection(layoutDirection());
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  // The caret rectangle follows the line edit's own scrolling: it stands at the text's top
  // and starts a fixed lead before the caret.
  const QRect caret = cursorRect();
  const QPointF origin(caret.x() + CaretRectLead - qRound(line.cursorToX(cursorPosition())), caret.y());

  QList<QTextLayout::FormatRange> formats;
  QRegion marked;
  for (const TTextRange& range : ranges)
  {
    QTextLayout::FormatRange format;
    format.start = range.Start;
    format.length = range.Length;
    format.format.setBackground(palette().brush(QPalette::Highlight));
    format.format.setForeground(palette().brush(QPalette::HighlightedText));
    formats.append(format);
    const qreal from = line.cursorToX(range.Start);
    const qreal to = line.cursorToX(range.Start + range.Length);
    const int left = qFloor(origin.x() + std::min(from, to));
    const int right = qCeil(origin.x() + std::max(from, to));
    marked += QRect(left, contents.top(), right - left, contents.height());
  }
  // Only the marked terms are drawn again, and never outside the box's contents.
  painter.setClipRegion(marked.intersected(contents));
  painter.setPen(palette().color(QPalette::Text));
  layout.draw(&painter, origin, formats);
}

void TEdit::paintEvent(QPaintEvent* event)
{
  QLineEdit::paintEvent(event);
  if (hasFocus())
    return;
  const bool mark = !text().isEmpty() && !FTextToMark.isEmpty() && echoMode() == QLineEdit::Normal;
  const bool hint = text().isEmpty() && !FTextHint.isEmpty();
  if (!mark && !hint)
    return;
  QPainter painter(this);
  const QRect contents = ContentsRect();
  if (mark)
  {
    PaintMarks(painter, contents);
    return;
  }
  // Where the line edit would put its own first line of text.
  const QFontMetrics metrics = fontMetrics();
  const QRect line(contents.left() + LineEditHorizontalMargin,
                   contents.top() + (contents.height() - metrics.height() + 1) / 2,
                   contents.width() - 2 * LineEditHorizontalMargin, metrics.height());
  painter.setClipRect(contents);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const int flags = Qt::AlignVCenter | int(alignment() & Qt::AlignHorizontal_Mask) | Qt::TextSingleLine;
  painter.drawText(line, flags, metrics.elidedText(FTextHint, Qt::ElideRight, line.width()));
}

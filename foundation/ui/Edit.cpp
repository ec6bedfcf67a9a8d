#include "foundation/ui/Edit.h"

#include "foundation/text/DrawText.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace
{
// The line edit's own gap between its contents rectangle and the first character.
constexpr int LineEditHorizontalMargin = 2;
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

QRect TEdit::TextRect() const
{
  QStyleOptionFrame option;
  initStyleOption(&option);
  QRect rect = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  // Some styles give the whole box as its contents; the frame is never painted over.
  const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
  if (rect == this->rect())
    rect.adjust(frame, frame, -frame, -frame);
  rect = rect.marginsRemoved(textMargins());
  return rect.adjusted(LineEditHorizontalMargin, 0, -LineEditHorizontalMargin, 0);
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
  const QRect rect = TextRect();
  painter.setFont(font());
  if (mark)
  {
    // The text is drawn once more over itself, now with the term marked; the box's
    // background is laid first so that no glyph shows twice.
    painter.fillRect(rect, palette().brush(QPalette::Base));
    painter.setClipRect(rect);
    painter.translate(rect.topLeft());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    DrawText(painter, text(), QRect(QPoint(0, 0), rect.size()), FTextToMark, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  else
  {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int flags = Qt::AlignVCenter | int(alignment() & Qt::AlignHorizontal_Mask) | Qt::TextSingleLine;
    painter.drawText(rect, flags, fontMetrics().elidedText(FTextHint, Qt::ElideRight, rect.width()));
  }
}

#include "foundation/ui/Memo.h"

#include "foundation/text/Colors.h"
#include "foundation/ui/Scaling.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
  // The inner margin lies outside the viewport: it must look like the text's background.
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

void TMemo::SetPaddings(bool paddings)
{
  if (paddings == FPaddings)
    return;
  FPaddings = paddings;
  ApplyMargins();
  viewport()->update();
}

void TMemo::SetTextHint(const QString& hint)
{
  if (hint == FTextHint)
    return;
  FTextHint = hint;
  viewport()->update();
}

void TMemo::ApplyMargins()
{
  // The document keeps its own margin on every side; the rest of the inner margin is the
  // viewport's.
  const int margin = int(document()->documentMargin());
  if (FPaddings)
    setViewportMargins(SPix(this, 12) - margin, SPix(this, 8) - margin, SPix(this, 8) - margin, 0);
  else
    setViewportMargins(0, 0, 0, 0);
}

void TMemo::paintEvent(QPaintEvent* event)
{
  QPlainTextEdit::paintEvent(event);
  if (hasFocus() || !document()->isEmpty() || FTextHint.trimmed().isEmpty())
    return;
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  painter.setFont(font());
  painter.setPen(ColorToQColor(clGrayText));
  const int margin = int(document()->documentMargin());
  const QPointF origin = contentOffset();
  painter.drawText(viewport()->rect().adjusted(int(origin.x()) + margin, int(origin.y()) + margin, -margin, 0),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FTextHint);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Backtab)
  {
    // The box itself would keep the focus (a tab is text here); backwards always leaves.
    QWidget::focusNextPrevChild(false);
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TMemo::focusInEvent(QFocusEvent* event)
{
  QPlainTextEdit::focusInEvent(event);
  viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
  QPlainTextEdit::focusOutEvent(event);
  viewport()->update();
}

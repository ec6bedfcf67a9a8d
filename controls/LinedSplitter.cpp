/*
 * Gives each handle of a splitter a one-pixel line along its top or left edge: QSplitter calls
 * createHandle when it needs a handle, and the handle returned paints itself.
 */
#include "controls/LinedSplitter.h"

#include "foundation/text/Colors.h"

#include <QPainter>

namespace
{
// A percentage for QColor::darker: a grey of 240 becomes 192.
constexpr int LineDarker = 125;
}  // namespace

TLinedSplitter::TLinedSplitter(Qt::Orientation Orientation, QWidget* Parent) : QSplitter(Orientation, Parent)
{
}

QSplitterHandle* TLinedSplitter::createHandle()
{
  return new TLinedSplitterHandle(orientation(), this);
}

TLinedSplitterHandle::TLinedSplitterHandle(Qt::Orientation Orientation, QSplitter* Parent)
  : QSplitterHandle(Orientation, Parent)
{
}

void TLinedSplitterHandle::paintEvent(QPaintEvent*)
{
  QPainter Painter(this);
  const QColor Band = palette().color(QPalette::Window);
  Painter.fillRect(rect(), Band);
  // Qt's styles give windows and scroll bars one colour, which would hide the line.
  QColor Line = ColorToQColor(clScrollBar);
  if (Line == Band)
    Line = Line.darker(LineDarker);
  Painter.setPen(Line);
  // A vertical splitter stacks its widgets, so its handles lie flat.
  if (orientation() == Qt::Vertical)
    Painter.drawLine(0, 0, width() - 1, 0);
  else
    Painter.drawLine(0, 0, 0, height() - 1);
}

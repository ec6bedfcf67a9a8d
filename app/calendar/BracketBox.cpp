#include "app/calendar/BracketBox.h"

#include "foundation/ui/Scaling.h"

#include <QPainter>

TBracketBox::TBracketBox(QWidget* parent) : QWidget(parent)
{
  setFixedWidth(SPix(this, 6));
}

void TBracketBox::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.setPen(QColor(LineColor & 0xFF, (LineColor >> 8) & 0xFF, (LineColor >> 16) & 0xFF));
  // The box spans both rows; the bracket runs from the middle of the one to the middle of the
  // other.
  const int right = width() - 1;
  const int top = height() / 4;
  const int bottom = height() - 1 - height() / 4;
  const QPoint corners[] = {{0, top}, {right, top}, {right, bottom}, {0, bottom}};
  painter.drawPolyline(corners, 4);
}

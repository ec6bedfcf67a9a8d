/*
 * Draws the current kind of tab stop in a small square and steps to the next kind on a left click.
 * Both ways of changing it repaint, but only the click calls OnChange, so a host can set the kind
 * without hearing back.
 */
#include "controls/RulerItemSelector.h"

#include "foundation/ui/Scaling.h"

#include <QMouseEvent>
#include <QPainter>

TRVRulerItemSelector::TRVRulerItemSelector(QWidget* parent) : QWidget(parent)
{
  setFixedSize(SPix(this, 15), SPix(this, 15));
  setCursor(Qt::PointingHandCursor);
}

QSize TRVRulerItemSelector::sizeHint() const
{
  return {SPix(this, 15), SPix(this, 15)};
}

void TRVRulerItemSelector::SetActiveItem(int item)
{
  const int shown = item >= 0 && item < riCount ? item : riLeftTab;
  if (shown == FActiveItem)
    return;
  FActiveItem = shown;
  update();
}

void TRVRulerItemSelector::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  // Wraps round: after riDecimalTab, (3 + 1) % 4 gives riLeftTab. The new kind is stored before
  // OnChange, so the handler reads it from ActiveItem.
  FActiveItem = (FActiveItem + 1) % riCount;
  update();
  if (OnChange)
    OnChange();
}

void TRVRulerItemSelector::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  // Half a pixel inwards, so the outline falls on pixel centres.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(box);
  // The tab stop's mark as the ruler draws it: a foot along the baseline and a stem up from
  // where the text aligns.
  const double unit = width() / 15.0;
  QPen pen(palette().color(QPalette::ButtonText), 2 * unit, Qt::SolidLine, Qt::SquareCap);
  painter.setPen(pen);
  const double base = 10.5 * unit, top = 4 * unit, left = 4 * unit, right = 11 * unit, middle = 7.5 * unit;
  const double stem = FActiveItem == riLeftTab ? left : FActiveItem == riRightTab ? right : middle;
  painter.drawLine(QPointF(stem, top), QPointF(stem, base));
  painter.drawLine(QPointF(left, base), QPointF(right, base));
  // Centred and decimal share the middle stem; this dot tells them apart.
  if (FActiveItem == riDecimalTab)
    painter.drawPoint(QPointF(right, top + 2 * unit));
}

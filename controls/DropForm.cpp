/*
 * Draws a drop zone and keeps its visible and active states in step with the drag. A host makes
 * the zones with MakeZone, places them with ShowInBounds and calls CheckMouse as the drag moves;
 * either call hides the zone once the left button is up. A plain mouse move over a leftover zone
 * hides it as well.
 */
#include "controls/DropForm.h"

#include "controls/DropIcons.h"
#include "controls/IconList.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace
{
constexpr qreal ZoneOpacity = 220.0 / 255.0;
const QColor ActiveColor(230, 242, 250);  // a pale blue
const QColor OutlineColor(192, 192, 192);
constexpr int IconGap = 10;
}

TDropForm::TDropForm(QWidget* parent) : QWidget(parent)
{
  setAttribute(Qt::WA_TranslucentBackground);
  // Without tracking, moves arrive only while a button is down, and mouseMoveEvent could not
  // notice that the drag is over.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  resize(687, 230);
  hide();
}

TDropForm* TDropForm::MakeZone(QWidget* host, int iconIndex, const QString& caption)
{
  auto* zone = new TDropForm(host);
  zone->SetIconIndex(iconIndex);
  zone->SetDropCaption(caption);
  zone->setAcceptDrops(true);
  // The zone has no drag handlers of its own; the host sees its events first, through the filter.
  zone->installEventFilter(host);
  return zone;
}

void TDropForm::ShowInBounds(int left, int top, int width, int height, Qt::MouseButtons buttons)
{
  if (!(buttons & Qt::LeftButton))
  {
    hide();
    return;
  }
  if (isVisible())
    return;
  setGeometry(left, top, width, height);
  raise();
  show();
}

void TDropForm::CheckMouse(Qt::MouseButtons buttons)
{
  if (!(buttons & Qt::LeftButton))
  {
    hide();
    return;
  }
  // Asks for the topmost widget at the cursor, so a zone covered by another widget is not active.
  const bool active = QApplication::widgetAt(QCursor::pos()) == this;
  if (active != FActive)
  {
    FActive = active;
    update();
  }
}

void TDropForm::mouseMoveEvent(QMouseEvent* event)
{
  // A plain mouse move means no drag goes on: a drag that ended elsewhere leaves no zone.
  if (!(event->buttons() & Qt::LeftButton))
    hide();
  QWidget::mouseMoveEvent(event);
}

void TDropForm::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.setOpacity(ZoneOpacity);
  DropPBPaint(painter);
}

void TDropForm::DropPBPaint(QPainter& painter)
{
  painter.setPen(OutlineColor);
  painter.setBrush(FActive ? ActiveColor : QColor(Qt::white));
  // The outline is drawn one pixel beyond the rectangle's size, so it is shrunk to keep the right
  // and bottom edges inside.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));

  QFont font = painter.font();
  font.setPointSizeF(12);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QFontMetrics metrics(font);
  const TIconList& icons = DropIconsIL();
  const bool hasIcon = FIconIndex >= 0 && FIconIndex < icons.Count();
  const int textWidth = FDropCaption.isEmpty() ? 0 : metrics.horizontalAdvance(FDropCaption);
  const int textHeight = FDropCaption.isEmpty() ? 0 : metrics.height();
  const int block = std::max(textHeight, icons.Height());

  int x = (width() - textWidth) / 2;
  if (hasIcon)
  {
    // Picture, gap and text are centred as one block: in a zone 300 wide, a 32 pixel picture and
    // 100 of text start at 79, the text at 121.
    x = (width() - textWidth - icons.Width() - IconGap) / 2;
    icons.Draw(painter, QPoint(x, (height() - icons.Height()) / 2), FIconIndex);
    x += IconGap + icons.Width();
  }
  if (!FDropCaption.isEmpty())
    painter.drawText(QRect(x, (height() - block) / 2, textWidth, block), Qt::AlignCenter | Qt::TextSingleLine,
                     FDropCaption);
}

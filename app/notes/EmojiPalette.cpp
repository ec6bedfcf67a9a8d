/*
 * Paints a grid of emoji pictures and turns pointer positions into indexes of a list it only
 * points to. Painting and the mouse handlers share PictureAt, so a cell without a picture is
 * neither drawn, highlighted nor clickable. FHot holds the highlighted index, or -1.
 */
#include "app/notes/EmojiPalette.h"

#include "app/notes/EmojiDialog.h"
#include "foundation/ui/Scaling.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{
constexpr int Cell = 30;
constexpr int Picture = 20;
}  // namespace

TEmojiPalette::TEmojiPalette(QWidget* parent) : QWidget(parent)
{
  setObjectName("EmojiTP");
  setMouseTracking(true);
}

void TEmojiPalette::SetEmojiList(const std::vector<TEmoji>* list)
{
  FList = list;
  // The old index may lie outside the new list or mean another picture.
  FHot = -1;
  update();
}

int TEmojiPalette::CellSize() const
{
  return SPix(this, Cell);
}

QSize TEmojiPalette::sizeHint() const
{
  return QSize(Columns, Rows) * CellSize();
}

QRect TEmojiPalette::CellRect(int column, int row) const
{
  return QRect(column * CellSize(), row * CellSize(), CellSize(), CellSize());
}

int TEmojiPalette::PictureAt(int column, int row) const
{
  // Without the column check, column 5 of row 0 would give index 5, the first picture of row 1.
  if (column < 0 || column >= Columns || row < 0 || row >= Rows)
    return -1;
  const int index = row * Columns + column;
  return FList && index < int(FList->size()) ? index : -1;
}

int TEmojiPalette::IndexAt(const QPoint& point) const
{
  // Integer division rounds toward zero, so x = -1 would otherwise land in column 0.
  if (point.x() < 0 || point.y() < 0)
    return -1;
  return PictureAt(point.x() / CellSize(), point.y() / CellSize());
}

void TEmojiPalette::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const int side = SPix(this, Picture);
  for (int row = 0; row < Rows; ++row)
    for (int column = 0; column < Columns; ++column)
    {
      const int index = PictureAt(column, row);
      if (index < 0)
        continue;
      const QRect cell = CellRect(column, row);
      if (index == FHot)
      {
        QColor hot = palette().color(QPalette::Highlight);
        hot.setAlpha(60);
        painter.fillRect(cell.adjusted(1, 1, -1, -1), hot);
      }
      const TEmoji& emoji = (*FList)[size_t(index)];
      // The larger picture wherever it is drawn larger than its small one.
      const bool large = !emoji.Picture2x.isNull() && side * devicePixelRatioF() > emoji.Picture.width();
      // In a 30-pixel cell at 0 the centre is 14; 14 - 9 puts the 20-pixel picture at 5, leaving 5
      // pixels on both sides.
      painter.drawImage(QRect(cell.center() - QPoint(side / 2 - 1, side / 2 - 1), QSize(side, side)),
                        large ? emoji.Picture2x : emoji.Picture);
    }
}

void TEmojiPalette::mouseMoveEvent(QMouseEvent* event)
{
  const int hot = IndexAt(event->position().toPoint());
  if (hot != FHot)
  {
    FHot = hot;
    update();
  }
}

void TEmojiPalette::mouseReleaseEvent(QMouseEvent* event)
{
  const int index = IndexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index >= 0 && OnCellClick)
    OnCellClick(index);
}

void TEmojiPalette::leaveEvent(QEvent*)
{
  FHot = -1;
  update();
}

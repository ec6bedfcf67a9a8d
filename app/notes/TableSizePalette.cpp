/*
 * Draws a grid on which the user points out a table size, with a label row and a command row below
 * it. CellAt turns the mouse position into a column and row, SetHotCell stores them and asks for a
 * repaint, and paintEvent takes the highlight and the label from them. A click goes to
 * OnCellClick, also from the two lower rows, so its receiver has to tell rows 7 and 8 from table
 * sizes.
 */
#include "app/notes/TableSizePalette.h"

#include "foundation/core/LangTexts.h"
#include "foundation/ui/Scaling.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{
constexpr int CancelText = /*lang*/ 11;
constexpr int MoreText = /*lang*/ 145;
constexpr int GridRows = 7, LabelRow = 7, CommandRow = 8;
const QColor Silver(0xC0, 0xC0, 0xC0);
}  // namespace

bool TableTPHighlighted(int column, int row, int hotColumn, int hotRow)
{
  // Hot cell (2, 1) lights columns 0 to 2 of rows 0 and 1, six cells. Column -1 stands for no hot
  // cell, and the two lower rows light none of the grid.
  return hotColumn >= 0 && hotRow >= 0 && hotRow < GridRows && column <= hotColumn && row <= hotRow;
}

QString TableTPLabelText(int hotColumn, int hotRow)
{
  if (hotRow == LabelRow || hotRow == CommandRow)
    return GetLangStr(CancelText);
  // Indexes count from 0, so cell (2, 1) reads "3 x 2", columns first.
  return QStringLiteral("%1 x %2").arg(hotColumn + 1).arg(hotRow + 1);
}

TTableSizePalette::TTableSizePalette(QWidget* parent) : QWidget(parent)
{
  setObjectName("TableTP");
  // Otherwise move events would come only with a button held down.
  setMouseTracking(true);
  setFixedSize(sizeHint());
}

int TTableSizePalette::CellSize() const
{
  return SPix(this, 24);
}

QSize TTableSizePalette::sizeHint() const
{
  // Room for the grown cells at the edges.
  return QSize(Columns * CellSize() + 6, Rows * CellSize() + 8);
}

QRect TTableSizePalette::CellRect(int column, int row) const
{
  return QRect(3 + column * CellSize(), 3 + row * CellSize(), CellSize(), CellSize());
}

bool TTableSizePalette::CellAt(const QPoint& point, int& column, int& row) const
{
  // Tested before dividing, because integer division rounds toward zero: with cells of 24 pixels,
  // x = 1 would give -2 / 24 = 0 and pass for column 0.
  if (point.x() < 3 || point.y() < 3)
    return false;
  column = (point.x() - 3) / CellSize();
  row = (point.y() - 3) / CellSize();
  // The lower rows are one target each, so every position along them gives the same column.
  if (row >= LabelRow)
    column = Columns - 1;
  return column < Columns && row < Rows;
}

void TTableSizePalette::SetHotCell(int column, int row)
{
  // Moves within one cell end here without a repaint.
  if (column == FHotColumn && row == FHotRow)
    return;
  FHotColumn = column;
  FHotRow = row;
  update();
}

void TTableSizePalette::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  const QPalette& colors = palette();
  painter.fillRect(rect(), colors.color(QPalette::Base));
  for (int row = 0; row < GridRows; ++row)
    for (int column = 0; column < Columns; ++column)
    {
      const QRect cell = CellRect(column, row).adjusted(1, 1, -1, -1);
      painter.setPen(Silver);
      painter.setBrush(TableTPHighlighted(column, row, FHotColumn, FHotRow) ? colors.color(QPalette::Highlight)
                                                                            : colors.color(QPalette::Base));
      // A one-pixel outline reaches a pixel beyond the rectangle's size, hence the smaller width
      // and height.
      painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
  // The label and command rows span the palette.
  const QRect label(3, CellRect(0, LabelRow).top(), Columns * CellSize(), CellSize());
  const bool onLabel = FHotRow == LabelRow;
  if (onLabel)
    painter.fillRect(label, colors.color(QPalette::Highlight));
  painter.setPen(colors.color(onLabel ? QPalette::HighlightedText : QPalette::Text));
  painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, TableTPLabelText(FHotColumn, FHotRow));
  const QRect command(3, CellRect(0, CommandRow).top(), Columns * CellSize(), CellSize() + 2);
  const bool onCommand = FHotRow == CommandRow;
  if (onCommand)
    painter.fillRect(command, colors.color(QPalette::Highlight));
  painter.setPen(colors.color(onCommand ? QPalette::HighlightedText : QPalette::Text));
  painter.drawText(command, Qt::AlignCenter | Qt::TextSingleLine, GetLangStr(MoreText));
  // Drawn after the highlight, which would otherwise cover this line.
  painter.fillRect(QRect(command.left() + 1, command.top(), command.width() - 2, 1), Silver);
}

void TTableSizePalette::mouseMoveEvent(QMouseEvent* event)
{
  int column = -1, row = 0;
  if (!CellAt(event->position().toPoint(), column, row))
  {
    // CellAt writes both values even when it returns false, so they are set back to no cell.
    column = -1;
    row = 0;
  }
  SetHotCell(column, row);
}

void TTableSizePalette::leaveEvent(QEvent*)
{
  SetHotCell(-1, 0);
}

void TTableSizePalette::mouseReleaseEvent(QMouseEvent* event)
{
  int column = -1, row = 0;
  // Goes by the point of release, not the hot cell, so letting go outside the palette calls
  // nothing.
  if (event->button() == Qt::LeftButton && CellAt(event->position().toPoint(), column, row) && OnCellClick)
    OnCellClick(column, row);
}

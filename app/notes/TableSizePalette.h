#pragma once

#include <QWidget>
#include <functional>

// The table-size palette of the note toolbar's table menu: 8 columns by 9 rows of cells.
// Rows 0 to 6 are the size grid (row r, column c: a table of r + 1 rows by c + 1 columns), row 7
// names the size under the pointer and row 8 opens the table dialog. Moving over the grid
// highlights the block from the top-left cell to the cell under the pointer.
class TTableSizePalette : public QWidget
{
  Q_OBJECT

public:
  static constexpr int Columns = 8, Rows = 9;
  explicit TTableSizePalette(QWidget* parent = nullptr);

  // The cell under the pointer; without one the column is -1 and the row 0.
  int HotColumn() const { return FHotColumn; }
  int HotRow() const { return FHotRow; }
  void SetHotCell(int column, int row);
  // The cell at a point of the palette, false off the cells.
  bool CellAt(const QPoint& point, int& column, int& row) const;
  QRect CellRect(int column, int row) const;

  // A cell was clicked.
  std::function<void(int column, int row)> OnCellClick;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  int CellSize() const;
  int FHotColumn = -1, FHotRow = 0;
};

// Whether grid cell (column, row) is highlighted for the hot cell: a hot cell in the grid and
// the cell inside the block up to it.
bool TableTPHighlighted(int column, int row, int hotColumn, int hotRow);
// The label row's text: the size "columns x rows" of the hot cell, or Cancel's text while the
// pointer is on the label or command row.
QString TableTPLabelText(int hotColumn, int hotRow);

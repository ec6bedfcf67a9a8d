/*
 * Carries out the table commands of a note on a QTextTable: inserting, deleting, merging,
 * splitting, aligning, sorting, and reading or writing widths, borders and spacing. Most commands
 * start from TableSelectionBounds, which turns the cursor into a rectangle of grid places, and the
 * merging ones ask CanMergeCells whether that rectangle cuts through a merged cell. Edits made of
 * several steps run inside one edit block so that they undo together, and the caret is placed
 * again after the grid has changed. Row and column numbers are grid places, not cells, so code
 * that wants each cell once tests StartsAt.
 */
#include "richtext/TableCommands.h"

#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <algorithm>
#include <numeric>
#include <vector>

namespace
{
// Whether the cell at (row, column) begins there: a merged cell covers other places too.
bool StartsAt(const QTextTableCell& cell, int row, int column)
{
  return cell.isValid() && cell.row() == row && cell.column() == column;
}

// The cells that begin inside the bounds, row by row.
std::vector<QTextTableCell> CellsIn(const TTableBounds& bounds)
{
  // A merged cell that reaches into the bounds from above or from the left is left out, because it
  // begins elsewhere; one that begins inside counts once, however many places it covers.
  std::vector<QTextTableCell> cells;
  for (int row = bounds.TopRow; row < bounds.TopRow + bounds.RowSpan; ++row)
    for (int column = bounds.LeftColumn; column < bounds.LeftColumn + bounds.ColumnSpan; ++column)
      if (const QTextTableCell cell = bounds.Table->cellAt(row, column); StartsAt(cell, row, column))
        cells.push_back(cell);
  return cells;
}

// Removes count rows (or columns) from first. Qt's own removal loses its count of rows or
// columns when a merged cell reaches into the ones removed, so such cells are split first and
// what is left of them outside is merged again.
void RemoveLines(QTextTable& table, bool rows, int first, int count)
{
  // Place and size are kept as plain numbers, since the splitting and removing below change the
  // grid that a cell handle would refer to.
  struct TMerged
  {
    int Row, Column, RowSpan, ColumnSpan;
  };
  std::vector<TMerged> merged;
  for (int row = 0; row < table.rows(); ++row)
    for (int column = 0; column < table.columns(); ++column)
    {
      const QTextTableCell cell = table.cellAt(row, column);
      if (!StartsAt(cell, row, column) || (cell.rowSpan() == 1 && cell.columnSpan() == 1))
        continue;
      // From here on only the direction of removal matters: start and span are the cell's first
      // line and its number of lines that way. A cell is kept in the list when [start, start +
      // span) overlaps [first, first + count).
      const int start = rows ? row : column, span = rows ? cell.rowSpan() : cell.columnSpan();
      if (start < first + count && start + span > first)
        merged.push_back({row, column, cell.rowSpan(), cell.columnSpan()});
    }
  for (const TMerged& cell : merged)
    table.splitCell(cell.Row, cell.Column, 1, 1);
  if (rows)
    table.removeRows(first, count);
  else
    table.removeColumns(first, count);
  // Works out in numbers what remains of each cell. With rows 2 and 3 removed, a cell on rows 1 to
  // 4 keeps its start and shrinks from 4 rows to 2; one on rows 3 to 5 loses a single row and now
  // starts at row 2.
  for (TMerged cell : merged)
  {
    int& start = rows ? cell.Row : cell.Column;
    int& span = rows ? cell.RowSpan : cell.ColumnSpan;
    // The overlap has to be taken from the old start and span, so it comes before either is
    // changed through the references.
    const int removed = qMin(start + span, first + count) - qMax(start, first);
    span -= removed;
    // A listed cell starts before first + count, so one that started past first has lost its upper
    // or left part, and the rest of it moves up to first.
    if (start > first)
      start = qMax(first, start - count);
    // A cell that lay wholly inside the removed lines ends with span 0 and is dropped; one reduced
    // to a single place needs no merge.
    if (span > 0 && (cell.RowSpan > 1 || cell.ColumnSpan > 1))
      table.mergeCells(cell.Row, cell.Column, cell.RowSpan, cell.ColumnSpan);
  }
}

// Rows and columns in which no cell begins (every place covered from above or from the left)
// go; the cells over them shrink.
void DeleteEmptyRowsAndColumns(QTextTable& table)
{
  // Runs from the last row to the first, so a removal doesn't shift the rows still to be looked
  // at. The last remaining row is kept whatever it holds.
  for (int row = table.rows() - 1; row >= 0 && table.rows() > 1; --row)
  {
    bool empty = true;
    // A place covered from above answers with the row where its cell begins, so the row is empty
    // only when each of its places names an earlier row.
    for (int column = 0; column < table.columns() && empty; ++column)
      empty = table.cellAt(row, column).row() != row;
    if (empty)
      RemoveLines(table, true, row, 1);
  }
  // Columns come after rows and are judged on the grid as the row removals left it.
  for (int column = table.columns() - 1; column >= 0 && table.columns() > 1; --column)
  {
    bool empty = true;
    for (int row = 0; row < table.rows() && empty; ++row)
      empty = table.cellAt(row, column).column() != column;
    if (empty)
      RemoveLines(table, false, column, 1);
  }
}

// Row and column are limited to the present grid, as the callers pass places from before the edit:
// row 3 of a table that now has three rows gives row 2. A covered place leads to the start of the
// cell over it.
void PutCaretInCell(QTextCursor& cursor, QTextTable& table, int row, int column)
{
  const QTextTableCell cell = table.cellAt(qMin(row, table.rows() - 1), qMin(column, table.columns() - 1));
  if (cell.isValid())
    cursor.setPosition(cell.firstCursorPosition().position());
}

// The group sizes that part count places into parts groups, the first ones one larger.
std::vector<int> Distribute(int count, int parts)
{
  // For example, 7 places in 3 parts give 3, 2 and 2. The sizes add up to count; parts must be at
  // least 1, as it divides.
  std::vector<int> sizes(size_t(parts), count / parts);
  for (int i = 0; i < count % parts; ++i)
    ++sizes[size_t(i)];
  return sizes;
}

// Inserts count columns before `at` and widens over them every cell outside rows [top, top +
// rows) that ends just before it, so that only the cells of those rows gain places.
void InsertColumnsBeside(QTextTable& table, int at, int count, int top, int rows)
{
  struct TWiden
  {
    int Row, Column, RowSpan, ColumnSpan;
  };
  // The cells are noted before the insertion, while `at` - 1 is still their last column, and
  // merged afterwards over the new places.
  std::vector<TWiden> widen;
  for (int row = 0; row < table.rows(); ++row)
  {
    if (row >= top && row < top + rows)
      continue;
    const QTextTableCell cell = table.cellAt(row, at - 1);
    // The row test notes a cell of several rows once, at its first row. A cell that runs on past
    // `at` is not noted, because the new columns fall inside it and Qt widens it itself.
    if (cell.row() == row && cell.column() + cell.columnSpan() == at)
      widen.push_back({row, cell.column(), cell.rowSpan(), cell.columnSpan()});
  }
  table.insertColumns(at, count);
  // Splitting a single cell of column 0 into three gives `at` 1 and count 2: a plain cell of
  // column 0 in another row grows from one column to three, so the table still looks the same
  // there.
  for (const TWiden& cell : widen)
    table.mergeCells(cell.Row, cell.Column, cell.RowSpan, cell.ColumnSpan + count);
}

// The same for rows: inserts count rows before `at` and deepens the cells outside columns [left,
// left + columns) that end just above it. After columns were inserted for the same split, columns
// must include them, or the new places would be taken for neighbours and deepened.
void InsertRowsBeside(QTextTable& table, int at, int count, int left, int columns)
{
  struct TDeepen
  {
    int Row, Column, RowSpan, ColumnSpan;
  };
  std::vector<TDeepen> deepen;
  for (int column = 0; column < table.columns(); ++column)
  {
    if (column >= left && column < left + columns)
      continue;
    const QTextTableCell cell = table.cellAt(at - 1, column);
    if (cell.column() == column && cell.row() + cell.rowSpan() == at)
      deepen.push_back({cell.row(), column, cell.rowSpan(), cell.columnSpan()});
  }
  table.insertRows(at, count);
  for (const TDeepen& cell : deepen)
    table.mergeCells(cell.Row, cell.Column, cell.RowSpan + count, cell.ColumnSpan);
}

// A selection from the first to the last position inside the cell, so that removing or copying it
// leaves the cell itself in place.
QTextCursor CellContents(const QTextTableCell& cell)
{
  QTextCursor cursor = cell.firstCursorPosition();
  cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return cursor;
}

// The number a sort compares: read by the user's locale first, then in the plain form with a
// decimal point. With a decimal comma in the locale, "1,5" is 1.5. Empty text and words count as 0
// and so sort among the zeros.
double NumberOf(const QString& text)
{
  bool ok = false;
  const QString trimmed = text.trimmed();
  double value = QLocale().toDouble(trimmed, &ok);
  if (!ok)
    value = trimmed.toDouble(&ok);
  return ok ? value : 0;
}
}  // namespace

// The selected rectangle of cells or, when no whole cells are selected, the places of the cell at
// the caret, which are several for a merged cell. Outside a table, Table stays null, which callers
// have to check.
TTableBounds TableSelectionBounds(const QTextCursor& cursor)
{
  TTableBounds bounds;
  bounds.Table = cursor.currentTable();
  if (!bounds.Table)
    return bounds;
  int firstRow = -1, rows = 0, firstColumn = -1, columns = 0;
  cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
  if (firstRow >= 0 && rows > 0 && columns > 0)
  {
    bounds.TopRow = firstRow;
    bounds.RowSpan = rows;
    bounds.LeftColumn = firstColumn;
    bounds.ColumnSpan = columns;
    return bounds;
  }
  const QTextTableCell cell = bounds.Table->cellAt(cursor.position());
  if (cell.isValid())
  {
    bounds.TopRow = cell.row();
    bounds.RowSpan = cell.rowSpan();
    bounds.LeftColumn = cell.column();
    bounds.ColumnSpan = cell.columnSpan();
  }
  return bounds;
}

// Each cell met in the bounds must lie wholly inside them. For rows 0 and 1, a cell on rows 1 and
// 2 ends at 3, past the bottom 2, and the answer is no. A single cell passes, which the split
// command relies on.
bool CanMergeCells(const TTableBounds& bounds)
{
  if (!bounds.Valid())
    return false;
  const int bottom = bounds.TopRow + bounds.RowSpan, right = bounds.LeftColumn + bounds.ColumnSpan;
  for (int row = bounds.TopRow; row < bottom; ++row)
    for (int column = bounds.LeftColumn; column < right; ++column)
    {
      const QTextTableCell cell = bounds.Table->cellAt(row, column);
      if (!cell.isValid() || cell.row() < bounds.TopRow || cell.column() < bounds.LeftColumn ||
          cell.row() + cell.rowSpan() > bottom || cell.column() + cell.columnSpan() > right)
        return false;
    }
  return true;
}

// What the table commands can do at the cursor; outside a table the state is returned with its
// defaults.
TTableCommandState TableCommandState(const QTextCursor& cursor)
{
  TTableCommandState state;
  const TTableBounds bounds = TableSelectionBounds(cursor);
  if (!bounds.Valid())
    return state;
  const QTextTable& table = *bounds.Table;
  state.Modify = true;
  // Rows can be deleted only when the bounds run over the table's full width, and columns only
  // over its full height.
  state.DelRows = bounds.LeftColumn == 0 && bounds.ColumnSpan == table.columns();
  state.DelCols = bounds.TopRow == 0 && bounds.RowSpan == table.rows();

  const std::vector<QTextTableCell> cells = CellsIn(bounds);
  state.VAlignEnabled = true;
  // An alignment is shown as set only when all the cells share it. A cell with none of the three
  // counts as another kind, so it keeps the other cells' alignment from being shown.
  bool top = false, middle = false, bottom = false, other = false;
  for (const QTextTableCell& cell : cells)
    switch (cell.format().verticalAlignment())
    {
    case QTextCharFormat::AlignTop: top = true; break;
    case QTextCharFormat::AlignMiddle: middle = true; break;
    case QTextCharFormat::AlignBottom: bottom = true; break;
    default: other = true; break;
    }
  const int kinds = int(top) + int(middle) + int(bottom) + int(other);
  state.AlignTop = kinds == 1 && top;
  state.AlignMiddle = kinds == 1 && middle;
  state.AlignBottom = kinds == 1 && bottom;

  const bool mergeable = CanMergeCells(bounds);
  // Mergeable bounds aren't enough for a merge, as one cell alone is mergeable too; at least two
  // cells must begin there.
  state.Merge = cells.size() > 1 && mergeable;
  state.SplitVisible = cells.size() == 1;
  if (state.SplitVisible)
  {
    state.SplitRow = cells.front().row();
    state.SplitColumn = cells.front().column();
  }
  // Splitting needs either one cell that fills the bounds exactly or several that can first be
  // merged into one, as TableSplitCellsExecute does.
  const QTextTableCell main = table.cellAt(bounds.TopRow, bounds.LeftColumn);
  state.SplitEnabled = (StartsAt(main, bounds.TopRow, bounds.LeftColumn) && main.rowSpan() == bounds.RowSpan &&
                        main.columnSpan() == bounds.ColumnSpan) ||
                       mergeable;
  return state;
}

// Inserts a table of at least one row and one column, with a thin solid border shared between the
// cells; TableCellSpacing reads this format as -1.
QTextTable* InsertNoteTable(QTextCursor& cursor, int rows, int columns)
{
  QTextTableFormat format;
  format.setBorder(1);
  format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setBorderCollapse(true);
  format.setCellSpacing(0);
  format.setCellPadding(2);
  return cursor.insertTable(qMax(1, rows), qMax(1, columns), format);
}

// The sign of the width tells its unit: below 0 it is per cent of the available width (-50 is 50
// %, at most 100 %), above 0 pixels, and 0 leaves the width to the layout. TableWidth reads it
// back the same way.
void SetTableWidth(QTextTable& table, int width)
{
  QTextTableFormat format = table.format();
  if (width < 0)
  {
    format.setWidth(QTextLength(QTextLength::PercentageLength, qMin(100, -width)));
    // Columns of fixed widths would keep the table at their sum: they become their shares.
    QList<QTextLength> columns = format.columnWidthConstraints();
    double fixed = 0;
    for (const QTextLength& column : columns)
      fixed += column.type() == QTextLength::FixedLength ? column.rawValue() : 0;
    // Fixed columns of 100 and 300 pixels become 25 and 75 per cent. Columns of another type keep
    // their constraint, and with no fixed width there is no division by 0.
    if (fixed > 0)
      for (QTextLength& column : columns)
        if (column.type() == QTextLength::FixedLength)
          column = QTextLength(QTextLength::PercentageLength, column.rawValue() * 100 / fixed);
    format.setColumnWidthConstraints(columns);
  }
  else if (width > 0)
    format.setWidth(QTextLength(QTextLength::FixedLength, width));
  else
    format.setWidth(QTextLength());
  table.setFormat(format);
}

int TableWidth(const QTextTable& table)
{
  const QTextLength width = table.format().width();
  if (width.type() == QTextLength::PercentageLength)
    return -qRound(width.rawValue());
  if (width.type() == QTextLength::FixedLength)
    return qRound(width.rawValue());
  return 0;
}

// The table's own border colour, or an invalid colour when it has none. Qt's default border colour
// counts as none, because that is what SetTableBorderColor writes for an invalid colour.
QColor TableBorderColor(const QTextTableFormat& format)
{
  const QColor color = format.hasProperty(QTextFormat::FrameBorderBrush) ? format.borderBrush().color() : QColor();
  return color == QTextTableFormat().borderBrush().color() ? QColor() : color;
}

void SetTableBorderColor(QTextTableFormat& format, const QColor& color)
{
  format.setBorderBrush(color.isValid() ? color : QTextTableFormat().borderBrush().color());
}

// The cell's width in the signed form of SetTableWidth, summed over the columns it spans; 0 when
// the columns have no constraints or mix types.
int CellBestWidth(const QTextTable& table, const QTextTableCell& cell)
{
  const QList<QTextLength> columns = table.format().columnWidthConstraints();
  const int first = cell.column(), last = cell.column() + qMax(1, cell.columnSpan());
  if (first < 0 || last > columns.size())
    return 0;
  const QTextLength::Type type = columns[first].type();
  double sum = 0;
  for (int column = first; column < last; ++column)
  {
    if (columns[column].type() != type)
      return 0;
    sum += columns[column].rawValue();
  }
  // A fixed width is at least 1 and a percentage stays within 1 to 100, so that rounding can't
  // turn a set width into 0, which means none. Two columns of 60 per cent give -100.
  if (type == QTextLength::FixedLength)
    return qMax(1, qRound(sum));
  if (type == QTextLength::PercentageLength)
    return -qBound(1, qRound(sum), 100);
  return 0;
}

// Shares the width evenly among the columns the cell spans: 90 pixels over three columns gives 30
// each, -50 over two gives 25 per cent each, and 0 clears them. Constraints belong to columns, so
// the other cells of these columns change with it.
void SetCellBestWidth(QTextTable& table, const QTextTableCell& cell, int width)
{
  QTextTableFormat format = table.format();
  QList<QTextLength> columns = format.columnWidthConstraints();
  // A table may hold fewer constraints than columns. Without the filling up, the loop below would
  // stop at the end of the list and leave the width unset.
  while (columns.size() < table.columns())
    columns << QTextLength();
  const int span = qMax(1, cell.columnSpan());
  QTextLength each;
  if (width > 0)
    each = QTextLength(QTextLength::FixedLength, double(width) / span);
  else if (width < 0)
    each = QTextLength(QTextLength::PercentageLength, double(qMin(100, -width)) / span);
  for (int column = cell.column(); column < cell.column() + span && column < columns.size(); ++column)
    columns[column] = each;
  format.setColumnWidthConstraints(columns);
  table.setFormat(format);
}

namespace
{
// Left, top, right, bottom: the order of the sides in the arrays of visible sides and in
// CellSideBrushes, which are read with the same index.
constexpr QTextFormat::Property CellSideStyles[4] = {
  QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellRightBorderStyle,
  QTextFormat::TableCellBottomBorderStyle};
constexpr QTextFormat::Property CellSideBrushes[4] = {
  QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellRightBorderBrush,
  QTextFormat::TableCellBottomBorderBrush};
}  // namespace

// A side without a style of its own follows the table and counts as visible; only an explicit
// "none" hides it.
std::array<bool, 4> CellVisibleSides(const QTextTableCell& cell)
{
  const QTextCharFormat format = cell.format();
  std::array<bool, 4> sides;
  for (size_t side = 0; side < 4; ++side)
    sides[side] = !format.hasProperty(CellSideStyles[side]) ||
                  format.intProperty(CellSideStyles[side]) != QTextFrameFormat::BorderStyle_None;
  return sides;
}

namespace
{
// Qt draws a side's own colour only with a style of its own: a drawn side of a cell with its
// own colour is solid, one without follows the table, a hidden one has none.
void SetCellSides(QTextTableCell& cell, const std::array<bool, 4>& sides, const QColor& color)
{
  QTextCharFormat format = cell.format();
  for (size_t side = 0; side < 4; ++side)
  {
    // The colour is written to hidden sides too. CellBorderColor therefore still finds it when all
    // four are hidden, and sides shown again get it back.
    if (color.isValid())
      format.setProperty(CellSideBrushes[side], QBrush(color));
    else
      format.clearProperty(CellSideBrushes[side]);
    if (!sides[side])
      format.setProperty(CellSideStyles[side], int(QTextFrameFormat::BorderStyle_None));
    else if (color.isValid())
      format.setProperty(CellSideStyles[side], int(QTextFrameFormat::BorderStyle_Solid));
    else
      format.clearProperty(CellSideStyles[side]);
  }
  cell.setFormat(format);
}
}  // namespace

// Passes the present colour along, as SetCellSides writes both and would otherwise clear it.
void SetCellVisibleSides(QTextTableCell& cell, const std::array<bool, 4>& sides)
{
  SetCellSides(cell, sides, CellBorderColor(cell));
}

// The first side with a brush answers for the cell, since SetCellSides gives all four the same
// one; invalid when no side has a colour.
QColor CellBorderColor(const QTextTableCell& cell)
{
  const QTextCharFormat format = cell.format();
  for (const QTextFormat::Property side : CellSideBrushes)
    if (format.hasProperty(side))
      return format.brushProperty(side).color();
  return QColor();
}

// The counterpart of SetCellVisibleSides: keeps which sides are drawn and changes the colour. An
// invalid colour hands the drawn sides back to the table's border.
void SetCellBorderColor(QTextTableCell& cell, const QColor& color)
{
  SetCellSides(cell, CellVisibleSides(cell), color);
}

// Cells set apart give their spacing, 0 or more; cells sharing borders give the border's width as
// a negative number, or 0 when no border is drawn.
int TableCellSpacing(const QTextTable& table)
{
  const QTextTableFormat format = table.format();
  if (format.borderCollapse())
    return -qRound(format.borderStyle() == QTextFrameFormat::BorderStyle_None ? 0.0 : format.border());
  return qRound(format.cellSpacing());
}

// Of a negative spacing only the sign counts: it makes the cells share their borders, while the
// border's width stays as it was.
void SetTableCellSpacing(QTextTable& table, int spacing)
{
  QTextTableFormat format = table.format();
  format.setBorderCollapse(spacing < 0);
  format.setCellSpacing(qMax(0, spacing));
  table.setFormat(format);
}

// Gives every column the same fixed width and replaces all earlier constraints.
void SetColumnWidths(QTextTable& table, int pixels)
{
  QTextTableFormat format = table.format();
  format.setColumnWidthConstraints(QList<QTextLength>(table.columns(), QTextLength(QTextLength::FixedLength, pixels)));
  table.setFormat(format);
}

// Inserts or deletes rows and columns by the bounds, so with three rows selected "below" means
// below the third, and inserting adds one line. False when the cursor is in no table or the tag is
// not one of these commands.
bool TableModifyExecute(QTextCursor& cursor, int tag)
{
  const TTableBounds bounds = TableSelectionBounds(cursor);
  if (!bounds.Valid())
    return false;
  QTextTable& table = *bounds.Table;
  // Every row, or every column, of the table: the table goes. Columns are counted as the
  // table has them; a row of merged cells holds fewer cells than that.
  if ((tag == tcDelRows && bounds.RowSpan == table.rows()) || (tag == tcDelCols && bounds.ColumnSpan == table.columns()))
  {
    // The selection starts before the table's first position and ends after its last, so the table
    // itself goes and not just its text. After the removal, table must not be used; the caret
    // comes from the helper cursor.
    QTextCursor whole(table.document());
    whole.setPosition(table.firstPosition() - 1);
    whole.setPosition(table.lastPosition() + 1, QTextCursor::KeepAnchor);
    whole.removeSelectedText();
    cursor.setPosition(whole.position());
    return true;
  }
  // A cursor of its own holds the edit block, which joins the splits, removals and merges of
  // RemoveLines into one step to undo. Every way out from here has to end it.
  QTextCursor edit(table.document());
  edit.beginEditBlock();
  switch (tag)
  {
  case tcInsRowAbove: table.insertRows(bounds.TopRow, 1); break;
  case tcInsRowBelow: table.insertRows(bounds.TopRow + bounds.RowSpan, 1); break;
  case tcInsColLeft: table.insertColumns(bounds.LeftColumn, 1); break;
  case tcInsColRight: table.insertColumns(bounds.LeftColumn + bounds.ColumnSpan, 1); break;
  case tcDelRows: RemoveLines(table, true, bounds.TopRow, bounds.RowSpan); break;
  case tcDelCols: RemoveLines(table, false, bounds.LeftColumn, bounds.ColumnSpan); break;
  default: edit.endEditBlock(); return false;
  }
  edit.endEditBlock();
  // The caret's cell may be gone; it goes to the line that moved into the deleted place, or to the
  // last one when the end was deleted.
  if (tag == tcDelRows || tag == tcDelCols)
    PutCaretInCell(cursor, table, bounds.TopRow, bounds.LeftColumn);
  return true;
}

bool TableVAlignExecute(QTextCursor& cursor, int tag)
{
  QTextCharFormat::VerticalAlignment alignment;
  // The tag is settled first, so an unknown one returns before the document is touched.
  switch (tag)
  {
  case tcAlignTop: alignment = QTextCharFormat::AlignTop; break;
  case tcAlignMiddle: alignment = QTextCharFormat::AlignMiddle; break;
  case tcAlignBottom: alignment = QTextCharFormat::AlignBottom; break;
  default: return false;
  }
  const TTableBounds bounds = TableSelectionBounds(cursor);
  if (!bounds.Valid())
    return false;
  QTextCursor edit(bounds.Table->document());
  edit.beginEditBlock();
  // The copy of the cell is only a handle: setFormat on it changes the document.
  for (QTextTableCell cell : CellsIn(bounds))
  {
    QTextCharFormat format = cell.format();
    format.setVerticalAlignment(alignment);
    cell.setFormat(format);
  }
  edit.endEditBlock();
  return true;
}

// Merges the bounds into one cell, then drops the lines this left without a cell of their own.
// Merging both cells of a table with two rows and one column leaves one row, not a cell two rows
// high.
bool TableMergeCellsExecute(QTextCursor& cursor)
{
  const TTableBounds bounds = TableSelectionBounds(cursor);
  if (!bounds.Valid() || (bounds.RowSpan == 1 && bounds.ColumnSpan == 1) || !CanMergeCells(bounds))
    return false;
  QTextTable& table = *bounds.Table;
  QTextCursor edit(table.document());
  edit.beginEditBlock();
  table.mergeCells(bounds.TopRow, bounds.LeftColumn, bounds.RowSpan, bounds.ColumnSpan);
  DeleteEmptyRowsAndColumns(table);
  edit.endEditBlock();
  PutCaretInCell(cursor, table, bounds.TopRow, bounds.LeftColumn);
  return true;
}

// Makes the bounds into columns by rows parts, merging them into one cell first when they cover
// several places. Bounds that cut a merged cell and part counts below 1 are refused before any
// edit.
bool TableSplitCellsExecute(QTextCursor& cursor, int columns, int rows)
{
  const TTableBounds bounds = TableSelectionBounds(cursor);
  if (!bounds.Valid() || columns < 1 || rows < 1 || !CanMergeCells(bounds))
    return false;
  QTextTable& table = *bounds.Table;
  const int top = bounds.TopRow, left = bounds.LeftColumn;
  QTextCursor edit(table.document());
  edit.beginEditBlock();
  if (bounds.RowSpan > 1 || bounds.ColumnSpan > 1)
    table.mergeCells(top, left, bounds.RowSpan, bounds.ColumnSpan);
  const int rowSpan = bounds.RowSpan, columnSpan = bounds.ColumnSpan;
  // More parts than places: places are added inside the cell, the cells beside it grow over
  // them.
  if (columns > columnSpan)
    InsertColumnsBeside(table, left + columnSpan, columns - columnSpan, top, rowSpan);
  // Width and height are the block's size in places after the insertions. InsertRowsBeside gets
  // this width, so the columns just added count as part of the cell and not as its neighbours.
  const int width = qMax(columns, columnSpan);
  if (rows > rowSpan)
    InsertRowsBeside(table, top + rowSpan, rows - rowSpan, left, width);
  const int height = qMax(rows, rowSpan);
  // One part is just the merge made above, so nothing is left to divide.
  if (columns == 1 && rows == 1)
  {
    edit.endEditBlock();
    PutCaretInCell(cursor, table, top, left);
    return true;
  }
  // One cell a place, then the places grouped into the parts; the text stays in the first.
  if (rowSpan > 1 || columnSpan > 1)
    table.splitCell(top, left, 1, 1);
  // The sizes add up to the block's height and width, so the loops cover it without gaps. A cell
  // three columns wide split in two gives parts of 2 and 1 columns.
  const std::vector<int> rowSizes = Distribute(height, rows), columnSizes = Distribute(width, columns);
  int row = top;
  for (const int rowSize : rowSizes)
  {
    int column = left;
    for (const int columnSize : columnSizes)
    {
      if (rowSize > 1 || columnSize > 1)
        table.mergeCells(row, column, rowSize, columnSize);
      column += columnSize;
    }
    row += rowSize;
  }
  // Grouping can leave lines where no cell begins: a table of one row whose single cell spans four
  // columns, split in two, has cells at columns 0 and 2 only; columns 1 and 3 go, and two plain
  // columns remain.
  DeleteEmptyRowsAndColumns(table);
  edit.endEditBlock();
  PutCaretInCell(cursor, table, top, left);
  return true;
}

// Moves the caret to the start of the next or previous cell in reading order; false outside a
// table and when there is no further cell, with the caret left where it was.
bool MoveToNextCell(QTextCursor& cursor, bool backward)
{
  QTextTable* table = cursor.currentTable();
  if (!table)
    return false;
  const QTextTableCell cell = table->cellAt(cursor.position());
  const int places = table->rows() * table->columns();
  // Places are numbered row by row: in a table of three columns, row 1, column 2 is place 5, and
  // place 6 is the start of row 2. Places covered by a merged cell are stepped over by the
  // StartsAt test.
  const int here = cell.row() * table->columns() + cell.column();
  for (int place = here + (backward ? -1 : 1); place >= 0 && place < places; place += backward ? -1 : 1)
  {
    const int row = place / table->columns(), column = place % table->columns();
    if (const QTextTableCell next = table->cellAt(row, column); StartsAt(next, row, column))
    {
      cursor.setPosition(next.firstCursorPosition().position());
      return true;
    }
  }
  return false;
}

bool GetRangeOfRowsForSorting(const QTextCursor& cursor, int& firstRow, int& lastRow)
{
  const TTableBounds bounds = TableSelectionBounds(cursor);
  if (!bounds.Table)
    return false;
  // Asks the cursor again because the bounds fall back to the caret's cell, and a merged cell
  // several rows high would then pass for a selection of rows. With fewer than two rows selected,
  // the whole table is sorted.
  int selectedRow = -1, rows = 0, column = -1, columns = 0;
  cursor.selectedTableCells(&selectedRow, &rows, &column, &columns);
  if (selectedRow >= 0 && rows > 1)
  {
    firstRow = selectedRow;
    lastRow = selectedRow + rows - 1;
  }
  else
  {
    firstRow = 0;
    lastRow = bounds.Table->rows() - 1;
  }
  return true;
}

// Rows can change places only if no cell crosses from one to another. The span test finds cells
// reaching down, the row test those reaching in from above firstRow; cells merged across columns
// are allowed.
bool CanSortTable(const QTextTable& table, int firstRow, int lastRow)
{
  if (firstRow < 0 || lastRow >= table.rows() || firstRow > lastRow)
    return false;
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = 0; column < table.columns(); ++column)
      if (const QTextTableCell cell = table.cellAt(row, column); cell.rowSpan() > 1 || cell.row() != row)
        return false;
  return true;
}

QString CellText(const QTextTableCell& cell)
{
  return cell.isValid() ? CellContents(cell).selection().toPlainText() : QString();
}

// One name per column, from the table's first row: its number counted from 1 and the first line of
// the text. "Price" over a second line in the second column gives "2: Price..."; an empty or
// covered place gives the number alone.
QStringList TableSortColumnNames(const QTextTable& table)
{
  QStringList names;
  for (int column = 0; column < table.columns(); ++column)
  {
    const QTextTableCell cell = table.cellAt(0, column);
    QString text = StartsAt(cell, 0, column) ? CellText(cell) : QString();
    if (const qsizetype lineBreak = text.indexOf(u'\n'); lineBreak >= 0)
      text = text.left(lineBreak) + QStringLiteral("...");
    names << (text.isEmpty() ? QString::number(column + 1) : QString::number(column + 1) + QStringLiteral(": ") + text);
  }
  return names;
}

// Sorts the rows by the text of one column, moving whole rows with their merged columns, formats
// and contents. False, with the document unchanged, when the column or range doesn't allow it,
// when fewer than two rows remain below the heading, or when the order is right already.
bool DoSortCurrentTable(QTextTable& table, int firstRow, int lastRow, TTableSortType type, bool heading, bool ignoreCase,
                        bool ascending, int column)
{
  const int first = firstRow + (heading ? 1 : 0);
  if (column < 0 || column >= table.columns() || !CanSortTable(table, firstRow, lastRow) || first >= lastRow)
    return false;
  const int count = lastRow - first + 1;
  std::vector<QString> keys;
  for (int row = first; row <= lastRow; ++row)
    keys.push_back(CellText(table.cellAt(row, column)));
  // order[i] is the old row, counted from first, that goes to place i: the keys "c", "a", "b" give
  // 1, 2, 0 when ascending.
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  const auto compare = [&](int a, int b) {
    int result;
    if (type == rvtsNumber)
    {
      const double x = NumberOf(keys[size_t(a)]), y = NumberOf(keys[size_t(b)]);
      result = x < y ? -1 : (x > y ? 1 : 0);
    }
    else if (ignoreCase)
      result = QString::localeAwareCompare(keys[size_t(a)].toCaseFolded(), keys[size_t(b)].toCaseFolded());
    else
      result = QString::localeAwareCompare(keys[size_t(a)], keys[size_t(b)]);
    // Equal keys must give false both ways, as std::stable_sort needs a strict order; so equal
    // rows keep their order in a descending sort too.
    return ascending ? result < 0 : result > 0;
  };
  std::stable_sort(order.begin(), order.end(), compare);
  // The order is still 0, 1, 2 and so on, so no row would move, and no empty step to undo is made.
  if (std::is_sorted(order.begin(), order.end()))
    return false;

  // Each row's cells as they are: their places, spans, formats and contents.
  struct TCellCopy
  {
    int Column, ColumnSpan;
    QTextCharFormat Format;
    QTextDocumentFragment Contents;
  };
  // All rows are copied before the first is written, because writing a row destroys contents that
  // a later one may need. Row spans aren't kept, as CanSortTable has ruled them out.
  std::vector<std::vector<TCellCopy>> copies;
  for (int row = first; row <= lastRow; ++row)
  {
    std::vector<TCellCopy>& cells = copies.emplace_back();
    for (int place = 0; place < table.columns(); ++place)
      if (const QTextTableCell cell = table.cellAt(row, place); StartsAt(cell, row, place))
        cells.push_back({place, cell.columnSpan(), cell.format(), CellContents(cell).selection()});
  }
  QTextCursor edit(table.document());
  edit.beginEditBlock();
  for (int i = 0; i < count; ++i)
  {
    const int row = first + i;
    // The merges of the row's old contents are undone first, so that each place is a cell and the
    // spans of the incoming row can be laid out freely.
    for (int place = 0; place < table.columns(); ++place)
      if (const QTextTableCell cell = table.cellAt(row, place); StartsAt(cell, row, place) && cell.columnSpan() > 1)
        table.splitCell(row, place, 1, 1);
    for (const TCellCopy& source : copies[size_t(order[size_t(i)])])
    {
      if (source.ColumnSpan > 1)
        table.mergeCells(row, source.Column, 1, source.ColumnSpan);
      // Looked up only after the merge, so that it is the merged cell with its new extent that is
      // emptied and filled.
      QTextTableCell cell = table.cellAt(row, source.Column);
      QTextCursor contents = CellContents(cell);
      contents.removeSelectedText();
      contents.insertFragment(source.Contents);
      cell.setFormat(source.Format);
    }
  }
  edit.endEditBlock();
  return true;
}

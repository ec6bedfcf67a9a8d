#pragma once

#include <QColor>
#include <array>

#include <QString>
#include <QStringList>

class QTextCursor;
class QTextDocument;
class QTextTable;
class QTextTableFormat;
class QTextTableCell;

// The table commands of the note editor on QTextTable, without widgets: inserting a table,
// rows and columns, deleting them, merging and splitting cells, the cells' vertical alignment
// and sorting rows; with the rules that say when each command is offered. Each change is one
// step to undo.

// The commands by the tags of their actions.
enum TTableCommand
{
  tcInsRowAbove = -561,
  tcInsRowBelow = -562,
  tcInsColLeft = -563,
  tcInsColRight = -564,
  tcDelRows = -151,
  tcDelCols = -152,
  tcAlignTop = -146,
  tcAlignMiddle = -147,
  tcAlignBottom = -148,
};

// The cells a command works on: the selected cells, or the cell being edited when none are
// selected; a merged cell counts whole. Table null when the caret is in no table.
struct TTableBounds
{
  QTextTable* Table = nullptr;
  int TopRow = -1, LeftColumn = -1, RowSpan = 0, ColumnSpan = 0;
  bool Valid() const { return Table && RowSpan > 0 && ColumnSpan > 0; }
};
TTableBounds TableSelectionBounds(const QTextCursor& cursor);

// Which table commands show, are enabled and are ticked for the caret and selection.
struct TTableCommandState
{
  // Inserting rows and columns, sorting and the table's properties.
  bool Modify = false;
  // Whole rows, whole columns selected.
  bool DelRows = false, DelCols = false;
  bool VAlignEnabled = false, AlignTop = false, AlignMiddle = false, AlignBottom = false;
  bool Merge = false;
  // Split shows while the bounds hold exactly one cell (SplitRow, SplitColumn), and is enabled
  // when that cell covers the bounds exactly or the selected cells can be merged.
  bool SplitVisible = false, SplitEnabled = false;
  int SplitRow = -1, SplitColumn = -1;
};
TTableCommandState TableCommandState(const QTextCursor& cursor);

// Whether the cells of the bounds form a rectangle no cell crosses, so that merging them
// makes one cell.
bool CanMergeCells(const TTableBounds& bounds);

// A new note table at the cursor: rows by columns, thin borders between the cells and none
// around the table, no space between cells. The cursor ends in the first cell.
QTextTable* InsertNoteTable(QTextCursor& cursor, int rows, int columns);
// A table's preferred width: negative is per cent of the width there is (at most 100), positive
// pixels, 0 none.
void SetTableWidth(QTextTable& table, int width);
int TableWidth(const QTextTable& table);
// A cell's sides, in the order the visible sides are given.
enum TCellSide : int
{
  csLeft,
  csTop,
  csRight,
  csBottom
};
// Which of a cell's sides draw the table's border; a hidden side draws none.
std::array<bool, 4> CellVisibleSides(const QTextTableCell& cell);
void SetCellVisibleSides(QTextTableCell& cell, const std::array<bool, 4>& sides);
// A cell's own border colour; invalid: none, so the cell follows the table's border colour.
QColor CellBorderColor(const QTextTableCell& cell);
void SetCellBorderColor(QTextTableCell& cell, const QColor& color);
// The colour of a table's border; invalid: automatic, the grey every table starts with.
QColor TableBorderColor(const QTextTableFormat& format);
void SetTableBorderColor(QTextTableFormat& format, const QColor& color);
// Every column takes the width in pixels.
void SetColumnWidths(QTextTable& table, int pixels);
// A cell's preferred width, which its columns hold: negative per cent of the table's width,
// positive pixels, 0 none (also when its columns are of different kinds).
int CellBestWidth(const QTextTable& table, const QTextTableCell& cell);
// Gives the cell's columns the width, shared evenly among the columns it spans; a per cent
// above 100 is 100.
void SetCellBestWidth(QTextTable& table, const QTextTableCell& cell, int width);
// The space between a table's cells in pixels; cells sharing their borders give minus the
// border width, so that the properties can tell them from cells merely close together.
int TableCellSpacing(const QTextTable& table);
// Negative: the cells share their borders; otherwise they stand that many pixels apart.
void SetTableCellSpacing(QTextTable& table, int spacing);

// Inserts a row or column beside the bounds, or deletes the rows or columns they cover;
// deleting every row or every column deletes the table. False when the caret is in no table or
// the tag is none of these.
bool TableModifyExecute(QTextCursor& cursor, int tag);
// The selected cells (or the edited one) take the alignment of tcAlignTop … tcAlignBottom.
bool TableVAlignExecute(QTextCursor& cursor, int tag);
// Merges the selected cells into one and removes the rows and columns left without a cell of
// their own; the merged cell is then the cursor's.
bool TableMergeCellsExecute(QTextCursor& cursor);
// Merges the selected cells, then splits the result into columns by rows, adding columns or
// rows where the cell spans fewer.
bool TableSplitCellsExecute(QTextCursor& cursor, int columns, int rows);

// Moves the caret to the start of the next cell of its table (the previous one when backward),
// row by row; false at the table's last (or first) cell or outside a table.
bool MoveToNextCell(QTextCursor& cursor, bool backward);

// Sorting rows.
enum TTableSortType
{
  rvtsText = 0,
  rvtsNumber = 1,
};
// The rows sorted: the selected ones when the selection covers more than one row, otherwise
// all (heading rows included). False when the caret is in no table.
bool GetRangeOfRowsForSorting(const QTextCursor& cursor, int& firstRow, int& lastRow);
// False when a cell in the rows spans several rows, or a cell of the first row is covered by
// one from above.
bool CanSortTable(const QTextTable& table, int firstRow, int lastRow);
// Sorts the rows firstRow … lastRow (after the first when heading) by the column's text or
// numbers (a number that cannot be read counts as 0), as one step to undo. Equal rows keep
// their order.
bool DoSortCurrentTable(QTextTable& table, int firstRow, int lastRow, TTableSortType type, bool heading,
                        bool ignoreCase, bool ascending, int column);
// The column list of the sort dialog: for every column, its 1-based number, ": " and the text
// of its cell in row 0 up to a line break ("..." then follows), or the number alone.
QStringList TableSortColumnNames(const QTextTable& table);
// The plain text of a cell.
QString CellText(const QTextTableCell& cell);

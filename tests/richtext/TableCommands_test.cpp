/*
 * Runs the table commands on small documents and compares what they leave, mostly as short text
 * patterns. Make builds a table from a pattern, Select gives the cursor a command acts on, and
 * Shape reads the table back into the same notation with spans added, so a case is one line of
 * literals. Make also empties the undo stacks, and the tests that call undo or ask for an undo
 * step rely on it: whatever is on the stack afterwards came from the command. Each document is
 * local to its test or loop pass and owns its tables, so no table pointer outlives a case.
 */
#include "richtext/TableCommands.h"

#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

// The note editor's table commands on tables built in code: when each is offered, and what
// inserting, deleting, merging, splitting, aligning and sorting leave.
namespace
{
// A table from rows of texts split by "|", rows split by "/": "a|b/c|d" is 2 × 2. Text
// before the table keeps it from opening the document.
QTextTable* Make(QTextDocument& document, const QString& pattern)
{
  QTextCursor cursor(&document);
  cursor.insertText(QStringLiteral("before"));
  // Empty parts are kept, so "Name||Price|x" gives four cells with the second one empty.
  const QStringList rows = pattern.split(u'/');
  // The first row alone sets the number of columns. A later row may be shorter, which leaves cells
  // empty, but must not be longer, as its extra texts would have no cell to go to.
  const int columns = int(rows.front().split(u'|').size());
  QTextTable* table = InsertNoteTable(cursor, int(rows.size()), columns);
  for (int row = 0; row < rows.size(); ++row)
  {
    const QStringList cells = rows[row].split(u'|');
    for (int column = 0; column < cells.size(); ++column)
      table->cellAt(row, column).firstCursorPosition().insertText(cells[column]);
  }
  // Building the table is itself a row of undoable edits. Without this, isUndoAvailable() would be
  // true before a command has run, and the checks for "no step left" could not hold.
  document.clearUndoRedoStacks();
  return table;
}

// The table as rows of cells: a cell's text, with its spans when it spans; places covered by
// another cell are left out. "-" when the document has no table.
std::string Shape(QTextDocument& document)
{
  // The cast gives null for a frame that is not a table, so after the loop this is either the
  // first table directly under the root frame or null. Tables nested in cells are not looked at.
  QTextTable* table = nullptr;
  for (QTextFrame* child : document.rootFrame()->childFrames())
    if ((table = qobject_cast<QTextTable*>(child)))
      break;
  if (!table)
    return "-";
  QStringList rows;
  for (int row = 0; row < table->rows(); ++row)
  {
    QStringList cells;
    for (int column = 0; column < table->columns(); ++column)
    {
      const QTextTableCell cell = table->cellAt(row, column);
      // For a place inside a merged cell, cellAt() returns the covering cell, whose row() and
      // column() are those of its top left corner. With a and b merged in "a|b|c", place (0, 1)
      // returns the cell of column 0 and is skipped, so the row reads "a b{1x2}|c".
      if (cell.row() != row || cell.column() != column)
        continue;
      // A line break in a cell's text is written as a plus sign, so that a cell with the
      // paragraphs b and d reads "b+d".
      QString text = CellText(cell).replace(u'\n', u'+');
      // The spans are written rows first, then columns: {2x1} is two rows high and one column
      // wide.
      if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
        text += QStringLiteral("{%1x%2}").arg(cell.rowSpan()).arg(cell.columnSpan());
      cells << text;
    }
    // Two empty cells give "|". A row with one empty cell of its own, the others being covered,
    // gives an empty string, which shows as two slashes in a row.
    rows << cells.join(u'|');
  }
  return rows.join(u'/').toStdString();
}

// The caret in cell (row, column), or the cells from there to (toRow, toColumn) selected.
QTextCursor Select(QTextTable& table, int row, int column, int toRow = -1, int toColumn = -1)
{
  // Without toRow the cursor keeps its anchor and position together, which is a caret with no
  // selection.
  QTextCursor cursor = table.cellAt(row, column).firstCursorPosition();
  // The anchor stays in the first cell and the position moves to the last one. Qt takes a
  // selection whose ends lie in different cells of a table as the rectangle of cells between them,
  // so the starts of the two cells are enough.
  if (toRow >= 0)
    cursor.setPosition(table.cellAt(toRow, toColumn).firstCursorPosition().position(), QTextCursor::KeepAnchor);
  return cursor;
}

// The arguments of Select in a form that case tables can hold. {0, 1} is a caret in row 0, column
// 1, since the defaults of -1 stay; {1, 0, 1, 2} takes the three cells from column 0 to column 2
// of row 1. ToColumn counts only when ToRow is given.
struct TSelection
{
  int Row, Column, ToRow = -1, ToColumn = -1;
};
}  // namespace

// Rows or columns can be deleted only when the selection covers them entirely, while merging needs
// more than one cell that can form a rectangle. Splitting has two flags: with several cells
// selected it is enabled but not visible.
TEST(TableCommandsTest, CommandsAreOfferedByWhatIsSelected)
{
  struct TCase
  {
    const char* Name;
    const char* Table;
    // Merged before the selection: top row, left column, rows, columns (rows 0: none).
    int Merge[4];
    TSelection Selection;
    // The expected flags, in the order in which they are compared below; Merged stands against
    // state.Merge.
    bool Modify, DelRows, DelCols, Merged, SplitVisible, SplitEnabled;
  };
  // {0} leaves the other three numbers zero as well, so the row count at index 2 says that nothing
  // is merged. In the one-column table a caret already covers a whole row, so its row can be
  // deleted, but not its column, which has a second cell.
  const TCase cases[] = {
    {"caret in one cell of three columns", "a|b|c/d|e|f", {0}, {0, 1}, true, false, false, false, true, true},
    {"a whole row", "a|b|c/d|e|f", {0}, {1, 0, 1, 2}, true, true, false, true, false, true},
    {"a whole column", "a|b|c/d|e|f", {0}, {0, 2, 1, 2}, true, false, true, true, false, true},
    {"two cells of a row", "a|b|c/d|e|f", {0}, {0, 0, 0, 1}, true, false, false, true, false, true},
    {"a cell over two columns", "a|b|c/d|e|f", {0, 0, 1, 2}, {0, 0}, true, false, false, false, true, true},
    {"the only column's cell is a whole row", "a/b", {0}, {0, 0}, true, true, false, false, true, true},
    // b spans rows 0 and 1: the middle row's cells cannot be merged around it.
    {"a row crossed by a cell from above", "a|b|c/d|e|f/g|h|i", {0, 1, 2, 1}, {1, 0, 1, 2}, true, true, false, false,
     false, false},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = Make(document, QString::fromUtf8(test.Table));
    if (test.Merge[2] > 0)
      table->mergeCells(test.Merge[0], test.Merge[1], test.Merge[2], test.Merge[3]);
    // The table is merged before the cursor is made, so the selection's places are looked up in
    // the merged table.
    const TSelection& at = test.Selection;
    QTextCursor cursor = Select(*table, at.Row, at.Column, at.ToRow, at.ToColumn);
    const TTableCommandState state = TableCommandState(cursor);
    EXPECT_EQ(state.Modify, test.Modify);
    EXPECT_EQ(state.DelRows, test.DelRows);
    EXPECT_EQ(state.DelCols, test.DelCols);
    EXPECT_EQ(state.Merge, test.Merged);
    EXPECT_EQ(state.SplitVisible, test.SplitVisible);
    EXPECT_EQ(state.SplitEnabled, test.SplitEnabled);
  }
}

TEST(TableCommandsTest, NothingIsOfferedOutsideATable)
{
  QTextDocument document;
  Make(document, QStringLiteral("a|b"));
  // A new cursor stands at position 0, which is in the text that Make puts before the table.
  // Without that text the table would be the first thing in the document.
  const TTableCommandState state = TableCommandState(QTextCursor(&document));
  EXPECT_FALSE(state.Modify || state.DelRows || state.DelCols || state.VAlignEnabled || state.Merge ||
               state.SplitVisible || state.SplitEnabled);
  QTextCursor cursor(&document);
  // Called without a table around the cursor, the commands must report that they did nothing.
  EXPECT_FALSE(TableModifyExecute(cursor, tcInsRowBelow));
  EXPECT_FALSE(TableMergeCellsExecute(cursor));
}

// An alignment is ticked only if it was set on both cells. A cell at the default ticks none, not
// even the top, so top beside the default leaves all three off.
TEST(TableCommandsTest, AlignmentIsTickedOnlyWhenEverySelectedCellHasIt)
{
  struct TCase
  {
    const char* Name;
    // The alignment command given to cell (0, 0) and to cell (0, 1) before; 0 for none.
    int First, Second;
    bool Top, Middle, Bottom;
  };
  const TCase cases[] = {
    {"both at the default", 0, 0, false, false, false},
    {"both at the top", tcAlignTop, tcAlignTop, true, false, false},
    {"both in the middle", tcAlignMiddle, tcAlignMiddle, false, true, false},
    {"both at the bottom", tcAlignBottom, tcAlignBottom, false, false, true},
    {"top and bottom", tcAlignTop, tcAlignBottom, false, false, false},
    {"top and the default", tcAlignTop, 0, false, false, false},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = Make(document, QStringLiteral("a|b"));
    // Each command runs with the caret in a single cell, so the two cells can be given different
    // alignments. A tag of 0 skips the command and leaves the cell's format as it was created.
    for (const auto& [column, tag] : {std::pair{0, test.First}, std::pair{1, test.Second}})
      if (tag != 0)
      {
        QTextCursor cell = Select(*table, 0, column);
        ASSERT_TRUE(TableVAlignExecute(cell, tag));
      }
    const TTableCommandState state = TableCommandState(Select(*table, 0, 0, 0, 1));
    EXPECT_TRUE(state.VAlignEnabled);
    EXPECT_EQ(state.AlignTop, test.Top);
    EXPECT_EQ(state.AlignMiddle, test.Middle);
    EXPECT_EQ(state.AlignBottom, test.Bottom);
  }
}

TEST(TableCommandsTest, RowsAndColumnsAreInsertedAndDeletedBesideTheSelection)
{
  struct TCase
  {
    const char* Name;
    int Tag;
    TSelection Selection;
    const char* Shape;
  };
  // New cells are empty, so a new row of two reads "|" and a new column to the left puts a bar
  // before a and c. Deleting every row or every column takes the table itself away, which Shape
  // shows as "-".
  const TCase cases[] = {
    {"row above", tcInsRowAbove, {1, 0}, "a|b/|/c|d"},
    {"row below", tcInsRowBelow, {0, 1}, "a|b/|/c|d"},
    {"row below the last", tcInsRowBelow, {1, 1}, "a|b/c|d/|"},
    {"column left", tcInsColLeft, {0, 0}, "|a|b/|c|d"},
    {"column right", tcInsColRight, {0, 0}, "a||b/c||d"},
    {"the selected row", tcDelRows, {1, 0, 1, 1}, "a|b"},
    {"the selected column", tcDelCols, {0, 1, 1, 1}, "a/c"},
    {"every row", tcDelRows, {0, 0, 1, 1}, "-"},
    {"every column", tcDelCols, {0, 0, 1, 1}, "-"},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = Make(document, QStringLiteral("a|b/c|d"));
    const TSelection& at = test.Selection;
    QTextCursor cursor = Select(*table, at.Row, at.Column, at.ToRow, at.ToColumn);
    EXPECT_TRUE(TableModifyExecute(cursor, test.Tag));
    EXPECT_EQ(Shape(document), test.Shape);
    // One step takes it back.
    document.undo();
    EXPECT_EQ(Shape(document), "a|b/c|d");
    // Nothing is left on the stack after a single undo, so the command was exactly one step,
    // however many edits it made.
    EXPECT_FALSE(document.isUndoAvailable());
  }
}

TEST(TableCommandsTest, DeletingColumnsUnderAMergedFirstRowKeepsTheTable)
{
  // Row 0 holds two cells for three columns: deleting two columns is not deleting them all.
  QTextDocument document;
  QTextTable* table = Make(document, QStringLiteral("a|b|c/d|e|f"));
  table->mergeCells(0, 0, 1, 2);
  // After the merge, cell (0, 0) lies over columns 0 and 1, and the selection runs from it to e.
  // That is two of three columns, so c and f must remain.
  QTextCursor cursor = Select(*table, 0, 0, 1, 1);
  ASSERT_TRUE(TableCommandState(cursor).DelCols);
  EXPECT_TRUE(TableModifyExecute(cursor, tcDelCols));
  EXPECT_EQ(Shape(document), "c/f");
}

// The merged cell takes the texts of all its cells: those of one row are joined by a blank, those
// of different rows by a line break.
TEST(TableCommandsTest, MergingLeavesOneCellAndNoEmptyRows)
{
  struct TCase
  {
    const char* Name;
    const char* Table;
    TSelection Selection;
    const char* Shape;
  };
  // Merging a whole 2 × 2 table gives "a b+c d" without spans, because rows and columns that keep
  // no cell of their own are removed. Merging b with d keeps both rows, as a and c still need
  // them, so the cell stays {2x1}.
  const TCase cases[] = {
    {"two cells of a row", "a|b|c/d|e|f", {0, 0, 0, 1}, "a b{1x2}|c/d|e|f"},
    {"two cells of a column", "a|b/c|d", {0, 1, 1, 1}, "a|b+d{2x1}/c"},
    {"the whole table", "a|b/c|d", {0, 0, 1, 1}, "a b+c d"},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = Make(document, QString::fromUtf8(test.Table));
    const TSelection& at = test.Selection;
    QTextCursor cursor = Select(*table, at.Row, at.Column, at.ToRow, at.ToColumn);
    EXPECT_TRUE(TableMergeCellsExecute(cursor));
    EXPECT_EQ(Shape(document), test.Shape);
    // The table is changed in place: the pointer from Make is still the table around the caller's
    // cursor.
    EXPECT_EQ(cursor.currentTable(), table);
    document.undo();
    // The pattern itself serves as the expected shape, as these tables have no spans before the
    // command.
    EXPECT_EQ(Shape(document), test.Table);
  }
}

// Splitting adds rows or columns to the table where the cell has too few of its own, and the
// neighbouring cells are stretched over the added ones so that the layout around the cell stays.
TEST(TableCommandsTest, SplittingGivesTheChosenColumnsAndRows)
{
  struct TCase
  {
    const char* Name;
    // Merged first: top row, left column, rows, columns (rows 0: none).
    int Merge[4];
    TSelection Selection;
    int Columns, Rows;
    const char* Shape;
  };
  // Splitting e in two needs a fourth column, so b above it becomes {1x2}. Splitting c into two
  // rows needs a third row: a and b become {2x1}, and the new row holds only the empty lower half
  // of c, hence the two slashes. Splitting d both ways widens a and makes e and f two rows high.
  // Two selected cells split one by one become a single cell.
  const TCase cases[] = {
    {"a cell over two columns into its columns", {0, 0, 1, 2}, {0, 0}, 2, 1, "a b||c/d|e|f"},
    {"merged cells into one by one", {0}, {0, 0, 0, 1}, 1, 1, "a b{1x2}|c/d|e|f"},
    {"one cell into two columns", {0}, {1, 1}, 2, 1, "a|b{1x2}|c/d|e||f"},
    {"one cell into two rows", {0}, {0, 2}, 1, 2, "a{2x1}|b{2x1}|c//d|e|f"},
    {"one cell into two by two", {0}, {1, 0}, 2, 2, "a{1x2}|b|c/d||e{2x1}|f{2x1}/|"},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = Make(document, QStringLiteral("a|b|c/d|e|f"));
    if (test.Merge[2] > 0)
      table->mergeCells(test.Merge[0], test.Merge[1], test.Merge[2], test.Merge[3]);
    // The merge that prepares the case must not be on the stack either, so that undo can reach
    // only the split.
    document.clearUndoRedoStacks();
    // Taken after the merge, since the pattern used to build the table no longer describes it.
    const std::string before = Shape(document);
    const TSelection& at = test.Selection;
    QTextCursor cursor = Select(*table, at.Row, at.Column, at.ToRow, at.ToColumn);
    EXPECT_TRUE(TableSplitCellsExecute(cursor, test.Columns, test.Rows));
    EXPECT_EQ(Shape(document), test.Shape);
    document.undo();
    EXPECT_EQ(Shape(document), before);
  }
}

TEST(TableCommandsTest, RowsSortByTheColumnAsTextOrNumbers)
{
  struct TCase
  {
    const char* Name;
    const char* Table;
    // Row numbers from 0, both included: 1 and 2 sort the middle two of four rows and leave the
    // first and last alone.
    int First, Last;
    TTableSortType Type;
    // With Heading the row First stays in place and sorting begins with the one after it.
    bool Heading, IgnoreCase, Ascending;
    int Column;
    const char* Shape;
  };
  // The numbers 3, 10 and 2 sort to 2, 3, 10, but as text to 10, 2, 3, as the first characters
  // decide. With "abc" read as 0 the order is -1, abc, 3. When case is ignored, b and B are equal
  // and must keep the order they had, so b stays before B. The second cell of each row shows that
  // whole rows move, not only the cells of the sorted column.
  const TCase cases[] = {
    {"numbers descending", "3|x/10|y/2|z", 0, 2, rvtsNumber, false, true, false, 0, "10|y/3|x/2|z"},
    {"numbers ascending", "3|x/10|y/2|z", 0, 2, rvtsNumber, false, true, true, 0, "2|z/3|x/10|y"},
    {"the same as text", "3|x/10|y/2|z", 0, 2, rvtsText, false, true, true, 0, "10|y/2|z/3|x"},
    {"an unreadable number counts as 0", "3|x/abc|y/-1|z", 0, 2, rvtsNumber, false, true, true, 0,
     "-1|z/abc|y/3|x"},
    {"by the second column", "a|3/b|1/c|2", 0, 2, rvtsNumber, false, true, true, 1, "b|1/c|2/a|3"},
    {"case ignored keeps equal rows in order", "b|1/B|2/a|3", 0, 2, rvtsText, false, true, true, 0, "a|3/b|1/B|2"},
    {"a heading row stays", "Name|n/b|1/a|2", 0, 2, rvtsText, true, true, true, 0, "Name|n/a|2/b|1"},
    {"only the range", "c|1/b|2/a|3/0|4", 1, 2, rvtsText, false, true, true, 0, "c|1/a|3/b|2/0|4"},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = Make(document, QString::fromUtf8(test.Table));
    EXPECT_TRUE(DoSortCurrentTable(*table, test.First, test.Last, test.Type, test.Heading, test.IgnoreCase,
                                   test.Ascending, test.Column));
    EXPECT_EQ(Shape(document), test.Shape);
    document.undo();
    EXPECT_EQ(Shape(document), test.Table);
  }
}

TEST(TableCommandsTest, SortedRowsKeepTheirMergedCellsAndColours)
{
  QTextDocument document;
  QTextTable* table = Make(document, QStringLiteral("2|x|y/1|u|v"));
  // Row 0 becomes "2" beside one cell two columns wide, while row 1 keeps three cells, so sorting
  // has to exchange rows of different layout.
  table->mergeCells(0, 1, 1, 2);
  QTextTableCell coloured = table->cellAt(1, 1);
  QTextCharFormat format = coloured.format();
  format.setBackground(QColor(Qt::yellow));
  coloured.setFormat(format);
  ASSERT_TRUE(DoSortCurrentTable(*table, 0, 1, rvtsNumber, false, true, true, 0));
  EXPECT_EQ(Shape(document), "1|u|v/2|x y{1x2}");
  EXPECT_EQ(table->cellAt(0, 1).format().background().color(), QColor(Qt::yellow));
  // The merged cell now stands where the yellow one was and must not take over its colour: formats
  // move with their rows and do not stay at their places.
  EXPECT_EQ(table->cellAt(1, 1).format().background().style(), Qt::NoBrush);
}

TEST(TableCommandsTest, RowsSpanningRowsCannotBeSorted)
{
  QTextDocument document;
  QTextTable* table = Make(document, QStringLiteral("a|b/c|d/e|f"));
  // Joins a and c, so that rows 0 and 1 share a cell and neither can move without the other. Row 2
  // is untouched and can be sorted alone.
  table->mergeCells(0, 0, 2, 1);
  document.clearUndoRedoStacks();
  EXPECT_FALSE(CanSortTable(*table, 0, 2));
  // The first row's cell covered from above.
  EXPECT_FALSE(CanSortTable(*table, 1, 2));
  EXPECT_TRUE(CanSortTable(*table, 2, 2));
  EXPECT_FALSE(DoSortCurrentTable(*table, 0, 2, rvtsText, false, true, true, 0));
  // A refused sort must leave no edit behind. The merge was cleared from the stack above, so a
  // step found here could only come from the sort.
  EXPECT_FALSE(document.isUndoAvailable());
}

TEST(TableCommandsTest, AnAlreadySortedRangeLeavesNoStepToUndo)
{
  QTextDocument document;
  QTextTable* table = Make(document, QStringLiteral("1/2/3"));
  // False means here that nothing was changed, although the rows could have been sorted; a range
  // that cannot be sorted gives the same answer.
  EXPECT_FALSE(DoSortCurrentTable(*table, 0, 2, rvtsNumber, false, true, true, 0));
  EXPECT_FALSE(document.isUndoAvailable());
}

TEST(TableCommandsTest, TheSortRangeIsTheSelectedRowsOrTheWholeTable)
{
  QTextDocument document;
  QTextTable* table = Make(document, QStringLiteral("a|b/c|d/e|f/g|h"));
  // No row has the number -1, so the checks pass only if both numbers were written.
  int first = -1, last = -1;
  ASSERT_TRUE(GetRangeOfRowsForSorting(Select(*table, 1, 1), first, last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 3);
  // A caret gives all four rows, 0 to 3, whereas a selection gives just the rows it touches, here
  // 1 and 2, even if it covers one column only.
  ASSERT_TRUE(GetRangeOfRowsForSorting(Select(*table, 1, 0, 2, 0), first, last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_FALSE(GetRangeOfRowsForSorting(QTextCursor(&document), first, last));
}

TEST(TableCommandsTest, SortColumnsAreNamedByTheirFirstRow)
{
  QTextDocument document;
  QTextTable* table = Make(document, QStringLiteral("Name||Price|x/a|b|c|d"));
  // A second paragraph in the Price cell: the name takes the first one and marks the rest with
  // three dots.
  table->cellAt(0, 2).lastCursorPosition().insertBlock();
  // Names count columns from 1 and show the number alone if the cell is empty.
  EXPECT_EQ(TableSortColumnNames(*table),
            (QStringList{QStringLiteral("1: Name"), QStringLiteral("2"), QStringLiteral("3: Price..."),
                         QStringLiteral("4: x")}));
  // The last column now has no cell of its own in the first row, so it is named by its number and
  // not by the text of the cell that covers it.
  table->mergeCells(0, 2, 1, 2);
  EXPECT_EQ(TableSortColumnNames(*table).last(), QStringLiteral("4"));
}

TEST(TableCommandsTest, ANewTableHasThinCollapsedBordersAndTheChosenWidth)
{
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextTable* table = InsertNoteTable(cursor, 2, 3);
  ASSERT_TRUE(table);
  // The cursor is passed by reference and ends in the first cell of the new table, ready for
  // typing.
  EXPECT_EQ(cursor.currentTable(), table);
  EXPECT_EQ(table->cellAt(cursor).row(), 0);
  EXPECT_EQ(table->cellAt(cursor).column(), 0);
  const QTextTableFormat format = table->format();
  EXPECT_EQ(format.border(), 1);
  EXPECT_TRUE(format.borderCollapse());
  EXPECT_EQ(format.cellSpacing(), 0);

  struct TCase
  {
    int Width;
    QTextLength::Type Type;
    double Value;
  };
  // One number carries both units: a negative width is a percentage, a positive one is fixed, and
  // 0 leaves the width to the layout. -30 becomes 30 percent, and -250 is limited to 100 percent,
  // so it reads back as -100.
  for (const TCase& test : {TCase{-30, QTextLength::PercentageLength, 30}, TCase{-250, QTextLength::PercentageLength, 100},
                            TCase{400, QTextLength::FixedLength, 400}, TCase{0, QTextLength::VariableLength, 0}})
  {
    SCOPED_TRACE(test.Width);
    SetTableWidth(*table, test.Width);
    EXPECT_EQ(table->format().width().type(), test.Type);
    EXPECT_EQ(table->format().width().rawValue(), test.Value);
    EXPECT_EQ(TableWidth(*table), test.Width < -100 ? -100 : test.Width);
  }
  SetColumnWidths(*table, 100);
  EXPECT_EQ(table->format().columnWidthConstraints(),
            QList<QTextLength>(3, QTextLength(QTextLength::FixedLength, 100)));
  // A share of the page makes the columns shares of the table, or they would keep its width.
  SetTableWidth(*table, -50);
  // Three columns of 100 each are a third of the table, so each becomes 33.33 percent. The
  // comparison allows a small difference because a third has no exact binary value.
  for (const QTextLength& column : table->format().columnWidthConstraints())
  {
    EXPECT_EQ(column.type(), QTextLength::PercentageLength);
    EXPECT_NEAR(column.rawValue(), 100.0 / 3, 0.001);
  }
}

// A cell's own border colour shows on the page, and a hidden side draws nothing, also after
// the cell's colour changes.
TEST(TableCommandsTest, ACellsOwnBorderColourAndHiddenSidesAreDrawn)
{
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextTable* table = InsertNoteTable(cursor, 1, 1);
  QTextTableFormat format = table->format();
  format.setBorder(4);
  // The table's border is black, so red on the page can come only from the cell's own colour.
  format.setBorderBrush(Qt::black);
  table->setFormat(format);
  table->cellAt(0, 0).firstCursorPosition().insertText("cell");
  QTextTableCell cell = table->cellAt(0, 0);
  // The second entry is the top side, the one hidden here.
  SetCellVisibleSides(cell, {true, false, true, true});
  SetCellBorderColor(cell, Qt::red);
  EXPECT_EQ(CellVisibleSides(cell), (std::array<bool, 4>{true, false, true, true}));

  const auto draw = [&] {
    QImage page(200, 80, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    document.drawContents(&painter);
    return page;
  };
  // The rows of the picture holding red, from the top.
  const auto redRows = [](const QImage& page) {
    // Each row of pixels is listed once, as the inner loop ends at its first red pixel. The list
    // therefore runs from the topmost red row to the lowest.
    QList<int> rows;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.pixelColor(x, y) == QColor(Qt::red))
        {
          rows << y;
          break;
        }
    return rows;
  };
  const QImage page = draw();
  const QList<int> coloured = redRows(page);
  ASSERT_FALSE(coloured.isEmpty()) << "the cell's colour is not drawn";
  // The highest red row holds the two sides alone, no line across the top: that side is hidden.
  const auto redIn = [&](int y) {
    int count = 0;
    for (int x = 0; x < page.width(); ++x)
      count += page.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
    return count;
  };
  // Two sides, each 4 wide as the border was set, give at most 8 red pixels. A line across the top
  // would give many more.
  EXPECT_LE(redIn(coloured.first()), 2 * 4);
  EXPECT_GT(redIn(coloured.last()), 20) << "the bottom is drawn across";

  // An invalid colour takes the cell's own colour away, so no red is left, while the hidden side
  // must stay hidden.
  SetCellBorderColor(cell, QColor());
  EXPECT_TRUE(redRows(draw()).isEmpty());
  EXPECT_EQ(CellVisibleSides(cell), (std::array<bool, 4>{true, false, true, true}));
}

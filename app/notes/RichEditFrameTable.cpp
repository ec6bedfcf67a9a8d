// The table commands of a note's page: inserting a table through the dialog or the size
// palette, rows and columns, merge and split, alignment, sorting, and which of them the context
// menu shows for the caret.

#include "app/notes/RichEditFrame.h"

#include "app/notes/RVItemProp.h"
#include "app/notes/TableSizePalette.h"
#include "app/notes/TableSortDialog.h"
#include "app/notes/TableSplitDialog.h"
#include "controls/ToolbarIcons.h"
#include "controls/TableParamDialog.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/LangControls.h"
#include "richtext/RichDocument.h"
#include "richtext/TableCommands.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QTextEdit>
#include <QTextTable>
#include <QWidgetAction>

namespace
{
// Wires the table actions to their handlers and keeps what they show in step with the caret. A
// handler takes the editor's cursor, passes it to the free function that edits the document, and
// may put the moved cursor back into the editor. TableModifyUpdate reads one state from the caret
// and spreads it over visibility, enabling and check marks; it also leaves the cell to split in
// FCellToSplit, so the split command calls it before reading that field. Dialog and palette both
// insert through InsertTable. The editing handlers test FReadOnly themselves instead of relying on
// a disabled action.
constexpr int InsertTableText = /*lang*/ 550;
constexpr int TableSizeText = /*lang*/ 551;
constexpr int CannotSortText = /*lang*/ 3777;
constexpr int ErrorText = /*lang*/ 80;
}  // namespace

void TRichEditFrame::CreateTableCommands()
{
  const auto table = [this](const char* name, int tag, auto slot) {
    QAction* action = NewAction(name, tag);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  // The inner lambda captures the tag by value because it runs long after this method has
  // returned; the outer ones may capture by reference, as they are used only here.
  const auto modify = [&](const char* name, int tag) {
    return table(name, tag, [this, tag] { TableModifyExecute(tag); });
  };
  TableInsRow = modify("TableInsRow", tcInsRowAbove);
  TableInsRowBelow = modify("TableInsRowBelow", tcInsRowBelow);
  TableInsCol = modify("TableInsCol", tcInsColLeft);
  TableInsColRight = modify("TableInsColRight", tcInsColRight);
  TableDelRow = modify("TableDelRow", tcDelRows);
  TableDelCol = modify("TableDelCol", tcDelCols);
  const auto align = [&](const char* name, int tag) {
    QAction* action = table(name, tag, [this, tag] { TableVAlignExecute(tag); });
    action->setCheckable(true);
    return action;
  };
  TableAlignTop = align("TableAlignTop", tcAlignTop);
  TableAlignCenter = align("TableAlignCenter", tcAlignMiddle);
  TableAlignBottom = align("TableAlignBottom", tcAlignBottom);
  TableSplitCells = table("TableSplitCells", -153, [this] { TableSplitCellsExecute(); });
  TableMergeCells = table("TableMergeCells", -154, [this] { TableMergeCellsExecute(); });
  TableSort = table("TableSort", -3776, [this] { TableSortExecute(); });
  TablePropertMI = table("TablePropertMI", -425, [this] { TablePropertMIClick(); });
  connect(TableInsert, &QAction::triggered, this, [this] { TableInsertExecute(); });

  // The toolbar's table button opens the size palette, and so does its entry in the overflow
  // menu.
  const auto paletteMenu = [this](const char* name, TTableSizePalette*& palette) {
    // Each menu gets its own palette, since a widget can sit in only one QWidgetAction. The
    // palette pointer goes back through the reference parameter, the menu as the result.
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    palette = new TTableSizePalette(menu);
    palette->OnCellClick = [this](int column, int row) {
      // The overflow menu the palette opened from closes with it.
      while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
      // Runs with no popup left open, which matters because a click on row 8 brings up a modal
      // dialog.
      TableTPCellClick(column, row);
    };
    auto* item = new QWidgetAction(menu);
    item->setDefaultWidget(palette);
    menu->addAction(item);
    return menu;
  };
  TableSMI = paletteMenu("TableSMI", TableTP);
  // The returned menu isn't kept: it belongs to the frame and can be found by its object name.
  paletteMenu("TableSTPMenu", TableSTP);
}

void TRichEditFrame::AddTableItems(QMenu& menu)
{
  menu.addSeparator();
  menu.addActions({TableInsRow, TableInsRowBelow});
  menu.addSeparator();
  menu.addActions({TableInsCol, TableInsColRight});
  menu.addSeparator();
  menu.addActions({TableDelRow, TableDelCol});
  menu.addSeparator();
  menu.addActions({TableSplitCells, TableMergeCells, TableSort, TablePropertMI});
}

void TRichEditFrame::TableModifyUpdate()
{
  const TTableCommandState state = TableCommandState(Editor->textCursor());
  // Visibility follows the caret's place in a table, enabling follows the note: in a read-only
  // note the entries stay visible but grey.
  const bool writable = FNote && !FReadOnly;
  for (QAction* action : {TableInsRow, TableInsRowBelow, TableInsCol, TableInsColRight, TableSort, TablePropertMI})
    action->setVisible(state.Modify);
  TableDelRow->setVisible(state.DelRows);
  TableDelCol->setVisible(state.DelCols);
  TableMergeCells->setVisible(state.Merge);
  TableSplitCells->setVisible(state.SplitVisible);
  TableSplitCells->setEnabled(writable && state.SplitEnabled);
  // Row and column are kept for TableSplitCellsExecute, which takes a negative row to mean that
  // there is no cell to split.
  FCellToSplit = {state.SplitRow, state.SplitColumn};
  for (QAction* action : {TableInsRow, TableInsRowBelow, TableInsCol, TableInsColRight, TableSort, TablePropertMI,
                          TableDelRow, TableDelCol, TableMergeCells})
    action->setEnabled(writable);
  TableAlignTop->setChecked(state.AlignTop);
  TableAlignCenter->setChecked(state.AlignMiddle);
  TableAlignBottom->setChecked(state.AlignBottom);
  for (QAction* action : {TableAlignTop, TableAlignCenter, TableAlignBottom})
    action->setEnabled(writable && state.VAlignEnabled);
}

// Inserts the table and lets the size callback set its widths within the same edit block, so that
// one undo removes both. The callback runs before this method returns, which is why callers may
// capture locals by reference.
void TRichEditFrame::InsertTable(int rows, int columns, const std::function<void(QTextTable&)>& size)
{
  QTextCursor cursor = Editor->textCursor();
  cursor.beginEditBlock();
  QTextTable* table = InsertNoteTable(cursor, rows, columns);
  if (table)
    size(*table);
  // The block is closed before the null test, so a failed insertion doesn't leave the document in
  // an open edit block.
  cursor.endEditBlock();
  if (!table)
    return;
  Editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
  Editor->setFocus();
}

void TRichEditFrame::TableInsertExecute()
{
  if (!FNote || FReadOnly)
    return;
  TTableParams params = RememberedTableParams();
  if (!InputTableParamN(window(), GetLangStr(InsertTableText), GetLangStr(TableSizeText), params.Rows, params.Cols,
                        params.WidthMode, params.Width))
    return;
  // Mode 1 sets the width to -100, and mode 2 passes a negative width on unchanged. Any other
  // width in mode 2 is shared among the columns: 500 over 3 columns gives 167 each. In the
  // remaining modes no width is set.
  InsertTable(params.Rows, params.Cols, [&params](QTextTable& table) {
    if (params.WidthMode == 1)
      SetTableWidth(table, -100);
    else if (params.WidthMode == 2 && params.Width < 0)
      SetTableWidth(table, params.Width);
    else if (params.WidthMode == 2)
      SetColumnWidths(table, qRound(double(params.Width) / params.Cols));
  });
}

void TRichEditFrame::TableTPCellClick(int column, int row)
{
  // Row 8 opens the dialog and then falls into the next test, which returns for it as for row 7.
  // Only rows 0 to 6 insert a table directly.
  if (row == 8)
    TableInsertExecute();
  if (row > 6 || !FNote || FReadOnly)
    return;
  const TTableParams& params = RememberedTableParams();
  // The page's width at 100 %, as wide as the page is laid out.
  const int pageWidth = FGeometry.PageWidth;
  // The palette counts from 0, so a click on column 2, row 1 makes 2 rows of 3 columns.
  InsertTable(row + 1, column + 1, [&params, pageWidth, column](QTextTable& table) {
    // Without a width mode the columns share the page, less 20 each: a page of 800 and 4 columns
    // give 200 - 20 = 180. The lower bound of 1 holds where the share is 20 or less.
    if (params.WidthMode == 1)
      SetTableWidth(table, -100);
    else if (params.WidthMode == 2)
      SetTableWidth(table, params.Width);
    else
      SetColumnWidths(table, qMax(1, qRound(double(pageWidth) / (column + 1)) - 20));
  });
}

void TRichEditFrame::TableModifyExecute(int tag)
{
  if (FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  // The leading :: is needed: without it the name finds this member, not the free function. The
  // editor's cursor is replaced only when the command reports success.
  if (::TableModifyExecute(cursor, tag))
    Editor->setTextCursor(cursor);
}

void TRichEditFrame::TableVAlignExecute(int tag)
{
  if (FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  ::TableVAlignExecute(cursor, tag);
  // A click toggles a checkable action by itself, so the three marks are set again from the cell's
  // real alignment.
  TableModifyUpdate();
}

void TRichEditFrame::TableMergeCellsExecute()
{
  if (FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  if (::TableMergeCellsExecute(cursor))
    Editor->setTextCursor(cursor);
}

void TRichEditFrame::TableSplitCellsExecute()
{
  if (FReadOnly)
    return;
  // FCellToSplit may date from an earlier caret position, so it is worked out again before use.
  TableModifyUpdate();
  QTextCursor cursor = Editor->textCursor();
  QTextTable* table = cursor.currentTable();
  if (!table || FCellToSplit.first < 0)
    return;
  const QTextTableCell cell = table->cellAt(FCellToSplit.first, FCellToSplit.second);
  // The dialog starts from 2 by 2. Mind the order of arguments: the spans go in as row, column,
  // but the counts as columns, rows.
  int cols = 2, rows = 2;
  if (!TableSplitCellDialog(window(), cell.rowSpan(), cell.columnSpan(), cols, rows))
    return;
  if (::TableSplitCellsExecute(cursor, cols, rows))
    Editor->setTextCursor(cursor);
}

void TRichEditFrame::TableSortExecute()
{
  if (FReadOnly)
    return;
  const QTextCursor cursor = Editor->textCursor();
  QTextTable* table = cursor.currentTable();
  int firstRow = 0, lastRow = 0;
  if (!table || !GetRangeOfRowsForSorting(cursor, firstRow, lastRow))
    return;
  if (!CanSortTable(*table, firstRow, lastRow))
  {
    PromptMessageBox(GetLangStr(CannotSortText), GetLangStr(ErrorText), MB_OK | MB_ICONERROR);
    return;
  }
  TfrmRVTableSort dialog(window());
  dialog.cmbCol->addItems(TableSortColumnNames(*table));
  // The dialog proposes the caret's column, or the first one when no cell is found at the caret.
  const QTextTableCell edited = table->cellAt(cursor.position());
  dialog.cmbCol->setCurrentIndex(edited.isValid() ? edited.column() : 0);
  const int headingRows = table->format().headerRowCount();
  // When the range starts inside the table's header rows, the heading box is ticked and locked,
  // and the range starts at the last header row. With 2 header rows and a range from row 0,
  // FirstRow becomes 1.
  if (headingRows > firstRow)
  {
    dialog.cbHeading->setChecked(true);
    dialog.cbHeading->setEnabled(false);
    dialog.FirstRow = headingRows - 1;
  }
  else
    dialog.FirstRow = firstRow;
  dialog.LastRow = lastRow;
  dialog.UpdateRowsLabel();
  if (dialog.ShowParentModal() != IDOK || dialog.cmbCol->currentIndex() < 0)
    return;
  // The case argument is the reverse of the check box: it is true when case is to be ignored.
  DoSortCurrentTable(*table, dialog.FirstRow, dialog.LastRow, dialog.NumberRB->isChecked() ? rvtsNumber : rvtsText,
                     dialog.cbHeading->isChecked(), !dialog.cbCaseSensitive->isChecked(),
                     dialog.AscendingRB->isChecked(), dialog.cmbCol->currentIndex());
}

void TRichEditFrame::TablePropertMIClick()
{
  if (FReadOnly)
    return;
  const QTextCursor cursor = Editor->textCursor();
  QTextTable* table = cursor.currentTable();
  if (!table)
    return;
  TfrmRVItemProp dialog(window());
  // The width the table has on the page now, taken from the layout and rounded, goes to the dialog
  // beside the table's own format.
  const int laidOut = qRound(FDocument->documentLayout()->frameBoundingRect(table).width());
  dialog.SetTable(*table, cursor, laidOut);
  if (dialog.ShowParentModal() == IDOK)
    dialog.GetTable(*table, cursor);
}

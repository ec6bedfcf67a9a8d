/*
 * Runs a note page's table and picture commands as a user would and checks the outcome in the
 * QTextDocument. A case makes a stored note with one tab, inserts a table through the palette's
 * handler, selects cells and triggers the menu actions, with answers to the dialogs queued
 * beforehand. Texts() turns the table into one string, so that shape and content are compared
 * together. Visibility of the commands follows UpdateActions(), which Select() calls after it
 * moves the cursor. For storage checks the page is stored and released, and the note is loaded
 * through a second list.
 */
#include "app/notes/RichEditFrame.h"

#include "DialogDriver.h"
#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "app/notes/ColorCombo.h"
#include "app/notes/RVItemProp.h"
#include "app/notes/TableSizePalette.h"
#include "app/notes/TableSortDialog.h"
#include "app/notes/TableSplitDialog.h"
#include "controls/TableParamDialog.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/LangStr.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/RichDocument.h"
#include "richtext/TableCommands.h"
#include "TestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// The table commands of a note's page as the user reaches them: the size palette, the context
// menu's rows, columns, merge, split, sort and properties with their dialogs, and the table
// stored with the tab; and the properties of a picture.
namespace
{
// The palette's handler takes column first, then row, both from zero: TableTPCellClick(2, 1) makes
// 3 columns and 2 rows. Select() and Qt's cellAt() take the row first.
class RichEditFrameTableTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    // The remembered table parameters outlive a frame, so they are reset to keep one case's dialog
    // choices out of the next.
    RememberedTableParams() = {};
    FFrame.resize(700, 400);
    FFrame.show();
    FFrame.activateWindow();
    // Focus and simulated key presses depend on an active window, so no case starts before the
    // frame is one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FFrame));
  }
  // Some cases have called Done() themselves by now, so it has to bear being called again with no
  // note on the page.
  void TearDown() override { FFrame.Done(); }

  // Leaves the caret at the end of the text, so a table or picture inserted next comes after it.
  TNote* NewNote(const QString& text)
  {
    TNote* note = FNotes.AddNew();
    note->SetidTree(AddNoteTree(FVault.DB()));
    note->Store(false);
    TNoteTab* tab = note->GetTabs().AddNew();
    tab->SetText(text);
    tab->Store(false);
    FFrame.Load(note);
    FFrame.Editor->setFocus();
    FFrame.Editor->moveCursor(QTextCursor::End);
    return note;
  }
  // The note belongs to the list in FLoaded, so a further call replaces the list and ends the life
  // of the note returned before. Gives nullptr unless exactly one note is found.
  TNote* Reloaded(const TNote* note)
  {
    FLoaded = std::make_unique<TNoteList>(FVault.DB());
    FLoaded->Load(QString::number(note->GetidItem()));
    if (FLoaded->Count() != 1)
      return nullptr;
    FLoaded->Items(0)->LoadTabs(true);
    return FLoaded->Items(0);
  }
  // Looks at the direct children of the root frame and returns the first table, or nullptr when
  // there is none; a table nested in a cell is not found.
  QTextTable* Table() const
  {
    for (QTextFrame* child : FFrame.Editor->document()->rootFrame()->childFrames())
      if (auto* table = qobject_cast<QTextTable*>(child))
        return table;
    return nullptr;
  }
  // The table's texts, rows split by "/" and cells by "|".
  QString Texts() const
  {
    QTextTable* table = Table();
    if (!table)
      return QStringLiteral("-");
    QStringList rows;
    for (int row = 0; row < table->rows(); ++row)
    {
      QStringList cells;
      // For a place covered by a merged cell, cellAt() returns that cell with its top left
      // position. Comparing positions lists it once: a row of three with the first two merged
      // gives two texts.
      for (int column = 0; column < table->columns(); ++column)
        if (const QTextTableCell cell = table->cellAt(row, column); cell.row() == row && cell.column() == column)
          cells << CellText(cell);
      rows << cells.join(u'|');
    }
    return rows.join(u'/');
  }
  // Without a target cell this just places the caret. With one, the cursor spans cells, which Qt
  // treats as a selection of whole cells: Select(1, 0, 1, 2) takes all of row 1 in a table of 3
  // columns.
  void Select(int row, int column, int toRow = -1, int toColumn = -1)
  {
    QTextCursor cursor = Table()->cellAt(row, column).firstCursorPosition();
    if (toRow >= 0)
      cursor.setPosition(Table()->cellAt(toRow, toColumn).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(cursor);
    FFrame.UpdateActions();
  }
  // Starts in the cell that holds the caret and presses Tab between texts, so six texts fill a
  // table of 3 columns and 2 rows row by row.
  void TypeCells(const QStringList& cells)
  {
    for (int i = 0; i < cells.size(); ++i)
    {
      if (i > 0)
        QTest::keyClick(FFrame.Editor, Qt::Key_Tab);
      QTest::keyClicks(FFrame.Editor, cells[i]);
    }
  }

  // Members are destroyed in reverse order, so the frame goes first, then the note lists, then the
  // database they use, and the settings sandbox last.
  SettingsSandbox FSandbox;
  TModelTestVault FVault;
  TNoteList FNotes{FVault.DB()};
  std::unique_ptr<TNoteList> FLoaded;
  TRichEditFrame FFrame;
};
}  // namespace

TEST_F(RichEditFrameTableTest, ThePaletteInsertsItsSizeAndTabTypesThroughTheCells)
{
  TNote* note = NewNote("Prices");
  // The label row inserts nothing.
  FFrame.TableTPCellClick(7, 7);
  EXPECT_EQ(Table(), nullptr);
  FFrame.TableTPCellClick(2, 1);
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(Table()->rows(), 2);
  EXPECT_EQ(Table()->columns(), 3);
  TypeCells({"3", "10", "2", "a", "b", "c"});
  EXPECT_EQ(Texts(), "3|10|2/a|b|c");

  ASSERT_TRUE(FFrame.Store());
  // The page lets go of the old note before the reloaded one is put on it.
  FFrame.Done();
  FFrame.Load(Reloaded(note));
  EXPECT_EQ(Texts(), "3|10|2/a|b|c");
}

TEST_F(RichEditFrameTableTest, MergedColouredCellsAndAShareOfThePageAreStoredWithTheTab)
{
  TNote* note = NewNote("");
  FFrame.TableTPCellClick(2, 1);
  TypeCells({"3", "10", "2"});
  Select(0, 0, 0, 1);
  FFrame.TableMergeCells->trigger();
  QTextTableCell cell = Table()->cellAt(1, 2);
  // format() returns a copy, so the colour takes effect with setFormat().
  QTextCharFormat format = cell.format();
  format.setBackground(QColor("#ffcc00"));
  cell.setFormat(format);
  // A negative width is a share of the page in percent: -50 is half of it.
  SetTableWidth(*Table(), -50);
  ASSERT_TRUE(FFrame.Store());
  FFrame.Done();
  FFrame.Load(Reloaded(note));
  ASSERT_NE(Table(), nullptr);
  // Merging joined "3" and "10" with a space; the second row is three empty cells, hence two bars
  // with nothing around them.
  EXPECT_EQ(Texts(), "3 10|2/||");
  EXPECT_EQ(Table()->cellAt(0, 0).columnSpan(), 2);
  EXPECT_EQ(Table()->cellAt(1, 2).format().background().color(), QColor("#ffcc00"));
  EXPECT_EQ(TableWidth(*Table()), -50);
}

TEST_F(RichEditFrameTableTest, TheOverflowMenusPaletteInsertsAsTheToolbarsDoes)
{
  NewNote("");
  // Calls the palette's callback directly, with column 1 and row 0 for a table of 2 columns and 1
  // row.
  FFrame.TableSTP->OnCellClick(1, 0);
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(Table()->rows(), 1);
  EXPECT_EQ(Table()->columns(), 2);
  EXPECT_EQ(FFrame.Editor->textCursor().currentTable(), Table());
}

TEST_F(RichEditFrameTableTest, ThePaletteHighlightsTheBlockUpToTheHotCellAndNamesItsSize)
{
  struct TCase
  {
    int HotColumn, HotRow;
    QString Label;
    int Highlighted;
  };
  // Labels count from one, columns first: hot column 2 and row 1 give "3 x 2" and 3 * 2 = 6 marked
  // cells. Column -1 is outside the grid and marks nothing. Row 7 and beyond lie below the 7 rows
  // of cells, in the label's area, so they show the label's text and mark nothing either.
  const TCase cases[] = {
    {-1, 0, "0 x 1", 0},
    {2, 1, "3 x 2", 6},
    {7, 6, "8 x 7", 56},
    {7, 7, GetLangStr(11), 0},
    {7, 8, GetLangStr(11), 0},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Label.toStdString());
    EXPECT_EQ(TableTPLabelText(test.HotColumn, test.HotRow), test.Label);
    int highlighted = 0;
    for (int row = 0; row < 7; ++row)
      for (int column = 0; column < 8; ++column)
        highlighted += TableTPHighlighted(column, row, test.HotColumn, test.HotRow) ? 1 : 0;
    EXPECT_EQ(highlighted, test.Highlighted);
  }
}

TEST_F(RichEditFrameTableTest, TheDialogInsertsATableOfTheChosenWidth)
{
  struct TCase
  {
    const char* Name;
    int Width, Units;
    int TableWidth, ColumnWidth;
  };
  // A percentage is kept on the table itself, as -30, with no column widths. Pixels are divided
  // among the columns instead, 300 / 3 = 100 each, and the table's own width stays 0.
  const TCase cases[] = {
    {"30 % of the page", 30, 0, -30, 0},
    {"300 pixels in 3 columns", 300, 1, 0, 100},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    NewNote("");
    WhenShown<TTableParamDialog>([&](TTableParamDialog* dialog) {
      dialog->ColCountUD->setValue(3);
      dialog->TLCustomSizeRB->setChecked(true);
      dialog->TLWidthUD->setValue(test.Width);
      dialog->TLWidthCB->setCurrentIndex(test.Units);
      dialog->OKBtn->click();
    });
    FFrame.TableInsertExecute();
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(TableWidth(*Table()), test.TableWidth);
    const QList<QTextLength> widths = Table()->format().columnWidthConstraints();
    EXPECT_EQ(widths.isEmpty() ? 0 : qRound(widths[0].rawValue()), test.ColumnWidth);
    EXPECT_EQ(FFrame.Editor->textCursor().currentTable(), Table());
    // Releases the page so that the next round starts with a new, empty note and Table() cannot
    // find this round's table.
    FFrame.Done();
  }
}

// A caret alone offers inserting a row but not deleting or merging; those need selected cells.
TEST_F(RichEditFrameTableTest, TheContextMenuShowsTheCommandsTheSelectionAllows)
{
  NewNote("");
  FFrame.TableTPCellClick(2, 2);
  Select(1, 1);
  EXPECT_TRUE(FFrame.TableInsRow->isVisible());
  EXPECT_FALSE(FFrame.TableDelRow->isVisible());
  EXPECT_FALSE(FFrame.TableMergeCells->isVisible());
  EXPECT_FALSE(FFrame.TableAlignTop->isChecked() || FFrame.TableAlignCenter->isChecked() ||
               FFrame.TableAlignBottom->isChecked());
  Select(1, 0, 1, 2);
  EXPECT_TRUE(FFrame.TableDelRow->isVisible());
  EXPECT_TRUE(FFrame.TableMergeCells->isVisible());
  // The document's start is in the paragraph before the table, so the table commands must vanish.
  FFrame.Editor->moveCursor(QTextCursor::Start);
  FFrame.UpdateActions();
  EXPECT_FALSE(FFrame.TableInsRow->isVisible());
}

TEST_F(RichEditFrameTableTest, EachCommandIsOneStepBackWithUndo)
{
  NewNote("");
  FFrame.TableTPCellClick(2, 1);
  TypeCells({"3", "10", "2", "a", "b", "c"});
  const QString typed = Texts();
  // Collects the table's state before the first command and after each one, to be walked backwards
  // by the undo loop.
  QStringList shapes{typed};
  Select(0, 0);
  FFrame.TableInsRowBelow->trigger();
  shapes << Texts();
  Select(0, 0);
  FFrame.TableInsColRight->trigger();
  shapes << Texts();
  Select(0, 0, 0, 1);
  FFrame.TableMergeCells->trigger();
  shapes << Texts();
  // The merge adds no space between the texts here, as the second cell was empty: the first row
  // goes from "3||10|2" to "3|10|2", while the rows below keep four cells.
  EXPECT_EQ(shapes, (QStringList{typed, "3|10|2/||/a|b|c", "3||10|2/|||/a||b|c", "3|10|2/|||/a||b|c"}));
  // Four states stand for three commands, so the loop starts at index 2, and each undo must land
  // exactly on the state before.
  for (int step = int(shapes.size()) - 2; step >= 0; --step)
  {
    FFrame.UndoExecute();
    EXPECT_EQ(Texts(), shapes[step]);
  }
}

TEST_F(RichEditFrameTableTest, SplitOffersTheMergedColumnsOfAMergedCell)
{
  NewNote("");
  FFrame.TableTPCellClick(2, 1);
  // The arguments are row, column, rows and columns: the first two cells of row 0 become one that
  // covers a single row.
  Table()->mergeCells(0, 0, 1, 2);
  Select(0, 0);
  ASSERT_TRUE(FFrame.TableSplitCells->isVisible());
  // Each flag starts at the opposite of what is expected, so the checks fail if the dialog never
  // appears.
  bool origEnabled = false, colsOffered = false, rowsOffered = true;
  WhenShown<TTableSplitDialog>([&](TTableSplitDialog* dialog) {
    origEnabled = dialog->OrigRB->isEnabled();
    colsOffered = dialog->ColsCB->isEnabled() && dialog->ColsCB->isChecked();
    rowsOffered = dialog->RowsCB->isEnabled() || dialog->RowsCB->isChecked();
    dialog->OrigRB->setChecked(true);
    dialog->OKBtn->click();
  });
  FFrame.TableSplitCells->trigger();
  EXPECT_TRUE(origEnabled);
  EXPECT_TRUE(colsOffered);
  EXPECT_FALSE(rowsOffered);
  // Going back to the original cells restores the grid and adds no column to it.
  EXPECT_EQ(Table()->columns(), 3);
  EXPECT_EQ(Table()->cellAt(0, 0).columnSpan(), 1);
  EXPECT_EQ(Table()->cellAt(0, 1).columnSpan(), 1);
}

TEST_F(RichEditFrameTableTest, SortKeepsTheHeadingRowsInPlace)
{
  NewNote("");
  FFrame.TableTPCellClick(0, 4);
  TypeCells({"Price", "in euro", "3", "10", "2"});
  QTextTableFormat format = Table()->format();
  format.setHeaderRowCount(2);
  Table()->setFormat(format);
  // A caret in one cell is enough: the sort then covers the rows below the heading, not just the
  // caret's row.
  Select(3, 0);
  bool headingFixed = false;
  QString rows, columns;
  WhenShown<TfrmRVTableSort>([&](TfrmRVTableSort* dialog) {
    headingFixed = dialog->cbHeading->isChecked() && !dialog->cbHeading->isEnabled();
    rows = dialog->lblRows->text();
    columns = dialog->cmbCol->itemText(0);
    dialog->NumberRB->setChecked(true);
    dialog->DescendingRB->setChecked(true);
    dialog->OKBtn->click();
  });
  FFrame.TableSort->trigger();
  EXPECT_TRUE(headingFixed);
  // Rows are shown from one: with 2 heading rows of 5, the sort covers rows 3 to 5.
  EXPECT_EQ(rows, GetLangStr(3782).arg(3).arg(5));
  EXPECT_EQ(columns, "1: Price");
  // Descending by number gives 10, 3, 2; compared as text, "10" would come last.
  EXPECT_EQ(Texts(), "Price/in euro/10/3/2");
}

TEST_F(RichEditFrameTableTest, ATableWithACellOverRowsIsNotSorted)
{
  NewNote("");
  FFrame.TableTPCellClick(1, 2);
  // Merges two rows of column 0. The caret goes to row 2, outside the merged cell, and the sort
  // must be refused all the same.
  Table()->mergeCells(0, 0, 2, 1);
  Select(2, 1);
  TTestPrompt prompt;
  TDialogCounter<TfrmRVTableSort> sortDialogs;
  FFrame.TableSort->trigger();
  EXPECT_EQ(prompt.Messages, QStringList{GetLangStr(3777)});
  // The message has to come instead of the dialog, not before it.
  EXPECT_EQ(sortDialogs.Count(), 0);
}

// Tests the dialog without a page, so it sets up its own sandbox and language. Rows 2 to 8 from
// zero read as 3 to 9, and a heading moves the start to 4.
TEST(TableSortDialog, TheRowsLabelCountsFromOneAndSkipsTheHeading)
{
  SettingsSandbox sandbox;
  ASSERT_TRUE(InitLang());
  TfrmRVTableSort dialog(nullptr);
  dialog.FirstRow = 2;
  dialog.LastRow = 8;
  dialog.UpdateRowsLabel();
  EXPECT_EQ(dialog.lblRows->text(), GetLangStr(3782).arg(3).arg(9));
  // Ticking the box has to refresh the label by itself; UpdateRowsLabel() is not called again.
  dialog.cbHeading->setChecked(true);
  EXPECT_EQ(dialog.lblRows->text(), GetLangStr(3782).arg(4).arg(9));
}

TEST_F(RichEditFrameTableTest, TablePropertiesSetAShareOfThePageAsOneStep)
{
  NewNote("");
  FFrame.TableTPCellClick(2, 1);
  Select(0, 0, 0, 1);
  ASSERT_TRUE(FFrame.TablePropertMI->isVisible());
  bool cellsOffered = false;
  WhenShown<TfrmRVItemProp>([&](TfrmRVItemProp* dialog) {
    cellsOffered = dialog->pc->indexOf(dialog->tsCells) >= 0;
    // The second entry of the type box makes the 50 below a percentage, stored as -50.
    dialog->cmbTWType->setCurrentIndex(1);
    dialog->seTableWidth->setValue(50);
    dialog->cmbCellColor->Choose(TColorCombo::csColor, QColor("#ffcc00"));
    dialog->OKBtn->click();
  });
  FFrame.TablePropertMI->trigger();
  EXPECT_TRUE(cellsOffered);
  EXPECT_EQ(TableWidth(*Table()), -50);
  EXPECT_EQ(Table()->cellAt(0, 1).format().background().color(), QColor("#ffcc00"));
  // The colour goes to the selected cells of row 0 and leaves row 1 without a brush.
  EXPECT_EQ(Table()->cellAt(1, 1).format().background().style(), Qt::NoBrush);
  // One undo must take back the width and the colours together.
  FFrame.UndoExecute();
  EXPECT_EQ(TableWidth(*Table()), 0);
  EXPECT_EQ(Table()->cellAt(0, 1).format().background().style(), Qt::NoBrush);
}

namespace
{
// A picture of 200 × 100 at the caret, shown at its own size.
void InsertPicture(QTextEdit& editor)
{
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  QTextImageFormat format;
  // The picture's bytes travel in the format's name as a data URL, so no file is needed.
  format.setName(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()));
  editor.textCursor().insertImage(format);
}

// The picture must be the last thing in the document: at the end, charFormat() describes the
// character before the cursor, which is then the picture.
QTextImageFormat PictureFormat(QTextEdit& editor)
{
  QTextCursor cursor(editor.document());
  cursor.movePosition(QTextCursor::End);
  return cursor.charFormat().toImageFormat();
}
}  // namespace

TEST_F(RichEditFrameTableTest, PicturePropertiesSizeThePictureForTheUserOrGiveItItsOwnSize)
{
  NewNote("");
  InsertPicture(*FFrame.Editor);
  FFrame.UpdateActions();
  ASSERT_TRUE(FFrame.ImageMI->menuAction()->isVisible());
  struct TCase
  {
    const char* Name;
    std::function<void(TfrmRVItemProp&)> Act;
    bool OK;
    int Width, Height;
    bool Resized;
  };
  // The cases run in this order on one picture, each starting from what the last one left. Width
  // 50 of 200 gives height 25 of 100, and the cancelled case expects that same 50 by 25. Width and
  // height 0 mean the picture's own size.
  const TCase cases[] = {
    {"its own size untouched", nullptr, true, 0, 0, false},
    {"a width in proportion", [](TfrmRVItemProp& d) { d.seWidth->setValue(50); }, true, 50, 25, true},
    {"cancelled", [](TfrmRVItemProp& d) { d.seWidth->setValue(120); }, false, 50, 25, true},
    {"its own size again", [](TfrmRVItemProp& d) { d.btnImgSizeReset->click(); }, true, 0, 0, false},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    WhenShown<TfrmRVItemProp>([&](TfrmRVItemProp* dialog) {
      // The first case has no action; calling an empty std::function would throw.
      if (test.Act)
        test.Act(*dialog);
      (test.OK ? dialog->OKBtn : dialog->CancelBtn)->click();
    });
    FFrame.ImagePropMI->trigger();
    const QTextImageFormat format = PictureFormat(*FFrame.Editor);
    EXPECT_EQ(qRound(format.width()), test.Width);
    EXPECT_EQ(qRound(format.height()), test.Height);
    // A picture counts as resized by its tag, so going back to its own size must also remove the
    // tag from the set.
    EXPECT_EQ(FFrame.ResizedPictures().contains(format.stringProperty(rpPictureTag)), test.Resized);
  }
}

TEST_F(RichEditFrameTableTest, AReplacedPictureIsKeptOnlyAfterOKAndShowsAtItsOwnSize)
{
  NewNote("");
  InsertPicture(*FFrame.Editor);
  const QString before = PictureFormat(*FFrame.Editor).name();
  TempDir dir;
  QImage replacement(40, 30, QImage::Format_RGB32);
  replacement.fill(Qt::red);
  ASSERT_TRUE(replacement.save(dir.File("new.png"), "PNG"));
  for (const bool ok : {false, true})
  {
    WhenShown<TfrmRVItemProp>([&](TfrmRVItemProp* dialog) {
      // Set before the new picture is loaded, to show that loading drops it: after OK the format's
      // width is 0 and not 100.
      dialog->seWidth->setValue(100);
      EXPECT_TRUE(dialog->LoadImage(dir.File("new.png")));
      (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
    });
    FFrame.ImagePropMI->trigger();
  }
  const QTextImageFormat format = PictureFormat(*FFrame.Editor);
  EXPECT_NE(format.name(), before);
  // Asks the document for the picture under its new name, which proves that the replacement can
  // really be drawn, at 40 by 30.
  const QImage shown =
    FFrame.Editor->document()->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
  EXPECT_EQ(shown.size(), QSize(40, 30));
  EXPECT_EQ(format.width(), 0);
  EXPECT_FALSE(FFrame.ResizedPictures().contains(format.stringProperty(rpPictureTag)));
}

TEST_F(RichEditFrameTableTest, SaveImageWritesThePictureShown)
{
  NewNote("");
  InsertPicture(*FFrame.Editor);
  TempDir dir;
  // Answers the question for a file name in place of a dialog, whatever the two arguments propose.
  FFrame.OnChooseImageFile = [&](const QString&, const QString&) { return dir.File("saved.png"); };
  FFrame.SaveImageMI->trigger();
  EXPECT_EQ(QImage(dir.File("saved.png")).size(), QSize(200, 100));
}

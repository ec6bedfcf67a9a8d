/*
 * Drives the symbol dialog through its widgets, its model and the modal ShowSymbolDialog call. The
 * fixture opens a fresh dialog for each test; the tests pick a block, move the grid's current cell
 * and read the effect on the OK button, the label and the selected code. A cell's code is the
 * block's first code plus row * 28 + column, and the expected numbers follow from that. The
 * remembered font lives in SymbolFontName(), outside the dialogs, so it passes from one dialog to
 * the next and is cleared after each test.
 */
#include "controls/InsertSymbolDialog.h"

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The symbol dialog: its blocks, its grid, when OK may be pressed, and the font it remembers.
namespace
{
class InsertSymbolDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A failure here leaves SetUp with FDialog still null; googletest then skips the test body,
    // and TearDown does not touch the dialog.
    ASSERT_TRUE(InitLang());
    FDialog = std::make_unique<TfrmRVInsertSymbol>(nullptr);
    FDialog->Init(QString());
    FDialog->show();
  }
  void TearDown() override { SymbolFontName().clear(); }
  void Select(int row, int column)
  {
    const QModelIndex cell = FDialog->Model->index(row, column);
    FDialog->dg->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
  }

  // Declared before FDialog and so destroyed after it: the dialog never outlives the sandboxed
  // settings.
  SettingsSandbox FSandbox;
  std::unique_ptr<TfrmRVInsertSymbol> FDialog;
};

// Block 1 shows the arithmetic: its fourth row begins at 0x20 + 3 * 28 = 0x74, and the 12 codes
// from there to 0x7F leave 16 of the 28 cells empty.
TEST_F(InsertSymbolDialogTest, EachBlockGivesItsRowsAndItsLastRowEndsWithEmptyCells)
{
  struct TCase
  {
    int Block;
    int Rows;
    int LastCode;      // of the last row's first cell
    int FilledInLast;  // cells of the last row with a character
  } cases[] = {
    {0, 2340, 0xFFF4, 10},  // twelve codes, of which U+FFFE and U+FFFF are no characters
    {1, 4, 0x0074, 12},
    {12, 5, 0x2570, 16},
    {19, 1, 0x2FF0, 16},
  };
  for (const TCase& c : cases)
  {
    FDialog->SelectBlock(c.Block);
    EXPECT_EQ(FDialog->Model->rowCount(), c.Rows) << c.Block;
    EXPECT_EQ(FDialog->Model->CodeAt(c.Rows - 1, 0), c.LastCode) << c.Block;
    int filled = 0;
    for (int column = 0; column < TSymbolModel::Columns; ++column)
      filled += FDialog->Model->index(c.Rows - 1, column).data().toString().isEmpty() ? 0 : 1;
    EXPECT_EQ(filled, c.FilledInLast) << c.Block;
  }
}

TEST_F(InsertSymbolDialogTest, OKWaitsForTheGridsFocusAndAChoosableCell)
{
  FDialog->SelectBlock(0);
  Select(1, 5);  // U+0041 "A"
  // The cell holds a character, but a selection made without the focus does not enable OK.
  EXPECT_FALSE(FDialog->btnOk->isEnabled());
  EXPECT_EQ(FDialog->Label1->text(), GetLangStr(3664));
  ASSERT_TRUE(GiveFocus(FDialog->dg));
  EXPECT_TRUE(FDialog->btnOk->isEnabled());
  EXPECT_EQ(FDialog->Label1->text(), GetLangStr(3663).arg("65").arg("0x0041"));
  EXPECT_EQ(FDialog->SelectedCode(), 0x41);
  EXPECT_TRUE(FDialog->Panel->isVisible());

  struct TCase
  {
    int Code;
    bool Choosable;
  } cases[] = {{0xD7FF, true}, {0xD800, false}, {0xDBFF, false}, {0xDC00, false}, {0xDFFF, false},
               {0xE000, true}, {0xFFFD, true},  {0xFFFE, false}, {0xFFFF, false}};
  for (const TCase& c : cases)
  {
    // Block 0 starts at 0x20, so the offset splits into row and column: 0xD800 gives 55264 = 1973
    // * 28 + 20. The grid still has the focus from above, which leaves the cell alone to decide
    // about OK.
    const int offset = c.Code - 0x20;
    Select(offset / TSymbolModel::Columns, offset % TSymbolModel::Columns);
    EXPECT_EQ(FDialog->btnOk->isEnabled(), c.Choosable) << std::hex << c.Code;
    EXPECT_EQ(FDialog->SelectedCode(), c.Choosable ? c.Code : 0) << std::hex << c.Code;
    EXPECT_EQ(FDialog->Model->index(offset / TSymbolModel::Columns, offset % TSymbolModel::Columns).flags().testFlag(
                Qt::ItemIsEnabled),
              c.Choosable);
  }
  // Past U+FFFF in the last row.
  Select(2339, 27);
  EXPECT_FALSE(FDialog->btnOk->isEnabled());
  EXPECT_EQ(FDialog->Label1->text(), GetLangStr(3664));
}

TEST_F(InsertSymbolDialogTest, TheBlocksAreSortedByNameAfterAllAndKeepTheirRanges)
{
  ASSERT_EQ(FDialog->cmbBlock->count(), 20);
  EXPECT_EQ(FDialog->cmbBlock->item(0)->data(Qt::UserRole).toInt(), 0);
  // Starts at 2 because each row is compared with the one before it, and row 0, the entry for all,
  // stands outside the sorting.
  for (int row = 2; row < 20; ++row)
    EXPECT_LE(QString::localeAwareCompare(FDialog->cmbBlock->item(row - 1)->text(), FDialog->cmbBlock->item(row)->text()), 0);
  for (int row = 0; row < 20; ++row)
  {
    // Sorting moves the rows, so the position in the list says nothing about the block; the index
    // kept in UserRole leads to both its caption and its range.
    const int index = FDialog->cmbBlock->item(row)->data(Qt::UserRole).toInt();
    EXPECT_EQ(FDialog->cmbBlock->item(row)->text(), GetLangStr(3670 + index));
    FDialog->cmbBlock->setCurrentRow(row);
    EXPECT_EQ(FDialog->Model->Offset(), TfrmRVInsertSymbol::Blocks[index].First);
    EXPECT_EQ(FDialog->Model->EndPos(), TfrmRVInsertSymbol::Blocks[index].Last);
  }
}

TEST_F(InsertSymbolDialogTest, TheTickedFontIsKeptAlsoAfterCancel)
{
  // Leaves the dialog opened by ShowSymbolDialog as the only visible one of its type.
  FDialog->hide();
  const QString second = FDialog->cmbFont->itemText(std::min(1, FDialog->cmbFont->count() - 1));
  // Registered before the call below, which does not return until the dialog is closed.
  WhenShown<TfrmRVInsertSymbol>([&](TfrmRVInsertSymbol* dialog) {
    dialog->cmbFont->setCurrentIndex(dialog->cmbFont->findText(second));
    dialog->AlwaysFontCB->setChecked(true);
    dialog->btnCancel->click();
  });
  QString font = "no such font";
  int character = 0;
  EXPECT_FALSE(ShowSymbolDialog(nullptr, font, character, false));
  EXPECT_EQ(SymbolFontName(), second);

  // The next dialog starts with it and ticked; a double click on a character answers OK, with
  // the choosing caption.
  WhenShown<TfrmRVInsertSymbol>([&](TfrmRVInsertSymbol* dialog) {
    EXPECT_EQ(dialog->cmbFont->currentText(), second);
    EXPECT_TRUE(dialog->AlwaysFontCB->isChecked());
    EXPECT_EQ(dialog->btnOk->text(), GetLangStr(10));
    dialog->SelectBlock(8);  // arrows from U+2190
    // Only a grid that had the focus answers; a test that cannot give it fails, not hangs.
    if (!GiveFocus(dialog->dg))
    {
      ADD_FAILURE() << "the grid got no focus";
      // Ends the modal call, which then returns false and fails the assertion below.
      dialog->reject();
      return;
    }
    const QModelIndex cell = dialog->Model->index(0, 2);
    dialog->dg->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    emit dialog->dg->doubleClicked(cell);
  });
  ASSERT_TRUE(ShowSymbolDialog(nullptr, font, character, true));
  EXPECT_EQ(character, 0x2192);
  EXPECT_EQ(font, second);
}
}

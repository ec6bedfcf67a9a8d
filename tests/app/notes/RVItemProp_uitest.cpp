/*
 * Drives a properties dialog for pictures and tables without showing it: the tests set its widgets
 * directly and check what it shows and gives back. Picture tests go through SetGraphic or
 * LoadImage and read the resulting sizes and image. Table tests build a document, open the dialog
 * on it with SetTable, change something and write back with GetTable, using the same cursor for
 * both, then look at the table itself or at a second document read from its RTF. The smaller
 * dialogs behind the page's buttons are modal, so a zero timer queued before the click fills them
 * in and closes them.
 */
#include "app/notes/RVItemProp.h"

#include "TestSupport.h"
#include "app/notes/ColorCombo.h"
#include "app/notes/TableBackDialog.h"
#include "app/notes/TableBorderDialog.h"
#include "app/notes/TableSpacingDialog.h"
#include "app/notes/VisibleSidesDialog.h"
#include "richtext/RTFCodec.h"
#include "richtext/TableCommands.h"

#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

// The properties dialog of a note's picture and table: the size rules of the picture pages, and
// what the table pages show and write back.
namespace
{
// Of one colour and, as Format_RGB32 keeps no alpha, opaque: a transparent pixel found later was
// made so by the dialog.
QImage Picture(int width, int height)
{
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  return picture;
}

// The size fields of the picture page in one value. Width and Height are pixels, with 0 for an
// empty field, which means the picture's own size; the other two are percentages of that size. The
// cases fill it by position, so the order of the members matters.
struct TSizes
{
  int Width, Height, WidthPrc, HeightPrc;
  bool Proportional;
};

TSizes Shown(const TfrmRVItemProp& dialog)
{
  return {dialog.seWidth->value(), dialog.seHeight->value(), dialog.seWidthPrc->value(), dialog.seHeightPrc->value(),
          dialog.cbImgScaleProportionally->isChecked()};
}

// Compares field by field with EXPECT, so a failing case reports each field that differs and not
// just the first.
void ExpectSizes(const TSizes& shown, const TSizes& expected)
{
  EXPECT_EQ(shown.Width, expected.Width);
  EXPECT_EQ(shown.Height, expected.Height);
  EXPECT_EQ(shown.WidthPrc, expected.WidthPrc);
  EXPECT_EQ(shown.HeightPrc, expected.HeightPrc);
  EXPECT_EQ(shown.Proportional, expected.Proportional);
}
}  // namespace

TEST(RVItemPropTest, APictureSizeFollowsItsOwnShape)
{
  // ShownWidth and ShownHeight are the size the picture has in the note, 0 for its own; Act is the
  // user's change, null for none.
  struct TCase
  {
    const char* Name;
    int ShownWidth, ShownHeight;
    // 0 leaves the picture as it opened.
    std::function<void(TfrmRVItemProp&)> Act;
    TSizes Result;
  };
  // The picture is 200 x 100. In proportion a width of 50 gives 50 * 100 / 200 = 25 high and 25 %,
  // a height of 300 gives 600 wide and 300 %. Out of proportion the sides are free: the width of
  // 50 leaves the height empty at 100 %. Shown at 100 x 100 the shares are 50 % and 100 %, so the
  // box opens unticked, and ticking it takes the height from the width: 50.
  const TCase cases[] = {
    {"its own size: empty sizes, 100 %, in proportion", 0, 0, nullptr, {0, 0, 100, 100, true}},
    {"a width typed in proportion", 0, 0, [](TfrmRVItemProp& d) { d.seWidth->setValue(50); }, {50, 25, 25, 25, true}},
    {"a height typed in proportion", 0, 0, [](TfrmRVItemProp& d) { d.seHeight->setValue(300); },
     {600, 300, 300, 300, true}},
    {"150 % in proportion", 0, 0, [](TfrmRVItemProp& d) { d.seWidthPrc->setValue(150); }, {300, 150, 150, 150, true}},
    {"a width out of proportion", 0, 0,
     [](TfrmRVItemProp& d) {
       d.cbImgScaleProportionally->setChecked(false);
       d.seWidth->setValue(50);
     },
     {50, 0, 25, 100, false}},
    {"a size the user gave out of proportion", 100, 100, nullptr, {100, 100, 50, 100, false}},
    {"ticking proportion sizes the height by the width", 100, 100,
     [](TfrmRVItemProp& d) { d.cbImgScaleProportionally->setChecked(true); }, {100, 50, 50, 50, true}},
    {"reset empties both sizes", 100, 50, [](TfrmRVItemProp& d) { d.btnImgSizeReset->click(); }, {0, 0, 100, 100, true}},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    // A new dialog for each case, so that no field or tick carries over from the case before.
    TfrmRVItemProp dialog(nullptr);
    dialog.SetGraphic(Picture(200, 100), test.ShownWidth, test.ShownHeight, false);
    if (test.Act)
      test.Act(dialog);
    ExpectSizes(Shown(dialog), test.Result);
    // The results follow the pixel fields, so an empty size comes back as 0 and not as the 200 or
    // 100 it stands for.
    EXPECT_EQ(dialog.ImageWidthResult(), test.Result.Width);
    EXPECT_EQ(dialog.ImageHeightResult(), test.Result.Height);
  }
}

TEST(RVItemPropTest, OnlyABitmapOffersTransparencyAndANewPictureShowsAtItsOwnSize)
{
  ZelkTest::TempDir dir;
  // The same picture in two formats, so the file's format is what decides about the transparency
  // group.
  ASSERT_TRUE(Picture(40, 30).save(dir.File("new.png"), "PNG"));
  ASSERT_TRUE(Picture(40, 30).save(dir.File("new.bmp"), "BMP"));
  TfrmRVItemProp dialog(nullptr);
  dialog.SetGraphic(Picture(200, 100), 100, 50, false);
  // The dialog is never shown, so isVisible would be false for each of its widgets; isVisibleTo
  // asks whether the group would appear with the dialog.
  EXPECT_FALSE(dialog.gbTransp->isVisibleTo(&dialog));
  // Stays null until a file has been loaded, which tells a replaced picture from one that was
  // merely resized.
  EXPECT_TRUE(dialog.NewImage().isNull());

  ASSERT_TRUE(dialog.LoadImage(dir.File("new.png")));
  EXPECT_FALSE(dialog.gbTransp->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.NaturalSize(), QSize(40, 30));
  // The 100 x 50 given to the old picture is dropped: the new one opens with empty sizes, at 100 %
  // and in proportion.
  ExpectSizes(Shown(dialog), {0, 0, 100, 100, true});
  EXPECT_EQ(dialog.NewImage().size(), QSize(40, 30));

  ASSERT_TRUE(dialog.LoadImage(dir.File("new.bmp")));
  EXPECT_TRUE(dialog.gbTransp->isVisibleTo(&dialog));
  dialog.cbTransp->setChecked(true);
  // The picture has a single colour, so with transparency on any of its pixels would do for the
  // check.
  EXPECT_EQ(qAlpha(dialog.ResultImage().pixel(5, 5)), 0);

  // A file that is no picture leaves the one shown.
  QFile broken(dir.File("broken.png"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // Starts like a PNG file but has no picture data behind it, so it is the decoding that fails and
  // not the opening.
  broken.write("\x89PNG not really");
  broken.close();
  EXPECT_FALSE(dialog.LoadImage(dir.File("broken.png")));
  EXPECT_EQ(dialog.NaturalSize(), QSize(40, 30));
}

namespace
{
// Puts a line of text before the new table. The tests that read the RTF back rely on it: block 0
// is that text and block 1 the table's first cell, where they look for the table. The document
// owns the table, so the pointer is good only as long as the document lives.
QTextTable* MakeTable(QTextDocument& document, int rows, int columns)
{
  QTextCursor cursor(&document);
  cursor.insertText(QStringLiteral("before"));
  return InsertNoteTable(cursor, rows, columns);
}

// format() gives a copy, so the changed one has to be set again; starting from the cell's own
// format keeps its other properties.
void Colour(QTextTable& table, int row, int column, const QColor& color)
{
  QTextTableCell cell = table.cellAt(row, column);
  QTextCharFormat format = cell.format();
  format.setBackground(color);
  cell.setFormat(format);
}

// A cursor whose anchor and position lie in different cells selects the whole cells between them.
// With the same cell given twice both ends fall together, and the cursor is a plain caret in that
// cell.
QTextCursor Cells(QTextTable& table, int row, int column, int toRow, int toColumn)
{
  QTextCursor cursor = table.cellAt(row, column).firstCursorPosition();
  cursor.setPosition(table.cellAt(toRow, toColumn).firstCursorPosition().position(), QTextCursor::KeepAnchor);
  return cursor;
}

// Opens the visible-sides dialog by its button, unticks the sides given (left, top, right,
// bottom) and answers OK: the sides as the dialog showed them.
std::array<Qt::CheckState, 4> UntickSides(QPushButton* button, const std::array<bool, 4>& untick)
{
  std::array<Qt::CheckState, 4> shown{};
  // click() runs the modal dialog and returns once it has closed, so the work is queued beforehand
  // and runs in the dialog's own event loop. That also keeps the references captured here alive
  // while it runs.
  QTimer::singleShot(0, [&] {
    auto* sides = qobject_cast<TfrmRVVisibleSides*>(QApplication::activeModalWidget());
    ASSERT_NE(sides, nullptr);
    const std::array<QCheckBox*, 4> boxes{sides->cbLeft, sides->cbTop, sides->cbRight, sides->cbBottom};
    for (size_t side = 0; side < 4; ++side)
    {
      // Read before the box is changed, so the caller sees the state the dialog opened with. A
      // side that is not to be unticked is left alone, a grey one stays grey.
      shown[side] = boxes[side]->checkState();
      if (untick[side])
        boxes[side]->setCheckState(Qt::Unchecked);
    }
    sides->accept();
  });
  button->click();
  return shown;
}
}  // namespace

TEST(RVItemPropTest, TheTableWidthShowsByItsTypeAndIsStoredWithinAWholePage)
{
  // Stored and Result use one number for the width: negative for a percentage of the page, 0 for
  // automatic, positive for pixels. ShownType is the index in the type box: 0 automatic, 1 per
  // cent, 2 pixels.
  struct TCase
  {
    const char* Name;
    int Stored;
    int ShownType, ShownValue;
    std::function<void(TfrmRVItemProp&)> Act;
    int Result;
  };
  // A share of 150 is cut to the whole page and stored as -100. Going from half the page to pixels
  // gives 320, the number handed to SetTable below.
  const TCase cases[] = {
    {"half the page", -50, 1, 50, nullptr, -50},
    {"half the page in pixels", -50, 1, 50, [](TfrmRVItemProp& d) { d.cmbTWType->setCurrentIndex(2); }, 320},
    {"a share above the whole page", 0, 0, 0,
     [](TfrmRVItemProp& d) {
       d.cmbTWType->setCurrentIndex(1);
       d.seTableWidth->setValue(150);
     },
     -100},
    {"pixels", 400, 2, 400, nullptr, 400},
    {"pixels to automatic", 400, 2, 400, [](TfrmRVItemProp& d) { d.cmbTWType->setCurrentIndex(0); }, 0},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = MakeTable(document, 2, 2);
    SetTableWidth(*table, test.Stored);
    TfrmRVItemProp dialog(nullptr);
    // This cursor stands in the text before the table, so no cell is selected and the dialog has
    // just the table's page.
    dialog.SetTable(*table, QTextCursor(&document), 320);
    EXPECT_EQ(dialog.cmbTWType->currentIndex(), test.ShownType);
    // An automatic width has no number of its own, so the field is not checked then; the label
    // tested below takes its place.
    if (test.ShownType != 0)
    {
      EXPECT_EQ(dialog.seTableWidth->value(), test.ShownValue);
    }
    EXPECT_EQ(dialog.lblTableDefWidth->isVisibleTo(&dialog), test.ShownType == 0);
    // Without cells selected the table page alone.
    EXPECT_EQ(dialog.pc->count(), 1);
    if (test.Act)
      test.Act(dialog);
    dialog.GetTable(*table, QTextCursor(&document));
    EXPECT_EQ(TableWidth(*table), test.Result);
  }
}

TEST(RVItemPropTest, CellsOfDifferentColoursKeepThemUnlessAColourIsChosen)
{
  // First and Second are the colours of the two selected cells after GetTable; an invalid QColor
  // means that the cell has none.
  struct TCase
  {
    const char* Name;
    std::function<void(TfrmRVItemProp&)> Act;
    QColor First, Second;
  };
  const TCase cases[] = {
    {"untouched", nullptr, QColor(Qt::yellow), QColor(Qt::green)},
    {"a colour chosen", [](TfrmRVItemProp& d) { d.cmbCellColor->Choose(TColorCombo::csColor, QColor(Qt::red)); },
     QColor(Qt::red), QColor(Qt::red)},
    {"no colour chosen", [](TfrmRVItemProp& d) { d.cmbCellColor->Choose(TColorCombo::csDefault); }, QColor(), QColor()},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = MakeTable(document, 2, 2);
    Colour(*table, 0, 0, Qt::yellow);
    Colour(*table, 0, 1, Qt::green);
    TfrmRVItemProp dialog(nullptr);
    const QTextCursor selected = Cells(*table, 0, 0, 0, 1);
    dialog.SetTable(*table, selected);
    // Yellow and green do not agree, so the box opens empty. Empty differs from the default
    // choice: the first leaves each cell's colour as it is, the second takes the colours away.
    EXPECT_EQ(dialog.cmbCellColor->State(), TColorCombo::csEmpty);
    EXPECT_EQ(dialog.pc->count(), 2);
    if (test.Act)
      test.Act(dialog);
    dialog.GetTable(*table, selected);
    // A brush without a style still reports a colour, so the style is asked first and an invalid
    // colour stands for no background.
    const auto colour = [&](int column) {
      const QBrush back = table->cellAt(0, column).format().background();
      return back.style() == Qt::NoBrush ? QColor() : back.color();
    };
    EXPECT_EQ(colour(0), test.First);
    EXPECT_EQ(colour(1), test.Second);
    // The second row was not selected and must stay without a colour, even when one was chosen for
    // the first.
    EXPECT_EQ(table->cellAt(1, 0).format().background().style(), Qt::NoBrush);
  }
}

TEST(RVItemPropTest, CellsOfDifferentAlignmentsShowNoneAndKeepTheirs)
{
  QTextDocument document;
  QTextTable* table = MakeTable(document, 1, 2);
  QTextCursor first = table->cellAt(0, 0).firstCursorPosition();
  // Bottom for the first cell while the second keeps its normal alignment, so the selection is
  // mixed.
  TableVAlignExecute(first, tcAlignBottom);
  const QTextCursor selected = Cells(*table, 0, 0, 0, 1);
  TfrmRVItemProp dialog(nullptr);
  dialog.SetTable(*table, selected);
  for (QRadioButton* item : dialog.CellVAlignRB)
    EXPECT_FALSE(item->isChecked());
  // With no button checked there is no alignment to write, so both cells keep the one they had.
  dialog.GetTable(*table, selected);
  EXPECT_EQ(table->cellAt(0, 0).format().verticalAlignment(), QTextCharFormat::AlignBottom);
  EXPECT_EQ(table->cellAt(0, 1).format().verticalAlignment(), QTextCharFormat::AlignNormal);

  TfrmRVItemProp again(nullptr);
  again.SetTable(*table, selected);
  // Button 1 is the middle alignment; once it is chosen, it goes to both cells, whatever they had
  // before.
  again.CellVAlignRB[1]->setChecked(true);
  again.GetTable(*table, selected);
  EXPECT_EQ(table->cellAt(0, 0).format().verticalAlignment(), QTextCharFormat::AlignMiddle);
  EXPECT_EQ(table->cellAt(0, 1).format().verticalAlignment(), QTextCharFormat::AlignMiddle);
}

TEST(RVItemPropTest, TheTableChangesAreOneStepToUndo)
{
  QTextDocument document;
  QTextTable* table = MakeTable(document, 2, 2);
  // Forgets the steps that built the table, so the one undo step left to find is that of the
  // dialog.
  document.clearUndoRedoStacks();
  const QTextCursor selected = Cells(*table, 0, 0, 1, 1);
  TfrmRVItemProp dialog(nullptr);
  dialog.SetTable(*table, selected);
  dialog.cmbTWType->setCurrentIndex(1);
  dialog.seTableWidth->setValue(50);
  dialog.cmbCellColor->Choose(TColorCombo::csColor, QColor(Qt::red));
  dialog.GetTable(*table, selected);
  EXPECT_EQ(TableWidth(*table), -50);
  // A single undo has to take back both the width and the cells' colour. Were they written as
  // separate steps, one of them would remain and undo would still be available at the end.
  document.undo();
  EXPECT_EQ(TableWidth(*table), 0);
  EXPECT_EQ(table->cellAt(1, 1).format().background().style(), Qt::NoBrush);
  EXPECT_FALSE(document.isUndoAvailable());
}

// The spacing between the cells, set in the spacing dialog opened from the table page, as the
// stored text of the note gives it back.
TEST(RVItemPropTest, TheCellSpacingIsStoredAndReadBack)
{
  // Stored is the spacing as TableCellSpacing gives it after the RTF has been read back; a null
  // Act cancels the spacing dialog.
  struct TCase
  {
    const char* Name;
    int Border, Spacing;  // the table as it was; a negative spacing: collapsed
    std::function<void(TfrmRVSpacing&)> Act;
    int Shown;  // in the dialog's horizontal cell field, -1 empty
    int Stored;
  };
  // Collapsed cells are stored as the negative border width: -2 for a border of 2, and 0 without
  // one. The third case goes the other way, from an empty field to a spacing of 4. With the equal
  // box unticked the top stays 2 and the bottom becomes 6, and 6 is what is read back. Cancelled,
  // the 3 stays.
  const TCase cases[] = {
    {"collapsed cells with a border of 2 are -2", 2, 3, [](TfrmRVSpacing& d) { d.cbCellSpacing->click(); }, 3, -2},
    {"collapsed cells without a border", 0, 3, [](TfrmRVSpacing& d) { d.cbCellSpacing->click(); }, 3, 0},
    {"collapsed cells shown empty and given a spacing", 1, -1, [](TfrmRVSpacing& d) { d.seTop->setValue(4); }, -1, 4},
    {"a vertical spacing typed", 1, 2, [](TfrmRVSpacing& d) {
       d.cbEqual->setChecked(false);
       d.seBottom->setValue(6);
     },
     2, 6},
    {"cancelled", 2, 3, nullptr, 3, 3},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = MakeTable(document, 2, 2);
    QTextTableFormat format = table->format();
    format.setBorder(test.Border);
    // Style and width change together: a border of 0 also gets no style, so the table has no
    // border in either sense.
    format.setBorderStyle(test.Border > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    table->setFormat(format);
    SetTableCellSpacing(*table, test.Spacing);
    TfrmRVItemProp dialog(nullptr);
    dialog.SetTable(*table, QTextCursor(&document));
    // No case expects -2, so the check after the click also fails if the spacing dialog was never
    // reached.
    int shown = -2;
    QTimer::singleShot(0, [&] {
      auto* spacing = qobject_cast<TfrmRVSpacing*>(QApplication::activeModalWidget());
      ASSERT_NE(spacing, nullptr);
      shown = spacing->seTop->value();
      // Closed in this case too, since the click below does not return while the dialog is open.
      if (!test.Act)
      {
        spacing->reject();
        return;
      }
      test.Act(*spacing);
      spacing->accept();
    });
    dialog.btnSpacing->click();
    EXPECT_EQ(shown, test.Shown);
    dialog.GetTable(*table, QTextCursor(&document));

    // Read into a second document, so the check sees what the RTF carries and not formats still
    // held by the first one.
    QTextDocument read;
    ASSERT_TRUE(RTFToDocument(DocumentToRTF(document), read));
    QTextTable* stored = QTextCursor(read.findBlockByNumber(1)).currentTable();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(TableCellSpacing(*stored), test.Stored);
  }
}

// The selected cells' visible sides: a side they agree on set for all, one they do not kept as
// each cell has it, as the stored text gives them back; a table without a border offers none.
TEST(RVItemPropTest, TheCellsVisibleSidesAreStoredAndReadBack)
{
  QTextDocument document;
  QTextTable* table = MakeTable(document, 1, 3);
  QTextTableCell first = table->cellAt(0, 0);
  // The sides are given as left, top, right, bottom: the first cell hides its left one, while the
  // second shows all four.
  SetCellVisibleSides(first, {false, true, true, true});
  const QTextCursor selected = Cells(*table, 0, 0, 0, 1);
  TfrmRVItemProp dialog(nullptr);
  dialog.SetTable(*table, selected);
  EXPECT_FALSE(dialog.btnCellVisibleBorders->isHidden());
  // The left side differs between the two cells and opens grey; the other three agree and open
  // ticked. Only the top is unticked here.
  EXPECT_EQ(UntickSides(dialog.btnCellVisibleBorders, {false, true, false, false}),
            (std::array<Qt::CheckState, 4>{Qt::PartiallyChecked, Qt::Checked, Qt::Checked, Qt::Checked}));
  dialog.GetTable(*table, selected);

  QTextDocument read;
  ASSERT_TRUE(RTFToDocument(DocumentToRTF(document), read));
  QTextTable* stored = QTextCursor(read.findBlockByNumber(1)).currentTable();
  ASSERT_NE(stored, nullptr);
  // The top is gone from both selected cells, while the grey left side stays as it was: hidden in
  // the first, shown in the second. The third cell was not selected and keeps all of its sides.
  EXPECT_EQ(CellVisibleSides(stored->cellAt(0, 0)), (std::array<bool, 4>{false, false, true, true}));
  EXPECT_EQ(CellVisibleSides(stored->cellAt(0, 1)), (std::array<bool, 4>{true, false, true, true}));
  EXPECT_EQ(CellVisibleSides(stored->cellAt(0, 2)), (std::array<bool, 4>{true, true, true, true}));

  QTextTableFormat borderless = table->format();
  borderless.setBorder(0);
  borderless.setBorderStyle(QTextFrameFormat::BorderStyle_None);
  table->setFormat(borderless);
  // A new dialog, as the button's visibility is checked for a table opened without a border.
  TfrmRVItemProp again(nullptr);
  again.SetTable(*table, selected);
  EXPECT_TRUE(again.btnCellVisibleBorders->isHidden());
}

// The selected cells' border colour as the stored text gives it back: cells of different
// colours show none chosen and keep theirs, a colour goes to both, and the automatic choice is
// stored as none, so the cells follow the table's border colour.
TEST(RVItemPropTest, TheCellsBorderColourIsStoredAndReadBack)
{
  // First and Second are the border colours read back for the two selected cells, invalid where a
  // cell has none of its own.
  struct TCase
  {
    const char* Name;
    std::function<void(TfrmRVItemProp&)> Act;
    QColor First, Second;
  };
  const TCase cases[] = {
    {"untouched", nullptr, QColor(Qt::red), QColor()},
    {"a colour chosen", [](TfrmRVItemProp& d) { d.cmbCellBorderColor->Choose(TColorCombo::csColor, QColor(Qt::blue)); },
     QColor(Qt::blue), QColor(Qt::blue)},
    {"automatic", [](TfrmRVItemProp& d) { d.cmbCellBorderColor->Choose(TColorCombo::csDefault); }, QColor(), QColor()},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = MakeTable(document, 1, 3);
    QTextTableCell first = table->cellAt(0, 0);
    // Red in the first cell and nothing in the second is already a mixed selection, so the box
    // opens empty.
    SetCellBorderColor(first, Qt::red);
    const QTextCursor selected = Cells(*table, 0, 0, 0, 1);
    TfrmRVItemProp dialog(nullptr);
    dialog.SetTable(*table, selected);
    EXPECT_EQ(dialog.cmbCellBorderColor->State(), TColorCombo::csEmpty);
    if (test.Act)
      test.Act(dialog);
    dialog.GetTable(*table, selected);

    const QByteArray rtf = DocumentToRTF(document);
    // The RTF names a border colour when a cell has one. With the automatic choice the word must
    // be missing altogether, which works as a test because the table itself has no border colour
    // here.
    EXPECT_EQ(rtf.contains("\\brdrcf"), test.First.isValid()) << rtf.constData();
    QTextDocument read;
    ASSERT_TRUE(RTFToDocument(rtf, read));
    QTextTable* stored = QTextCursor(read.findBlockByNumber(1)).currentTable();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(CellBorderColor(stored->cellAt(0, 0)), test.First);
    EXPECT_EQ(CellBorderColor(stored->cellAt(0, 1)), test.Second);
    EXPECT_EQ(CellBorderColor(stored->cellAt(0, 2)), QColor());
  }

  // One cell with a colour shows it; a table without a border offers none.
  QTextDocument document;
  QTextTable* table = MakeTable(document, 1, 2);
  QTextTableCell cell = table->cellAt(0, 1);
  SetCellBorderColor(cell, Qt::green);
  TfrmRVItemProp dialog(nullptr);
  // A caret in one cell is enough to address it, and a single cell cannot disagree, so the box
  // shows its colour.
  dialog.SetTable(*table, QTextCursor(cell.firstCursorPosition()));
  EXPECT_EQ(dialog.cmbCellBorderColor->State(), TColorCombo::csColor);
  EXPECT_EQ(dialog.cmbCellBorderColor->Color(), QColor(Qt::green));
  QTextTableFormat borderless = table->format();
  // The style alone is taken away and the border width left as it is: a table counts as having no
  // border by its style.
  borderless.setBorderStyle(QTextFrameFormat::BorderStyle_None);
  table->setFormat(borderless);
  TfrmRVItemProp again(nullptr);
  again.SetTable(*table, QTextCursor(cell.firstCursorPosition()));
  EXPECT_TRUE(again.cmbCellBorderColor->isHidden());
}

// The selected cells' width as the stored text gives it back: one cell's pixels, cells of
// different widths shown empty and kept unless a width is typed, and shares of a table as wide
// as half the page.
TEST(RVItemPropTest, TheCellsWidthIsStoredAndReadBack)
{
  // Widths use the table width's scheme: positive for pixels, negative for per cent. ShownType is
  // the index in the type box, -1 when the selected cells differ and no type is chosen.
  struct TCase
  {
    const char* Name;
    int ToColumn;  // the cells selected: row 0, columns 0 … ToColumn
    int ShownType, ShownValue;
    std::function<void(TfrmRVItemProp&)> Act;
    int First, Second;  // read back: the two cells' widths
  };
  // The columns start 100, 150 and 80 pixels wide. The first case selects one cell, so the second
  // column keeps its 150. In the last case 90 is typed while no type is chosen, and it is stored
  // as pixels for both cells.
  const TCase cases[] = {
    {"one cell given pixels", 0, 2, 100, [](TfrmRVItemProp& d) { d.seCellBestWidth->setValue(120); }, 120, 150},
    {"cells of different widths untouched", 1, -1, 0, nullptr, 100, 150},
    {"cells of different widths given a width", 1, -1, 0, [](TfrmRVItemProp& d) { d.seCellBestWidth->setValue(90); },
     90, 90},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = MakeTable(document, 1, 3);
    QTextTableFormat format = table->format();
    // The cells' widths are set as constraints on the columns, in column order.
    format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100),
                                      QTextLength(QTextLength::FixedLength, 150),
                                      QTextLength(QTextLength::FixedLength, 80)});
    table->setFormat(format);
    const QTextCursor selected = Cells(*table, 0, 0, 0, test.ToColumn);
    TfrmRVItemProp dialog(nullptr);
    dialog.SetTable(*table, selected);
    EXPECT_EQ(dialog.cmbCellBWType->currentIndex(), test.ShownType);
    EXPECT_EQ(dialog.seCellBestWidth->value(), test.ShownValue);
    if (test.Act)
      test.Act(dialog);
    dialog.GetTable(*table, selected);

    QTextDocument read;
    ASSERT_TRUE(RTFToDocument(DocumentToRTF(document), read));
    QTextTable* stored = QTextCursor(read.findBlockByNumber(1)).currentTable();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(CellBestWidth(*stored, stored->cellAt(0, 0)), test.First);
    EXPECT_EQ(CellBestWidth(*stored, stored->cellAt(0, 1)), test.Second);
    // The third column is outside each selection, so its 80 pixels have to survive the dialog and
    // the round trip.
    EXPECT_EQ(CellBestWidth(*stored, stored->cellAt(0, 2)), 80);
  }

  // In a table half the page wide a cell starts from its share; 30 and 70 per cent of the
  // table come back as such.
  QTextDocument document;
  QTextTable* table = MakeTable(document, 1, 2);
  SetTableWidth(*table, -50);
  for (const auto& [column, percent] : {std::pair{0, 30}, std::pair{1, 70}})
  {
    const QTextCursor caret(table->cellAt(0, column).firstCursorPosition());
    TfrmRVItemProp dialog(nullptr);
    dialog.SetTable(*table, caret);
    EXPECT_EQ(dialog.cmbCellBWType->currentIndex(), 0);
    EXPECT_FALSE(dialog.lblCellDefWidth->isHidden());
    dialog.cmbCellBWType->setCurrentIndex(1);
    // The field starts from 25 in both rounds, in the second one too, although the first cell has
    // been given 30 by then.
    EXPECT_EQ(dialog.seCellBestWidth->value(), 25);
    dialog.seCellBestWidth->setValue(percent);
    dialog.GetTable(*table, caret);
  }
  QTextDocument read;
  ASSERT_TRUE(RTFToDocument(DocumentToRTF(document), read));
  QTextTable* stored = QTextCursor(read.findBlockByNumber(1)).currentTable();
  ASSERT_NE(stored, nullptr);
  // Shares come back negative, as for the table: 30 per cent is -30. The table's own -50 must not
  // change through the cells' shares.
  EXPECT_EQ(CellBestWidth(*stored, stored->cellAt(0, 0)), -30);
  EXPECT_EQ(CellBestWidth(*stored, stored->cellAt(0, 1)), -70);
  EXPECT_EQ(TableWidth(*stored), -50);
}

// The table's border from the border dialog as the stored text gives it back; a border not
// opened is written as before, and a table left without a border offers no cell sides.
TEST(RVItemPropTest, TheTableBorderIsStoredAndReadBack)
{
  using S = QTextFrameFormat::BorderStyle;
  // Style, Width and Color are what the table read back must have; an invalid colour means that no
  // border colour was set.
  struct TCase
  {
    const char* Name;
    std::function<void(TfrmRVTableBrdr&)> Act;  // null: the dialog is not opened
    S Style;
    int Width;
    QColor Color;
  };
  // The buttons stand for none, sunken, raised and solid at index 0 to 3. The width box starts at
  // 1 pixel, so index 2 is 3 pixels. Raised changes the style and keeps the width of 1, while none
  // also brings the width down to 0.
  const TCase cases[] = {
    {"not opened", nullptr, S::BorderStyle_Solid, 1, QColor()},
    {"sunken, 3 pixels, blue",
     [](TfrmRVTableBrdr& d) {
       d.BorderTypeRB[1]->setChecked(true);
       d.cmbBorderWidth->setCurrentIndex(2);
       d.cmbBorderColor->Choose(TColorCombo::csColor, Qt::blue);
     },
     S::BorderStyle_Inset, 3, Qt::blue},
    {"raised", [](TfrmRVTableBrdr& d) { d.BorderTypeRB[2]->setChecked(true); }, S::BorderStyle_Outset, 1, QColor()},
    {"none", [](TfrmRVTableBrdr& d) { d.BorderTypeRB[0]->setChecked(true); }, S::BorderStyle_None, 0, QColor()},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = MakeTable(document, 2, 2);
    // Taken before the dialog touches the table, for the case that demands the same RTF byte by
    // byte afterwards.
    const QByteArray before = DocumentToRTF(document);
    const QTextCursor caret(table->cellAt(0, 0).firstCursorPosition());
    TfrmRVItemProp dialog(nullptr);
    dialog.SetTable(*table, caret);
    if (test.Act)
    {
      QTimer::singleShot(0, [&] {
        auto* border = qobject_cast<TfrmRVTableBrdr*>(QApplication::activeModalWidget());
        ASSERT_NE(border, nullptr);
        // A new table has a solid border, so the dialog must open on button 3 before the case
        // changes anything.
        EXPECT_EQ(border->BorderType(), 3);
        test.Act(*border);
        border->accept();
      });
      dialog.btnTableBorder->click();
    }
    // Checked before GetTable: the page itself has to react once the border dialog is accepted,
    // and not just when the table is opened again.
    EXPECT_EQ(dialog.btnCellVisibleBorders->isHidden(), test.Width == 0);
    dialog.GetTable(*table, caret);

    const QByteArray rtf = DocumentToRTF(document);
    if (!test.Act)
    {
      EXPECT_EQ(rtf, before);
    }
    QTextDocument read;
    ASSERT_TRUE(RTFToDocument(rtf, read));
    QTextTable* stored = QTextCursor(read.findBlockByNumber(1)).currentTable();
    ASSERT_NE(stored, nullptr);
    const QTextTableFormat format = stored->format();
    EXPECT_EQ(format.borderStyle(), test.Style);
    EXPECT_EQ(qRound(format.border()), test.Width);
    EXPECT_EQ(TableBorderColor(format), test.Color);
  }
}

// The background dialog of the table and of the cells: its preview shows the table's colour as
// chosen on the page (the cells' dialog starts without one), it offers no picture, which the
// stored text could not keep, and the colours chosen on the pages come back from the stored
// text, the table's behind cells of no colour of their own.
TEST(RVItemPropTest, TheBackgroundShowsTheColourAndTheColoursAreStoredAndReadBack)
{
  // Choose acts on the page before the background dialog opens. Preview is the colour that dialog
  // should show, Table and Cell are the colours read back for the table and its first cell.
  struct TCase
  {
    const char* Name;
    std::function<void(TfrmRVItemProp&)> Choose;
    bool CellsDialog;  // else the table's
    QColor Preview;    // not valid: no colour, the page's own
    QColor Table, Cell;
  };
  const auto TableColour = [](const QColor& color) {
    // The colour is captured by value, as the reference to the argument would be dead by the time
    // a case runs the function.
    return [color](TfrmRVItemProp& d) { d.cmbTableColor->Choose(TColorCombo::csColor, color); };
  };
  // The table starts out yellow, so the cases without a change to it expect yellow back. The
  // cells' dialog previews no colour even after magenta has been chosen for the cell.
  const TCase cases[] = {
    {"a table colour chosen", TableColour(Qt::cyan), false, Qt::cyan, Qt::cyan, QColor()},
    {"the table's own colour", nullptr, false, Qt::yellow, Qt::yellow, QColor()},
    {"the table's colour taken away", [](TfrmRVItemProp& d) { d.cmbTableColor->Choose(TColorCombo::csDefault); },
     false, QColor(), QColor(), QColor()},
    {"a cell colour chosen", [](TfrmRVItemProp& d) { d.cmbCellColor->Choose(TColorCombo::csColor, Qt::magenta); },
     true, QColor(), Qt::yellow, Qt::magenta},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    QTextDocument document;
    QTextTable* table = MakeTable(document, 2, 2);
    QTextTableFormat format = table->format();
    format.setBackground(QColor(Qt::yellow));
    table->setFormat(format);
    const QTextCursor caret(table->cellAt(0, 0).firstCursorPosition());
    TfrmRVItemProp dialog(nullptr);
    dialog.SetTable(*table, caret);
    if (test.Choose)
      test.Choose(dialog);
    // A failed assertion in the timer leaves just the lambda, and a dialog that never opened might
    // go unnoticed; the flag is checked after the click.
    bool opened = false;
    QTimer::singleShot(0, [&] {
      auto* back = qobject_cast<TfrmRVTableBack*>(QApplication::activeModalWidget());
      ASSERT_NE(back, nullptr);
      opened = true;
      // A plain widget supplies the default palette, whose Base colour is expected where no
      // background colour is set.
      const QPalette base = QWidget().palette();
      EXPECT_EQ(back->panImg->palette().color(QPalette::Window),
                test.Preview.isValid() ? test.Preview : base.color(QPalette::Base));
      EXPECT_TRUE(back->StyleRB[0]->isChecked());
      // The buttons have different types, so each is cast to QWidget* to let one list hold them.
      for (QWidget* picture : {static_cast<QWidget*>(back->StyleRB[1]), static_cast<QWidget*>(back->StyleRB[2]),
                               static_cast<QWidget*>(back->StyleRB[3]), static_cast<QWidget*>(back->btnOpen),
                               static_cast<QWidget*>(back->btnSave), static_cast<QWidget*>(back->btnClear)})
        EXPECT_FALSE(picture->isEnabled()) << picture->objectName().toStdString();
      back->accept();
    });
    (test.CellsDialog ? dialog.btnCellBack : dialog.btnTableBack)->click();
    EXPECT_TRUE(opened);
    dialog.GetTable(*table, caret);

    const QByteArray rtf = DocumentToRTF(document);
    // The table's colour is written once for each row, hence 2 for two rows and 0 without a
    // colour. A cell's own colour does not add to the count.
    EXPECT_EQ(rtf.count("\\trcbpat"), test.Table.isValid() ? 2 : 0) << rtf.constData();
    QTextDocument read;
    ASSERT_TRUE(RTFToDocument(rtf, read));
    QTextTable* stored = QTextCursor(read.findBlockByNumber(1)).currentTable();
    ASSERT_NE(stored, nullptr);
    // Takes the common base class, so it serves the table's and the cells' formats alike. Both the
    // property and the brush style are asked, since a brush without a style would still give a
    // colour.
    const auto colour = [](const QTextFormat& of) {
      return of.hasProperty(QTextFormat::BackgroundBrush) && of.background().style() != Qt::NoBrush
               ? of.background().color()
               : QColor();
    };
    EXPECT_EQ(colour(stored->format()), test.Table);
    EXPECT_EQ(colour(stored->cellAt(0, 0).format()), test.Cell);
    // The table's colour must not be copied into its cells on the way through RTF: a cell without
    // a colour still reports none.
    EXPECT_EQ(colour(stored->cellAt(1, 1).format()), QColor());
  }
}

// The table's visible sides are its edge cells' outer sides, as the cells share their borders:
// a side they agree on opens ticked or not and goes to every edge cell, one they do not agree on
// opens grey and leaves each its own, and the inner sides stay; cells set apart, or a table
// without a border, offer none.
TEST(RVItemPropTest, TheTablesVisibleSidesAreItsEdgeCellsOuterSides)
{
  QTextDocument document;
  QTextTable* table = MakeTable(document, 2, 3);
  // The middle bottom cell shows no bottom side: the table's bottom is mixed.
  QTextTableCell lowMiddle = table->cellAt(1, 1);
  // Bottom is the last of the four, so this cell alone of the bottom row hides its lower side.
  SetCellVisibleSides(lowMiddle, {true, true, true, false});
  // The caret is in one corner cell, yet the table's sides take in each edge cell, not just this
  // one.
  const QTextCursor caret(table->cellAt(0, 0).firstCursorPosition());
  TfrmRVItemProp dialog(nullptr);
  dialog.SetTable(*table, caret);
  ASSERT_FALSE(dialog.btnTableVisibleBorders->isHidden());
  // Left, top and right agree along their edges and open ticked; the bottom opens grey. Left and
  // top are then unticked.
  EXPECT_EQ(UntickSides(dialog.btnTableVisibleBorders, {true, true, false, false}),
            (std::array<Qt::CheckState, 4>{Qt::Checked, Qt::Checked, Qt::Checked, Qt::PartiallyChecked}));
  dialog.GetTable(*table, caret);

  QTextDocument read;
  ASSERT_TRUE(RTFToDocument(DocumentToRTF(document), read));
  QTextTable* stored = QTextCursor(read.findBlockByNumber(1)).currentTable();
  ASSERT_NE(stored, nullptr);
  using S = std::array<bool, 4>;  // left, top, right, bottom
  // The corner cell touches both unticked edges and loses left and top. The rest of the first row
  // loses its top and the lower left cell its left side. The lower middle cell keeps its own
  // hidden bottom, since the grey side was not touched, and the lower right cell stays complete.
  EXPECT_EQ(CellVisibleSides(stored->cellAt(0, 0)), (S{false, false, true, true}));
  EXPECT_EQ(CellVisibleSides(stored->cellAt(0, 1)), (S{true, false, true, true}));
  EXPECT_EQ(CellVisibleSides(stored->cellAt(0, 2)), (S{true, false, true, true}));
  EXPECT_EQ(CellVisibleSides(stored->cellAt(1, 0)), (S{false, true, true, true}));
  EXPECT_EQ(CellVisibleSides(stored->cellAt(1, 1)), (S{true, true, true, false}));
  EXPECT_EQ(CellVisibleSides(stored->cellAt(1, 2)), (S{true, true, true, true}));

  // Cells set apart, or no border: nothing to offer.
  for (const auto& [spacing, border] : {std::pair{3, 1}, std::pair{-1, 0}})
  {
    // Each round breaks one of the two conditions: a spacing of 3 with a border sets the cells
    // apart, and -1 collapses them but with no border to show.
    QTextTableFormat format = table->format();
    format.setBorder(border);
    format.setBorderStyle(border > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    table->setFormat(format);
    SetTableCellSpacing(*table, spacing);
    TfrmRVItemProp again(nullptr);
    again.SetTable(*table, caret);
    EXPECT_TRUE(again.btnTableVisibleBorders->isHidden()) << spacing << " " << border;
  }
}

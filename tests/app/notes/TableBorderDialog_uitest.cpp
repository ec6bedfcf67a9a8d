/*
 * Passes stored borders to TfrmRVTableBrdr through SetData, works at most one control, and
 * compares what GetData gives back. Type, width and colour are linked in the dialog, so each case
 * states all three results even when one was touched. An invalid QColor stands for the automatic
 * colour, and a border of type none comes back as width 0 with its style kept.
 */
#include "app/notes/TableBorderDialog.h"

#include "TestSupport.h"
#include "app/notes/ColorCombo.h"
#include "foundation/core/LangTexts.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>

// The table border dialog: the type, width and colour a border opens with, how choosing one
// of them moves the others, and the border it gives back.
TEST(TableBorderDialogTest, TypeWidthAndColourOpenAsStoredAndComeBack)
{
  using S = QTextFrameFormat::BorderStyle;
  // A case without Act checks the plain round trip. That need not be exact: a dotted border is
  // shown as flat and comes back solid.
  struct TCase
  {
    const char* Name;
    S Style;
    int Width;
    QColor Color;
    int ShownType;  // none, sunken, raised, flat
    std::function<void(TfrmRVTableBrdr&)> Act;
    S ResultStyle;
    int ResultWidth;
    QColor ResultColor;
  };
  const TCase cases[] = {
    {"raised and red, made none: width 0, the rest kept", S::BorderStyle_Outset, 2, Qt::red, 2,
     [](TfrmRVTableBrdr& d) { d.BorderTypeRB[0]->setChecked(true); }, S::BorderStyle_Outset, 0, Qt::red},
    {"untouched", S::BorderStyle_Inset, 3, QColor(), 1, nullptr, S::BorderStyle_Inset, 3, QColor()},
    {"a plain border is flat", S::BorderStyle_Solid, 1, Qt::blue, 3, nullptr, S::BorderStyle_Solid, 1, Qt::blue},
    {"a dotted border shows as flat", S::BorderStyle_Dotted, 1, QColor(), 3, nullptr, S::BorderStyle_Solid, 1,
     QColor()},
    {"none given a width is sunken", S::BorderStyle_None, 0, QColor(), 0,
     [](TfrmRVTableBrdr& d) {
       // Setting the index from code does not emit activated, so the signal is sent by hand as if
       // the user had picked the row. Row 4 is 5 pixels.
       d.cmbBorderWidth->setCurrentIndex(4);
       emit d.cmbBorderWidth->activated(4);
     },
     S::BorderStyle_Inset, 5, QColor()},
    {"none given a colour is sunken and 1 pixel", S::BorderStyle_None, 0, QColor(), 0,
     [](TfrmRVTableBrdr& d) { d.cmbBorderColor->Choose(TColorCombo::csColor, Qt::green); }, S::BorderStyle_Inset, 1,
     Qt::green},
    {"flat made raised keeps its width", S::BorderStyle_Solid, 4, QColor(), 3,
     [](TfrmRVTableBrdr& d) { d.BorderTypeRB[2]->setChecked(true); }, S::BorderStyle_Outset, 4, QColor()},
    {"the automatic colour is none", S::BorderStyle_Solid, 1, Qt::red, 3,
     [](TfrmRVTableBrdr& d) { d.cmbBorderColor->Choose(TColorCombo::csDefault); }, S::BorderStyle_Solid, 1, QColor()},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    TfrmRVTableBrdr dialog(nullptr);
    dialog.SetData(test.Style, test.Width, test.Color);
    EXPECT_EQ(dialog.BorderType(), test.ShownType);
    // Rows start at 1 pixel, so width 3 is row 2. Width 0 has no row and leaves the list without a
    // selection.
    EXPECT_EQ(dialog.cmbBorderWidth->currentIndex(), test.Width > 0 ? test.Width - 1 : -1);
    if (test.Act)
      test.Act(dialog);
    S style = test.Style;
    // No case expects -1, so a width that GetData failed to write would show up.
    int width = -1;
    QColor color = test.Color;
    dialog.GetData(style, width, color);
    EXPECT_EQ(style, test.ResultStyle);
    EXPECT_EQ(width, test.ResultWidth);
    EXPECT_EQ(color, test.ResultColor);
  }

  // A flat border's colour is captioned as the only one; the other types' as the dark one.
  TfrmRVTableBrdr dialog(nullptr);
  dialog.SetData(QTextFrameFormat::BorderStyle_Solid, 1, QColor());
  EXPECT_EQ(dialog.lblTableBorderColor->text(), GetLangStr(3762));
  // Button 1 is sunken. The caption has to change as soon as the button is checked.
  dialog.BorderTypeRB[1]->setChecked(true);
  EXPECT_EQ(dialog.lblTableBorderColor->text(), GetLangStr(3747));
}

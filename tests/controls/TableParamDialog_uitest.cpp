/*
 * Opens the table dialog through its two entry functions and works its controls from a callback
 * set up before the call, as the call returns only after the dialog closes. RunDialog serves the
 * full form: it records what the dialog shows on opening, lets the test change it, presses OK or
 * Cancel and leaves the results in params. The remembered values are shared by the tests, so a
 * test that depends on them sets them first, and the one that fills them empties them at the end.
 */
#include "controls/TableParamDialog.h"

#include "DialogDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

// The table parameters dialog: what it shows from the values given, what OK and Cancel hand
// back, what the remember box keeps for the next dialog, and the mail composer's short form.
namespace
{
// The -1 defaults match no expected value, so a dialog that never opened fails the comparisons.
struct TShown
{
  int Cols = -1, Rows = -1;
  bool Auto = false, Fit = false, Custom = false, CustomEnabled = false;
  int Width = -1, Units = -1;
};

TShown ShownBy(TTableParamDialog& dialog)
{
  return {dialog.ColCountUD->value(),      dialog.RowCountUD->value(),    dialog.TLAutosizeRB->isChecked(),
          dialog.TLFitWindowRB->isChecked(), dialog.TLCustomSizeRB->isChecked(), dialog.TLWidthUD->isEnabled(),
          dialog.TLWidthUD->value(),         dialog.TLWidthCB->currentIndex()};
}

// Runs the full form from params; act fills it, then OK (or Cancel when ok is false).
TShown RunDialog(TTableParams& params, bool ok, const std::function<void(TTableParamDialog&)>& act, bool* answer = nullptr)
{
  TShown shown;
  ZelkTest::WhenShown<TTableParamDialog>([&](TTableParamDialog* dialog) {
    shown = ShownBy(*dialog);
    // The width field of the short form must stay hidden in the full one.
    EXPECT_FALSE(dialog->WidthUD->isVisibleTo(dialog));
    act(*dialog);
    (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
  });
  // The four fields of params are both the start values and the place for the answer; Cancel must
  // leave them alone.
  const bool result = InputTableParamN(nullptr, "Insert", "Size", params.Rows, params.Cols, params.WidthMode,
                                       params.Width);
  if (answer)
    *answer = result;
  return shown;
}

// units is the index in the unit list: 0 percent, 1 pixels.
void Custom(TTableParamDialog& dialog, int cols, int width, int units)
{
  dialog.ColCountUD->setValue(cols);
  dialog.TLCustomSizeRB->setChecked(true);
  dialog.TLWidthUD->setValue(width);
  dialog.TLWidthCB->setCurrentIndex(units);
}
}  // namespace

TEST(TableParamDialog, TheFirstUseShowsOneByOneAutomatic)
{
  RememberedTableParams() = {};
  TTableParams params = RememberedTableParams();
  const TShown shown = RunDialog(params, false, [](TTableParamDialog&) {});
  EXPECT_EQ(shown.Cols, 1);
  EXPECT_EQ(shown.Rows, 1);
  EXPECT_TRUE(shown.Auto);
  EXPECT_FALSE(shown.CustomEnabled);
}

TEST(TableParamDialog, TheChoicesComeBackAsWidthModeAndWidth)
{
  struct TCase
  {
    const char* Name;
    std::function<void(TTableParamDialog&)> Act;
    TTableParams Result;
  };
  // Result holds rows, columns, mode and width. Mode 0 is automatic, 1 fits the window, 2 is a
  // width of its own. The sign carries the unit: 30 percent comes back as -30, 300 pixels as 300.
  // The two cases without a width of their own give -1.
  const TCase cases[] = {
    {"30 % with 3 columns", [](TTableParamDialog& d) { Custom(d, 3, 30, 0); }, {1, 3, 2, -30}},
    {"300 pixels with 3 columns", [](TTableParamDialog& d) { Custom(d, 3, 300, 1); }, {1, 3, 2, 300}},
    {"fit to the window", [](TTableParamDialog& d) { d.TLFitWindowRB->setChecked(true); }, {1, 1, 1, -1}},
    {"rows and columns", [](TTableParamDialog& d) { d.RowCountUD->setValue(7); d.ColCountUD->setValue(4); },
     {7, 4, 0, -1}},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    TTableParams params;
    bool answer = false;
    RunDialog(params, true, test.Act, &answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(params.Rows, test.Result.Rows);
    EXPECT_EQ(params.Cols, test.Result.Cols);
    EXPECT_EQ(params.WidthMode, test.Result.WidthMode);
    EXPECT_EQ(params.Width, test.Result.Width);
  }
}

TEST(TableParamDialog, ValuesGivenShowAndCancelKeepsThem)
{
  TTableParams params{5, 3, 2, 300};
  bool answer = true;
  // The edits made before Cancel differ from the given values, so a leak into params would show.
  const TShown shown = RunDialog(params, false, [](TTableParamDialog& d) { Custom(d, 9, 10, 0); }, &answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(shown.Cols, 3);
  EXPECT_EQ(shown.Rows, 5);
  EXPECT_TRUE(shown.Custom);
  EXPECT_TRUE(shown.CustomEnabled);
  EXPECT_EQ(shown.Width, 300);
  EXPECT_EQ(shown.Units, 1);
  EXPECT_EQ(params.Cols, 3);
  EXPECT_EQ(params.Width, 300);
}

TEST(TableParamDialog, OnlyTheRememberBoxChangesTheRememberedValues)
{
  // -50 means 50 percent, which the dialog must show as 50 with unit 0.
  RememberedTableParams() = {2, 2, 2, -50};
  TTableParams params = RememberedTableParams();
  RunDialog(params, true, [](TTableParamDialog& d) { Custom(d, 6, 20, 0); });
  EXPECT_EQ(params.Cols, 6);
  // Not ticked: the next dialog starts from the values remembered before.
  params = RememberedTableParams();
  TShown shown = RunDialog(params, true, [](TTableParamDialog& d) {
    Custom(d, 4, 250, 1);
    d.RememberCB->setChecked(true);
  });
  EXPECT_EQ(shown.Cols, 2);
  EXPECT_EQ(shown.Width, 50);
  EXPECT_EQ(shown.Units, 0);
  const TTableParams remembered = RememberedTableParams();
  EXPECT_EQ(remembered.Cols, 4);
  EXPECT_EQ(remembered.WidthMode, 2);
  EXPECT_EQ(remembered.Width, 250);
  RememberedTableParams() = {};
}

TEST(TableParamDialog, TheShortFormAsksForAWidthInPercentOrPixels)
{
  int rows = 2, cols = 3, width = 80;
  bool percent = true;
  // Both start as the opposite of what is expected, so a callback that never ran fails the test.
  bool widthShown = false, modesShown = true;
  ZelkTest::WhenShown<TTableParamDialog>([&](TTableParamDialog* dialog) {
    widthShown = dialog->WidthUD->isVisibleTo(dialog) && dialog->WidthUD->value() == 80 &&
                 dialog->WidthCB->currentIndex() == 0;
    modesShown = dialog->GroupBox2->isVisibleTo(dialog) || dialog->RememberCB->isVisibleTo(dialog);
    dialog->WidthUD->setValue(400);
    dialog->WidthCB->setCurrentIndex(1);
    dialog->OKBtn->click();
  });
  // Here the unit comes back in a flag of its own, not in the sign: 400 pixels are width 400 with
  // percent false.
  ASSERT_TRUE(InputTableParam(nullptr, "Insert", "Size", rows, cols, width, percent));
  EXPECT_TRUE(widthShown);
  EXPECT_FALSE(modesShown);
  EXPECT_EQ(width, 400);
  EXPECT_FALSE(percent);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 3);
}

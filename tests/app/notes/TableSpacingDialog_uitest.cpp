/*
 * Fills TfrmRVSpacing through SetSpacing, changes a field or a box, and checks both boxes and the
 * values given back. With equal values ticked, a change to one field spreads to all four; the cell
 * spacing box decides whether the two cell spacings count or the cells are collapsed. The value -1
 * therefore has two meanings, and the flag returned beside it tells them apart: set for collapsed
 * cells, not set for an emptied field.
 */
#include "app/notes/TableSpacingDialog.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

// The spacing dialog of a table: what it shows for the spacings it was given, how equal values
// and the cell spacing box follow the fields, and what it gives back.
namespace
{
struct TResult
{
  int BorderH, CellH, CellV, BorderV;
  bool BorderHSet, CellHSet, CellVSet, BorderVSet;
};

TResult Result(const TfrmRVSpacing& dialog)
{
  TResult result{};
  // The result starts zeroed, so an output left unwritten reads as 0 or false and not as a random
  // value.
  dialog.GetSpacing(result.BorderH, result.CellH, result.CellV, result.BorderV, result.BorderHSet, result.CellHSet,
                    result.CellVSet, result.BorderVSet);
  return result;
}
}  // namespace

TEST(TableSpacingDialogTest, FieldsEqualValuesAndCellSpacingFollowEachOther)
{
  struct TCase
  {
    const char* Name;
    // The same order holds for the fields seLeft, seTop, seBottom and seRight: setting seTop to 9
    // turns 1, 2, 3, 4 into 1, 9, 3, 4.
    int Given[4];  // border horizontal, cell horizontal, cell vertical, border vertical
    std::function<void(TfrmRVSpacing&)> Act;
    // The state of the two boxes after Act, or as opened when there is none.
    bool Equal, CellSpacing;
    TResult Expected;
  };
  const TCase cases[] = {
    {"four equal values tick equal values", {3, 3, 3, 3}, nullptr, true, true, {3, 3, 3, 3, true, true, true, true}},
    {"different values leave it unticked", {1, 2, 3, 4}, nullptr, false, true, {1, 2, 3, 4, true, true, true, true}},
    {"collapsed cells: the box unticked, both cells -1", {2, -1, -1, 2}, nullptr, false, false,
     {2, -1, -1, 2, true, true, true, true}},
    {"a field changed under equal values changes all four", {3, 3, 3, 3}, [](TfrmRVSpacing& d) { d.seRight->setValue(7); },
     true, true, {7, 7, 7, 7, true, true, true, true}},
    {"without equal values only the field changes", {1, 2, 3, 4}, [](TfrmRVSpacing& d) { d.seTop->setValue(9); }, false,
     true, {1, 9, 3, 4, true, true, true, true}},
    {"unticking the box unticks equal values and collapses the cells", {3, 3, 3, 3},
     [](TfrmRVSpacing& d) { d.cbCellSpacing->click(); }, false, false, {3, -1, -1, 3, true, true, true, true}},
    {"ticking it again brings the cells' own values back", {1, 2, 3, 4},
     [](TfrmRVSpacing& d) {
       // The first click collapses the cells and the second has to bring back 2 and 3, so the
       // dialog must remember them in between.
       d.cbCellSpacing->click();
       d.cbCellSpacing->click();
     },
     false, true, {1, 2, 3, 4, true, true, true, true}},
    {"a cell spacing typed for collapsed cells ticks the box", {2, -1, -1, 2},
     [](TfrmRVSpacing& d) { d.seTop->setValue(5); }, false, true, {2, 5, -1, 2, true, true, false, true}},
    {"a border field changed for collapsed cells leaves them collapsed", {2, -1, -1, 2},
     [](TfrmRVSpacing& d) { d.seLeft->setValue(6); }, false, false, {6, -1, -1, 2, true, true, true, true}},
    {"an emptied field is given back as not set", {1, 2, 3, 4},
     [](TfrmRVSpacing& d) { TfrmRVSpacing::SetEmpty(d.seRight); }, false, true, {1, 2, 3, -1, true, true, true, false}},
    {"emptying a cell field under equal values empties all and unticks the box", {3, 3, 3, 3},
     [](TfrmRVSpacing& d) { TfrmRVSpacing::SetEmpty(d.seBottom); }, true, false, {-1, -1, -1, -1, false, true, true, false}},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    TfrmRVSpacing dialog(nullptr);
    dialog.SetSpacing(test.Given[0], test.Given[1], test.Given[2], test.Given[3]);
    if (test.Act)
      test.Act(dialog);
    EXPECT_EQ(dialog.cbEqual->isChecked(), test.Equal);
    EXPECT_EQ(dialog.cbCellSpacing->isChecked(), test.CellSpacing);
    // Read after the boxes are checked, through the same call for each case, so values and flags
    // describe the state Act left behind.
    const TResult result = Result(dialog);
    const TResult& expected = test.Expected;
    EXPECT_EQ(result.BorderH, expected.BorderH);
    EXPECT_EQ(result.CellH, expected.CellH);
    EXPECT_EQ(result.CellV, expected.CellV);
    EXPECT_EQ(result.BorderV, expected.BorderV);
    EXPECT_EQ(result.BorderHSet, expected.BorderHSet);
    EXPECT_EQ(result.CellHSet, expected.CellHSet);
    EXPECT_EQ(result.CellVSet, expected.CellVSet);
    EXPECT_EQ(result.BorderVSet, expected.BorderVSet);
  }
}

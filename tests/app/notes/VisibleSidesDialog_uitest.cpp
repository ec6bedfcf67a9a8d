#include "app/notes/VisibleSidesDialog.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <gtest/gtest.h>

// The visible-sides dialog: a side the cells agree on shows ticked or not, one they do not
// shows grey and is given back as not defined.
TEST(VisibleSidesDialogTest, SidesShowTickedUntickedOrGreyAndComeBackSo)
{
  TfrmRVVisibleSides dialog(nullptr);
  for (QCheckBox* box : {dialog.cbLeft, dialog.cbTop, dialog.cbRight, dialog.cbBottom})
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked) << "grey before any sides are given";
  dialog.SetSides({true, false, true, false}, {true, true, false, true});
  EXPECT_EQ(dialog.cbLeft->checkState(), Qt::Checked);
  EXPECT_EQ(dialog.cbTop->checkState(), Qt::Unchecked);
  EXPECT_EQ(dialog.cbRight->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(dialog.cbBottom->checkState(), Qt::Unchecked);

  dialog.cbTop->setCheckState(Qt::Checked);
  dialog.cbLeft->setCheckState(Qt::PartiallyChecked);
  std::array<bool, 4> sides{}, defined{};
  dialog.GetSides(sides, defined);
  EXPECT_EQ(defined, (std::array<bool, 4>{false, true, false, true}));
  EXPECT_EQ(sides, (std::array<bool, 4>{false, true, false, false}));
}

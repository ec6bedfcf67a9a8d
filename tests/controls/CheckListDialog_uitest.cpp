#include "controls/CheckListDialog.h"

#include "DialogDriver.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

// The check-list dialog: which items it ticks from the values given, what OK and Cancel hand
// back, and values that hold a comma.
namespace
{
struct TCheckListCase
{
  const char* Name;
  QString Items;
  QString Values;
  std::function<void(TCheckListDialog&)> Act;  // then OK
  QString Result;
};

// The items the dialog shows ticked when it opens, and what it gives back after Act and OK.
std::pair<QStringList, QString> EditWith(const TCheckListCase& c)
{
  QStringList Shown;
  ZelkTest::WhenShown<TCheckListDialog>([&](TCheckListDialog* Dialog) {
    Shown = Dialog->Ticked();
    c.Act(*Dialog);
    Dialog->OKBtn->click();
  });
  QString Values = c.Values;
  EXPECT_TRUE(EditCheckList(nullptr, "Sports", c.Items, Values));
  return {Shown, Values};
}
}

TEST(CheckListDialog, TicksTheNamedItemsAndGivesBackTheTickedOnesInItemOrder)
{
  const auto Tick = [](int Row, bool On) {
    return [Row, On](TCheckListDialog& D) { D.ListCLB->item(Row)->setCheckState(On ? Qt::Checked : Qt::Unchecked); };
  };
  const TCheckListCase cases[] = {
    {"unchanged", "a,b,c", "a, c", [](TCheckListDialog&) {}, "a, c"},
    {"one more, in item order", "a,b,c", "c, a", Tick(1, true), "a, b, c"},
    {"letter case ignored", "Chess,Golf", "chess", [](TCheckListDialog&) {}, "Chess"},
    {"a value of no item is dropped", "a,b", "a, zz", [](TCheckListDialog&) {}, "a"},
    {"none ticked", "a,b", "a", Tick(0, false), ""},
    {"a value holding a comma stays one", "\"x,y\",z", "\"x,y\"", Tick(1, true), "\"x,y\", z"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const auto [Shown, Result] = EditWith(c);
    EXPECT_EQ(Result, c.Result);
  }
  // What the dialog wrote, it reads back as the same ticks.
  const auto [Shown, Result] = EditWith({"read back", "\"x,y\",z", "\"x,y\", z", [](TCheckListDialog&) {}, ""});
  EXPECT_EQ(Shown, (QStringList{"x,y", "z"}));
  EXPECT_EQ(Result, "\"x,y\", z");
}

TEST(CheckListDialog, CancelLeavesTheValues)
{
  ZelkTest::WhenShown<TCheckListDialog>([](TCheckListDialog* Dialog) {
    Dialog->ListCLB->item(1)->setCheckState(Qt::Checked);
    Dialog->CancelBtn->click();
  });
  QString Values = "a";
  EXPECT_FALSE(EditCheckList(nullptr, "Sports", "a,b", Values));
  EXPECT_EQ(Values, "a");
}

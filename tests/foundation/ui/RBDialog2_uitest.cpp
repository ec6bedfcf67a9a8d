/*
 * Checks a question dialog with radio button answers in two ways. The layout tests call Arrange()
 * on dialogs that are never shown and compare their geometry. The last test runs the modal
 * function RBDialog2(), with WhenShown() set up beforehand to work the controls, and checks both
 * the return value and the choice handed back through the reference.
 */
#include "foundation/ui/RBDialog2.h"

#include "DialogDriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>

using ZelkTest::WhenShown;

// The question with two or three answers: the buttons and panel it shows, and what OK, Cancel
// and the apply-to-all box hand back.
namespace
{
// Each line is one answer, and the number of lines decides whether the third button is used.
const QString Two = "This occurrence\nThe whole series";
const QString Three = "This occurrence\nThis and later ones\nThe whole series";
}

TEST(RBDialog2, TwoAnswersShowTwoButtonsOnAShorterPanelThanThree)
{
  TRBDialog2 TwoWay(nullptr);
  TwoWay.Arrange("Delete?", Two, false);
  TRBDialog2 ThreeWay(nullptr);
  ThreeWay.Arrange("Delete?", Three, true);
  EXPECT_EQ(TwoWay.RadioButton2->text(), "The whole series");
  // isHidden() is asked because the dialogs are never shown: isVisible() would be false for every
  // control, hidden on purpose or not.
  EXPECT_TRUE(TwoWay.RadioButton3->isHidden());
  EXPECT_TRUE(TwoWay.ApplyToAllCB->isHidden());
  EXPECT_FALSE(ThreeWay.RadioButton3->isHidden());
  EXPECT_FALSE(ThreeWay.ApplyToAllCB->isHidden());
  EXPECT_LT(TwoWay.Panel1->height(), ThreeWay.Panel1->height());
  EXPECT_LT(TwoWay.height(), ThreeWay.height());
  // Every shown answer lies inside the panel.
  for (QRadioButton* Button : {ThreeWay.RadioButton1, ThreeWay.RadioButton2, ThreeWay.RadioButton3})
    EXPECT_LE(Button->geometry().bottom(), ThreeWay.Panel1->height());
}

TEST(RBDialog2, ALongQuestionWrapsAndPushesTheAnswersDown)
{
  TRBDialog2 Short(nullptr);
  Short.Arrange("Move?", Two, false);
  TRBDialog2 Long(nullptr);
  // The repeated text is 12 * 19 = 228 characters long. As the width must stay equal, it can only
  // fit by wrapping, which makes the label higher and moves the panel down.
  Long.Arrange(QString("This item repeats. ").repeated(12), Two, false);
  EXPECT_EQ(Long.width(), Short.width());
  EXPECT_GT(Long.Panel1->y(), Short.Panel1->y());
  EXPECT_GT(Long.height(), Short.height());
  EXPECT_LE(Long.Label1->geometry().bottom(), Long.Panel1->y());
}

TEST(RBDialog2, TheAnswerOnOkTheChoiceKeptOnCancelAndOneHundredMoreWithTheBoxTicked)
{
  // Choice goes in as the index to preselect and Result is its value afterwards. An index that
  // fits no answer, here 5, checks the first button, yet Cancel gives 5 back. The ticked box adds
  // 100 with either button: 5 becomes 105 on Cancel, and the third answer gives 2 + 100 = 102 on
  // OK.
  const struct
  {
    const char* Name;
    QString Choices;
    int Choice;
    std::function<void(TRBDialog2&)> Act;
    bool Ok;
    int Result;
  } cases[] = {
    {"another value selects the first; Cancel keeps it", Two, 5,
     [](TRBDialog2& D) {
       EXPECT_TRUE(D.RadioButton1->isChecked());
       D.CancelBtn->click();
     },
     false, 5},
    {"Cancel with the box ticked", Two, 5,
     [](TRBDialog2& D) {
       D.ApplyToAllCB->setChecked(true);
       D.CancelBtn->click();
     },
     false, 105},
    {"the second answer", Two, 0,
     [](TRBDialog2& D) {
       D.RadioButton2->setChecked(true);
       D.OKBtn->click();
     },
     true, 1},
    {"the third answer for all", Three, 1,
     [](TRBDialog2& D) {
       EXPECT_TRUE(D.RadioButton2->isChecked());
       D.RadioButton3->setChecked(true);
       D.ApplyToAllCB->setChecked(true);
       D.OKBtn->click();
     },
     true, 102},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // This must come before the call below, which does not return until Act has clicked a button.
    WhenShown<TRBDialog2>([&c](TRBDialog2* D) { c.Act(*D); });
    int Choice = c.Choice;
    EXPECT_EQ(RBDialog2("Delete", "Delete the item?", c.Choices, true, Choice), c.Ok);
    EXPECT_EQ(Choice, c.Result);
  }
}

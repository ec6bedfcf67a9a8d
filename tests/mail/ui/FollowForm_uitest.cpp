/*
 * Runs the follow-up dialog modally through CustomFollowUp and checks the values it writes back.
 * Each test fills a TFollowUpValues and hands Run the work to do in the dialog; the same struct
 * carries the input in and the result out, so a second Run starts from what the first one left.
 * The fixture fixes the clock and the flag texts, which the expected dates and titles rest on.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "TestClock.h"
#include "TestLanguage.h"
#include "controls/MyTimeCombo.h"
#include "foundation/core/Prompt.h"
#include "mail/ui/FollowForm.h"

using namespace ZelkTest;

// The follow-up dialog on Wednesday 15 May 2024: what OK gives back unchanged, the dates that
// keep their order, a reminder that keeps its distance to the due date, and the keys.
namespace
{
// Midnight unless an hour is given, which is how the start and due dates come back; FollowDay(17,
// 9) is 17 May 2024, 9:00.
TDateTime FollowDay(int Day, int Hour = 0)
{
  return TDateTime::FromQDate(QDate(2024, 5, Day), QTime(Hour, 0));
}

class FollowFormTest : public ::testing::Test
{
protected:
  // Runs the dialog on Values, doing Work once it is up; the answer and the values.
  static bool Run(TFollowUpValues& Values, const std::function<void(TFollowForm&)>& Work)
  {
    // Queued before the blocking call, so that it fires in the dialog's own event loop. Work has
    // to close the dialog, or Run does not return.
    QTimer::singleShot(0, [&Work] {
      auto* Dialog = qobject_cast<TFollowForm*>(QApplication::activeModalWidget());
      if (!Dialog)
      {
        ADD_FAILURE() << "no dialog";
        return;
      }
      Work(*Dialog);
    });
    return CustomFollowUp(nullptr, Values);
  }

  TTestLanguage Language{{}, {{4701, "Call|Forward|Follow up|Read"}}};
  TTestClock Clock{QDateTime(QDate(2024, 5, 15), QTime(10, 30))};
};

TEST_F(FollowFormTest, OKWithoutChangesGivesNoDatesForNoneGiven)
{
  TFollowUpValues Values;
  ASSERT_TRUE(Run(Values, [](TFollowForm& Dialog) {
    // The box shows the clock's day even with no start given; the unticked check box is what makes
    // the result none.
    EXPECT_EQ(Dialog.StartDTP->date(), QDate(2024, 5, 15));
    EXPECT_FALSE(Dialog.StartCB->isChecked());
    EXPECT_FALSE(Dialog.DueCB->isChecked());
    EXPECT_EQ(Dialog.FlagToCB->currentText(), "Follow up");
    Dialog.OKBtn->click();
  }));
  EXPECT_TRUE(Values.Start.IsNone());
  EXPECT_TRUE(Values.Due.IsNone());
  EXPECT_TRUE(Values.Reminder.IsNone());
  EXPECT_EQ(Values.Title, "Follow up");
}

TEST_F(FollowFormTest, TheDatesKeepTheirOrder)
{
  // To, Start and Due are days of May 2024, and each case begins with start 16 and due 17. Moving
  // the start to 20 pulls the due date along to 20, and moving the due date to 15 pulls the start
  // back to 15; a move that keeps the order leaves the other date alone.
  const struct
  {
    const char* Name;
    bool MoveStart;  // else the due date moves
    int To;
    int Start;
    int Due;
  } Cases[] = {
    {"start past the due date", true, 20, 20, 20},
    {"start before the due date", true, 14, 14, 17},
    {"due before the start", false, 15, 15, 15},
    {"due later", false, 24, 16, 24},
  };
  for (const auto& Case : Cases)
  {
    TFollowUpValues Values{"Call", FollowDay(16), FollowDay(17), TDateTime(), nullptr};
    ASSERT_TRUE(Run(Values, [&Case](TFollowForm& Dialog) {
      (Case.MoveStart ? Dialog.StartDTP : Dialog.DueDTP)->setDate(QDate(2024, 5, Case.To));
      Dialog.OKBtn->click();
    })) << Case.Name;
    EXPECT_EQ(Values.Start, FollowDay(Case.Start)) << Case.Name;
    EXPECT_EQ(Values.Due, FollowDay(Case.Due)) << Case.Name;
  }
  // The due date switched off takes the start with it.
  TFollowUpValues Values{"Call", FollowDay(16), FollowDay(17), TDateTime(), nullptr};
  ASSERT_TRUE(Run(Values, [](TFollowForm& Dialog) {
    Dialog.DueCB->setChecked(false);
    Dialog.OKBtn->click();
  }));
  EXPECT_TRUE(Values.Start.IsNone());
  EXPECT_TRUE(Values.Due.IsNone());
}

TEST_F(FollowFormTest, AReminderKeepsItsDistanceToTheDueDateAndUntickedGivesNoTime)
{
  TFollowUpValues Values{"Call", FollowDay(15), FollowDay(17), FollowDay(17, 9), nullptr};
  ASSERT_TRUE(Run(Values, [](TFollowForm& Dialog) {
    EXPECT_TRUE(Dialog.ReminderCB->isChecked());
    Dialog.ReminderDateDTP->setDate(QDate(2024, 5, 15));  // two days before the due date
    Dialog.DueDTP->setDate(QDate(2024, 5, 24));
    // The reminder on the 15th was two days before the due date of the 17th, so a due date of the
    // 24th takes it to the 22nd. Its time of day, 9:00, stays.
    EXPECT_EQ(Dialog.ReminderDateDTP->date(), QDate(2024, 5, 22));
    Dialog.OKBtn->click();
  }));
  EXPECT_EQ(Values.Due, FollowDay(24));
  EXPECT_EQ(Values.Reminder, FollowDay(22, 9));

  ASSERT_TRUE(Run(Values, [](TFollowForm& Dialog) {
    Dialog.ReminderCB->setChecked(false);
    EXPECT_FALSE(Dialog.ReminderDateDTP->isEnabled());
    Dialog.OKBtn->click();
  }));
  EXPECT_TRUE(Values.Reminder.IsNone());
  EXPECT_EQ(Values.Due, FollowDay(24));
}

TEST_F(FollowFormTest, EnterAcceptsAlsoFromTheFlagBoxAndEscapeCancels)
{
  TFollowUpValues Values{"Call", FollowDay(15), FollowDay(15), TDateTime(), nullptr};
  ASSERT_TRUE(Run(Values, [](TFollowForm& Dialog) {
    Dialog.FlagToCB->setFocus();
    // Selected first, so that the typed text replaces "Call" instead of joining it.
    Dialog.FlagToCB->lineEdit()->selectAll();
    QTest::keyClicks(Dialog.FlagToCB->lineEdit(), "Ring Ann");
    QTest::keyClick(Dialog.FlagToCB->lineEdit(), Qt::Key_Return);
  }));
  EXPECT_EQ(Values.Title, "Ring Ann");

  ASSERT_TRUE(Run(Values, [](TFollowForm& Dialog) { QTest::keyClick(Dialog.DueDTP, Qt::Key_Enter); }));
  const TFollowUpValues Before = Values;
  // The start moved to the 30th must not reach Values, as Escape gives up the change.
  EXPECT_FALSE(Run(Values, [](TFollowForm& Dialog) {
    Dialog.StartDTP->setDate(QDate(2024, 5, 30));
    QTest::keyClick(Dialog.StartDTP, Qt::Key_Escape);
  }));
  EXPECT_EQ(Values.Start, Before.Start);
  EXPECT_EQ(Values.Title, "Ring Ann");
}
}

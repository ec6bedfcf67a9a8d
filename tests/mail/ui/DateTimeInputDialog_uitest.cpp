/*
 * Drives the modal date and time prompt through InputDateTime, which blocks until the dialog
 * closes. So each test first hands WhenShown the work to do in the dialog, then makes the call and
 * checks both its answer and the value it passed by reference.
 */
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

#include "DialogDriver.h"
#include "controls/MyTimeCombo.h"
#include "mail/ui/DateTimeInputDialog.h"

using namespace ZelkTest;

namespace
{
// The 42 seconds make lost precision visible: OK brings 9:15:42 back as 9:15:00, while a cancel
// has to keep all of it.
const TDateTime Start = TDateTime::FromQDate(QDate(2026, 12, 14), QTime(9, 15, 42));

TEST(DateTimeInputDialogTest, OKGivesThePickedDayAtTheTimeBoxsTimeOfDay)
{
  TDateTime Value = Start;
  WhenShown<TDateTimeInputDialog>([](TDateTimeInputDialog* Dialog) {
    EXPECT_EQ(Dialog->TextLbl->text(), QStringLiteral("Send at:"));
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Send later"));
    EXPECT_EQ(Dialog->DateDTP->date(), QDate(2026, 12, 14));
    Dialog->DateDTP->setDate(QDate(2026, 12, 15));
    // The time box keeps a day of its own; only its time of day counts.
    Dialog->TimeDTP->SetTime(TDateTime::FromQDate(QDate(2020, 1, 1), QTime(14, 30)));
    Dialog->OKBtn->click();
  });
  ASSERT_TRUE(InputDateTime(nullptr, QStringLiteral("Send at:"), QStringLiteral("Send later"), Value));
  EXPECT_EQ(Value.ToQDateTime(), QDateTime(QDate(2026, 12, 15), QTime(14, 30)));
}

TEST(DateTimeInputDialogTest, UnchangedOKDropsTheSecondsTheBoxDoesNotShow)
{
  TDateTime Value = Start;
  WhenShown<TDateTimeInputDialog>([](TDateTimeInputDialog* Dialog) { Dialog->OKBtn->click(); });
  ASSERT_TRUE(InputDateTime(nullptr, QStringLiteral("Send at:"), QString(), Value));
  EXPECT_EQ(Value.ToQDateTime(), QDateTime(QDate(2026, 12, 14), QTime(9, 15)));
}

TEST(DateTimeInputDialogTest, CancelLeavesTheValue)
{
  TDateTime Value = Start;
  WhenShown<TDateTimeInputDialog>([](TDateTimeInputDialog* Dialog) {
    Dialog->DateDTP->setDate(QDate(2027, 1, 1));
    Dialog->CancelBtn->click();
  });
  EXPECT_FALSE(InputDateTime(nullptr, QStringLiteral("Send at:"), QString(), Value));
  // Compared with its seconds, so a cancel that wrote back the untouched time box's 9:15 would
  // fail here too.
  EXPECT_EQ(Value.Value(), Start.Value());
}
}

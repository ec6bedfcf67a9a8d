/*
 * Checks the date range dialog in two ways. The first test sets one date edit directly and reads
 * what the other became, without running the dialog. The second goes through SelectDateRange,
 * which blocks until a button is clicked, and looks at what comes back in the two variables passed
 * to it.
 */
#include "app/passwords/DateRangeDialog.h"

#include <QDateEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "TestLanguage.h"

using namespace ZelkTest;

// The date range keeps its before-date at least a day after its after-date, whichever date the
// user moves, and answers whole days.
namespace
{
TEST(DateRangeDialogTest, MovingOneDatePushesTheOtherToKeepADayBetween)
{
  TTestLanguage language;
  const QDate after(2021, 3, 10);
  const QDate before(2021, 3, 20);
  struct TCase
  {
    const char* Name;
    bool MoveAfter;
    QDate To;
    QDate ExpectedAfter;
    QDate ExpectedBefore;
  };
  // The range starts as 10 to 20 March. Moving the after-date to the 25th pushes the before-date
  // to the 26th, while the 19th leaves exactly one day and moves nothing. Moving the before-date
  // onto the 10th pushes the after-date back to the 9th.
  const TCase cases[] = {
    {"after moved onto the before-date", true, before, before, before.addDays(1)},
    {"after moved past the before-date", true, QDate(2021, 3, 25), QDate(2021, 3, 25), QDate(2021, 3, 26)},
    {"after moved to a day just before", true, QDate(2021, 3, 19), QDate(2021, 3, 19), before},
    {"after moved, two days left", true, QDate(2021, 3, 18), QDate(2021, 3, 18), before},
    {"before moved onto the after-date", false, after, after.addDays(-1), after},
    {"before moved, two days left", false, QDate(2021, 3, 12), after, QDate(2021, 3, 12)},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // Each case gets a new dialog, so no date pushed by the case before carries over.
    TDateRangeDialog dialog(nullptr);
    dialog.SetRange(TDateTime::FromQDate(after), TDateTime::FromQDate(before));
    (c.MoveAfter ? dialog.AfterDTP : dialog.BeforeDTP)->setDate(c.To);
    EXPECT_EQ(dialog.AfterDTP->date(), c.ExpectedAfter);
    EXPECT_EQ(dialog.BeforeDTP->date(), c.ExpectedBefore);
  }
}

TEST(DateRangeDialogTest, OKAnswersWholeDaysAndCancelLeavesTheDates)
{
  TTestLanguage language;
  const TDateTime after = TDateTime::FromQDate(QDate(2021, 3, 10), QTime(15, 30));
  const TDateTime before = TDateTime::FromQDate(QDate(2021, 3, 20), QTime(8, 0));
  for (const bool ok : {true, false})
  {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    TDateTime chosenAfter = after;
    TDateTime chosenBefore = before;
    // This has to be set up before SelectDateRange is called, since that call does not return
    // until the dialog is closed.
    WhenShown<TDateRangeDialog>([ok](TDateRangeDialog* dialog) {
      dialog->AfterDTP->setDate(QDate(2021, 3, 12));
      (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
    });
    EXPECT_EQ(SelectDateRange(chosenAfter, chosenBefore), ok);
    if (ok)
    {
      EXPECT_EQ(chosenAfter, TDateTime::FromQDate(QDate(2021, 3, 12)));
      // The before-date was not touched, yet its 8:00 is dropped: OK answers midnight of both
      // days.
      EXPECT_EQ(chosenBefore, TDateTime::FromQDate(QDate(2021, 3, 20)));
    }
    else
    {
      // After Cancel even the times of day, 15:30 and 8:00, are as they were.
      EXPECT_EQ(chosenAfter, after);
      EXPECT_EQ(chosenBefore, before);
    }
  }
}
}

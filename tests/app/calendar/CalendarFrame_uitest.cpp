#include "TestClock.h"
#include "TestLanguage.h"
#include "app/calendar/CalendarFrame.h"
#include "foundation/text/WeekStart.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// The month mini-calendar: the grid of a month by weeks, the days picked by keys, clicks, the
// month buttons and the month menu.
namespace
{
class CalendarFrameTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FirstDayOfWeek = 0;
    FFrame.resize(216, 200);
    FFrame.show();
  }
  void TearDown() override { FirstDayOfWeek = 0; }
  void Show(QDate Day)
  {
    FFrame.SetMonth(Day);
    FFrame.SetSelectedDate(Day);
  }
  // The point in the middle of a grid cell.
  QPoint CellCentre(int Col, int Row) const { return FFrame.CalendarSG->CellRect(Col, Row).center(); }

  ZelkTest::TTestClock FClock{QDateTime(QDate(2024, 4, 22), QTime(9, 0))};
  ZelkTest::TTestLanguage FTexts{{}, {{2809, "T2809 %1"}}};
  TCalendarFrame FFrame;
};

TEST_F(CalendarFrameTest, KeysMoveTheDayAndTheMonthFollows)
{
  const struct
  {
    QDate From;
    int Key;
    QDate To;
  } Cases[] = {
    {QDate(2024, 1, 31), Qt::Key_PageDown, QDate(2024, 2, 29)},
    {QDate(2023, 1, 31), Qt::Key_PageDown, QDate(2023, 2, 28)},
    {QDate(2024, 3, 31), Qt::Key_PageUp, QDate(2024, 2, 29)},
    {QDate(2024, 12, 15), Qt::Key_PageDown, QDate(2025, 1, 15)},
    {QDate(2024, 3, 1), Qt::Key_Left, QDate(2024, 2, 29)},
    {QDate(2024, 12, 31), Qt::Key_Right, QDate(2025, 1, 1)},
    {QDate(2024, 3, 3), Qt::Key_Up, QDate(2024, 2, 25)},
    {QDate(2024, 3, 28), Qt::Key_Down, QDate(2024, 4, 4)},
  };
  for (const auto& Case : Cases)
  {
    Show(Case.From);
    QSignalSpy Changed(&FFrame, &TCalendarFrame::DateChanged);
    QTest::keyClick(FFrame.CalendarSG, static_cast<Qt::Key>(Case.Key));
    EXPECT_EQ(FFrame.SelectedDate(), Case.To) << Case.From.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(FFrame.Month(), QDate(Case.To.year(), Case.To.month(), 1));
    EXPECT_EQ(Changed.count(), 1);
  }
}

TEST_F(CalendarFrameTest, TheWheelMovesAWeek)
{
  Show(QDate(2024, 5, 10));
  QWheelEvent Down(QPointF(20, 20), FFrame.CalendarSG->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(FFrame.CalendarSG, &Down);
  EXPECT_EQ(FFrame.SelectedDate(), QDate(2024, 5, 17));
}

TEST_F(CalendarFrameTest, TheGridStartsOnTheConfiguredFirstWeekdayAndShowsOnlyItsMonth)
{
  // April 2024 begins on a Monday: with the week from Monday its first cell is the 1st; with
  // the week from Sunday the first cell is 31 March, empty unless the days before show.
  Show(QDate(2024, 4, 10));
  EXPECT_EQ(FFrame.CellDate(1, 1), QDate(2024, 4, 1));
  EXPECT_EQ(FFrame.CellDate(2, 5), QDate(2024, 4, 30));
  EXPECT_FALSE(FFrame.CellDate(3, 5).isValid()) << "May 1st shows only with the days after";
  FFrame.SetLast(true);
  EXPECT_EQ(FFrame.CellDate(3, 5), QDate(2024, 5, 1));
  FirstDayOfWeek = 6;
  FFrame.UpdateCalendar();
  EXPECT_FALSE(FFrame.CellDate(1, 1).isValid());
  EXPECT_EQ(FFrame.CellDate(2, 1), QDate(2024, 4, 1));
  // A click where a day of the month before would be does nothing.
  QSignalSpy Clicked(&FFrame, &TCalendarFrame::DateClick);
  QTest::mouseClick(FFrame.CalendarSG, Qt::LeftButton, Qt::NoModifier, CellCentre(1, 1));
  EXPECT_EQ(Clicked.count(), 0);
  EXPECT_EQ(FFrame.SelectedDate(), QDate(2024, 4, 10));
  FFrame.SetFirst(true);
  QTest::mouseClick(FFrame.CalendarSG, Qt::LeftButton, Qt::NoModifier, CellCentre(1, 1));
  EXPECT_EQ(Clicked.count(), 1);
  EXPECT_EQ(FFrame.SelectedDate(), QDate(2024, 3, 31));
  EXPECT_EQ(FFrame.Month(), QDate(2024, 3, 1)) << "the month follows the day clicked";
}

TEST_F(CalendarFrameTest, TheMonthMenuListsNineMonthsAndKeepsTheDayNumber)
{
  Show(QDate(2024, 3, 31));
  QMenu* Menu = FFrame.MonthsMenu();
  const QList<QAction*> Items = Menu->actions();
  ASSERT_EQ(Items.size(), 9);
  EXPECT_EQ(Items.at(0)->text(), QLocale().standaloneMonthName(11) + QStringLiteral("  2023"));
  EXPECT_EQ(Items.at(4)->text(), FFrame.Caption());
  // The middle item keeps the shown month and the day.
  Items.at(4)->trigger();
  EXPECT_EQ(FFrame.SelectedDate(), QDate(2024, 3, 31));
  EXPECT_EQ(FFrame.Month(), QDate(2024, 3, 1));
  // One before: February has no 31st, so its last day.
  FFrame.MonthsMenu()->actions().at(3)->trigger();
  EXPECT_EQ(FFrame.SelectedDate(), QDate(2024, 2, 29));
  EXPECT_EQ(FFrame.Month(), QDate(2024, 2, 1));
  FFrame.MonthsMenu()->actions().at(8)->trigger();
  EXPECT_EQ(FFrame.SelectedDate(), QDate(2024, 6, 29));
}

TEST_F(CalendarFrameTest, TheMonthButtonsGoToTheFirstDayOfTheNextOrPreviousMonth)
{
  Show(QDate(2024, 3, 20));
  FFrame.NextMonthBtn->click();
  EXPECT_EQ(FFrame.SelectedDate(), QDate(2024, 4, 1));
  FFrame.PrevMonthBtn->click();
  FFrame.PrevMonthBtn->click();
  EXPECT_EQ(FFrame.SelectedDate(), QDate(2024, 2, 1));
  // A frame on its own pages from its month, not from the selected day.
  FFrame.SetStandAlone(true);
  FFrame.SetMonth(QDate(2024, 7, 1));
  FFrame.NextMonthBtn->click();
  EXPECT_EQ(FFrame.SelectedDate(), QDate(2024, 8, 1));
}

TEST_F(CalendarFrameTest, ADayWithEventsArmsTheCountAsHintAndAnEmptyDayNone)
{
  FFrame.OnCountEvents = [](QDate Day) { return Day == QDate(2024, 4, 10) ? 3 : 0; };
  Show(QDate(2024, 4, 1));
  FFrame.UpdateCalendar();
  EXPECT_EQ(FFrame.EventCount(QDate(2024, 4, 10)), 3);
  QTest::mouseMove(FFrame.CalendarSG, CellCentre(3, 2));
  EXPECT_EQ(FFrame.HintText(), "T2809 3");
  QTest::mouseMove(FFrame.CalendarSG, CellCentre(4, 2));
  EXPECT_TRUE(FFrame.HintText().isEmpty());
}
}  // namespace

/*
 * Drives the month, week and year planners as shown widgets and checks the dates they cover, the
 * items each row lists, and how they answer dragging, clicks and keys. A shared fixture template
 * gives each test its own source and planner; the test fills the source and reads the result back
 * through the planner's rows, columns and rectangles. Mouse positions are computed from the
 * laid-out cells, so they depend on the planner having been shown at a known size. Tests that look
 * at glyph or icon rectangles paint into an image first.
 */
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/WeekPlanner.h"
#include "controls/planner/YearPlanner.h"
#include "planner/PlannerTestItems.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

// The week, month and year views over a source the test fills.
using namespace PlannerTest;

namespace
{
const TDateTime Saturday = Monday + 5;

// GoogleTest builds a new fixture for each test, so no date or selection carries over. The source
// is declared before the planner and is therefore destroyed after it.
template <typename TView>
struct TViewTest : ::testing::Test
{
  TSPPlannerSource Source;
  TView Planner;
  // Counts calls of the request handler. Tests compare it with an earlier reading, not with a
  // fixed total.
  int Requests = 0;

  void SetUp() override
  {
    Planner.SetLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    ShowPlanner(Planner, Source, {700, 500});
    // Installed after the planner is shown, so requests raised by showing it are not counted. The
    // handler supplies no items; tests add theirs directly.
    Source.OnRequestItems = [this](QObject*, TDateTime, TDateTime) { ++Requests; };
  }

  TSPPlanItem* AddEvent(TDateTime start, TDateTime end, bool allDay = false, const QString& title = "Event")
  {
    // The qualified name is needed: a plain AddEvent would find this member, which hides the
    // helper of the namespace.
    return PlannerTest::AddEvent(Source, start, end, allDay, title);
  }

  // Display items of the item over every row.
  int Listed(TSPPlanItem* item)
  {
    // An item counts once for each row list that holds it, so a bar running over two weeks of the
    // month view gives 2 and an item that is not shown gives 0.
    int listed = 0;
    for (int i = 0; i < Planner.ItemListCount(); ++i)
      for (int j = 0; j < Planner.GetItemLists(i)->Count(); ++j)
        listed += Planner.GetItemLists(i)->Items(j)->Item() == item ? 1 : 0;
    return listed;
  }

  QPoint CellCentre(int col, int row)
  {
    // Column edges are used as widget coordinates as they are, while row tops count from the top
    // of the content area and need that offset added.
    const TSPPlannerColumn* column = Planner.Columns().Items(col);
    const int top = Planner.ContentRect().top() + Planner.GetRowTops(row);
    return {(column->Left() + column->Right()) / 2, top + Planner.GetRowHeights(row) / 2};
  }
};

using TSPMonthPlannerTest = TViewTest<TSPMonthPlanner>;
using TSPWeekPlannerTest = TViewTest<TSPWeekPlanner>;
using TSPYearPlannerTest = TViewTest<TSPYearPlanner>;
}

TEST_F(TSPMonthPlannerTest, TheDateChoosesTheWeeksAndOnlyANewDateCounts)
{
  Planner.SetDate(Monday + 2);
  EXPECT_EQ(Planner.StartDate(), Monday);
  EXPECT_EQ(Planner.RowCount(), 6);
  EXPECT_EQ(Planner.Columns().Count(), 7);
  // Read after the first SetDate, so the differences below show only the later calls.
  const int requests = Requests;
  Planner.SetDate(At(Monday + 2, 15, 30));
  EXPECT_EQ(Requests, requests) << "another time of the same date does nothing";
  Planner.SetDate(Monday + 4);
  EXPECT_EQ(Planner.StartDate(), Monday) << "a date in the same week keeps the weeks";
  EXPECT_EQ(Requests, requests + 1);

  struct TCase
  {
    TSPNavigateType Navigate;
    TDateTime Date;
    TDateTime WantStart;
  };
  // The cases run in order, each from the weeks the one before left. With six weeks from day 0,
  // day 42 is just past the end: its week becomes the last row and the start moves to day 7. Day
  // 59 lies in the week of day 56, so the start is 56 - 35 = 21. Going back, day 20 makes its own
  // week, from day 14, the first row. Without a navigate type, day 72 puts its week, from day 70,
  // on top.
  const TCase cases[] = {
    {sntVert, Monday + 7 * 6, Monday + 7},        {sntVert, Monday + 7 * 8 + 3, Monday + 7 * 3},
    {sntHoriz, Monday + 7 * 3 - 1, Monday + 7 * 2}, {sntVert, Monday + 7 * 2 - 1, Monday + 7 * 1},
    {sntNone, Monday + 7 * 10 + 2, Monday + 7 * 10},
  };
  for (const TCase& c : cases)
  {
    Planner.SetNavigateType(c.Navigate);
    Planner.SetDate(c.Date);
    EXPECT_EQ(Planner.StartDate(), c.WantStart) << c.Date.Value();
    // SetDate uses the navigate type up, so each case has to set its own again.
    EXPECT_EQ(Planner.NavigateType(), sntNone);
  }
}

TEST_F(TSPMonthPlannerTest, AWeekShowsABarOnlyWhereOneOfItsDaysIsVisible)
{
  Planner.SetDate(Monday);
  // The two clear bits are Saturday and Sunday, which leaves five columns.
  Planner.SetVisibleDays(0b0011111);
  EXPECT_EQ(Planner.Columns().Count(), 5);
  TSPPlanItem* weekend = AddEvent(Saturday, Saturday + 2, true);
  // An item within one day is no bar: its week still lists it, although Saturday has no column.
  TSPPlanItem* saturdayHour = AddEvent(At(Saturday, 10), At(Saturday, 11));
  TSPPlanItem* overWeekend = AddEvent(At(Monday + 4, 20), At(Monday + 7, 9));
  EXPECT_EQ(Listed(weekend), 0);
  EXPECT_EQ(Listed(saturdayHour), 1);
  EXPECT_EQ(Listed(overWeekend), 2) << "its Friday and the next Monday";
}

TEST_F(TSPMonthPlannerTest, DraggedItemsAreListedOnceAtTheirDropPlace)
{
  Planner.SetDate(Monday);
  TSPPlanItem* dayLong = AddEvent(At(Monday, 10), At(Monday + 1, 10));
  TSPPlanItem* other = AddEvent(At(Monday, 12), At(Monday, 13));
  // The selection is what a drag carries, so the unselected item must stay where it is.
  Planner.AddToSelected(dayLong);
  // Column 3 of row 2 is day 2 * 7 + 3 = 17 from the first Monday, the offset and the new start
  // date expected below.
  const QPoint to = CellCentre(3, 2);
  ASSERT_TRUE(Planner.DragOver(&Planner, to.x(), to.y()));
  // Checked between DragOver and DragDrop: the item has left its old row in the display before its
  // own times change.
  EXPECT_EQ(Listed(dayLong), 1);
  EXPECT_EQ(Planner.FindDisplayItem(dayLong)->Owner(), Planner.GetItemLists(2));
  EXPECT_EQ(Planner.FindDisplayItem(dayLong)->Offset(), 17) << "the day of the drop, at its own time";
  EXPECT_EQ(Listed(other), 1);
  Planner.DragDrop(&Planner, to.x(), to.y());
  EXPECT_EQ(MSecs(dayLong->StartTime()), MSecs(At(Monday + 17, 10)));
  EXPECT_EQ(Listed(dayLong), 1);
}

TEST_F(TSPMonthPlannerTest, ADropOnADayKeepsTheTimeOfDay)
{
  Planner.SetDate(Monday);
  TSPPlanItem* item = AddEvent(At(Monday, 9, 15), At(Monday, 10, 15));
  TSPPlanItem* allDay = AddEvent(Monday + 1, Monday + 2, true);
  Planner.AddToSelected(item);
  // Column 2 of row 1 is day 9; the item lands there at 9:15, its old time.
  QPoint to = CellCentre(2, 1);
  ASSERT_TRUE(Planner.DragOver(&Planner, to.x(), to.y()));
  Planner.DragDrop(&Planner, to.x(), to.y());
  EXPECT_EQ(MSecs(item->StartTime()), MSecs(At(Monday + 9, 9, 15)));
  EXPECT_FALSE(item->AllDayEvent());
  // Without this the second drag would carry the timed item along as well.
  Planner.ClearSelected();
  Planner.AddToSelected(allDay);
  to = CellCentre(4, 0);
  ASSERT_TRUE(Planner.DragOver(&Planner, to.x(), to.y()));
  Planner.DragDrop(&Planner, to.x(), to.y());
  EXPECT_TRUE(allDay->AllDayEvent()) << "still all-day on another day";
  EXPECT_EQ(allDay->StartTime(), Monday + 4);
}

TEST_F(TSPMonthPlannerTest, BarsResizeAtTheirEndsAndTimedItemsDoNot)
{
  Planner.SetDate(Monday);
  // The end is exclusive, so the bar covers Tuesday, Wednesday and Thursday.
  TSPPlanItem* bar = AddEvent(Monday + 1, Monday + 4, true);
  TSPPlanItem* timed = AddEvent(At(Monday + 5, 9), At(Monday + 5, 10));
  bool before, after;
  const QRect rect = Planner.GetItemRect(bar, before, after);
  const QRect timedRect = Planner.GetItemRect(timed, before, after);
  struct TCase
  {
    TSPPlanItem* Item;
    QPoint At;
    TSPItemHit Hit;
  };
  // One pixel inside either end of the bar grips that end, while the same place on a timed item is
  // plain content. Three pixels outside the bar hits nothing.
  const TCase cases[] = {
    {bar, {rect.left() + 1, rect.center().y()}, ihLeft},
    {bar, {rect.right() - 1, rect.center().y()}, ihRight},
    {bar, rect.center(), ihContent},
    {timed, {timedRect.left() + 1, timedRect.center().y()}, ihContent},
    {bar, {rect.left() - 3, rect.center().y()}, ihNone},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Planner.ItemHitTest(c.Item, c.At), c.Hit) << c.At.x();
  EXPECT_EQ(Planner.FindItemAtPos(rect.center()), bar);
  // Wider than two columns, so the bar is one rectangle over its three days and not one piece per
  // day.
  EXPECT_GT(rect.width(), 2 * (Planner.Columns().Items(1)->Right() - Planner.Columns().Items(1)->Left()));
}

TEST_F(TSPMonthPlannerTest, ADayThatOverflowsShowsTheMoreGlyphThatRaisesItsEvent)
{
  Planner.SetDate(Monday);
  // A height of 300 shared by six weeks leaves too little room for twelve items in one day.
  Planner.resize(700, 300);
  for (int i = 0; i < 12; ++i)
    AddEvent(At(Monday + 2, 8 + i), At(Monday + 2, 9 + i), false, QString("Item %1").arg(i));
  QImage image(Planner.size(), QImage::Format_RGB32);
  QPainter painter(&image);
  Planner.Paint(painter);
  // Only the crowded Wednesday gets a glyph; the days without items get none.
  ASSERT_EQ(Planner.MoreRects().size(), 1u);
  // Borrowed from the planner's list, which keeps ownership.
  TSPMoreRect* more = Planner.MoreRects().front().get();
  EXPECT_EQ(more->Date, Monday + 2);
  EXPECT_FALSE(more->MoreItems.empty());
  TSPMoreRect* clicked = nullptr;
  Planner.OnMoreRectClicked = [&](TSPMoreRect* sender) { clicked = sender; };
  const QPoint at = more->Rect.center();
  // A release reports the left button as its cause but no longer among the held ones, as Qt does
  // for a real click.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
  {
    QMouseEvent event(type, at, Planner.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&Planner, &event);
  }
  EXPECT_EQ(clicked, more);
  EXPECT_EQ(Planner.SelectedCount(), 0) << "the glyph covers no item";
}

TEST_F(TSPWeekPlannerTest, TheWeekFollowsTheDateByHowItWasReached)
{
  Planner.SetDate(Monday + 2);
  EXPECT_EQ(Planner.StartDate(), Monday);
  struct TCase
  {
    TSPNavigateType Navigate;
    TDateTime Date;
    TDateTime WantStart;
  };
  // Each case starts from the week left by the one before. Vertical moves shift by as little as
  // needed: from days 0 to 6, day 7 gives a start of 1, day 3 is then already inside, and day -2
  // becomes the first day. Horizontal moves go by whole weeks: from -2, day 9 needs one step to 5,
  // and day -4 two steps back to -9. With no navigate type the week begins on its Monday again.
  const TCase cases[] = {
    {sntVert, Monday + 7, Monday + 1},     {sntVert, Monday + 3, Monday + 1},  {sntVert, Monday - 2, Monday - 2},
    {sntHoriz, Monday + 9, Monday + 5},   {sntHoriz, Monday - 4, Monday - 9}, {sntNone, Monday + 3, Monday},
  };
  for (const TCase& c : cases)
  {
    Planner.SetNavigateType(c.Navigate);
    Planner.SetDate(c.Date);
    EXPECT_EQ(Planner.StartDate(), c.WantStart) << c.Date.Value();
  }
}

TEST_F(TSPWeekPlannerTest, ItemsAreListedOnEachDayTheyTouch)
{
  Planner.SetDate(Monday);
  TSPPlanItem* twoDays = AddEvent(At(Monday + 1, 20), At(Monday + 2, 8));
  // Ending exactly at midnight does not touch the next day, so one row lists it.
  TSPPlanItem* untilMidnight = AddEvent(At(Monday + 3, 20), Monday + 4);
  EXPECT_EQ(Listed(twoDays), 2);
  EXPECT_EQ(Listed(untilMidnight), 1);
  TDateTime start, end;
  Planner.GetCellDates(0, 3, start, end);
  EXPECT_EQ(start, Monday + 3);
  EXPECT_EQ(end, Monday + 4);
  // The week view has a single column of days; a cell outside it reports -1 as its start.
  Planner.GetCellDates(1, 3, start, end);
  EXPECT_EQ(start, TDateTime(-1));
}

TEST_F(TSPYearPlannerTest, TheStartMonthFoldsIntoTheYearAndPlacesTheFirstDays)
{
  Planner.SetYear(2026);
  // Month 14 wraps round to 2, and the year stays 2026.
  Planner.SetStartMonth(14);
  EXPECT_EQ(Planner.StartMonth(), 2);
  EXPECT_EQ(Planner.RowCount(), 12);
  // February 2026 begins on a Sunday: slot 6 with weeks from Monday.
  TDateTime start, end;
  // Columns are weekday slots and row 0 is the start month. Slots before the first day and after
  // the last are invalid, so February's 28 days fill slots 6 to 33.
  Planner.GetCellDates(6, 0, start, end);
  EXPECT_EQ(start, EncodeDate(2026, 2, 1));
  EXPECT_FALSE(Planner.IsCellValid(5, 0));
  Planner.GetCellDates(6 + 27, 0, start, end);
  EXPECT_EQ(start, EncodeDate(2026, 2, 28));
  EXPECT_FALSE(Planner.IsCellValid(6 + 28, 0)) << "2026 is no leap year";
  // Row 11 is eleven months after February and so falls in the next year.
  Planner.GetCellDates(4, 11, start, end);
  EXPECT_EQ(start, EncodeDate(2027, 1, 1)) << "January 2027 begins on a Friday";
  Planner.SetWeekStart(wsSunday);
  Planner.GetCellDates(0, 0, start, end);
  EXPECT_EQ(start, EncodeDate(2026, 2, 1));
}

TEST_F(TSPYearPlannerTest, ColumnCaptionsTakeOneLetterOfTheLocalesDayNames)
{
  Planner.SetLocale(QLocale(QLocale::German, QLocale::Germany));
  Planner.SetYear(2026);
  QStringList captions;
  // Eight columns are read to show that the letters start over after a week.
  for (int i = 0; i < 8; ++i)
    captions << Planner.Columns().Items(i)->Header();
  EXPECT_EQ(captions, QStringList({"M", "D", "M", "D", "F", "S", "S", "M"}));
  Planner.SetWeekStart(wsSunday);
  EXPECT_EQ(Planner.Columns().Items(0)->Header(), "S");
  EXPECT_EQ(Planner.Columns().Items(1)->Header(), "M");
}

TEST_F(TSPYearPlannerTest, DaysCountTheirItems)
{
  Planner.SetYear(2026);
  AddEvent(At(Monday, 9), At(Monday, 10));
  // The all-day item covers two days, its end being exclusive, and so counts on Monday and Tuesday
  // but not on Wednesday.
  AddEvent(Monday, Monday + 2, true);
  AddEvent(At(Monday + 40, 9), At(Monday + 40, 10));
  EXPECT_EQ(Planner.ItemCount(Monday), 2);
  EXPECT_EQ(Planner.ItemCount(Monday + 1), 1);
  EXPECT_EQ(Planner.ItemCount(Monday + 2), 0);
  EXPECT_EQ(Planner.ItemCount(Monday + 40), 0) << "2027 is not shown";
}

TEST_F(TSPMonthPlannerTest, WeatherIconsGoAtTheDaysThatHaveThem)
{
  Planner.SetDate(Monday);
  QImage sun(16, 16, QImage::Format_ARGB32);
  sun.fill(Qt::yellow);
  // Icons are keyed by the whole day number of the date, without a time of day.
  Planner.SetWeatherIcons({{static_cast<int64_t>((Monday + 2).Value()), sun}});
  QImage image(Planner.size(), QImage::Format_RGB32);
  QPainter painter(&image);
  Planner.Paint(painter);
  // The painter is ended before pixels are read, and begun again for the second paint.
  painter.end();
  ASSERT_EQ(Planner.WeatherIconRects().size(), 1u);
  const QRect icon = Planner.WeatherIconRects().front();
  EXPECT_EQ(Planner.DateOfWeatherIcon(icon.center()), Monday + 2);
  EXPECT_GE(icon.left(), Planner.Columns().Items(2)->Left()) << "inside its day";
  EXPECT_LT(icon.right(), Planner.Columns().Items(2)->Right());
  EXPECT_LT(icon.bottom(), Planner.ContentRect().top() + Planner.GetRowHeights(0));
  EXPECT_EQ(image.pixel(icon.center()), QColor(Qt::yellow).rgb());
  EXPECT_EQ(Planner.DateOfWeatherIcon(CellCentre(3, 0)), TDateTime());
  // The rectangles are read after another paint, which has to drop those of the earlier one.
  Planner.SetWeatherIcons({});
  painter.begin(&image);
  Planner.Paint(painter);
  painter.end();
  EXPECT_TRUE(Planner.WeatherIconRects().empty());
}

TEST_F(TSPMonthPlannerTest, DraggingABarsEndsMovesThemByWholeDays)
{
  Planner.SetDate(Monday);
  TSPPlanItem* bar = AddEvent(Monday + 1, Monday + 4, true);
  int saves = 0;
  Source.OnItemSave = [&](QObject*, TSPPlanItem*) { ++saves; };
  // Sends one mouse event straight to the planner. A move has no causing button but keeps the left
  // one held, which marks it as a drag.
  auto mouse = [&](QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, Planner.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Planner, &event);
  };
  bool before, after;
  QRect rect = Planner.GetItemRect(bar, before, after);
  mouse(QEvent::MouseButtonPress, {rect.right() - 1, rect.center().y()});
  // Keeps the height of the bar, so only the column changes. Dropping the right end on Saturday,
  // day 5, gives the exclusive end of day 6.
  const QPoint saturday(CellCentre(5, 0).x(), rect.center().y());
  mouse(QEvent::MouseMove, saturday);
  mouse(QEvent::MouseButtonRelease, saturday);
  EXPECT_EQ(bar->EndTime(), Monday + 6);
  EXPECT_EQ(bar->StartTime(), Monday + 1);
  EXPECT_EQ(saves, 1);

  // The bar has grown, so its rectangle must be fetched again before its other end can be gripped.
  rect = Planner.GetItemRect(bar, before, after);
  mouse(QEvent::MouseButtonPress, {rect.left() + 1, rect.center().y()});
  const QPoint monday(CellCentre(0, 0).x(), rect.center().y());
  mouse(QEvent::MouseMove, monday);
  mouse(QEvent::MouseButtonRelease, monday);
  EXPECT_EQ(bar->StartTime(), Monday);
  // Day 13 lies behind the bar's end at day 6, so the start must not move there.
  const QPoint nextWeek = CellCentre(6, 1);
  rect = Planner.GetItemRect(bar, before, after);
  mouse(QEvent::MouseButtonPress, {rect.left() + 1, rect.center().y()});
  mouse(QEvent::MouseMove, nextWeek);
  mouse(QEvent::MouseButtonRelease, nextWeek);
  EXPECT_EQ(bar->StartTime(), Monday) << "a start past the end is ignored";
}

TEST_F(TSPYearPlannerTest, KeysPassOverTheSlotsWithoutADay)
{
  Planner.SetYear(2026);
  // January 2026 begins on a Thursday (slot 3), February on a Sunday (slot 6).
  struct TCase
  {
    int Key;
    TDateTime Want;
  };
  // Each key starts from the cell the one before reached. Left on January 1 stays there, as no
  // earlier day is shown.
  const TCase cases[] = {
    {Qt::Key_Home, EncodeDate(2026, 1, 1)},   {Qt::Key_Left, EncodeDate(2026, 1, 1)},
    {Qt::Key_Right, EncodeDate(2026, 1, 2)},  {Qt::Key_End, EncodeDate(2026, 12, 31)},
    {Qt::Key_Home, EncodeDate(2026, 1, 1)},
  };
  for (const TCase& c : cases)
  {
    QTest::keyClick(&Planner, Qt::Key(c.Key));
    EXPECT_EQ(Planner.SelectionStart(), c.Want) << c.Key;
  }
  // The keys start from the focused cell: put it on January 31 through a press.
  const QPoint january31 = CellCentre(3 + 30, 0);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
  {
    QMouseEvent event(type, january31, Planner.mapToGlobal(january31), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&Planner, &event);
  }
  ASSERT_EQ(Planner.SelectionStart(), EncodeDate(2026, 1, 31));
  QTest::keyClick(&Planner, Qt::Key_Right);
  EXPECT_EQ(Planner.SelectionStart(), EncodeDate(2026, 2, 1)) << "on to the next month's first day";
  QTest::keyClick(&Planner, Qt::Key_Left);
  EXPECT_EQ(Planner.SelectionStart(), EncodeDate(2026, 1, 31));
  QTest::keyClick(&Planner, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Planner.SelectionStart(), EncodeDate(2026, 1, 31));
  // The selection end is exclusive: February 2 means that February 1 is the last selected day.
  EXPECT_EQ(Planner.SelectionEnd(), EncodeDate(2026, 2, 2)) << "Shift extends over the gap";
}

/*
 * Checks which hint text the day, week and month planners show at a point, and when that hint goes
 * away. Builder functions show a planner over a source, Hinted adds an item carrying a hint,
 * Centre turns the item into a point, and HintAt sends the help event there and reads the text
 * back. QToolTip is shared by the whole application, so a test first waits in HintGone for an
 * older hint to vanish. Sources are declared before their planners, so they are destroyed after
 * them.
 */
#include "controls/planner/DayPlanner.h"
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/WeekPlanner.h"
#include "planner/PlannerTestItems.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The hint an item shows when the mouse rests on it, in each view that draws items.
using namespace PlannerTest;

namespace
{
bool HintGone()
{
  QToolTip::hideText();
  // Qt lets a hidden hint linger a moment before its window goes.
  return QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000);
}

// Asks the planner for its hint at a point as Qt does when the mouse rests there; the hint's
// text, or an empty text when none shows.
QString HintAt(TSPBasePlanner& planner, QPoint at)
{
  QHelpEvent event(QEvent::ToolTip, at, planner.mapToGlobal(at));
  // sendEvent runs the handler before it returns, so the hint can be read straight away. A hint
  // still lingering from before would be read just the same, so callers wait for that one to go
  // first.
  QApplication::sendEvent(&planner, &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

QPoint Centre(TSPBasePlanner& planner, TSPPlanItem* item)
{
  // GetItemRect hands back two flags as well; only the rectangle matters here.
  bool before, after;
  return planner.GetItemRect(item, before, after).center();
}

std::unique_ptr<TSPBasePlanner> DayView(TSPPlannerSource& source)
{
  auto planner = std::make_unique<TSPDayPlanner>();
  ShowPlanner(*planner, source, {600, 500});
  planner->SetDate(Monday);
  planner->SetViewMode(0);
  planner->SetDayCount(3);
  // The tests point at items at 9:00, so the grid is scrolled to have that hour in view.
  planner->SetTopRow(16);
  return planner;
}

std::unique_ptr<TSPBasePlanner> WeekView(TSPPlannerSource& source)
{
  auto planner = std::make_unique<TSPWeekPlanner>();
  ShowPlanner(*planner, source, {700, 500});
  planner->SetDate(Monday);
  return planner;
}

std::unique_ptr<TSPBasePlanner> MonthView(TSPPlannerSource& source)
{
  auto planner = std::make_unique<TSPMonthPlanner>();
  ShowPlanner(*planner, source, {700, 500});
  planner->SetDate(Monday);
  return planner;
}

TSPPlanItem* Hinted(TSPPlannerSource& source, TDateTime start, TDateTime end, bool allDay, const QString& hint)
{
  // The title is fixed and differs from the hints in these tests, so a planner falling back to the
  // title would be noticed.
  TSPPlanItem* item = AddEvent(source, start, end, allDay, QStringLiteral("Title"));
  item->SetHint(hint);
  return item;
}
}

TEST(TSPPlannerHints, EachItemShowsItsOwnHintWhereverItIsDrawn)
{
  using TView = std::function<std::unique_ptr<TSPBasePlanner>(TSPPlannerSource&)>;
  using TMake = std::function<TSPPlanItem*(TSPPlannerSource&)>;
  // The view is built first and the item then goes into the same source, so the planner has to
  // pick up a later addition. An empty Want means that no hint may show.
  struct TCase
  {
    const char* Name;
    TView View;
    TMake Item;
    QString Want;
  };
  const QString full = QStringLiteral("Dentist\nBring the card");
  const TCase cases[] = {
    {"timed event in the day view", DayView,
     [&](TSPPlannerSource& s) { return Hinted(s, At(Monday, 9), At(Monday, 10), false, full); }, full},
    {"all-day event in the day view's sub-header", DayView,
     [&](TSPPlannerSource& s) { return Hinted(s, Monday + 1, Monday + 2, true, full); }, full},
    {"to-do in the day view", DayView,
     [&](TSPPlannerSource& s) {
       TSPPlanItem* item = Hinted(s, At(Monday, 9), At(Monday, 10), false, QStringLiteral("Call back"));
       item->SetIsToDo(true);
       return item;
     },
     QStringLiteral("Call back")},
    {"read-only event", DayView,
     [&](TSPPlannerSource& s) {
       TSPPlanItem* item = Hinted(s, At(Monday, 9), At(Monday, 10), false, full);
       item->SetReadOnly(true);
       return item;
     },
     full},
    {"event without a hint shows none, not its title", DayView,
     [&](TSPPlannerSource& s) { return Hinted(s, At(Monday, 9), At(Monday, 10), false, QString()); }, QString()},
    {"timed line in the month view", MonthView,
     [&](TSPPlannerSource& s) { return Hinted(s, At(Monday + 2, 9, 15), At(Monday + 2, 10), false, full); }, full},
    {"bar over days in the month view", MonthView,
     [&](TSPPlannerSource& s) { return Hinted(s, Monday + 1, Monday + 4, true, full); }, full},
    {"item in the week view", WeekView,
     [&](TSPPlannerSource& s) { return Hinted(s, At(Monday + 3, 9), At(Monday + 3, 10), false, full); }, full},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    // Several cases expect the same text, so a hint left over from the case before could make a
    // broken one pass.
    ASSERT_TRUE(HintGone());
    TSPPlannerSource source;
    std::unique_ptr<TSPBasePlanner> planner = test.View(source);
    TSPPlanItem* item = test.Item(source);
    const QPoint at = Centre(*planner, item);
    // Proves that the point hits the item. Without it, the case that expects no hint would also
    // pass on an empty spot.
    ASSERT_EQ(planner->FindItemAtPos(at), item);
    EXPECT_EQ(HintAt(*planner, at), test.Want);
  }
}

// Members are initialised in the order they are declared: the planner needs the source, and both
// items go into the source of a planner already shown. Changing the order would use Source before
// it is constructed.
struct TSPPlannerHintTest : ::testing::Test
{
  TSPPlannerSource Source;
  std::unique_ptr<TSPBasePlanner> Planner = DayView(Source);
  TSPPlanItem* First = Hinted(Source, At(Monday, 9), At(Monday, 10), false, QStringLiteral("first"));
  TSPPlanItem* Second = Hinted(Source, At(Monday + 1, 9), At(Monday + 1, 10), false, QStringLiteral("second"));

  void SetUp() override
  {
    ASSERT_TRUE(HintGone());
    QApplication::setActiveWindow(Planner.get());
  }

  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
  {
    // A move names no button of its own, while a press or release names the left one; the caller
    // passes the buttons held once the event has happened.
    QMouseEvent event(type, at, Planner->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(Planner.get(), &event);
  }
  // Unlike HintGone this doesn't hide the hint itself, so a true result means it went because of
  // the event sent before.
  bool HintHides() { return QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000); }
};

TEST_F(TSPPlannerHintTest, TheHintGoesWhenTheMouseFindsAnotherItemOrPresses)
{
  const QPoint first = Centre(*Planner, First);
  ASSERT_EQ(HintAt(*Planner, first), "first");
  Mouse(QEvent::MouseMove, first + QPoint(2, 0), Qt::NoButton);
  EXPECT_TRUE(QToolTip::isVisible()) << "still over the same item";

  Mouse(QEvent::MouseMove, Centre(*Planner, Second), Qt::NoButton);
  EXPECT_TRUE(HintHides()) << "over the next item";
  EXPECT_EQ(HintAt(*Planner, Centre(*Planner, Second)), "second");

  Mouse(QEvent::MouseButtonPress, Centre(*Planner, Second), Qt::LeftButton);
  EXPECT_TRUE(HintHides()) << "a press starts work on the item";
  EXPECT_EQ(HintAt(*Planner, Centre(*Planner, Second)), QString()) << "none while the button is held";
  Mouse(QEvent::MouseButtonRelease, Centre(*Planner, Second), Qt::NoButton);
}

TEST_F(TSPPlannerHintTest, NoHintOffTheItemsOrWhileATitleIsTyped)
{
  ASSERT_EQ(HintAt(*Planner, Centre(*Planner, First)), "first");
  // The third day at the items' hour is empty.
  const TSPPlannerColumn* third = Planner->Columns().Items(2);
  // Same height as the second item but in the middle of the third column, so only the column
  // differs from a point that has a hint.
  const QPoint empty((third->Left() + third->Right()) / 2, Centre(*Planner, Second).y());
  ASSERT_EQ(Planner->FindItemAtPos(empty), nullptr);
  // The returned text is ignored because the old hint may linger for a moment; the wait on the
  // next line decides.
  HintAt(*Planner, empty);
  EXPECT_TRUE(HintHides());

  Planner->SetSelection({2, 20, 2, 21});
  // Typing over selected cells opens the editor. The point asked for next lies on another item,
  // one that would show a hint if nothing were being typed.
  QTest::keyClick(Planner.get(), Qt::Key_L);
  ASSERT_TRUE(Planner->Editing());
  EXPECT_EQ(HintAt(*Planner, Centre(*Planner, Second)), QString());
}

TEST(TSPPlannerHints, ABarsHintShowsOnItsLaterWeekAndMakesWayForTheNextItems)
{
  ASSERT_TRUE(HintGone());
  TSPPlannerSource source;
  TSPMonthPlanner planner;
  ShowPlanner(planner, source, {700, 500});
  planner.SetDate(Monday);
  // From Saturday to Tuesday: drawn once in this week's row and once in the next.
  TSPPlanItem* bar = Hinted(source, Monday + 5, Monday + 9, true, QStringLiteral("over the weekend"));
  TSPPlanItem* other = Hinted(source, At(Monday + 2, 9), At(Monday + 2, 10), false, QStringLiteral("other"));
  QRect later;
  bool before, after;
  // The bar has one display item for each week row it crosses. Rows run from top to bottom and a
  // later match overwrites an earlier one, so the loop ends with the piece in the lower row.
  for (int row = 0; row < planner.ItemListCount(); ++row)
    for (int i = 0; i < planner.GetItemLists(row)->Count(); ++i)
      if (planner.GetItemLists(row)->Items(i)->Item() == bar)
        later = planner.GetDisplayItemRect(planner.GetItemLists(row)->Items(i), before, after);
  ASSERT_FALSE(later.contains(Centre(planner, bar))) << "the last piece is not the first";
  ASSERT_EQ(planner.FindItemAtPos(later.center()), bar);
  ASSERT_EQ(HintAt(planner, later.center()), "over the weekend");

  const QPoint to = Centre(planner, other);
  // No button is held, so this is the mouse passing over the other item and not a drag.
  QMouseEvent move(QEvent::MouseMove, to, planner.mapToGlobal(to), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&planner, &move);
  // Qt may ask again at once for the new place; the bar's text must be gone either way.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible() || QToolTip::text() == "other"; }, 3000));
}

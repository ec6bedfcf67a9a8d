/*
 * Checks a day view grouped by resource: where events land when they are shown, dragged, resized
 * or typed in. The fixture shows a planner over its own source, sets two days and adds Anna and
 * Ben, so columns 0 and 1 are Anna's Monday and Tuesday, and 2 and 3 are Ben's. Tests put items
 * into the source, act through drag calls, mouse events or a key press, then read the outcome from
 * the items and their boxes. Rows are half hours from midnight: row 20 is 10:00, row 28 is 14:00.
 */
#include "controls/planner/DayPlanner.h"
#include "controls/planner/PlannerColumns.h"
#include "planner/PlannerTestItems.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

// The day view grouped by resource: two resources over two days, four columns.
using namespace PlannerTest;

namespace
{
struct TSPDayPlannerGroupsTest : ::testing::Test
{
  // Declared before Planner, so it is destroyed after the view that shows its items.
  TSPPlannerSource Source;
  TSPDayPlanner Planner;

  void SetUp() override
  {
    ShowPlanner(Planner, Source, {800, 500});
    Planner.SetDate(Monday);
    Planner.SetViewMode(0);
    Planner.SetDayCount(2);
    // Puts 08:00 at the top. InCell measures from the top row, so its points follow if this
    // changes.
    Planner.SetTopRow(16);
    Planner.Resources().Add()->SetName("Anna");
    Planner.Resources().Add()->SetName("Ben");
    QApplication::setActiveWindow(&Planner);
  }

  // The item enters the source before it gets its resource, so the view has to place it by its
  // present resource and not by the one it was added with.
  TSPPlanItem* AddEvent(const QString& resource, TDateTime start, TDateTime end, bool allDay = false)
  {
    TSPPlanItem* item = PlannerTest::AddEvent(Source, start, end, allDay);
    item->SetResource(resource);
    return item;
  }

  QRect ItemRect(TSPPlanItem* item)
  {
    bool before, after;
    return Planner.GetItemRect(item, before, after);
  }
  // The column whose span holds the item's box, or -1.
  int ColumnOf(TSPPlanItem* item)
  {
    const QRect rect = ItemRect(item);
    // Both edges must lie in the same column, so a bar over two days gives -1; the test of such a
    // bar compares its edges instead.
    for (int col = 0; col < Planner.Columns().Count(); ++col)
      if (rect.left() >= Planner.Columns().Items(col)->Left() && rect.right() <= Planner.Columns().Items(col)->Right())
        return col;
    return -1;
  }
  // A point at the middle of the column's width and at `fraction` of the row's height. The row's
  // top is its distance from the current top row, added to the top of the content; a fraction of
  // 0.9 lands just above the row's lower edge.
  QPoint InCell(int col, int row, double fraction = 0.5)
  {
    const TSPPlannerColumn* column = Planner.Columns().Items(col);
    const int top = Planner.ContentRect().top() + Planner.GetRowTops(row) - Planner.GetRowTops(Planner.TopRow());
    return {(column->Left() + column->Right()) / 2, top + 1 + int(std::lround(fraction * Planner.GetRowHeights(row)))};
  }
  // As in Qt's own events, the first button is the one that changed, none for a move, and the
  // second is the state afterwards: still held during a move, none after the release.
  void Mouse(QEvent::Type type, QPoint at)
  {
    QMouseEvent event(type, at, Planner.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Planner, &event);
  }
};
}

TEST_F(TSPDayPlannerGroupsTest, EachResourceHasItsDaysAndItsItems)
{
  ASSERT_EQ(Planner.Columns().Count(), 4);
  // The resource changes slowest: both of Anna's days come before Ben's.
  const char* owners[] = {"Anna", "Anna", "Ben", "Ben"};
  const int days[] = {0, 1, 0, 1};
  for (int col = 0; col < 4; ++col)
  {
    SCOPED_TRACE(col);
    ASSERT_NE(Planner.GetCellResource(col, 20), nullptr);
    EXPECT_EQ(Planner.GetCellResource(col, 20)->Name(), owners[col]);
    EXPECT_EQ(Planner.ColumnDate(col), Monday + days[col]);
  }
  TSPPlanItem* benTuesday = AddEvent("Ben", At(Monday + 1, 9), At(Monday + 1, 10));
  TSPPlanItem* annaMonday = AddEvent("Anna", At(Monday, 9), At(Monday, 10));
  // The end is exclusive: Monday + 2 covers Monday and Tuesday, columns 0 and 1.
  TSPPlanItem* annaBothDays = AddEvent("Anna", Monday, Monday + 2, true);
  TSPPlanItem* nobodys = AddEvent("Carl", At(Monday, 9), At(Monday, 10));
  EXPECT_EQ(ColumnOf(benTuesday), 3);
  EXPECT_EQ(ColumnOf(annaMonday), 0);
  const QRect bar = ItemRect(annaBothDays);
  EXPECT_GE(bar.left(), Planner.Columns().Items(0)->Left());
  EXPECT_LE(bar.right(), Planner.Columns().Items(1)->Right()) << "the bar stays in its resource's days";
  EXPECT_FALSE(Planner.CanShowItem(nobodys)) << "no column is its resource's";
  EXPECT_EQ(Planner.FindDisplayItem(nobodys), nullptr);

  // Without grouping a column stands for a day alone, so Ben's Tuesday item goes from column 3 to
  // column 1.
  Planner.SetGroupBy(grNone);
  EXPECT_EQ(Planner.Columns().Count(), 2);
  EXPECT_EQ(Planner.GetCellResource(0, 20), nullptr);
  EXPECT_EQ(ColumnOf(benTuesday), 1);
  EXPECT_TRUE(Planner.CanShowItem(nobodys)) << "ungrouped, every item shows";
  Planner.SetGroupBy(grResource);
  // Index 1 is Ben, added second. His item stays in the source but has no column left to show it.
  Planner.Resources().Delete(1);
  EXPECT_EQ(Planner.Columns().Count(), 2) << "one resource left";
  EXPECT_EQ(Planner.FindDisplayItem(benTuesday), nullptr);
}

TEST_F(TSPDayPlannerGroupsTest, DropsTakeTheResourceOfTheCellOrCopyToIt)
{
  struct TCase
  {
    const char* Name;
    bool CopyOnDrop;
    int Col;
    int SourceCount;
    const char* OriginalResource;
  };
  // Column 3 is Ben's Tuesday, column 1 Anna's. CopyOnDrop makes a copy only when the resource
  // changes, so the last case still ends with one item.
  const TCase cases[] = {
    {"moved to the other resource", false, 3, 1, "Ben"},
    {"copied to the other resource", true, 3, 2, "Anna"},
    {"moved within its resource even when copying", true, 1, 1, "Anna"},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    // An empty source and selection keep the item of the last pass out of this drag and out of the
    // count.
    Source.Clear();
    Planner.ClearSelected();
    Planner.SetCopyOnDrop(test.CopyOnDrop);
    TSPPlanItem* item = AddEvent("Anna", At(Monday, 9), At(Monday, 10));
    Planner.AddToSelected(item);
    const QPoint to = InCell(test.Col, 28);
    ASSERT_TRUE(Planner.DragOver(&Planner, to.x(), to.y()));
    EXPECT_EQ(ColumnOf(item), test.Col) << "shown at its drop place while dragged";
    Planner.DragDrop(&Planner, to.x(), to.y());
    ASSERT_EQ(Source.Count(), test.SourceCount);
    EXPECT_EQ(item->Resource(), test.OriginalResource);
    // The last item is the copy if one was made, otherwise the dragged item itself.
    TSPPlanItem* dropped = Source.Items(Source.Count() - 1);
    EXPECT_EQ(dropped->Resource(), Planner.GetCellResource(test.Col, 28)->Name());
    // The column's remainder by 2 is its day: 3 % 2 = 1 is Tuesday. Row 28 gives the new start,
    // 14:00.
    EXPECT_EQ(MSecs(dropped->StartTime()), MSecs(At(Monday + test.Col % 2, 14)));
    EXPECT_EQ(ColumnOf(dropped), test.Col);
  }
}

TEST_F(TSPDayPlannerGroupsTest, ItemsOfSeveralResourcesAreNotDraggedTogether)
{
  TSPPlanItem* anna = AddEvent("Anna", At(Monday, 9), At(Monday, 10));
  TSPPlanItem* ben = AddEvent("Ben", At(Monday, 11), At(Monday, 12));
  Planner.AddToSelected(anna);
  Planner.AddToSelected(ben);
  const QPoint to = InCell(3, 28);
  // One selected item per resource is enough for a refusal, though the cell itself is a valid
  // target in the test above.
  EXPECT_FALSE(Planner.DragOver(&Planner, to.x(), to.y()));
  EXPECT_EQ(ColumnOf(anna), 0) << "a refused drag shows the items where they are";
  EXPECT_EQ(ColumnOf(ben), 2);
  Planner.DragLeave();
  EXPECT_EQ(anna->Resource(), "Anna");
}

TEST_F(TSPDayPlannerGroupsTest, ResizingStaysInTheItemsResource)
{
  struct TCase
  {
    const char* Name;
    int Col;
    TDateTime WantEnd;
  };
  // Column 2 is Ben's Monday, so the second case differs from the first by resource only, not by
  // day or time.
  const TCase cases[] = {
    {"in its own column", 0, At(Monday, 11)},
    {"into the other resource's column", 2, At(Monday, 10)},
  };
  for (const TCase& test : cases)
  {
    SCOPED_TRACE(test.Name);
    Source.Clear();
    TSPPlanItem* item = AddEvent("Anna", At(Monday, 9), At(Monday, 10));
    const QRect rect = ItemRect(item);
    // Just above the box's last pixel, on the bottom border, so the drag moves the end and not the
    // item.
    Mouse(QEvent::MouseButtonPress, {rect.center().x(), rect.bottom() - 1});
    // Row 21 runs from 10:30 to 11:00; near its lower edge the end snaps to 11:00.
    Mouse(QEvent::MouseMove, InCell(test.Col, 21, 0.9));
    Mouse(QEvent::MouseButtonRelease, InCell(test.Col, 21, 0.9));
    EXPECT_EQ(MSecs(item->EndTime()), MSecs(test.WantEnd));
  }
}

TEST_F(TSPDayPlannerGroupsTest, ATypedItemBelongsToTheResourceOfItsColumn)
{
  // Column, row, column, row: 10:00 to 11:00 on Ben's Monday. The key press turns this selection
  // into an item.
  Planner.SetSelection({2, 20, 2, 21});
  QTest::keyClick(&Planner, Qt::Key_L);
  ASSERT_EQ(Source.Count(), 1);
  EXPECT_EQ(Source.Items(0)->Resource(), "Ben");
  EXPECT_EQ(ColumnOf(Source.Items(0)), 2);
}

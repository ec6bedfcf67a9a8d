/*
 * Drives a day planner with synthetic mouse and key events and checks what becomes of the items,
 * the selection, the editor and the cursor. The fixture owns the source and the planner and counts
 * saves. Tests turn a cell or an item into a pixel with InCell or Content, send a press, moves and
 * a release, then compare times or selection. Those pixels depend on the time scale and the top
 * row, so a test that changes either does so before it works out a point. The drop tests call
 * DragOver and DragDrop directly instead of going through the mouse.
 */
#include "controls/planner/DayPlanner.h"
#include "controls/planner/InplaceEdit.h"
#include "planner/PlannerTestItems.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

// The planner under the mouse and the keyboard, in a day view over a source the test fills.
namespace
{
using namespace PlannerTest;

// Source is declared before Planner and is therefore destroyed after it, so the planner never
// outlives the source it shows. Saves goes up by one with each OnItemSave call.
struct TSPPlannerInputTest : ::testing::Test
{
  TSPPlannerSource Source;
  TSPDayPlanner Planner;
  int Saves = 0;

  void SetUp() override
  {
    ShowPlanner(Planner, Source, {600, 500});
    Planner.SetDate(Monday);
    Planner.SetViewMode(0);
    // Columns 0, 1 and 2 now stand for Monday, Monday + 1 and Monday + 2, which is what the column
    // numbers in the tests rely on.
    Planner.SetDayCount(3);
    // A widget gets the keyboard focus only in an active window, and one test checks that the
    // focus returns to the planner.
    QApplication::setActiveWindow(&Planner);
    Source.OnItemSave = [this](QObject*, TSPPlanItem*) { ++Saves; };
  }

  TSPPlanItem* AddEvent(TDateTime start, TDateTime end, bool allDay = false, const QString& title = "Event")
  {
    // This member hides the function of the same name, so the namespace must be spelled out to
    // reach the one that takes a source.
    return PlannerTest::AddEvent(Source, start, end, allDay, title);
  }

  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    // Qt passes the buttons still held after the event, so a release carries none. A move has no
    // button of its own but keeps the given one held, which makes Move a drag with the left button
    // down. A hover has to be built by hand, as the cursor test does.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, Planner.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      modifiers);
    QApplication::sendEvent(&Planner, &event);
  }
  void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    Mouse(QEvent::MouseButtonPress, at, button, modifiers);
  }
  void Move(QPoint at) { Mouse(QEvent::MouseMove, at); }
  void Release(QPoint at) { Mouse(QEvent::MouseButtonRelease, at); }

  QRect ItemRect(TSPPlanItem* item)
  {
    bool before, after;
    return Planner.GetItemRect(item, before, after);
  }
  // A point in a cell at a fraction of its height from its top.
  QPoint InCell(int col, int row, double fraction)
  {
    // The row's distance from the top row is added to the top of the content area, so the row must
    // be scrolled into view for the point to be usable. The extra pixel keeps fraction 0 inside
    // the cell: in a row 20 pixels high, 0 gives 1 pixel below the top and 0.5 gives 11. A
    // fraction close to 1 would slip into the next row, 0.95 giving 20.
    const TSPPlannerColumn* column = Planner.Columns().Items(col);
    const int top = Planner.ContentRect().top() + Planner.GetRowTops(row) - Planner.GetRowTops(Planner.TopRow());
    return {(column->Left() + column->Right()) / 2, top + 1 + int(std::lround(fraction * Planner.GetRowHeights(row)))};
  }
  // Clear of the borders and of the strip at the left: the cursor test expects a plain arrow here,
  // so a press selects or edits instead of resizing.
  QPoint Content(TSPPlanItem* item) { return ItemRect(item).center() + QPoint(4, 0); }
};
}

TEST_F(TSPPlannerInputTest, ResizingInHourCellsSnapsToQuarterHours)
{
  Planner.SetTimeScale(5);
  Planner.SetTopRow(6);
  struct TCase
  {
    bool Bottom;
    int Row;
    double Fraction;
    TDateTime Want;
  };
  // Rows are hours here. A dragged end goes to the close of the quarter under the mouse: 0.4 of
  // row 12 is about 12:24 and gives 12:30, while the very top of the row already gives 12:15. A
  // dragged start can take the beginning of its row, so 0.0 of row 8 gives 8:00.
  const TCase cases[] = {
    {true, 12, 0.4, At(Monday, 12, 30)}, {true, 12, 0.0, At(Monday, 12, 15)}, {true, 13, 0.9, At(Monday, 14)},
    {false, 8, 0.0, At(Monday, 8)},      {false, 8, 0.1, At(Monday, 8, 15)},  {false, 9, 0.5, At(Monday, 9, 30)},
  };
  for (const TCase& c : cases)
  {
    TSPPlanItem* item = AddEvent(At(Monday, 10), At(Monday, 11));
    const QRect rect = ItemRect(item);
    Press(c.Bottom ? QPoint(rect.center().x(), rect.bottom() - 1) : QPoint(rect.center().x(), rect.top() + 1));
    Move(InCell(0, c.Row, c.Fraction));
    // Read after the move and just before the release, so the comparison below counts only what
    // the release saves.
    const int saves = Saves;
    Release(InCell(0, c.Row, c.Fraction));
    EXPECT_EQ(MSecs(c.Bottom ? item->EndTime() : item->StartTime()), MSecs(c.Want)) << c.Row << " " << c.Fraction;
    EXPECT_EQ(MSecs(c.Bottom ? item->StartTime() : item->EndTime()),
              MSecs(c.Bottom ? At(Monday, 10) : At(Monday, 11)));
    EXPECT_EQ(Saves, saves + 1) << "the release saves";
    // The next case puts its item at the same hours, so this one must be gone or the two would
    // overlap.
    item->Delete();
  }
}

TEST_F(TSPPlannerInputTest, ResizingInQuarterCellsMovesByWholeCells)
{
  Planner.SetTimeScale(2);
  Planner.SetTopRow(36);
  TSPPlanItem* item = AddEvent(At(Monday, 10), At(Monday, 11));
  const QRect rect = ItemRect(item);
  // Pressed in the 10:45 cell, released two cells lower, near that cell's top.
  Press({rect.center().x(), rect.bottom() - 1});
  Move(InCell(0, 45, 0.1));
  Release(InCell(0, 45, 0.1));
  // Rows are quarters of an hour, so row 45 begins at 11:15. The end moves by two whole cells,
  // from 11:00 to 11:30, although the mouse is only a tenth of the way into the cell.
  EXPECT_EQ(MSecs(item->EndTime()), MSecs(At(Monday, 11, 30)));
}

TEST_F(TSPPlannerInputTest, AResizeThatWouldEndBeforeTheStartIsIgnored)
{
  Planner.SetTimeScale(5);
  Planner.SetTopRow(6);
  TSPPlanItem* item = AddEvent(At(Monday, 10), At(Monday, 11));
  const QRect rect = ItemRect(item);
  Press({rect.center().x(), rect.bottom() - 1});
  // Both moves lie above the start at 10:00, the first around 9:30 and the second around 8:30.
  // Neither may change the item, nor may the two ends swap places.
  Move(InCell(0, 9, 0.5));
  Move(InCell(0, 8, 0.5));
  Release(InCell(0, 8, 0.5));
  EXPECT_EQ(MSecs(item->StartTime()), MSecs(At(Monday, 10)));
  EXPECT_EQ(MSecs(item->EndTime()), MSecs(At(Monday, 11)));
}

TEST_F(TSPPlannerInputTest, EscRevertsAResize)
{
  Planner.SetTimeScale(5);
  Planner.SetTopRow(6);
  TSPPlanItem* item = AddEvent(At(Monday, 10), At(Monday, 11));
  item->AcceptChanges();
  const QRect rect = ItemRect(item);
  Press({rect.center().x(), rect.bottom() - 1});
  Move(InCell(0, 13, 0.5));
  // The item changes while the button is still down, not only on release, so Esc has something to
  // take back. Half of row 13 is 13:30 and a little more, which ends with the quarter at 13:45.
  ASSERT_EQ(MSecs(item->EndTime()), MSecs(At(Monday, 13, 45)));
  QTest::keyClick(&Planner, Qt::Key_Escape);
  EXPECT_EQ(MSecs(item->EndTime()), MSecs(At(Monday, 11)));
  const int saves = Saves;
  // The button was still held when Esc was pressed, so a release follows in real use too.
  Release(InCell(0, 13, 0.5));
  EXPECT_EQ(Saves, saves) << "nothing left to save";
}

TEST_F(TSPPlannerInputTest, ClicksSelectItemsWithCtrlAndShift)
{
  Planner.SetTopRow(16);
  TSPPlanItem* a = AddEvent(At(Monday, 9), At(Monday, 10), false, "A");
  TSPPlanItem* b = AddEvent(At(Monday, 11), At(Monday, 12), false, "B");
  TSPPlanItem* c = AddEvent(At(Monday, 13), At(Monday, 14), false, "C");
  TSPPlanItem* between = AddEvent(At(Monday, 12, 15), At(Monday, 12, 45), false, "D");
  // This plain click makes A the anchor from which the Shift click below measures its range.
  Press(Content(a));
  Release(Content(a));
  EXPECT_EQ(Planner.SelectedCount(), 1);
  Press(Content(c), Qt::LeftButton, Qt::ShiftModifier);
  Release(Content(c));
  EXPECT_EQ(Planner.SelectedCount(), 4) << "every item from A's start to C's end";
  EXPECT_TRUE(Planner.IsItemSelected(between));
  Press(Content(b), Qt::LeftButton, Qt::ControlModifier);
  Release(Content(b));
  EXPECT_FALSE(Planner.IsItemSelected(b)) << "Ctrl toggles";
  EXPECT_EQ(Planner.SelectedCount(), 3);

  // A right press on a selected item keeps them all; on an unselected one too it is added.
  Press(Content(c), Qt::RightButton);
  Release(Content(c));
  EXPECT_EQ(Planner.SelectedCount(), 3);
  Press(Content(b), Qt::RightButton);
  Release(Content(b));
  EXPECT_EQ(Planner.SelectedCount(), 1) << "a right press on an unselected item selects it alone";
  EXPECT_TRUE(Planner.IsItemSelected(b));
  // Extends the selection from B to C first, so that the plain press after it is made on an item
  // that is already part of a range.
  Press(Content(c), Qt::LeftButton, Qt::ShiftModifier);
  Release(Content(c));
  Press(Content(c));
  Release(Content(c));
  EXPECT_EQ(Planner.SelectedCount(), 1) << "a plain press selects the item alone";
}

TEST_F(TSPPlannerInputTest, AShiftClickAfterTheAnchorWasDeletedSelectsOnlyTheClickedItem)
{
  Planner.SetTopRow(16);
  TSPPlanItem* a = AddEvent(At(Monday, 9), At(Monday, 10), false, "A");
  TSPPlanItem* c = AddEvent(At(Monday, 13), At(Monday, 14), false, "C");
  AddEvent(At(Monday, 11), At(Monday, 12), false, "B");
  Press(Content(a));
  Release(Content(a));
  // A was the anchor. B lies between A's old place and C, so a range still measured from A would
  // take B in as well.
  a->Delete();
  Press(Content(c), Qt::LeftButton, Qt::ShiftModifier);
  Release(Content(c));
  ASSERT_EQ(Planner.SelectedCount(), 1);
  EXPECT_EQ(Planner.SelectedItems(0), c);
}

TEST_F(TSPPlannerInputTest, TypingOverSelectedCellsCreatesAnItemAndEscRemovesIt)
{
  Planner.SetTimeScale(4);
  int inserted = 0;
  Planner.OnInsertItem = [&](QObject*, TSPPlanItem*) { ++inserted; };
  // A selection reads left column, top row, right column, bottom row. Rows are half hours and the
  // bottom one is included, so rows 20 to 22 run from 10:00 to the end of row 22 at 11:30.
  Planner.SetSelection({0, 20, 0, 22});
  QTest::keyClick(&Planner, Qt::Key_A);
  ASSERT_EQ(Source.Count(), 1);
  TSPPlanItem* item = Source.Items(0);
  EXPECT_EQ(MSecs(item->StartTime()), MSecs(At(Monday, 10)));
  EXPECT_EQ(MSecs(item->EndTime()), MSecs(At(Monday, 11, 30)));
  EXPECT_FALSE(item->AllDayEvent());
  EXPECT_EQ(inserted, 1);
  ASSERT_TRUE(Planner.Editing());
  EXPECT_EQ(Planner.Editor()->toPlainText(), "a");
  QTest::keyClick(Planner.Editor(), Qt::Key_Escape);
  EXPECT_EQ(Source.Count(), 0) << "a typed item that was cancelled goes again";
  EXPECT_FALSE(Planner.Editing());
  EXPECT_EQ(Planner.SelectedCount(), 0);
}

TEST_F(TSPPlannerInputTest, TypedTextAndEnterSaveTheNewItem)
{
  Planner.SetSelection({1, 20, 1, 21});
  // The first letter goes to the planner, which creates the item and opens the editor with it; the
  // rest is typed into the editor, and together they make up the title.
  QTest::keyClicks(&Planner, "L");
  ASSERT_TRUE(Planner.Editing());
  QTest::keyClicks(Planner.Editor(), "unch");
  QTest::keyClick(Planner.Editor(), Qt::Key_Return);
  ASSERT_EQ(Source.Count(), 1);
  EXPECT_EQ(Source.Items(0)->Title(), "Lunch");
  EXPECT_EQ(Saves, 1);
  EXPECT_FALSE(Planner.Editing());
  EXPECT_TRUE(Planner.hasFocus()) << "the planner takes the focus back";
}

TEST_F(TSPPlannerInputTest, TypingInTheSubHeaderRowCreatesAnAllDayItem)
{
  // Row -1 is the sub-header. Columns 1 and 2 are both included, so the item ends at the start of
  // the day after them, Monday + 3.
  Planner.SetSelection({1, -1, 2, -1});
  QTest::keyClick(&Planner, Qt::Key_B);
  ASSERT_EQ(Source.Count(), 1);
  EXPECT_TRUE(Source.Items(0)->AllDayEvent());
  EXPECT_EQ(Source.Items(0)->StartTime(), Monday + 1);
  EXPECT_EQ(Source.Items(0)->EndTime(), Monday + 3);
}

TEST_F(TSPPlannerInputTest, TypingCreatesNothingWhereItCannotGo)
{
  struct TCase
  {
    const char* Name;
    std::function<void()> Arrange;
  };
  const TCase cases[] = {
    {"read-only source", [&] { Source.SetReadOnly(true); }},
    {"read-only planner", [&] { Planner.SetReadOnly(true); }},
    {"an item selected", [&] { Planner.AddToSelected(AddEvent(At(Monday, 1), At(Monday, 2))); }},
    {"timed items filtered out", [&] { Planner.SetFilter(flAllDay); }},
  };
  for (const TCase& c : cases)
  {
    // The planner and the source are shared by the cases, so whatever the case before switched on
    // is undone here.
    Source.Clear();
    Source.SetReadOnly(false);
    Planner.SetReadOnly(false);
    Planner.SetFilter(AllFilterKinds);
    c.Arrange();
    // Counted after Arrange because one case adds an item of its own.
    const int before = Source.Count();
    Planner.SetSelection({0, 20, 0, 21});
    QTest::keyClick(&Planner, Qt::Key_X);
    EXPECT_EQ(Source.Count(), before) << c.Name;
    EXPECT_FALSE(Planner.Editing()) << c.Name;
  }
}

TEST_F(TSPPlannerInputTest, AClickOnAnItemsTextEditsItAfterTheDoubleClickTime)
{
  Planner.SetTopRow(16);
  TSPPlanItem* item = AddEvent(At(Monday, 9), At(Monday, 11), false, "Title");
  Press(Content(item));
  Release(Content(item));
  EXPECT_FALSE(Planner.Editing()) << "not before the double-click time";
  // The wait ends as soon as the editor opens; the extra two seconds only leave room for a slow
  // machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Planner.Editing(); },
                              QGuiApplication::styleHints()->mouseDoubleClickInterval() + 2000));
  EXPECT_EQ(Planner.Editor()->toPlainText(), "Title");
  Planner.Editor()->selectAll();
  QTest::keyClicks(Planner.Editor(), "Renamed");
  // A press on another item closes the edit, keeping its text.
  TSPPlanItem* other = AddEvent(At(Monday + 1, 9), At(Monday + 1, 11), false, "Other");
  Press(Content(other));
  Release(Content(other));
  EXPECT_FALSE(Planner.Editing());
  EXPECT_EQ(item->Title(), "Renamed");
}

TEST_F(TSPPlannerInputTest, ADoubleClickOpensNoEditor)
{
  Planner.SetTopRow(16);
  TSPPlanItem* item = AddEvent(At(Monday, 9), At(Monday, 11), false, "Title");
  Press(Content(item));
  Release(Content(item));
  // Qt sends a double click as press, release, double click, release, so the first click has
  // already asked for an edit that must now be dropped.
  Mouse(QEvent::MouseButtonDblClick, Content(item));
  Release(Content(item));
  // Waits beyond the double-click time, since an edit still pending would open only then.
  QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
  EXPECT_FALSE(Planner.Editing());
}

TEST_F(TSPPlannerInputTest, AMoveOfMoreThanFivePixelsStartsADrag)
{
  Planner.SetTopRow(16);
  TSPPlanItem* item = AddEvent(At(Monday, 9), At(Monday, 11));
  struct TCase
  {
    QPoint Moved;
    bool Drag;
  };
  // Each axis counts on its own: (-5, 5) is about 7 pixels away from the press but still no drag,
  // while 6 pixels along one axis is enough.
  const TCase cases[] = {{{5, 0}, false}, {{0, 5}, false}, {{-5, 5}, false}, {{6, 0}, true}, {{0, -6}, true}};
  for (const TCase& c : cases)
  {
    // Worked out anew for each case, so the press lands on the item wherever the round before left
    // it.
    const QPoint from = Content(item);
    Press(from);
    Move(from + c.Moved);
    EXPECT_EQ(Planner.Dragging(), c.Drag) << c.Moved.x() << "," << c.Moved.y();
    Release(from);
    EXPECT_FALSE(Planner.Dragging());
  }
}

TEST_F(TSPPlannerInputTest, DropsMoveItemsToTheCellUnderThePoint)
{
  Planner.SetTimeScale(4);
  Planner.SetTopRow(16);
  struct TCase
  {
    const char* Name;
    bool AllDay;
    TDateTime Start;
    TDateTime End;
    int Col;
    int Row;  // -1: the sub-header
    bool WantAllDay;
    TDateTime WantStart;
  };
  // Row 28 starts at 14:00. On a time cell the start becomes the start of the cell, so the 15
  // minutes of 9:15 are lost. On the sub-header a timed item turns into an all-day one but keeps
  // 9:15 as its time of day. The length stays the same throughout, even when an all-day item
  // becomes a timed one.
  const TCase cases[] = {
    {"timed onto a time cell", false, At(Monday, 9, 15), At(Monday, 10, 15), 1, 28, false, At(Monday + 1, 14)},
    {"timed onto a day", false, At(Monday, 9, 15), At(Monday, 10, 15), 2, -1, true, At(Monday + 2, 9, 15)},
    {"all-day onto a time cell", true, Monday, Monday + 1, 1, 28, false, At(Monday + 1, 14)},
    {"all-day onto another day", true, Monday, Monday + 1, 2, -1, true, Monday + 2},
  };
  for (const TCase& c : cases)
  {
    Source.Clear();
    TSPPlanItem* item = AddEvent(c.Start, c.End, c.AllDay);
    Planner.AddToSelected(item);
    // For the sub-header only the x of the column is taken from InCell, so the row passed there
    // has no effect.
    const QPoint at = c.Row < 0 ? QPoint(InCell(c.Col, 20, 0).x(), Planner.SubHeaderRect().center().y())
                                : InCell(c.Col, c.Row, 0.5);
    ASSERT_TRUE(Planner.DragOver(&Planner, at.x(), at.y())) << c.Name;
    Planner.DragDrop(&Planner, at.x(), at.y());
    EXPECT_EQ(item->AllDayEvent(), c.WantAllDay) << c.Name;
    EXPECT_EQ(MSecs(item->StartTime()), MSecs(c.WantStart)) << c.Name;
    EXPECT_EQ(MSecs(TDateTime(item->Duration())), MSecs(TDateTime(c.End - c.Start))) << c.Name;
    EXPECT_EQ(Source.Count(), 1) << c.Name << ": moved, not copied";
    Planner.ClearSelected();
  }
}

TEST_F(TSPPlannerInputTest, ADropFromAPlannerOfAnotherSourceCopies)
{
  TSPPlannerSource otherSource;
  TSPDayPlanner other;
  other.SetSource(&otherSource);
  other.SetDate(Monday);
  other.resize(300, 300);
  TSPPlanItem* item = otherSource.AddItem(QString(), "Away", QString(), QString(), At(Monday, 9), At(Monday, 10),
                                          false, false, clNone, bsBusy, -1, QString());
  other.AddToSelected(item);
  Planner.SetTimeScale(4);
  Planner.SetTopRow(16);
  const QPoint at = InCell(1, 28, 0.5);
  ASSERT_TRUE(Planner.DragOver(&other, at.x(), at.y()));
  // From Monday 9:00 to 14:00 on the next day the offset is one day and five hours. The target
  // planner lists the item for now although its own source doesn't hold it, and the item's times
  // stay untouched.
  EXPECT_EQ(Planner.FindDisplayItem(item)->Offset(), At(Monday + 1, 14) - item->StartTime())
    << "shown at its drop place meanwhile";
  Planner.DragDrop(&other, at.x(), at.y());
  ASSERT_EQ(Source.Count(), 1);
  EXPECT_EQ(Source.Items(0)->Title(), "Away");
  EXPECT_EQ(MSecs(Source.Items(0)->StartTime()), MSecs(At(Monday + 1, 14)));
  EXPECT_EQ(MSecs(item->StartTime()), MSecs(At(Monday, 9))) << "the original stays";
  // The foreign item leaves the list again after the drop; only the copy in Source remains.
  EXPECT_EQ(Planner.FindDisplayItem(item), nullptr);
}

TEST_F(TSPPlannerInputTest, ADraggedItemIsListedOnceAtItsDropPlace)
{
  Planner.SetTimeScale(4);
  Planner.SetTopRow(16);
  TSPPlanItem* day = AddEvent(At(Monday, 12), At(Monday + 1, 12));
  TSPPlanItem* timed = AddEvent(At(Monday, 9), At(Monday, 10));
  Planner.AddToSelected(timed);
  const QPoint at = InCell(2, 28, 0.5);
  ASSERT_TRUE(Planner.DragOver(&Planner, at.x(), at.y()));
  int listed = 0;
  for (int col = 0; col < 3; ++col)
    listed += Planner.FindDisplayItem(timed) ? 1 : 0;
  EXPECT_EQ(listed, 3);
  // From Monday 9:00 to 14:00 two days later the offset is two days and five hours. Only the
  // selected item is dragged, which is why the other one keeps offset 0.
  EXPECT_EQ(Planner.FindDisplayItem(timed)->Offset(), At(Monday + 2, 14) - timed->StartTime());
  EXPECT_EQ(Planner.FindDisplayItem(day)->Offset(), 0) << "items not dragged stay";
  Planner.DragLeave();
  EXPECT_EQ(Planner.FindDisplayItem(timed)->Offset(), 0) << "back at its place";
}

TEST_F(TSPPlannerInputTest, KeysMoveAndExtendTheFocusedCell)
{
  Planner.SetTimeScale(4);
  Planner.SetTopRow(0);
  Press(InCell(0, 2, 0.5));
  Release(InCell(0, 2, 0.5));
  struct TCase
  {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    TSPCellRect Want;
  };
  // Each step starts from the result of the one before, so the order matters. After two Shift+Down
  // the moving end is in row 5, and Left goes on from there rather than from row 3. A further Left
  // stays in column 0, and Up from row 0 enters the sub-header, row -1.
  const TCase cases[] = {
    {Qt::Key_Down, Qt::NoModifier, {0, 3, 0, 3}},   {Qt::Key_Right, Qt::NoModifier, {1, 3, 1, 3}},
    {Qt::Key_Down, Qt::ShiftModifier, {1, 3, 1, 4}}, {Qt::Key_Down, Qt::ShiftModifier, {1, 3, 1, 5}},
    {Qt::Key_Left, Qt::NoModifier, {0, 5, 0, 5}},    {Qt::Key_Left, Qt::NoModifier, {0, 5, 0, 5}},
    {Qt::Key_Home, Qt::NoModifier, {0, 0, 0, 0}},    {Qt::Key_Up, Qt::NoModifier, {0, -1, 0, -1}},
    {Qt::Key_End, Qt::NoModifier, {2, 47, 2, 47}},
  };
  for (const TCase& c : cases)
  {
    QTest::keyClick(&Planner, Qt::Key(c.Key), c.Modifiers);
    EXPECT_EQ(Planner.Selection(), c.Want) << c.Key;
  }
  EXPECT_EQ(Planner.TopRow(), 48 - Planner.VisibleRows()) << "End scrolls the last row into view";
  QTest::keyClick(&Planner, Qt::Key_PageUp);
  // With 10 visible rows, for example, End leaves row 38 on top, and Page Up goes from 47 to 47 -
  // 9 = 38. That is the row already on top, so nothing needs to scroll.
  EXPECT_EQ(Planner.Selection().Top, 47 - (Planner.VisibleRows() - 1));
  EXPECT_EQ(Planner.TopRow(), Planner.Selection().Top);
}

TEST_F(TSPPlannerInputTest, AnItemDeletedWhileItIsEditedOrAboutToBeLeavesNothingBehind)
{
  Planner.SetTopRow(16);
  TSPPlanItem* item = AddEvent(At(Monday, 9), At(Monday, 11), false, "Title");
  Press(Content(item));
  Release(Content(item));
  // Deleted after the click but before the double-click time is over, while the edit is still
  // waiting to start.
  item->Delete();
  QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
  EXPECT_FALSE(Planner.Editing()) << "the delayed edit finds no item";

  item = AddEvent(At(Monday, 9), At(Monday, 11), false, "Title");
  // The second half covers an editor that is already open: it has to close at once when its item
  // goes.
  Planner.EditItem(item);
  ASSERT_TRUE(Planner.Editing());
  item->Delete();
  EXPECT_FALSE(Planner.Editing());
  EXPECT_EQ(Source.Count(), 0);
}

TEST_F(TSPPlannerInputTest, TheCursorShowsWhatAPressWouldDo)
{
  Planner.SetTopRow(16);
  TSPPlanItem* item = AddEvent(At(Monday, 9), At(Monday, 11));
  const QRect rect = ItemRect(item);
  struct TCase
  {
    QPoint At;
    Qt::CursorShape Shape;
  };
  // The top and bottom borders resize and the strip at the left moves the item. The last point
  // lies 20 pixels to the right of the item, where nothing can be grabbed.
  const TCase cases[] = {
    {{rect.center().x(), rect.top() + 1}, Qt::SizeVerCursor},
    {{rect.center().x(), rect.bottom() - 1}, Qt::SizeVerCursor},
    {{rect.left() + 2, rect.center().y()}, Qt::SizeAllCursor},
    {Content(item), Qt::ArrowCursor},
    {{rect.right() + 20, rect.center().y()}, Qt::ArrowCursor},
  };
  for (const TCase& c : cases)
  {
    // Built by hand because the Mouse helper would hold the left button during a move, and the
    // cursor is wanted for a plain hover.
    QMouseEvent event(QEvent::MouseMove, c.At, Planner.mapToGlobal(c.At), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&Planner, &event);
    EXPECT_EQ(Planner.cursor().shape(), c.Shape) << c.At.x() << "," << c.At.y();
  }
  item->SetReadOnly(true);
  const QPoint border(rect.center().x(), rect.bottom() - 1);
  QMouseEvent event(QEvent::MouseMove, border, Planner.mapToGlobal(border), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&Planner, &event);
  EXPECT_EQ(Planner.cursor().shape(), Qt::ArrowCursor) << "a read-only item cannot be resized";
}

TEST_F(TSPPlannerInputTest, TheCornerButtonRaisesItsEventInsteadOfSelecting)
{
  Planner.SetTopRow(16);
  TSPPlanItem* item = AddEvent(At(Monday, 9), At(Monday, 11));
  TSPPlanItem* plain = AddEvent(At(Monday + 1, 9), At(Monday + 1, 11));
  item->SetCornerButtonImageIndex(0);
  std::vector<TSPPlanItem*> clicked;
  Planner.OnCornerButtonClick = [&](QObject*, TSPPlanItem* sender) { clicked.push_back(sender); };
  QImage image(Planner.size(), QImage::Format_RGB32);
  QPainter painter(&image);
  // The button's rectangle is read only after the planner has painted once, here into an image, so
  // the test doesn't depend on when the window itself is drawn.
  Planner.Paint(painter);
  painter.end();
  const QRect button = item->CornerButtonRect();
  ASSERT_FALSE(button.isEmpty());
  EXPECT_TRUE(ItemRect(item).contains(button));
  EXPECT_TRUE(plain->CornerButtonRect().isEmpty());
  Press(button.center());
  Release(button.center());
  EXPECT_EQ(clicked, std::vector<TSPPlanItem*>{item});
  EXPECT_EQ(Planner.SelectedCount(), 0) << "the button is no press on the item";
  // A press on the same item but away from the button selects it as usual and raises no further
  // event.
  Press(Content(item) + QPoint(0, 10));
  Release(Content(item) + QPoint(0, 10));
  EXPECT_EQ(clicked.size(), 1u);
  EXPECT_TRUE(Planner.IsItemSelected(item));
}

TEST_F(TSPPlannerInputTest, EscDuringADragPutsTheItemBack)
{
  Planner.SetTimeScale(4);
  Planner.SetTopRow(16);
  TSPPlanItem* item = AddEvent(At(Monday, 9), At(Monday, 10));
  const QPoint from = Content(item);
  Press(from);
  // 8 pixels is more than the 5 a press may wander, so this starts the drag.
  Move(from + QPoint(0, 8));
  ASSERT_TRUE(Planner.Dragging());
  QTest::keyClick(&Planner, Qt::Key_Escape);
  EXPECT_FALSE(Planner.Dragging());
  const QPoint to = InCell(1, 28, 0.5);
  // The button counts as still held after Esc, so the move and the release over another day must
  // not take the drag up again.
  Move(to);
  Release(to);
  EXPECT_EQ(MSecs(item->StartTime()), MSecs(At(Monday, 9))) << "nothing dropped";
  EXPECT_EQ(Planner.FindDisplayItem(item)->Offset(), 0);
}

/*
 * Checks the planner base class on its own: its geometry, scrolling, selection and link to a
 * source of items. The fixture gives each test a fresh, shown planner with a fixed font and a
 * known size, so expected positions can be worked out by hand. Most tests change one setting and
 * read back the layout that follows from it, with the top row as the state shared by the scroll
 * bar, the wheel and the selection. The sources that tests create are destroyed before the
 * fixture's planner, which drops its link to a source that goes away.
 */
#include "controls/planner/BasePlanner.h"
#include "platform/core/Exception.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace
{
const TDateTime Monday = EncodeDate(2026, 12, 14);

// A planner of three columns and fixed 20-pixel rows (line height 14), in a window of its own.
struct TSPBasePlannerTest : ::testing::Test
{
  TSPBasePlanner Planner;

  void SetUp() override
  {
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the line height independent of the screen's resolution, and the row
    // heights follow from it.
    font.setPixelSize(12);
    Planner.setFont(font);
    for (int i = 0; i < 3; ++i)
      Planner.Columns().Add()->SetHeader(QStringLiteral("Column %1").arg(i));
    // A negative value is a height in pixels, here 20; a positive one counts lines of text, as a
    // later test uses it.
    Planner.SetHeaderRows(-20);
    // The 20 pixels are the header's, which leaves 200 for the content, or ten rows of 20.
    Planner.resize(320, 20 + 200);
    // A hidden widget hears of its size only when shown.
    Planner.show();
  }

  void Wheel(int angle)
  {
    const QPointF at = Planner.ContentRect().center();
    // Qt counts 120 units of angle to a wheel notch, positive for up. sendEvent delivers at once,
    // so callers can check the top row straight after.
    QWheelEvent event(at, Planner.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Planner, &event);
  }
};
}

TEST_F(TSPBasePlannerTest, ANewPlannerHasTheDocumentedDefaults)
{
  // The fixture's planner has already been changed by SetUp, so the defaults are read from a new
  // one.
  TSPBasePlanner planner;
  EXPECT_EQ(planner.VisibleDays(), 127);
  EXPECT_EQ(planner.BorderStyle(), bsSingle);
  EXPECT_EQ(planner.RowCount(), 1);
  EXPECT_FALSE(planner.AutoSizeRows());
  EXPECT_EQ(planner.SelectionFlow(), sfVertical);
  EXPECT_TRUE(planner.AllowResize());
  EXPECT_EQ(planner.WeekStart(), wsMonday);
  EXPECT_EQ(planner.GroupBy(), grResource);
  EXPECT_EQ(planner.BackgroundColor(), TColor(0x0000FFFF));
  EXPECT_EQ(planner.Filter(), TSPFilter(flNormal | flAllDay | flPrivate));
  EXPECT_FALSE(planner.CanModify()) << "no source, no changes";
}

TEST_F(TSPBasePlannerTest, TheVisibleDaysRefuseAnEmptyWeek)
{
  Planner.SetVisibleDays(31);
  // Zero would leave no day to show; it is ignored and the mask 31 set before stays in force.
  Planner.SetVisibleDays(0);
  EXPECT_EQ(Planner.VisibleDays(), 31);
  EXPECT_TRUE(Planner.IsDateVisible(Monday + 4));
  EXPECT_FALSE(Planner.IsDateVisible(Monday + 5));
  // With Monday to Friday visible, index 5 is the sixth visible day, the next Monday, 7 real days
  // on. In the other direction real day 5 is a hidden Saturday and gives -1, while day 7 gives 5.
  EXPECT_EQ(Planner.VisibleToReal(Monday, 5), 7);
  EXPECT_EQ(Planner.RealToVisible(Monday, 5), -1);
  EXPECT_EQ(Planner.RealToVisible(Monday, 7), 5);
}

TEST_F(TSPBasePlannerTest, ValidCellsAndTheSubHeaderRow)
{
  Planner.SetRowCount(5);
  struct TCase
  {
    int SubHeaderRows;
    int Col;
    int Row;
    bool Want;
  };
  // With three columns and five rows the last valid cell is 2,4. Row -1 stands for the sub-header
  // and is valid only when there is such a row; -2 is not valid even then.
  const TCase cases[] = {
    {0, 0, 0, true},  {0, 2, 4, true},   {0, 3, 0, false}, {0, -1, 0, false},
    {0, 0, 5, false}, {0, 0, -1, false}, {1, 0, -1, true}, {1, 0, -2, false},
  };
  for (const TCase& c : cases)
  {
    Planner.SetSubHeaderRows(c.SubHeaderRows);
    EXPECT_EQ(Planner.IsCellValid(c.Col, c.Row), c.Want)
      << "sub-header rows " << c.SubHeaderRows << ", cell " << c.Col << "," << c.Row;
  }
}

TEST_F(TSPBasePlannerTest, AreasFollowTheCountsAndTheWindow)
{
  EXPECT_EQ(Planner.HeaderHeight(), 20);
  // The scroll bar's width depends on the widget style, so it is measured here instead of being
  // assumed.
  const int scrollBar = Planner.width() - Planner.ClientRect().width();
  EXPECT_GT(scrollBar, 0);
  EXPECT_EQ(Planner.VertScrollBar()->geometry().left(), Planner.ClientRect().right() + 1);
  EXPECT_EQ(Planner.ContentRect().width(), 320 - scrollBar);
  EXPECT_EQ(Planner.Columns().Items(0)->Left(), 0);
  EXPECT_EQ(Planner.Columns().Items(2)->Right(), Planner.ContentRect().width());

  int col = 0;
  int row = 0;
  Planner.GetCellAtPos(Planner.Columns().Items(0)->Right(), Planner.ContentRect().top() + 1, col, row);
  EXPECT_EQ(col, 0) << "the border pixel between two columns belongs to the left one";
  EXPECT_EQ(row, 0);

  Planner.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(Planner.VertScrollBar()->geometry().left(), 0);
  // Right to left mirrors the columns, so the first one now ends at the right edge of the client
  // area. The 1 is added because QRect::right() is the last pixel inside.
  EXPECT_EQ(Planner.Columns().Items(0)->Right(), Planner.ClientRect().right() + 1);

  Planner.SetBarCols(-30);
  Planner.setLayoutDirection(Qt::LeftToRight);
  EXPECT_EQ(Planner.BarRect(), QRect(0, Planner.ContentRect().top(), 30, Planner.ContentRect().height()));
  Planner.SetBarOnBothSides(true);
  // A bar on each side takes 30 pixels, 60 in all, from the width of the columns.
  EXPECT_EQ(Planner.ContentRect().width(), 320 - scrollBar - 60);
}

TEST_F(TSPBasePlannerTest, TheSpaceBelowItemsEntersTheLineHeight)
{
  // The header must be counted in lines here: a height given in pixels would not follow the line
  // height.
  Planner.SetHeaderRows(1);
  Planner.SetRowCount(3);
  const int line = Planner.LineHeight();
  Planner.SetItemBottomSpace(2);
  // The space counts twice in a line. With the fixture's line of 14, a space of 2 gives 18, and
  // the 6 pixels a row adds make it 24.
  EXPECT_EQ(Planner.LineHeight(), line + 4);
  EXPECT_EQ(Planner.HeaderHeight(), line + 4 + 6);
  EXPECT_EQ(Planner.GetRowHeights(2), line + 4 + 6);
}

TEST_F(TSPBasePlannerTest, TheScrollBarMatchesTheRows)
{
  Planner.SetRowCount(5);
  ASSERT_GE(Planner.ContentRect().height(), Planner.AllRowsHeight());
  // Five rows of 20 fit into the 200 pixels of content, so any other top row is pulled back to 0.
  Planner.SetTopRow(5);
  EXPECT_EQ(Planner.TopRow(), 0) << "all rows fit";
  EXPECT_FALSE(Planner.VertScrollBar()->isEnabled());
  EXPECT_EQ(Planner.VertScrollBar()->maximum(), 0);

  Planner.SetRowCount(40);
  const int visible = Planner.VisibleRows();
  ASSERT_GT(visible, 0);
  ASSERT_LT(visible, 40);
  EXPECT_TRUE(Planner.VertScrollBar()->isEnabled());
  // The highest top row is the one that puts the last row at the bottom: with 10 of 40 rows
  // visible that is 30.
  EXPECT_EQ(Planner.VertScrollBar()->maximum(), 40 - visible);
  EXPECT_EQ(Planner.VertScrollBar()->pageStep(), visible);

  Planner.SetTopRow(100);
  EXPECT_EQ(Planner.TopRow(), 40 - visible);
  EXPECT_EQ(Planner.VertScrollBar()->value(), 40 - visible);

  // These actions start at the scroll bar, so they check that it moves the planner; SetTopRow
  // above checked the opposite direction. From 30, a page up gives 20 and a single step down 21.
  Planner.VertScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(Planner.TopRow(), 40 - 2 * visible) << "a page up moves by the visible rows";
  Planner.VertScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(Planner.TopRow(), 40 - 2 * visible + 1);
}

TEST_F(TSPBasePlannerTest, WheelNotchesMoveTheTopRowByTheSystemsLines)
{
  Planner.SetRowCount(40);
  const int lines = 2;
  // The setting is the application's: the other tests of this process keep the system's.
  struct TWheelLines
  {
    // The old setting is saved when the guard is constructed, so the guard has to come before the
    // call that changes it.
    int Saved = QApplication::wheelScrollLines();
    ~TWheelLines() { QApplication::setWheelScrollLines(Saved); }
  } restore;
  QApplication::setWheelScrollLines(lines);

  Wheel(120);
  EXPECT_EQ(Planner.TopRow(), 0) << "up at the top stays";
  Wheel(-120);
  EXPECT_EQ(Planner.TopRow(), lines);
  // Two notches in one event move by two times the lines, from 2 to 6.
  Wheel(-240);
  EXPECT_EQ(Planner.TopRow(), 3 * lines);
  // The half notch is kept, not lost: the top row stays at 6 until the second half brings it to 8.
  Wheel(-60);
  EXPECT_EQ(Planner.TopRow(), 3 * lines) << "half a notch waits for the other half";
  Wheel(-60);
  EXPECT_EQ(Planner.TopRow(), 4 * lines);
  Wheel(120);
  EXPECT_EQ(Planner.TopRow(), 3 * lines);

  Planner.OnMouseWheel = [](QWheelEvent*) { return true; };
  Wheel(-120);
  EXPECT_EQ(Planner.TopRow(), 3 * lines) << "a handler that took the wheel leaves the rows";
}

TEST_F(TSPBasePlannerTest, AutoSizedRowsShareTheContentAndFollowItsSize)
{
  Planner.SetRowCount(10);
  Planner.SetAutoSizeRows(true);
  EXPECT_EQ(Planner.AllRowsHeight(), Planner.ContentRect().height());
  EXPECT_FALSE(Planner.VertScrollBar()->isEnabled());
  Planner.resize(320, 20 + 95);
  EXPECT_EQ(Planner.ContentRect().height(), 95);
  // 95 pixels over 10 rows give 9 each with 5 left over. The spare pixels go to rows 0, 2, 4, 6
  // and 8 instead of piling up at one end, and the last row still ends exactly at 95.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Planner.GetRowHeights(i), i % 2 == 0 ? 10 : 9) << "row " << i;
  EXPECT_EQ(Planner.GetRowTops(9), 95 - 9);
}

TEST_F(TSPBasePlannerTest, ASelectionBelowTheVisibleRowsScrollsItsFirstRowIntoView)
{
  Planner.SetRowCount(40);
  const int visible = Planner.VisibleRows();
  // The corners are given in reverse and come back ordered, as left, top, right, bottom.
  Planner.SetSelection({2, 30, 0, 20});
  EXPECT_EQ(Planner.Selection(), (TSPCellRect{0, 20, 2, 30}));
  // The view scrolls just far enough for row 20 to become the last visible one: with 10 visible
  // rows the top row is 11.
  EXPECT_EQ(Planner.TopRow(), 20 - visible + 1);
  // The selection flows down the columns and is no plain rectangle: it runs from row 20 of column
  // 0 through the whole of column 1 to row 30 of column 2. Row 0 of column 1 is therefore inside,
  // and row 19 of column 0 is before the start.
  EXPECT_TRUE(Planner.IsCellSelected(1, 0));
  EXPECT_FALSE(Planner.IsCellSelected(0, 19));

  Planner.SetSelection({0, 3, 0, 3});
  EXPECT_EQ(Planner.TopRow(), 3);
  Planner.SetSelection({0, -1, 2, -1});
  EXPECT_EQ(Planner.TopRow(), 3) << "the sub-header row does not scroll";
}

TEST_F(TSPBasePlannerTest, SelectedItemsFollowTheSource)
{
  auto source = std::make_unique<TSPPlannerSource>();
  TSPPlanItem* kept = source->AddItem(QString(), QStringLiteral("Kept"), QString(), QString(), Monday, Monday + 0.1,
                                      false, false, clNone, bsBusy, -1, QString());
  TSPPlanItem* gone = source->AddItem(QString(), QStringLiteral("Gone"), QString(), QString(), Monday, Monday + 0.1,
                                      false, false, clNone, bsBusy, -1, QString());
  Planner.SetSource(source.get());
  // Changes need a source and a planner that is not read-only; either condition alone is not
  // enough.
  EXPECT_TRUE(Planner.CanModify());
  Planner.SetReadOnly(true);
  EXPECT_FALSE(Planner.CanModify());

  Planner.AddToSelected(kept);
  Planner.AddToSelected(kept);
  Planner.AddToSelected(gone);
  EXPECT_EQ(Planner.SelectedCount(), 3) << "an item added twice is listed twice";

  source->Remove(gone);
  // Removing the item from the source also takes it out of the planner's selection, leaving the
  // two entries for the kept one.
  EXPECT_EQ(Planner.SelectedCount(), 2);
  EXPECT_FALSE(Planner.IsItemSelected(gone));

  source.reset();
  EXPECT_EQ(Planner.Source(), nullptr);
  EXPECT_EQ(Planner.SelectedCount(), 0);
}

TEST_F(TSPBasePlannerTest, AnotherSourceTakesThePlannersLink)
{
  TSPPlannerSource first;
  TSPPlannerSource second;
  int changes = 0;
  Planner.SetSource(&first);
  Planner.SetSource(&second);
  second.OnChange = [&changes](QObject*) { ++changes; };
  TSPPlanItem* item = first.AddItem(QString(), QStringLiteral("Old"), QString(), QString(), Monday, Monday + 0.1, false,
                                    false, clNone, bsBusy, -1, QString());
  Planner.AddToSelected(item);
  // A source's change clears the selection of the planner linked to it, so the surviving entry
  // shows that the first source is disconnected.
  first.Change();
  EXPECT_EQ(Planner.SelectedCount(), 1) << "the old source no longer reaches the planner";
  second.Change();
  EXPECT_EQ(Planner.SelectedCount(), 0);
  EXPECT_EQ(changes, 1);
}

TEST_F(TSPBasePlannerTest, WhatOnlyAViewCanAnswerRaises)
{
  // The base class has no view to map days to cells, so these calls throw. The overloads that take
  // a starting date work from the visible days alone and do not.
  EXPECT_THROW(Planner.RealToVisibleCount(3), Exception);
  EXPECT_THROW(Planner.RealToVisible(1), Exception);
  EXPECT_THROW(Planner.VisibleToReal(1), Exception);
  EXPECT_THROW(Planner.SelectionStart(), Exception);
  EXPECT_THROW(Planner.SelectionEnd(), Exception);
  TDateTime start;
  TDateTime end;
  // Unlike the calls above, this one does not throw: it marks a cell without dates by a start of
  // -1.
  Planner.GetCellDates(0, 0, start, end);
  EXPECT_EQ(start, TDateTime(-1));
  EXPECT_EQ(Planner.FindItemAtPos(QPoint(5, 5)), nullptr);
}

TEST_F(TSPBasePlannerTest, IndicatorsUnderAPoint)
{
  auto more = std::make_unique<TSPMoreRect>();
  more->Rect = QRect(10, 10, 15, 7);
  more->Date = Monday;
  TSPMoreRect* indicator = more.get();
  // The planner takes ownership here; the raw pointer was kept beforehand to compare with the
  // result.
  Planner.MoreRects().push_back(std::move(more));
  Planner.WeatherIconRects() = {QRect(100, 0, 16, 16), QRect(200, 0, 16, 16)};
  // Rectangles and dates are matched by index, so both lists need the same order and length. The
  // point 205,5 falls in the second rectangle and gives the second date; a miss gives an empty
  // date.
  Planner.WeatherIconDates() = {Monday, Monday + 1};

  EXPECT_EQ(Planner.MoreRect(12, 12), indicator);
  EXPECT_EQ(Planner.MoreRect(30, 12), nullptr);
  EXPECT_EQ(Planner.DateOfWeatherIcon(QPoint(205, 5)), Monday + 1);
  EXPECT_EQ(Planner.DateOfWeatherIcon(QPoint(150, 5)), TDateTime());
}

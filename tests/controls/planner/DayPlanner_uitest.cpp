/*
 * Checks the day view and the base planner beneath it: rows and times, choice of days, scrolling,
 * item boxes and hit tests, colours, built-in pictures and painting. Most day view tests share a
 * fixture that shows the planner over an empty source and sets its date to a Monday; each test
 * then sets the mode, scale or items it needs and queries the result. Painting tests call Render,
 * which paints a planner into an image, and look at single pixels or at what the drawing handlers
 * recorded. Expected positions follow from the time scale, as 09:00 is row 18 in half-hour rows.
 */
#include "controls/planner/DayPlanner.h"
#include "controls/planner/PlannerPaint.h"
#include "planner/PlannerTestItems.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace
{
using namespace PlannerTest;
const TDateTime Thursday = Monday + 3;

// A day view of fixed 20-pixel rows (line height 14) over a source the test fills.
struct TSPDayPlannerTest : ::testing::Test
{
  // Declared first, so that it outlives the planner that shows it.
  TSPPlannerSource Source;
  TSPDayPlanner Planner;

  void SetUp() override
  {
    // A fixed locale keeps the view independent of the settings of the machine the tests run on.
    Planner.SetLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    ShowPlanner(Planner, Source, {500, 400});
    Planner.SetDate(Monday);
  }

  TSPPlanItem* AddEvent(TDateTime start, TDateTime end, bool allDay = false, const QString& title = "Event")
  {
    return PlannerTest::AddEvent(Source, start, end, allDay, title);
  }

  // Sizes the window so that exactly `rows` rows fit in the content.
  void ShowRows(int rows)
  {
    // The height outside the content, such as headers, which does not change with the window's
    // height. For ten rows of 20 pixels the content becomes 202 high; the two spare pixels are too
    // few for another row.
    const int extra = Planner.height() - Planner.ContentRect().height();
    Planner.resize(Planner.width(), extra + rows * Planner.GetRowHeights(0) + 2);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(Planner.VisibleRows(), rows);
  }
};
}

TEST_F(TSPDayPlannerTest, TimeScalesAndWorkingHoursGiveTheRows)
{
  struct TCase
  {
    uint8_t Scale;
    bool ActiveOnly;
    int RowCount;
    int FirstCell;
  };
  // The counts give the row length: 288 rows a day are 5 minutes each, 96 are 15, 48 are 30 and 24
  // are 60. Working hours from 08:00 to 17:00 are nine hours, so 15-minute rows number 9 * 4 = 36,
  // and the first is row 8 * 4 = 32 of the whole day.
  const TCase cases[] = {
    {0, false, 288, 0}, {2, false, 96, 0}, {4, false, 48, 0}, {5, false, 24, 0},
    {2, true, 36, 32},  {4, true, 18, 16}, {5, true, 9, 8},
  };
  Planner.SetActiveDay(TDateTime(8.0 / 24), TDateTime(17.0 / 24));
  for (const TCase& c : cases)
  {
    Planner.SetTimeScale(c.Scale);
    Planner.SetShowActiveTimeOnly(c.ActiveOnly);
    EXPECT_EQ(Planner.RowCount(), c.RowCount) << int(c.Scale) << " " << c.ActiveOnly;
    EXPECT_EQ(Planner.FirstCell(), c.FirstCell) << int(c.Scale) << " " << c.ActiveOnly;
  }
}

TEST_F(TSPDayPlannerTest, AWorkingDayEndingOnTheHourEndsItsLastRowThere)
{
  // 17:00 itself belongs to no working hour: the rows stop at 16:59.
  Planner.SetTimeScale(5);
  // An end at 17:30 reaches into the hour from 17:00, which then gets a whole row: 08:00 to 17:00
  // makes ten rows, where an end at 17:00 gives nine.
  Planner.SetActiveDay(TDateTime(8.0 / 24), TDateTime(17.5 / 24));
  Planner.SetShowActiveTimeOnly(true);
  EXPECT_EQ(Planner.RowCount(), 10);
  TDateTime start, end;
  // Row 0 is the first row shown, 08:00 here, not midnight.
  Planner.GetCellDates(0, 0, start, end);
  EXPECT_EQ(MSecs(start), MSecs(At(Monday, 8)));
}

TEST_F(TSPDayPlannerTest, ViewModesChooseTheDays)
{
  struct TCase
  {
    uint8_t Mode;
    TSPWeekStart WeekStart;
    int DayCount;
    TDateTime First;
  };
  // Mode 1 shows the date itself; modes 2, 3 and 4 go back to the start of its week. With weeks
  // from Sunday, Thursday's week begins at Monday - 1, and with weeks from Thursday it begins on
  // the date itself.
  const TCase cases[] = {
    {1, wsMonday, 1, Thursday},   {2, wsMonday, 5, Monday},    {3, wsMonday, 6, Monday},
    {2, wsSunday, 5, Monday - 1}, {2, wsThursday, 5, Thursday}, {4, wsMonday, 6, Monday},
  };
  for (const TCase& c : cases)
  {
    Planner.SetViewMode(0);
    // Modes 1 to 3 replace this count with 1, 5 or 6 days, so 3 must not survive there. Mode 4
    // keeps the count it finds, hence the 6 it is expected to show.
    Planner.SetDayCount(c.Mode == 4 ? 6 : 3);
    Planner.SetWeekStart(c.WeekStart);
    Planner.SetDate(Thursday);
    Planner.SetViewMode(c.Mode);
    EXPECT_EQ(Planner.DayCount(), c.DayCount) << int(c.Mode);
    EXPECT_EQ(Planner.ColumnDate(0), c.First) << int(c.Mode);
    EXPECT_EQ(Planner.Columns().Count(), c.DayCount);
    // Moves the view to another month, so the next case cannot pass on the days left from this
    // one.
    Planner.SetDate(Monday + 30);
  }
  Planner.SetWeekStart(wsMonday);
  Planner.SetDate(Thursday);
  Planner.SetViewMode(2);
  EXPECT_EQ(Planner.ColumnDate(4), Thursday + 1) << "Monday to Friday";
}

TEST_F(TSPDayPlannerTest, HiddenWeekdaysAreSkippedByTheColumns)
{
  // The lowest bit is Monday, so the five bits set are Monday to Friday. Three columns from
  // Thursday are then Thursday, Friday and, past the weekend, Monday.
  Planner.SetVisibleDays(0b0011111);
  Planner.SetDate(Thursday);
  Planner.SetViewMode(0);
  Planner.SetDayCount(3);
  EXPECT_EQ(Planner.ColumnDate(0), Thursday);
  EXPECT_EQ(Planner.ColumnDate(1), Thursday + 1);
  EXPECT_EQ(Planner.ColumnDate(2), Thursday + 4) << "the next Monday";
}

TEST_F(TSPDayPlannerTest, BringTimeToViewScrollsOnlyTimesBelowTheVisibleRows)
{
  Planner.SetTimeScale(4);
  ShowRows(10);
  Planner.SetTopRow(0);
  Planner.BringTimeToView(At(Monday, 3));
  EXPECT_EQ(Planner.TopRow(), 0) << "03:00 is row 6, in view";
  // Row 14.5 * 2 = 29 lies below rows 0 to 9. It becomes the top row, rather than just coming into
  // view at the bottom.
  Planner.BringTimeToView(At(Monday, 14, 30));
  EXPECT_EQ(Planner.TopRow(), 29);
  Planner.BringTimeToView(At(Monday, 3));
  EXPECT_EQ(Planner.TopRow(), 29) << "a time above the visible rows does not scroll";
  Planner.BringTimeToView(At(Monday, 0));
  EXPECT_EQ(Planner.TopRow(), 29) << "midnight is no time to bring";
}

TEST_F(TSPDayPlannerTest, BringTimeToViewCountsFromTheWorkingDay)
{
  Planner.SetTimeScale(4);
  // Ending the day at 20:00 gives 24 rows. From row 13 on there are 11 left, enough to fill the
  // ten visible ones.
  Planner.SetActiveDay(TDateTime(8.0 / 24), TDateTime(20.0 / 24));
  Planner.SetShowActiveTimeOnly(true);
  ShowRows(10);
  Planner.BringTimeToView(At(Monday, 14, 30));
  EXPECT_EQ(Planner.TopRow(), 13) << "(14:30 − 08:00) in 30-minute rows";
}

// A view set up before it is shown (the calendar opens on the working hours) has no rows to
// count yet: the time waits for the first size it is shown at.
TEST(TSPDayPlannerHidden, ATimeBroughtBeforeTheViewIsShownIsBroughtWhenItShows)
{
  // No fixture here: its SetUp shows the planner, and this test needs the calls made before that.
  TSPPlannerSource Source;
  TSPDayPlanner Planner;
  Planner.SetDate(Monday);
  Planner.SetTimeScale(4);
  Planner.BringTimeToView(At(Monday, 8));
  EXPECT_EQ(Planner.TopRow(), 0);
  ShowPlanner(Planner, Source, {500, 300});
  // Row 16 must lie below the first page, otherwise the view would have no need to scroll and the
  // next check would prove nothing.
  ASSERT_LT(Planner.VisibleRows(), 16);
  EXPECT_EQ(Planner.TopRow(), 16) << "08:00 in 30-minute rows";
  // Moves away from the brought time, so that a resize which brought it again would show up as row
  // 16.
  Planner.SetTopRow(2);
  Planner.resize(500, 320);
  EXPECT_EQ(Planner.TopRow(), 2) << "once brought, the time does not come back at a resize";
}

TEST_F(TSPDayPlannerTest, CellDatesAndTheSelectionTimes)
{
  Planner.SetViewMode(0);
  Planner.SetDayCount(2);
  Planner.SetTimeScale(4);
  struct TCase
  {
    int Col;
    int Row;
    TDateTime Start;
    TDateTime End;
  };
  // Row -1 is the all-day row and spans the whole day. The last row, 47, ends at midnight of the
  // next day. Column 2 and row 48 are one past the end, and there both dates come back as -1.
  const TCase cases[] = {
    {0, 0, Monday, At(Monday, 0, 30)},
    {1, 20, At(Monday + 1, 10), At(Monday + 1, 10, 30)},
    {0, 47, At(Monday, 23, 30), Monday + 1},
    {1, -1, Monday + 1, Monday + 2},
    {2, 0, TDateTime(-1), TDateTime(-1)},
    {0, 48, TDateTime(-1), TDateTime(-1)},
  };
  for (const TCase& c : cases)
  {
    TDateTime start, end;
    Planner.GetCellDates(c.Col, c.Row, start, end);
    EXPECT_EQ(MSecs(start), MSecs(c.Start)) << c.Col << "," << c.Row;
    EXPECT_EQ(MSecs(end), MSecs(c.End)) << c.Col << "," << c.Row;
  }
  // Both rows belong to the selection, so it ends where row 22 ends: 11:00 plus half an hour.
  Planner.SetSelection({0, 20, 0, 22});
  EXPECT_EQ(MSecs(Planner.SelectionStart()), MSecs(At(Monday, 10)));
  EXPECT_EQ(MSecs(Planner.SelectionEnd()), MSecs(At(Monday, 11, 30)));
}

TEST_F(TSPDayPlannerTest, ItemsAreListedByKindAndFilter)
{
  Planner.SetViewMode(0);
  Planner.SetDayCount(2);
  TSPPlanItem* timed = AddEvent(At(Monday, 9), At(Monday, 10));
  TSPPlanItem* allDay = AddEvent(Monday + 1, Monday + 2, true);
  // Crosses midnight between the two days shown, and is listed as well.
  TSPPlanItem* overnight = AddEvent(At(Monday, 22), At(Monday + 1, 2));
  TSPPlanItem* elsewhere = AddEvent(At(Monday + 5, 9), At(Monday + 5, 10));
  EXPECT_NE(Planner.FindDisplayItem(timed), nullptr);
  EXPECT_NE(Planner.FindDisplayItem(allDay), nullptr);
  EXPECT_NE(Planner.FindDisplayItem(overnight), nullptr);
  EXPECT_EQ(Planner.FindDisplayItem(elsewhere), nullptr);
  bool before, after;
  // Row 18 is 09:00, so the timed item starts at the top of the content instead of being scrolled
  // out above it.
  Planner.SetTopRow(18);
  EXPECT_TRUE(Planner.SubHeaderRect().contains(Planner.GetItemRect(allDay, before, after).center()));
  EXPECT_TRUE(Planner.ContentRect().contains(Planner.GetItemRect(timed, before, after).topLeft()));

  // Each call replaces the filter: flNormal alone leaves out all-day items, and flAllDay alone
  // leaves out timed ones.
  Planner.SetFilter(flNormal);
  EXPECT_EQ(Planner.FindDisplayItem(allDay), nullptr);
  EXPECT_NE(Planner.FindDisplayItem(timed), nullptr);
  Planner.SetFilter(flAllDay);
  EXPECT_NE(Planner.FindDisplayItem(allDay), nullptr);
  EXPECT_EQ(Planner.FindDisplayItem(timed), nullptr);
  // The same item passed flNormal a moment ago; only the private flag has changed.
  timed->SetIsPrivate(true);
  Planner.SetFilter(flNormal);
  EXPECT_EQ(Planner.FindDisplayItem(timed), nullptr) << "private items need their own filter bit";
}

TEST_F(TSPDayPlannerTest, HitTestingFindsTheBordersHandleAndText)
{
  Planner.SetViewMode(1);
  Planner.SetTimeScale(4);
  TSPPlanItem* item = AddEvent(At(Monday, 2), At(Monday, 4));
  bool before, after;
  const QRect rect = Planner.GetItemRect(item, before, after);
  // 02:00 is row 4 in half-hour rows. This also confirms that the view is not scrolled, which the
  // points below depend on.
  ASSERT_EQ(rect.top(), Planner.ContentRect().top() + 4 * Planner.GetRowHeights(0));
  // Leaves room for content between the top and bottom borders, so the centre of the box touches
  // neither.
  ASSERT_GT(rect.height(), 20);
  struct TCase
  {
    QPoint At;
    TSPItemHit Hit;
  };
  // The borders are four pixels deep, offsets 0 to 3 from the edge, and the select handle on the
  // left is six wide, offsets 0 to 5. QRect's right() is still inside the box, so the first point
  // outside is right() + 1.
  const TCase cases[] = {
    {{rect.center().x(), rect.top()}, ihTop},
    {{rect.center().x(), rect.top() + 3}, ihTop},
    {{rect.center().x(), rect.top() + 4}, ihContent},
    {{rect.center().x(), rect.bottom()}, ihBottom},
    {{rect.center().x(), rect.bottom() - 3}, ihBottom},
    {{rect.left(), rect.center().y()}, ihSelect},
    {{rect.left() + 5, rect.center().y()}, ihSelect},
    {{rect.left() + 6, rect.center().y()}, ihContent},
    {{rect.right() + 1, rect.center().y()}, ihNone},
  };
  for (const TCase& c : cases)
  {
    EXPECT_EQ(Planner.ItemHitTest(item, c.At), c.Hit) << c.At.x() << "," << c.At.y();
    EXPECT_EQ(Planner.FindItemAtPos(c.At), c.Hit == ihNone ? nullptr : item) << c.At.x() << "," << c.At.y();
  }
}

TEST_F(TSPDayPlannerTest, OverlappingItemsShareTheColumnSideBySide)
{
  Planner.SetViewMode(1);
  TSPPlanItem* first = AddEvent(At(Monday, 9), At(Monday, 11), false, "A");
  // Shares only 10:00 to 11:00 with the first item, yet both are narrowed over their whole length.
  TSPPlanItem* second = AddEvent(At(Monday, 10), At(Monday, 12), false, "B");
  bool before, after;
  const QRect a = Planner.GetItemRect(first, before, after);
  const QRect b = Planner.GetItemRect(second, before, after);
  EXPECT_LT(a.right(), b.left());
  // An odd width cannot be halved evenly, hence the tolerance of one pixel.
  EXPECT_NEAR(a.width(), b.width(), 1);
}

TEST_F(TSPDayPlannerTest, AnItemCutByTheWorkingHoursExtendsBeyondThem)
{
  Planner.SetViewMode(1);
  Planner.SetTimeScale(5);
  Planner.SetActiveDay(TDateTime(8.0 / 24), TDateTime(17.0 / 24));
  Planner.SetShowActiveTimeOnly(true);
  // Starts an hour before the first row, so the box begins at the top of the content and `before`
  // reports the hidden part. The end at 09:00 is in view, so `after` stays false.
  TSPPlanItem* item = AddEvent(At(Monday, 7), At(Monday, 9));
  bool before, after;
  const QRect rect = Planner.GetItemRect(item, before, after);
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
  EXPECT_EQ(rect.top(), Planner.ContentRect().top());
  EXPECT_EQ(Planner.ItemHitTest(item, {rect.center().x(), rect.top()}), ihContent) << "no start border to resize";
}

TEST(TSPPlannerColours, TheHighlightAndBrightnessFollowTheTheme)
{
  EXPECT_DOUBLE_EQ(Brigtness(TColor(0xFFFFFF)), 1.0);
  EXPECT_DOUBLE_EQ(Brigtness(TColor(0)), 0.0);
  // A colour of clNone has no brightness of its own and counts as the window colour.
  EXPECT_EQ(Brigtness(clNone), Brigtness(clWindow));
  // TColor keeps blue in the high byte and red in the low one: 0xF9ECE0 is red 224, green 236,
  // blue 249.
  EXPECT_EQ(GetHighLightColor(), IsDarkTheme() ? TColor(0x9D5B26) : TColor(0xF9ECE0));
}

TEST(TSPPlannerImages, ThePicturesHaveTheirPixels)
{
  const TSPPlannerImages& images = PlannerImages();
  EXPECT_EQ(images.Glow.size(), QSize(4, 3));
  // qRgb sets alpha to 255, so these comparisons also require the pixels to be opaque.
  EXPECT_EQ(images.Glow.pixel(0, 0), qRgb(255, 199, 60));
  EXPECT_EQ(images.Glow.pixel(3, 1), qRgb(255, 200, 60));
  EXPECT_EQ(images.Glow.pixel(2, 2), qRgb(230, 139, 44));
  EXPECT_EQ(images.MoreLeftToRight.size(), QSize(15, 7));
  // Mirrored horizontally only: the two pictures are the same but for their direction.
  EXPECT_EQ(images.MoreLeftToRight, images.MoreRightToLeft.mirrored(true, false));
  struct TCase
  {
    int Mask;
    int X;
    int Y;
    int Alpha;
  };
  const TCase cases[] = {{0, 0, 0, 0x0a}, {0, 0, 3, 0x50}, {1, 0, 2, 0x5a}, {1, 3, 0, 0x0b},
                         {2, 0, 0, 0x50}, {3, 2, 1, 0x44}, {4, 3, 0, 0x50}, {4, 0, 3, 0x01}};
  // Only the alpha of the shadows is compared, at one or two pixels of each mask.
  for (const TCase& c : cases)
    EXPECT_EQ(qAlpha(images.Shadows[c.Mask].pixel(c.X, c.Y)), c.Alpha) << c.Mask << " " << c.X << "," << c.Y;
  // White where x + y is even and black where it is odd, at the pixels checked.
  EXPECT_EQ(images.Checker.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(images.Checker.pixel(1, 0), qRgb(0, 0, 0));
  EXPECT_EQ(images.Checker.pixel(1, 1), qRgb(255, 255, 255));
}

namespace
{
// Records which area painters ran, in their order.
struct TRecordingPlanner : TSPBasePlanner
{
  // Grows with every paint until a test clears it. The overrides add their area's name and then
  // call the base, so the picture is still drawn in full.
  QStringList Painted;
  void PaintHeader(QPainter& p, const QRect& r) override { Painted << "Header"; TSPBasePlanner::PaintHeader(p, r); }
  void PaintSubHeader(QPainter& p, const QRect& r) override { Painted << "SubHeader"; TSPBasePlanner::PaintSubHeader(p, r); }
  void PaintHeaderCorner(QPainter& p, const QRect& r) override { Painted << "Corner"; TSPBasePlanner::PaintHeaderCorner(p, r); }
  void PaintHeaderCorner2(QPainter& p, const QRect& r) override { Painted << "Corner2"; TSPBasePlanner::PaintHeaderCorner2(p, r); }
  void PaintBar(QPainter& p, const QRect& r) override { Painted << "Bar"; TSPBasePlanner::PaintBar(p, r); }
  void PaintBar2(QPainter& p, const QRect& r) override { Painted << "Bar2"; TSPBasePlanner::PaintBar2(p, r); }
  void PaintFooter(QPainter& p, const QRect& r) override { Painted << "Footer"; TSPBasePlanner::PaintFooter(p, r); }
  void PaintContent(QPainter& p, const QRect& r) override { Painted << "Content"; TSPBasePlanner::PaintContent(p, r); }
};

// Paints at the planner's present size without waiting for a paint event. The image starts out
// magenta, so a pixel that is still magenta shows that nothing was drawn there.
QImage Render(TSPBasePlanner& planner)
{
  QImage image(planner.size(), QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter painter(&image);
  planner.Paint(painter);
  return image;
}
}

TEST(TSPBasePlannerPaint, AreasArePaintedInOrderAndTheSecondBarOnlyOnBothSides)
{
  TRecordingPlanner planner;
  for (int i = 0; i < 3; ++i)
    planner.Columns().Add();
  planner.SetHeaderRows(-20);
  planner.SetSubHeaderRows(-20);
  planner.SetBarCols(-40);
  planner.SetFooterRows(-10);
  planner.resize(400, 300);
  planner.show();
  Render(planner);
  EXPECT_EQ(planner.Painted, QStringList({"Header", "SubHeader", "Corner", "Bar", "Footer", "Content"}));
  // Without this the names from the first render would stand before those of the second.
  planner.Painted.clear();
  planner.SetBarOnBothSides(true);
  // The second corner and bar come directly after the first ones; the order of the other areas
  // does not change.
  const QImage image = Render(planner);
  EXPECT_EQ(planner.Painted,
            QStringList({"Header", "SubHeader", "Corner", "Corner2", "Bar", "Bar2", "Footer", "Content"}));
  // The call alone does not prove drawing: the magenta must be gone from the middle of the second
  // bar.
  EXPECT_NE(image.pixel(planner.BarRect2().center()), qRgb(255, 0, 255));
}

TEST(TSPBasePlannerPaint, TheSubHeaderSelectionShowsOnlyWithoutSelectedItems)
{
  TSPPlannerSource source;
  TSPBasePlanner planner;
  planner.SetSource(&source);
  for (int i = 0; i < 3; ++i)
    planner.Columns().Add();
  planner.SetHeaderRows(-20);
  planner.SetSubHeaderRows(-20);
  planner.resize(400, 300);
  planner.show();
  planner.SetNewLook(true);
  // Selects the sub-header cell of column 1, as row -1 lies above the first content row.
  planner.SetSelection({1, -1, 1, -1});
  const TSPPlannerColumn* column = planner.Columns().Items(1);
  const QPoint inSelected((column->Left() + column->Right()) / 2, planner.SubHeaderRect().center().y());
  // Column 0 is outside the selection and shows that the highlight does not fill the whole
  // sub-header.
  const QPoint inOther(planner.Columns().Items(0)->Left() + 5, inSelected.y());
  const QRgb highlight = ColorToQColor(GetHighLightColor()).rgb();
  if (!IsDarkTheme())
  {
    EXPECT_EQ(highlight, qRgb(224, 236, 249));
  }
  QImage image = Render(planner);
  EXPECT_EQ(image.pixel(inSelected), highlight);
  EXPECT_NE(image.pixel(inOther), highlight);

  // The cell selection is left as it was; selecting an item is enough to take its highlight away.
  planner.AddToSelected(source.AddItem(QString(), "x", QString(), QString(), Monday, Monday + 1, true, false, clNone,
                                       bsBusy, -1, QString()));
  image = Render(planner);
  EXPECT_NE(image.pixel(inSelected), highlight) << "an item is selected";
}

TEST(TSPBasePlannerPaint, AColumnColourWinsOverThePlannerColour)
{
  TSPBasePlanner planner;
  for (int i = 0; i < 2; ++i)
    planner.Columns().Add();
  // With red in the low byte, 0x0000FF is red and not blue. Column 0 gets no colour of its own and
  // falls back to the planner's green.
  planner.Columns().Items(1)->SetBackColor(TColor(0x0000FF));
  planner.SetColor(TColor(0x00FF00));
  planner.resize(300, 200);
  planner.show();
  const QImage image = Render(planner);
  const QPoint mid0((planner.Columns().Items(0)->Left() + planner.Columns().Items(0)->Right()) / 2, 100);
  const QPoint mid1((planner.Columns().Items(1)->Left() + planner.Columns().Items(1)->Right()) / 2, 100);
  EXPECT_EQ(image.pixel(mid0), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(mid1), qRgb(255, 0, 0));
}

TEST_F(TSPDayPlannerTest, WeatherIconsGoAtTheDayCaptions)
{
  Planner.SetViewMode(0);
  Planner.SetDayCount(3);
  QImage rain(16, 16, QImage::Format_ARGB32);
  rain.fill(Qt::blue);
  // Icons are keyed by the whole-day number of their date. Only Tuesday, the middle one of the
  // three columns, gets one.
  Planner.SetWeatherIcons({{static_cast<int64_t>((Monday + 1).Value()), rain}});
  TDateTime captionDate;
  QRect captionIcon;
  // A caption without an icon comes with an empty rectangle, so only the call for Tuesday is kept.
  Planner.OnDrawDayCaption = [&](QObject*, TDateTime date, QPainter*, const QRect&, const QRect& iconRect) {
    if (!iconRect.isEmpty())
    {
      captionDate = date;
      captionIcon = iconRect;
    }
  };
  const QImage image = Render(Planner);
  ASSERT_EQ(Planner.WeatherIconRects().size(), 1u);
  const QRect icon = Planner.WeatherIconRects().front();
  EXPECT_TRUE(Planner.HeaderRect().contains(icon));
  EXPECT_EQ(Planner.DateOfWeatherIcon(icon.center()), Monday + 1);
  EXPECT_EQ(captionDate, Monday + 1) << "the caption handler is told where the icon goes";
  EXPECT_EQ(captionIcon, icon);
  // The handler draws nothing, so the blue comes from the view, which paints the icon even with a
  // handler set.
  EXPECT_EQ(image.pixel(icon.center()), QColor(Qt::blue).rgb());
}

TEST_F(TSPDayPlannerTest, AnOwnerDrawnItemReplacesTheViewsDrawingOnlyWhenItSaysSo)
{
  Planner.SetViewMode(1);
  // 08:00 at the top brings the item's centre into the part that is painted.
  Planner.SetTopRow(16);
  TSPPlanItem* item = AddEvent(At(Monday, 9), At(Monday, 11), false, "Drawn");
  bool before, after;
  const QPoint centre = Planner.GetItemRect(item, before, after).center();
  for (const bool drawn : {true, false})
  {
    std::vector<TSPPlanItem*> asked;
    // Set again in each pass, because it captures that pass's `asked` and `drawn` by reference.
    Planner.OnDrawItem = [&](QObject*, TSPPlanItem* what, QPainter* painter, const QRect& rect, bool, bool, bool,
                             bool, const QRect&, bool& done) {
      asked.push_back(what);
      painter->fillRect(rect, Qt::red);
      // `done` arrives as true: a handler that leaves it alone has replaced the view's drawing.
      // Set to false, it makes the view draw the item over the red.
      if (!drawn)
        done = false;
    };
    const QImage image = Render(Planner);
    // One render asks exactly once for the item, whichever answer the handler gives.
    EXPECT_EQ(asked, std::vector<TSPPlanItem*>{item});
    EXPECT_EQ(image.pixel(centre) == qRgb(255, 0, 0), drawn) << drawn;
  }
}

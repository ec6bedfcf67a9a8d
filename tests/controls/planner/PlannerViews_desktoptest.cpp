/*
 * Sends real pointer and key input to the day, week, month and year planners through xdotool, then
 * checks the events in their shared source and saves pictures. The input comes from another
 * process and reaches Qt through the X server, so a test polls with SpinUntil for the result
 * before it asserts anything that depends on it. TPlannerWindow supplies the views and four
 * starting events, and the free helpers show, resize and photograph it. The tests need the xcb
 * platform and check for it first.
 */
#include "controls/planner/DayPlanner.h"
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/InplaceEdit.h"
#include "controls/planner/PlannerPaint.h"
#include "controls/planner/WeekPlanner.h"
#include "controls/planner/YearPlanner.h"
#include "planner/PlannerTestItems.h"

#include "XInput.h"

#include <QScreen>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

using namespace ZelkTest;
using namespace PlannerTest;

// The four planner views in one window over one source, driven by the X server's pointer and
// keyboard under a window manager.
namespace
{
// A role set without a colour group applies to active, inactive and disabled widgets alike, so
// disabled text is as bright as enabled text here.
QPalette DarkPalette()
{
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
  palette.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xE8));
  palette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
  palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
  palette.setColor(QPalette::Text, QColor(0xE8, 0xE8, 0xE8));
  palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  palette.setColor(QPalette::ButtonText, QColor(0xE8, 0xE8, 0xE8));
  palette.setColor(QPalette::Mid, QColor(0x50, 0x50, 0x50));
  palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
  palette.setColor(QPalette::Light, QColor(0x60, 0x60, 0x60));
  palette.setColor(QPalette::Highlight, QColor(0x2F, 0x65, 0xCA));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
  return palette;
}

struct TPlannerWindow : QWidget
{
  TSPPlannerSource Source;
  QTabWidget* Tabs;
  TSPDayPlanner* Day;
  TSPWeekPlanner* Week;
  TSPMonthPlanner* Month;
  TSPYearPlanner* Year;

  TPlannerWindow()
  {
    setWindowTitle("Planner views");
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    layout->addWidget(Tabs);
    Day = new TSPDayPlanner;
    Week = new TSPWeekPlanner;
    Month = new TSPMonthPlanner;
    Year = new TSPYearPlanner;
    // A fixed locale keeps day names and time formats in the pictures independent of the machine's
    // settings.
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    Day->SetLocale(english);
    Week->SetLocale(english);
    Month->SetLocale(english);
    Year->SetLocale(english);
    Tabs->addTab(Day, "Day");
    Tabs->addTab(Week, "Week");
    Tabs->addTab(Month, "Month");
    Tabs->addTab(Year, "Year");
    // The casts give the braced list one element type; with four different pointer types the
    // loop's list could not be deduced.
    for (TSPBasePlanner* planner : {static_cast<TSPBasePlanner*>(Day), static_cast<TSPBasePlanner*>(Week),
                                    static_cast<TSPBasePlanner*>(Month), static_cast<TSPBasePlanner*>(Year)})
      planner->SetSource(&Source);
    // The tests count on these settings: a row is half an hour, so row 16 is 08:00 and row 28 is
    // 14:00, and column 0 is Monday.
    Day->SetTimeScale(4);
    Day->SetDate(Monday);
    Day->SetViewMode(2);
    Week->SetDate(Monday);
    Month->SetDate(Monday);
    Year->SetYear(2026);
    // The order of these calls matters, because the hint test fetches the review as Items(1).
    // Review and Design overlap from 10:30 to 11:30, so the day view has to place two events side
    // by side in time, and the dentist falls on 31 December, outside the first week.
    AddEvent(Source, Monday + 2, Monday + 4, true, "Conference");
    AddEvent(Source, At(Monday + 3, 10), At(Monday + 3, 11, 30), false, "Review");
    AddEvent(Source, At(Monday + 3, 10, 30), At(Monday + 3, 12), false, "Design");
    AddEvent(Source, At(Monday + 17, 9, 15), At(Monday + 17, 10), false, "Dentist");
  }

  // The cell's point at a fraction of its height, in the day view.
  QPoint DayCell(int col, int row, double fraction)
  {
    const TSPPlannerColumn* column = Day->Columns().Items(col);
    // Row tops are measured from row 0, so the top row's own offset is taken off. With rows of 20
    // px and row 16 on top, row 28 starts 12 * 20 = 240 px below the content's top.
    const int top = Day->ContentRect().top() + Day->GetRowTops(row) - Day->GetRowTops(Day->TopRow());
    // The extra pixel steps over the border, which belongs to the cell above. Without it a
    // fraction of 0 would hit the previous row.
    return {(column->Left() + column->Right()) / 2, top + 1 + int(fraction * Day->GetRowHeights(row))};
  }
};

void ShootViews(TPlannerWindow& window, const QString& name)
{
  for (int i = 0; i < window.Tabs->count(); ++i)
  {
    window.Tabs->setCurrentIndex(i);
    // The new page needs time in the event loop to lay itself out and paint before it is
    // photographed.
    QTest::qWait(150);
    ShootWidget(&window, QString("planner-%1-%2").arg(window.Tabs->tabText(i).toLower(), name));
  }
  // Callers go on with the day view in front, as they found it.
  window.Tabs->setCurrentIndex(0);
}

// The window at 1000×700 with the day view scrolled to 08:00.
bool ShowDayFromEight(TPlannerWindow& window)
{
  window.resize(1000, 700);
  if (!ShowActive(&window))
    return false;
  // The scroll position comes after showing, because the range of valid top rows depends on the
  // content height, which a hidden widget does not yet know.
  window.Day->SetTopRow(16);
  return true;
}

// Resizes through the X server, as a user's window manager would. xdotool counts device pixels and
// Qt logical ones, so at a scale of 2 a size of 800×600 is sent as 1600×1200. The wait is for Qt
// to report the logical size, and the pause after it leaves time for layout and painting.
void ResizeWindow(QWidget* window, QSize size)
{
  const qreal scale = window->devicePixelRatioF();
  RunTool("xdotool", {"windowsize", "--sync", QString::number(window->winId()),
                      QString::number(qRound(size.width() * scale)), QString::number(qRound(size.height() * scale))});
  SpinUntil([&] { return window->size() == size; }, 3000);
  QTest::qWait(200);
}
}

TEST(TSPPlannerViewsOnDesktop, DragStretchAndTypeWithTheXPointerAndKeys)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TPlannerWindow window;
  ASSERT_TRUE(ShowDayFromEight(window));
  TSPDayPlanner& day = *window.Day;
  TSPPlanItem* event = AddEvent(window.Source, At(Monday, 9), At(Monday, 10), false, "Standup");
  // The new event has to be laid out before GetItemRect can tell where it is.
  QTest::qWait(100);

  // Pressed on its text, dragged to 14:00 of the same day.
  bool before, after;
  const QRect rect = day.GetItemRect(event, before, after);
  // Row 28 is 14:00. Both ends of the drag are shifted by the same 6 px, so the pointer moves
  // straight down within Monday's column. The event keeps its length of one hour, hence the end at
  // 15:00.
  DragWith(&day, rect.center() + QPoint(6, 0), window.DayCell(0, 28, 0.3) + QPoint(6, 0));
  ASSERT_TRUE(SpinUntil([&] { return MSecs(event->StartTime()) == MSecs(At(Monday, 14)); }))
    << event->StartTime().ToQDateTime().toString().toStdString();
  EXPECT_EQ(MSecs(event->EndTime()), MSecs(At(Monday, 15)));

  // Its bottom border stretched half an hour, into the 15:00 cell's lower half.
  QTest::qWait(100);
  // The move made the first rectangle stale, so it is fetched again.
  const QRect moved = day.GetItemRect(event, before, after);
  // One pixel above the bottom catches the border, which resizes instead of moving. Row 30 covers
  // 15:00 to 15:30, and 0.6 of it is in the second quarter, so the end snaps to 15:30.
  DragWith(&day, QPoint(moved.center().x(), moved.bottom() - 1), window.DayCell(0, 30, 0.6));
  ASSERT_TRUE(SpinUntil([&] { return MSecs(event->EndTime()) == MSecs(At(Monday, 15, 30)); }))
    << event->EndTime().ToQDateTime().toString().toStdString();
  EXPECT_EQ(MSecs(event->StartTime()), MSecs(At(Monday, 14)));
  ShootWidget(&window, "planner-day-after-drag");

  // A cell chosen with the pointer, then the keys: one down, one more with Shift, and a title.
  ClickWidget(&day, window.DayCell(1, 22, 0.5));
  // The click chose row 22, 11:00 on Tuesday. Down moves to row 23 and Shift+Down extends to row
  // 24, so the selection runs from 11:30 to the end of row 24, 12:30.
  RunTool("xdotool", {"key", "--delay", "60", "Down", "shift+Down"});
  ASSERT_TRUE(SpinUntil([&] { return day.Selection() == TSPCellRect{1, 23, 1, 24}; }));
  // Taken before typing, since the new event is appended and so ends up at this index.
  const int count = window.Source.Count();
  RunTool("xdotool", {"type", "--delay", "60", "Lunch"});
  // The first letter opens the editor. Waiting for the whole word keeps Return from arriving
  // before the last letters, and Editing() is tested first so that the editor is read only while
  // it exists.
  ASSERT_TRUE(SpinUntil([&] { return day.Editing() && day.Editor()->toPlainText() == "Lunch"; }));
  ShootWidget(&window, "planner-day-typing");
  RunTool("xdotool", {"key", "Return"});
  ASSERT_TRUE(SpinUntil([&] { return !day.Editing(); }));
  ASSERT_EQ(window.Source.Count(), count + 1);
  TSPPlanItem* lunch = window.Source.Items(count);
  EXPECT_EQ(lunch->Title(), "Lunch");
  EXPECT_EQ(MSecs(lunch->StartTime()), MSecs(At(Monday + 1, 11, 30)));
  EXPECT_EQ(MSecs(lunch->EndTime()), MSecs(At(Monday + 1, 12, 30)));
}

TEST(TSPPlannerViewsOnDesktop, ThePointerRestingOnAnItemShowsItsHintUntilItMovesOn)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TPlannerWindow window;
  ASSERT_TRUE(ShowDayFromEight(window));
  TSPDayPlanner& day = *window.Day;
  TSPPlanItem* review = window.Source.Items(1);
  review->SetHint("Review\nRoom 4, bring the figures");
  QTest::qWait(100);
  bool before, after;
  const QRect rect = day.GetItemRect(review, before, after);

  RunTool("xdotool", MoveTo(&day, rect.center() + QPoint(0, 4)));
  ASSERT_TRUE(SpinUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), review->Hint());
  QTest::qWait(150);
  // The hint is a window of its own and may reach past the planner, so the picture is cut from the
  // screen with a margin: 1000×700 becomes 1220×840.
  const QRect shot = QRect(window.mapToGlobal(QPoint()), window.size()).adjusted(-20, -20, 200, 120);
  const qreal scale = window.devicePixelRatioF();
  window.screen()->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height())
    .save(ArtifactPath(scale == 1 ? "planner-day-hint.png" : QString("planner-day-hint@%1x.png").arg(scale)));

  // Off the item, over an empty cell of the next day.
  RunTool("xdotool", MoveTo(&day, window.DayCell(4, 28, 0.5)));
  EXPECT_TRUE(SpinUntil([] { return !QToolTip::isVisible(); }));
}

// Takes 16 pictures: four views, two sizes, two themes.
TEST(TSPPlannerViewsOnDesktop, EveryViewAtTwoSizesInBothThemes)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  const QPalette light = QApplication::palette();
  for (const bool dark : {false, true})
  {
    // The palette belongs to the whole application. It is set before the window is built, so the
    // views start with it, and the saved one is put back at the end for later tests.
    QApplication::setPalette(dark ? DarkPalette() : light);
    TPlannerWindow window;
    window.resize(900, 600);
    ASSERT_TRUE(ShowActive(&window));
    EXPECT_EQ(IsDarkTheme(), dark);
    window.Day->BringTimeToView(At(Monday, 17));
    for (const QSize size : {QSize(1366, 768), QSize(800, 600)})
    {
      ResizeWindow(&window, size);
      EXPECT_GT(window.Day->ContentRect().height(), 0);
      // QRect::right() is the last pixel inside, while a column's Right() is the edge after it,
      // hence the + 1. Column 6 is the last of the seven weekdays.
      EXPECT_EQ(window.Month->Columns().Items(6)->Right(), window.Month->ContentRect().right() + 1)
        << "the columns fill the width after the resize";
      ShootViews(window, QString("%1x%2-%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light"));
    }
  }
  QApplication::setPalette(light);
}

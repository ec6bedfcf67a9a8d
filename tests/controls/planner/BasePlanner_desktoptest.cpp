#include "controls/planner/BasePlanner.h"

#include "XInput.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The planner as a window of its own under a window manager: the X pointer's wheel scrolls its
// rows by the system's lines per notch, and a resize by the window manager shares the new
// height among automatically sized rows.
namespace
{
void PointAt(const QWidget* widget, QPoint at)
{
  RunTool("xdotool", MoveTo(widget, at));
}

// Notches of the wheel where the pointer is.
void Wheel(int button, int notches = 1)
{
  RunTool("xdotool", {"click", "--repeat", QString::number(notches), "--delay", "30", QString::number(button)});
}

constexpr int WheelUp = 4;
constexpr int WheelDown = 5;
}

TEST(TSPBasePlannerOnDesktop, TheWheelScrollsRowsAndAResizeSharesTheHeight)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TSPBasePlanner planner;
  planner.setWindowTitle("Planner");
  for (int i = 0; i < 3; ++i)
    planner.Columns().Add();
  planner.SetHeaderRows(-24);
  planner.SetRowCount(48);
  planner.resize(360, 260);
  ASSERT_TRUE(ShowActive(&planner));
  const int lines = QApplication::wheelScrollLines();
  const int visible = planner.VisibleRows();
  ASSERT_GT(visible, 0);
  ASSERT_LT(visible, 48);
  EXPECT_TRUE(planner.VertScrollBar()->isEnabled());
  ShootWidget(&planner, "planner-rows");

  PointAt(&planner, planner.ContentRect().center());
  Wheel(WheelDown);
  EXPECT_TRUE(SpinUntil([&] { return planner.TopRow() == lines; })) << planner.TopRow();
  Wheel(WheelDown);
  EXPECT_TRUE(SpinUntil([&] { return planner.TopRow() == 2 * lines; })) << planner.TopRow();
  EXPECT_EQ(planner.VertScrollBar()->value(), 2 * lines);
  Wheel(WheelUp);
  EXPECT_TRUE(SpinUntil([&] { return planner.TopRow() == lines; })) << planner.TopRow();
  Wheel(WheelDown, 48);
  EXPECT_TRUE(SpinUntil([&] { return planner.TopRow() == 48 - visible; })) << "the last page stops the wheel";

  planner.SetAutoSizeRows(true);
  const int before = planner.ContentRect().height();
  const qreal scale = planner.devicePixelRatioF();
  RunTool("xdotool", {"windowsize", "--sync", QString::number(planner.winId()), QString::number(qRound(420 * scale)),
                      QString::number(qRound(400 * scale))});
  ASSERT_TRUE(SpinUntil([&] { return planner.ContentRect().height() > before; }));
  EXPECT_EQ(planner.AllRowsHeight(), planner.ContentRect().height());
  EXPECT_EQ(planner.TopRow(), 0) << "every row fits now";
  EXPECT_FALSE(planner.VertScrollBar()->isEnabled());
  ShootWidget(&planner, "planner-resized");
}

/*
 * Checks how the status bar shares its width among its panels, first as plain arithmetic, then on
 * a real bar and inside a window. The widths come from a static function, so the table needs no
 * widget. The later tests set a long caption and shrink the bar or its window around it.
 */
#include "app/shell/MainStatusBar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

TEST(MainStatusBar, PanelThreeTakesTheRoomTheOthersLeave)
{
  struct TCase
  {
    int Client, Caption1, Panel4, Dpi;
    TMainStatusBar::TWidths Widths;
    int Caption2 = 0;
  };
  // Widths are indexed by panel number, so entry 0 stays 0. A caption gets 18 pixels of padding at
  // 96 dpi, 27 at 144, and panel 5 grows from 10 to 15; panel 4 is taken unscaled. Third row: 800
  // - 127 - 40 - 15 = 618.
  const TCase cases[] = {
    {800, 100, 0, 96, {0, 118, 0, 672, 0, 10}},
    {800, 0, 0, 96, {0, 0, 0, 790, 0, 10}},
    {800, 100, 40, 144, {0, 127, 0, 618, 40, 15}},
    // Too narrow: nothing for panel 3, and panel 1 gives up the excess.
    {100, 100, 0, 96, {0, 90, 0, 0, 0, 10}},
    {20, 100, 30, 96, {0, 0, 0, 0, 30, 10}},
    // Panel 2 is as wide as its warning; too narrow, panel 1 gives up first.
    {800, 100, 0, 96, {0, 118, 218, 454, 0, 10}, 200},
    {300, 100, 0, 96, {0, 72, 218, 0, 0, 10}, 200},
    {200, 100, 0, 96, {0, 0, 190, 0, 0, 10}, 200},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TMainStatusBar::Widths(c.Client, c.Caption1, c.Panel4, c.Dpi, c.Caption2), c.Widths)
      << c.Client << " " << c.Dpi;
}

TEST(MainStatusBar, ACaptionTooLongForItsPanelEndsInAnEllipsis)
{
  TMainStatusBar bar;
  bar.resize(120, 24);
  bar.show();
  bar.SetCaption(1, "1234 entries, 12 selected, sorted by the title");
  bar.Arrange();
  EXPECT_EQ(bar.Caption(1), "1234 entries, 12 selected, sorted by the title");
  EXPECT_LE(bar.PanelWidth(1), 120);
  EXPECT_TRUE(bar.Panel(1)->text().endsWith(QChar(0x2026))) << bar.Panel(1)->text().toStdString();
  // Widening must bring the whole text back, so the shortening has to start from the stored
  // caption, not from the label's text.
  bar.resize(900, 24);
  bar.Arrange();
  EXPECT_EQ(bar.Panel(1)->text(), bar.Caption(1));
}

TEST(MainStatusBar, TheBarNeverAsksTheWindowForWidth)
{
  QMainWindow window;
  // The window takes ownership of the bar, so nothing deletes it here.
  auto* bar = new TMainStatusBar;
  window.setStatusBar(bar);
  window.resize(900, 300);
  window.show();
  bar->SetCaption(1, "1234 entries, 12 selected, sorted by the title");
  for (const int width : {1000, 400, 150})
  {
    window.resize(width, 300);
    QCoreApplication::processEvents();
    // A minimum width demanded by the long caption would stop the window from shrinking to 150.
    EXPECT_EQ(window.width(), width);
    EXPECT_LE(bar->PanelWidth(1) + bar->PanelWidth(3) + bar->PanelWidth(5), width);
  }
}

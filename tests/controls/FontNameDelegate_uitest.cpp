#include "controls/FontNameDelegate.h"

#include <QFontMetrics>
#include <QListWidget>
#include <gtest/gtest.h>

// A name is drawn at (line height − 3) × 72 / dpi points, rounded, less a point, never below one.
TEST(FontNameDelegate, ANameIsDrawnAtTheSizeItsLineHolds)
{
  const struct
  {
    int LineHeight, Dpi, Points;
  } Cases[] = {{20, 96, 12}, {17, 96, 10}, {30, 144, 13}, {4, 96, 1}};
  for (const auto& c : Cases)
  {
    const QFont font = FontsCBItemFont("Serif", c.LineHeight, c.Dpi);
    EXPECT_EQ(font.pointSize(), c.Points) << c.LineHeight << " at " << c.Dpi;
    EXPECT_EQ(font.family(), "Serif");
  }
}

// A name wider than the list widens it to the name; narrower names leave it as it is.
TEST(FontNameDelegate, AWideNameWidensTheList)
{
  for (const bool wide : {false, true})
  {
    QListWidget list;
    list.setItemDelegate(new TFontNameDelegate(&list));
    list.setMinimumWidth(200);
    const QString name = wide ? QString("Sans ").repeated(30) : QString("Sans");
    list.addItem(name);
    list.resize(220, 100);
    list.show();
    list.grab();
    const int height = list.visualItemRect(list.item(0)).height();
    const int width =
      QFontMetrics(FontsCBItemFont(name, height, list.viewport()->logicalDpiY())).horizontalAdvance(name);
    if (wide)
    {
      EXPECT_EQ(list.minimumWidth(), width);
      EXPECT_EQ(list.maximumWidth(), width + 1);
    }
    else
      EXPECT_EQ(list.minimumWidth(), 200);
  }
}

// A line height given makes every line that high, whatever the font; none leaves the style's.
TEST(FontNameDelegate, AGivenLineHeightSetsEveryLine)
{
  for (const int given : {0, 33})
  {
    QListWidget list;
    list.setItemDelegate(new TFontNameDelegate(&list, given));
    list.addItems({"Sans", "Serif"});
    list.resize(220, 120);
    list.show();
    list.grab();
    for (int row = 0; row < 2; ++row)
    {
      const int height = list.visualItemRect(list.item(row)).height();
      if (given)
        EXPECT_EQ(height, given) << row;
      else
        EXPECT_LT(height, 33) << row;
    }
  }
}

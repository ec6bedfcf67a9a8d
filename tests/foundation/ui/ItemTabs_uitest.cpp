/*
 * Checks that a tab bar is rebuilt to match a list of items with text, colour and image index. The
 * colour is stored as the tab's data, and the image is looked up in the list passed along.
 */
#include "foundation/ui/ItemTabs.h"

#include "foundation/core/ImageList.h"

#include <QTabBar>
#include <gtest/gtest.h>

namespace
{
TEST(ItemTabs, TheTabsFollowTheItems)
{
  TImageList images("Table", 16, 16);
  for (const QColor color : {Qt::red, Qt::green})
  {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    images.Add(image);
  }
  QTabBar tabs;
  tabs.addTab("stale");
  // Image 5 is past the end of the two-image list and gives no icon, like -1.
  UpdateTabs(&tabs, {{"One", clNone, 1}, {"Two", 0x00FF00, -1}, {"Three", clWindow, 5}}, &images);
  ASSERT_EQ(tabs.count(), 3);
  EXPECT_EQ(tabs.tabText(0), "One");
  EXPECT_FALSE(tabs.tabData(0).isValid());
  EXPECT_FALSE(tabs.tabIcon(0).isNull());
  EXPECT_EQ(tabs.tabData(1).value<uint32_t>(), 0x00FF00u);
  EXPECT_TRUE(tabs.tabIcon(1).isNull());
  EXPECT_EQ(tabs.tabData(2).value<uint32_t>(), clWindow);
  EXPECT_TRUE(tabs.tabIcon(2).isNull());  // no such image

  // There are three tabs, so writing tab 4 also creates tab 3.
  UpdateTab(&tabs, 4, {"Five"});
  EXPECT_EQ(tabs.count(), 5);
  EXPECT_EQ(tabs.tabText(4), "Five");

  UpdateTabs(&tabs, {{"Only"}});
  ASSERT_EQ(tabs.count(), 1);
  EXPECT_EQ(tabs.tabText(0), "Only");
  EXPECT_TRUE(tabs.tabIcon(0).isNull());
  UpdateTabs(&tabs, {});
  EXPECT_EQ(tabs.count(), 0);
}
}

#include "foundation/ui/ToolbarOrder.h"

#include "foundation/ui/MenuItems.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// A fixed button (tag 100), the separator that ends the fixed part, then the movable buttons
// 10, 11, 12, −825 with its partner 825, and 13; every movable button in the first group.
class ToolbarOrder : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Add(100);
    FToolbar.addSeparator();
    for (const int tag : {10, 11, 12, -825, 825, 13})
      SetActionGroupIndex(Add(tag), 3);
  }

  QAction* Add(int tag)
  {
    QAction* item = FToolbar.addAction(QString::number(tag));
    SetActionTag(item, tag);
    return item;
  }

  // What the user sees: the visible buttons by tag, "|" for a separator.
  QString Visible() const
  {
    QStringList shown;
    for (const QAction* item : FToolbar.actions())
      if (item->isVisible())
        shown << (item->isSeparator() ? QStringLiteral("|") : QString::number(ActionTag(item)));
    return shown.join(' ');
  }

  QToolBar FToolbar;
};

TEST_F(ToolbarOrder, AnOrderReadsBackAsItWasWritten)
{
  struct Case
  {
    const char* Order;
    const char* Written;
    const char* Shown;
  };
  const Case cases[] = {
    {"10,11,12,13", "10,11,12,13", "100 | 10 11 12 13 |"},
    {"13,0,10", "13,0,10", "100 | 13 | 10 |"},
    {"12,2,10,0,11", "12,2,10,0,11", "100 | 12 | 10 | 11 |"},
    // "1" goes back to the first group; once a second group began every separator is "0".
    {"10,2,11,1,12", "10,2,11,0,12", "100 | 10 | 11 | 12 |"},
    {"11,0", "11,0", "100 | 11 | |"},
    {" 11 , 10 ", "11,10", "100 | 11 10 |"},
    {"10,x,99,11", "10,11", "100 | 10 11 |"},
    // A button named twice keeps its first place.
    {"10,11,10", "10,11", "100 | 10 11 |"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Order);
    OrderToolbar(&FToolbar, c.Order);
    EXPECT_EQ(ToolbarOrderString(&FToolbar), c.Written);
    EXPECT_EQ(Visible(), c.Shown);
    // Reading the written text again changes nothing.
    OrderToolbar(&FToolbar, ToolbarOrderString(&FToolbar));
    EXPECT_EQ(ToolbarOrderString(&FToolbar), c.Written);
    EXPECT_EQ(Visible(), c.Shown);
  }
}

TEST_F(ToolbarOrder, TheSecondGroupIsKeptOnTheButtonsWithTheirSign)
{
  SetActionGroupIndex(FToolbar.actions()[IndexOfTag(&FToolbar, 11)], -3);
  OrderToolbar(&FToolbar, "10,2,11,12");
  EXPECT_EQ(ActionGroupIndex(FToolbar.actions()[IndexOfTag(&FToolbar, 10)]), 3);
  EXPECT_EQ(ActionGroupIndex(FToolbar.actions()[IndexOfTag(&FToolbar, 11)]), -2);
  EXPECT_EQ(ActionGroupIndex(FToolbar.actions()[IndexOfTag(&FToolbar, 12)]), 2);
  // Hidden buttons keep their sign too.
  EXPECT_EQ(ActionGroupIndex(FToolbar.actions()[IndexOfTag(&FToolbar, 13)]), 999);
  OrderToolbar(&FToolbar, "12");
  EXPECT_EQ(ActionGroupIndex(FToolbar.actions()[IndexOfTag(&FToolbar, 11)]), -999);
}

TEST_F(ToolbarOrder, AnEmptyOrderHidesEveryMovableButton)
{
  for (const char* order : {"empty", ""})
  {
    SCOPED_TRACE(order);
    OrderToolbar(&FToolbar, "10,0,11");
    OrderToolbar(&FToolbar, order);
    EXPECT_EQ(Visible(), "100 | |");
    EXPECT_EQ(ToolbarOrderString(&FToolbar), "empty");
    // The hidden buttons are still there, behind the last separator, and come back by name.
    EXPECT_EQ(FToolbar.actions().size(), 9);
    OrderToolbar(&FToolbar, "13");
    EXPECT_EQ(Visible(), "100 | 13 |");
  }
}

TEST_F(ToolbarOrder, APartnerMovesWithItsButtonAndIsNeverWritten)
{
  OrderToolbar(&FToolbar, "11,-825,10");
  EXPECT_EQ(Visible(), "100 | 11 -825 825 10 |");
  EXPECT_EQ(ToolbarOrderString(&FToolbar), "11,-825,10");

  // The partner alone is not a place of its own.
  OrderToolbar(&FToolbar, "825,10");
  EXPECT_EQ(Visible(), "100 | 10 |");
  EXPECT_EQ(ToolbarOrderString(&FToolbar), "10");

  // Without its partner the button moves alone.
  delete FToolbar.actions()[IndexOfTag(&FToolbar, 825)];
  OrderToolbar(&FToolbar, "-825,10");
  EXPECT_EQ(Visible(), "100 | -825 10 |");
}

TEST_F(ToolbarOrder, AWordInTheTextNamesNoButton)
{
  // A button tagged −1 is not what a word that is no number stands for.
  SetActionGroupIndex(Add(-1), 3);
  OrderToolbar(&FToolbar, "10,abc,11");
  EXPECT_EQ(Visible(), "100 | 10 11 |");
  OrderToolbar(&FToolbar, "-1,10");
  EXPECT_EQ(Visible(), "100 | -1 10 |");
}

TEST_F(ToolbarOrder, IndexOfTagFindsButtonsOnly)
{
  EXPECT_EQ(IndexOfTag(&FToolbar, 100), 0);
  EXPECT_EQ(IndexOfTag(&FToolbar, 825), 6);
  EXPECT_EQ(IndexOfTag(&FToolbar, 0), -1);  // separators have tag 0 but are no buttons
  EXPECT_EQ(IndexOfTag(&FToolbar, 7), -1);
}

TEST(ToolbarOrderString, AToolbarWithoutSeparatorsWritesEveryButton)
{
  QToolBar toolbar;
  for (const int tag : {1, 2, 3})
    SetActionTag(toolbar.addAction(QString::number(tag)), tag);
  EXPECT_EQ(ToolbarOrderString(&toolbar), "1,2,3");
  const QToolBar none;
  EXPECT_EQ(ToolbarOrderString(&none), "empty");
}

TEST_F(ToolbarOrder, EmbeddedWidgetsMoveWithTheirItems)
{
  auto* search = new QLineEdit;
  QAction* searchItem = FToolbar.addWidget(search);
  SetActionTag(searchItem, 20);
  OrderToolbar(&FToolbar, "20,10");
  EXPECT_EQ(Visible(), "100 | 20 10 |");
  EXPECT_EQ(FToolbar.widgetForAction(searchItem), search);
}

TEST(ToolbarItems, MovedItemsOutliveTheToolbarTheyCameFrom)
{
  QToolBar target;
  SetActionTag(target.addAction("1"), 1);
  auto* find = new QLineEdit;
  QPointer<QLineEdit> guard(find);
  QAction* findItem = nullptr;
  {
    QToolBar source;
    SetActionTag(source.addAction("10"), 10);
    findItem = source.addWidget(find);
    SetActionTag(findItem, 20);
    TBXToolbarAddToolbarItems(&target, &source);
    EXPECT_TRUE(source.actions().isEmpty());
  }
  ASSERT_FALSE(guard.isNull());
  EXPECT_EQ(ToolbarOrderString(&target), "1,10,20");
  EXPECT_EQ(target.widgetForAction(findItem), find);
  EXPECT_EQ(find->parentWidget(), &target);
}
}

/*
 * Tests the list of open item windows: lookup by item id, removal of destroyed windows, and a
 * close query that asks them in the order added. Fake windows answer as their constructor was
 * told, and their counters show which were reached.
 */
#include "app/shell/ItemWindows.h"

#include "foundation/ui/ModalOwners.h"

#include <QCloseEvent>
#include <QPointer>
#include <gtest/gtest.h>

namespace
{
// An item window that agrees to close or not, and counts how often it was asked.
class TFakeItemWindow : public QWidget
{
public:
  explicit TFakeItemWindow(bool agrees, bool deleteOnClose = false) : FAgrees(agrees)
  {
    setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
  }
  int Asked = 0;

protected:
  void closeEvent(QCloseEvent* event) override
  {
    ++Asked;
    event->setAccepted(FAgrees);
  }

private:
  bool FAgrees;
};
}

TEST(ItemWindows, OneLinePerWindowFoundByItemId)
{
  TItemWindows windows;
  auto* a = new TFakeItemWindow(true);
  auto* b = new TFakeItemWindow(true);
  // Cut to 32 bits these ids would be 1 and 2, and Find(1) below would wrongly return a.
  windows.Add(a, 0x0A00000000000001);
  windows.Add(b, 0x0B00000000000002);
  EXPECT_EQ(windows.Find(0x0A00000000000001), a);
  EXPECT_EQ(windows.Find(0x0B00000000000002), b);
  EXPECT_EQ(windows.Find(1), nullptr);

  // A destroyed window leaves the list by itself.
  delete a;
  EXPECT_EQ(windows.Find(0x0A00000000000001), nullptr);
  EXPECT_EQ(windows.Count(), 1);
  // Delete only takes b off the list; the window itself remains the test's to destroy.
  windows.Delete(b);
  EXPECT_EQ(windows.Count(), 0);
  delete b;
}

TEST(ItemWindows, TheCloseQueryStopsAtTheFirstWindowThatRefuses)
{
  TItemWindows windows;
  QPointer<TFakeItemWindow> first = new TFakeItemWindow(true);
  QPointer<TFakeItemWindow> deleting = new TFakeItemWindow(true, true);
  QPointer<TFakeItemWindow> refusing = new TFakeItemWindow(false);
  QPointer<TFakeItemWindow> last = new TFakeItemWindow(true);
  windows.Add(first, 1);
  windows.Add(deleting, 2);
  windows.Add(refusing, 3);
  windows.Add(last, 4);

  EXPECT_FALSE(windows.CloseQuery());
  // Both agreed, one with WA_DeleteOnClose and one without; either way the window is gone when the
  // query returns.
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(deleting.isNull());
  ASSERT_FALSE(refusing.isNull());
  EXPECT_EQ(refusing->Asked, 1);
  ASSERT_FALSE(last.isNull());
  EXPECT_EQ(last->Asked, 0);
  EXPECT_EQ(windows.Windows(), (QList<QWidget*>{refusing, last}));

  // With the refusing window destroyed, the next query gets through to last.
  delete refusing.data();
  EXPECT_TRUE(windows.CloseQuery());
  EXPECT_TRUE(last.isNull());
  EXPECT_EQ(windows.Count(), 0);
}

// A message box of an item window is open: closing must not pull the window away under it.
TEST(ItemWindows, AnOpenPromptKeepsEveryWindowAndComesToTheFront)
{
  TItemWindows windows;
  TFakeItemWindow owner(true);
  owner.show();
  windows.Add(&owner, 7);
  {
    TModalOwnerEntry prompt(&owner);
    EXPECT_FALSE(windows.CloseQuery());
    EXPECT_EQ(owner.Asked, 0);
    EXPECT_EQ(windows.Find(7), &owner);
  }
  // The owner lives on the stack, so it is delisted by hand: a query it agreed to would delete it.
  windows.Delete(&owner);
}

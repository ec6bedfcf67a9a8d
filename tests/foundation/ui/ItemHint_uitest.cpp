#include <gtest/gtest.h>

#include <QCursor>
#include <QLabel>
#include <QTest>

#include "foundation/ui/ItemHint.h"

// The delayed item tooltip: it shows after its timer only while the mouse stays over the
// widget it was asked for, and a second request for the same point changes nothing. The timer
// runs out by calling its procedure, as the timer would a second later.
namespace
{
class ItemHintTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Window.setGeometry(50, 50, 400, 200);
    Left.setGeometry(0, 0, 200, 200);
    Right.setGeometry(200, 0, 200, 200);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QCursor::setPos(Left.mapToGlobal(QPoint(20, 20)));
  }
  void TearDown() override { CancelHint(); }

  QWidget Window;
  QWidget Left{&Window};
  QWidget Right{&Window};
};

TEST_F(ItemHintTest, TheHintShowsTheTextAtThePointWhenItsTimeComes)
{
  const QPoint Point = Left.mapToGlobal(QPoint(28, 36));
  SetHint(Point, "A long entry title");
  EXPECT_EQ(VisibleHintWindow(), nullptr);
  HintTimerProc();
  QWidget* Hint = VisibleHintWindow();
  ASSERT_NE(Hint, nullptr);
  EXPECT_EQ(Hint->pos(), Point);
  EXPECT_EQ(static_cast<QLabel*>(Hint)->text(), "A long entry title");
  EXPECT_LE(Hint->width(), 600);
  // The next run of the timer hides it.
  HintTimerProc();
  EXPECT_EQ(VisibleHintWindow(), nullptr);
}

TEST_F(ItemHintTest, ASecondRequestForTheSamePointChangesNothing)
{
  const QPoint Point = Left.mapToGlobal(QPoint(28, 36));
  SetHint(Point, "Entry");
  HintTimerProc();
  ASSERT_NE(VisibleHintWindow(), nullptr);
  SetHint(Point, "Entry");
  EXPECT_NE(VisibleHintWindow(), nullptr);
  // Another point cancels the shown hint and waits again; an empty text only cancels.
  SetHint(Point + QPoint(1, 0), "Entry");
  EXPECT_EQ(VisibleHintWindow(), nullptr);
  SetHint(Point, "");
  HintTimerProc();
  EXPECT_EQ(VisibleHintWindow(), nullptr);
}

TEST_F(ItemHintTest, MovingToAnotherWidgetBeforeTheTimeComesShowsNothing)
{
  SetHint(Left.mapToGlobal(QPoint(28, 36)), "Entry");
  QCursor::setPos(Right.mapToGlobal(QPoint(20, 20)));
  HintTimerProc();
  EXPECT_EQ(VisibleHintWindow(), nullptr);
}

TEST_F(ItemHintTest, AVeryLongTextIsCutToTheMostTheHintShows)
{
  SetHint(Left.mapToGlobal(QPoint(5, 5)), QString("word ").repeated(2000), true);
  HintTimerProc();
  ASSERT_NE(VisibleHintWindow(), nullptr);
  EXPECT_LE(VisibleHintWindow()->height(), 166 * 2);
  EXPECT_LE(VisibleHintWindow()->width(), 600 * 2);
  CancelHint();
  EXPECT_EQ(VisibleHintWindow(), nullptr);
}
}

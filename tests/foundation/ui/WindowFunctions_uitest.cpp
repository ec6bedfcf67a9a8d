#include "foundation/ui/WindowFunctions.h"

#include "foundation/ui/Scaling.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{
TEST(WindowFunctions, SetEnabledStateReachesChildrenDownToTheDepth)
{
  QWidget Parent;
  auto* Child = new QWidget(&Parent);
  auto* GrandChild = new QWidget(Child);
  SetEnabledState(&Parent, false, 1);
  EXPECT_TRUE(Child->testAttribute(Qt::WA_ForceDisabled));
  EXPECT_FALSE(GrandChild->testAttribute(Qt::WA_ForceDisabled));
  // Enabling the parent alone leaves the child disabled in its own right.
  SetEnabledState(&Parent, true, 0);
  EXPECT_TRUE(Parent.isEnabled());
  EXPECT_FALSE(Child->isEnabled());
  SetEnabledState(&Parent, true, 2);
  EXPECT_TRUE(GrandChild->isEnabled());
  SetEnabledState(nullptr, false, 3);
}

TEST(WindowFunctions, CheckRectForContentLooksAtTheLeftPartOnly)
{
  QImage canvas(200, 40, QImage::Format_ARGB32);
  canvas.fill(QColor(0x20, 0x30, 0x40));
  const QRect rect(10, 5, 150, 30);
  EXPECT_FALSE(CheckRectForContent(canvas, rect));

  // Only the colour counts: a different alpha is the same background.
  canvas.setPixelColor(rect.left() + 3, rect.bottom(), QColor(0x20, 0x30, 0x40, 0x10));
  EXPECT_FALSE(CheckRectForContent(canvas, rect));

  // The last column looked at, on the last row.
  const int lastColumn = rect.left() + SPix(20);
  canvas.setPixelColor(lastColumn, rect.bottom(), Qt::white);
  EXPECT_TRUE(CheckRectForContent(canvas, rect));
  canvas.setPixelColor(lastColumn, rect.bottom(), QColor(0x20, 0x30, 0x40));
  canvas.setPixelColor(lastColumn + 1, rect.top(), Qt::white);
  EXPECT_FALSE(CheckRectForContent(canvas, rect));
  // Outside the rectangle.
  canvas.setPixelColor(rect.left() - 1, rect.top(), Qt::white);
  EXPECT_FALSE(CheckRectForContent(canvas, rect));
  // A rectangle reaching past the canvas is cut to it, never read beyond it.
  EXPECT_FALSE(CheckRectForContent(canvas, QRect(195, 35, 50, 50)));
  EXPECT_FALSE(CheckRectForContent(canvas, QRect(300, 0, 10, 10)));
}

TEST(WindowFunctions, HasNameInParentsWalksUpFromTheControl)
{
  QWidget form;
  form.setObjectName("MessageEditForm");
  QWidget frame(&form);
  frame.setObjectName("AttachFrame");
  QWidget button(&frame);
  EXPECT_TRUE(HasNameInParents("MessageEditForm", &button));
  EXPECT_TRUE(HasNameInParents("AttachFrame", &frame));
  EXPECT_FALSE(HasNameInParents("AttachFrame", &form));
  EXPECT_FALSE(HasNameInParents("Other", &button));
  EXPECT_FALSE(HasNameInParents("MessageEditForm", nullptr));
}

TEST(WindowFunctions, ForceForegroundBringsAMinimisedOwnerBack)
{
  QWidget owner;
  owner.resize(300, 200);
  owner.showMinimized();
  QWidget dialog(&owner, Qt::Dialog);
  dialog.show();
  ForceForeground(&dialog);
  EXPECT_FALSE(owner.isMinimized());
  EXPECT_TRUE(dialog.isVisible());
  ForceForeground(nullptr);
}
}

TEST(WindowFunctions, FitOnScreenKeepsTheFrameOnTheAvailableArea)
{
  const QRect available(0, 0, 1366, 740);  // a panel below
  const QMargins frame(4, 28, 4, 4);
  struct TCase
  {
    QRect Bounds, Fitted;
  };
  const TCase cases[] = {
    {{100, 100, 800, 600}, {100, 100, 800, 600}},  // fits: left alone
    {{0, 0, 800, 600}, {4, 28, 800, 600}},         // the title bar above the screen comes down
    {{0, 0, 1366, 768}, {4, 28, 1358, 708}},       // the screen's size: shrunk by the frame
    {{900, 500, 800, 400}, {562, 336, 800, 400}},  // beyond the right and bottom: moved back
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FitOnScreen(c.Bounds, available, frame), c.Fitted) << c.Bounds.x() << "," << c.Bounds.y();
}

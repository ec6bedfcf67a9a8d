/*
 * Checks the memo's placeholder hint, its inner margin and its handling of the Tab key. The hint
 * is painted rather than stored as text, so the tests photograph the text area and count the
 * pixels that differ from the background. An edit box on each side of the memo gives the focus
 * somewhere to go.
 */
#include "foundation/ui/Memo.h"

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
class Memo : public ::testing::Test
{
protected:
  void SetUp() override
  {
    auto* layout = new QVBoxLayout(&FWindow);
    layout->addWidget(FBefore);
    layout->addWidget(FMemo);
    layout->addWidget(FAfter);
    FMemo->SetTextHint("Write a note here");
    FMemo->setCursorWidth(0);  // a blinking caret would count as ink
    FWindow.resize(260, 180);
    FWindow.show();
    QApplication::setActiveWindow(&FWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    // The tests start with the focus outside the memo, because the hint disappears while the memo
    // has it.
    Focus(FAfter);
  }

  static void Focus(QWidget* widget)
  {
    widget->setFocus();
    QApplication::processEvents();
  }
  // Pixels of the memo's text area that are neither its background nor its frame.
  int InkPixels()
  {
    const QImage image = FMemo->viewport()->grab().toImage();
    // The background colour is taken near the bottom right corner, which the short texts used here
    // do not reach.
    const QRgb background = image.pixel(image.width() - 2, image.height() - 2);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ink += image.pixel(x, y) != background ? 1 : 0;
    return ink;
  }

  QWidget FWindow;
  QLineEdit* FBefore = new QLineEdit;
  TMemo* FMemo = new TMemo;
  QLineEdit* FAfter = new QLineEdit;
};

TEST_F(Memo, TheHintShowsOnlyWhileEmptyAndUnfocused)
{
  EXPECT_GT(InkPixels(), 0);
  FMemo->grab().save(ZelkTest::ArtifactPath("memo-hint.png"));

  Focus(FMemo);
  EXPECT_EQ(InkPixels(), 0);

  FMemo->setPlainText("x");
  Focus(FAfter);
  const int text = InkPixels();
  // A hint of blanks draws nothing, even in an empty memo without the focus. The count taken with
  // "x" shows that real text would have been noticed.
  FMemo->SetTextHint("   ");
  FMemo->clear();
  EXPECT_EQ(InkPixels(), 0);
  EXPECT_GT(text, 0);
}

TEST_F(Memo, TheInnerMarginMovesTheTextAndTheHint)
{
  FMemo->setPlainText("Text");
  const QPoint plain = FMemo->viewport()->mapTo(FMemo, QPoint(0, 0));
  FMemo->SetPaddings(true);
  QApplication::processEvents();
  const QPoint padded = FMemo->viewport()->mapTo(FMemo, QPoint(0, 0));
  const int margin = int(FMemo->document()->documentMargin());
  // The document already keeps a margin of its own, so the viewport moves by the difference. With
  // a document margin of 4 that is 8 pixels across and 4 down.
  EXPECT_EQ(padded.x() - plain.x(), 12 - margin);
  EXPECT_EQ(padded.y() - plain.y(), 8 - margin);
  FMemo->clear();
  Focus(FAfter);
  FMemo->grab().save(ZelkTest::ArtifactPath("memo-hint-padded.png"));
  EXPECT_GT(InkPixels(), 0);
}

TEST_F(Memo, ShiftTabLeavesBackwardsAndTabIsTyped)
{
  Focus(FMemo);
  QTest::keyClick(FMemo, Qt::Key_Tab);
  EXPECT_EQ(FMemo->toPlainText(), "\t");
  EXPECT_TRUE(FMemo->hasFocus());
  // FBefore was added to the window first, so it comes before the memo in the tab order and
  // receives the focus.
  QTest::keyClick(FMemo, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FMemo->toPlainText(), "\t");
  EXPECT_TRUE(FBefore->hasFocus());
}
}

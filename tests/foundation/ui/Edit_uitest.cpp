#include "foundation/ui/Edit.h"

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
// An edit box on a window that can take the focus away from it.
class EditBox : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FWindow.setLayout(new QVBoxLayout);
    FEdit = new TEdit(&FWindow);
    FOther = new TEdit(&FWindow);
    FWindow.layout()->addWidget(FEdit);
    FWindow.layout()->addWidget(FOther);
    FWindow.resize(260, 80);
    FWindow.show();
    QApplication::setActiveWindow(&FWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    Unfocus();
  }

  void Unfocus()
  {
    FOther->setFocus();
    QApplication::processEvents();
  }
  void Focus()
  {
    FEdit->setFocus();
    QApplication::processEvents();
  }

  // The pixels of the box that are neither its background nor its frame: what is written in it.
  int InkPixels() const
  {
    const QImage image = FEdit->grab().toImage();
    const QColor base = FEdit->palette().color(QPalette::Base);
    int count = 0;
    for (int y = 4; y < image.height() - 4; ++y)
      for (int x = 4; x < image.width() - 4; ++x)
        if (image.pixelColor(x, y) != base)
          ++count;
    return count;
  }
  // The leftmost column with ink.
  int FirstInkColumn() const
  {
    const QImage image = FEdit->grab().toImage();
    const QColor base = FEdit->palette().color(QPalette::Base);
    for (int x = 4; x < image.width() - 4; ++x)
      for (int y = 4; y < image.height() - 4; ++y)
        if (image.pixelColor(x, y) != base)
          return x;
    return -1;
  }

  QWidget FWindow;
  TEdit* FEdit = nullptr;
  TEdit* FOther = nullptr;
};

TEST_F(EditBox, MarginsShapeTheFormatRectangle)
{
  FEdit->setFixedSize(200, 26);
  FEdit->SetTextLeft(20);
  FEdit->SetTextRight(7);
  FEdit->SetTextTop(3);
  const QRect rect = FEdit->FormatRect();
  EXPECT_EQ(rect.left(), 20);
  EXPECT_EQ(rect.top(), 3);
  EXPECT_EQ(rect.left() + rect.width(), 200 - 20 - 7);
  EXPECT_EQ(rect.top() + rect.height(), 26);
  EXPECT_EQ(FEdit->textMargins(), QMargins(20, 3, 27, 0));

  // The text really moves: it starts about 20 pixels further right than without margins.
  FEdit->setText("Wide text");
  Unfocus();
  FEdit->SetTextLeft(0);
  FEdit->SetTextRight(0);
  FEdit->SetTextTop(0);
  const int plain = FirstInkColumn();
  FEdit->SetTextLeft(20);
  EXPECT_NEAR(FirstInkColumn() - plain, 20, 1);
}

TEST_F(EditBox, HintShowsOnlyWhileEmptyAndUnfocused)
{
  FEdit->SetTextLeft(18);
  EXPECT_EQ(InkPixels(), 0);
  FEdit->SetTextHint("Search");
  const int hint = InkPixels();
  EXPECT_GT(hint, 0);
  // The hint keeps to the margins as the text does.
  EXPECT_GE(FirstInkColumn(), 18);
  ASSERT_TRUE(FEdit->grab().save(ZelkTest::ArtifactPath("foundation/ui/edit-hint.png")));

  Focus();
  ASSERT_TRUE(FEdit->hasFocus());
  // Only the cursor is left (at most a thin line), no hint.
  EXPECT_LT(InkPixels(), hint / 4);

  Unfocus();
  FEdit->setText("x");
  FEdit->SetTextHint("Search");
  const int letter = InkPixels();
  FEdit->SetTextHint("A much longer hint that would cover more");
  EXPECT_EQ(InkPixels(), letter);
}

TEST_F(EditBox, SearchTermIsMarkedWhileUnfocused)
{
  FEdit->setText("alpha beta gamma");
  Unfocus();
  const QImage plain = FEdit->grab().toImage();
  FEdit->SetTextToMark("beta");
  const QImage marked = FEdit->grab().toImage();
  EXPECT_NE(plain, marked);
  ASSERT_TRUE(marked.save(ZelkTest::ArtifactPath("foundation/ui/edit-search-mark.png")));

  // The mark stands where the term is: colours that the plain box has nowhere appear over
  // "beta" (and at most in a few edge pixels of the letters elsewhere).
  QSet<QRgb> plainColours;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      plainColours.insert(plain.pixel(x, y));
  const QFontMetrics metrics(FEdit->font());
  const int termLeft = metrics.horizontalAdvance("alpha ");
  const int termRight = metrics.horizontalAdvance("alpha beta") + 8;
  int inside = 0, outside = 0;
  for (int y = 0; y < marked.height(); ++y)
    for (int x = 0; x < marked.width(); ++x)
      if (!plainColours.contains(marked.pixel(x, y)))
        ++(x >= termLeft && x <= termRight ? inside : outside);
  EXPECT_GT(inside, 20);
  EXPECT_LT(outside, inside / 4);

  // Only the term changes, exactly over the box's own glyphs of it: the rest of the text and
  // the frame keep every pixel, and the changed span is the term's width where the plain text
  // has it.
  QRect changed;
  for (int y = 0; y < marked.height(); ++y)
    for (int x = 0; x < marked.width(); ++x)
      if (plain.pixel(x, y) != marked.pixel(x, y))
        changed |= QRect(x, y, 1, 1);
  ASSERT_FALSE(changed.isEmpty());
  const int textLeft = [&] {
    for (int x = 4; x < plain.width() - 4; ++x)
      for (int y = 4; y < plain.height() - 4; ++y)
        if (plain.pixelColor(x, y) != FEdit->palette().color(QPalette::Base))
          return x;
    return -1;
  }() - metrics.leftBearing('a');
  EXPECT_NEAR(changed.left(), textLeft + metrics.horizontalAdvance("alpha "), 1);
  EXPECT_NEAR(changed.width(), metrics.horizontalAdvance("beta"), 2);
  EXPECT_GT(changed.top(), 0);
  EXPECT_LT(changed.bottom(), marked.height() - 1);
  const QImage zoom = [&] {
    QImage both(plain.width(), plain.height() * 2, plain.format());
    QPainter painter(&both);
    painter.drawImage(0, 0, plain);
    painter.drawImage(0, plain.height(), marked);
    painter.end();
    return both.scaled(both.size() * 4);
  }();
  ASSERT_TRUE(zoom.save(ZelkTest::ArtifactPath("foundation/ui/edit-search-mark-zoom.png")));

  // The user editing sees the text as it is.
  Focus();
  FEdit->SetTextToMark("gamma");
  FEdit->setCursorPosition(0);
  FEdit->SetTextToMark({});
  const QImage focusedPlain = FEdit->grab().toImage();
  FEdit->SetTextToMark("gamma");
  EXPECT_EQ(FEdit->grab().toImage(), focusedPlain);

  // A masked box never shows what was typed, marked or not.
  Unfocus();
  FEdit->setEchoMode(QLineEdit::Password);
  FEdit->SetTextToMark({});
  const QImage maskedPlain = FEdit->grab().toImage();
  FEdit->SetTextToMark("beta");
  EXPECT_EQ(FEdit->grab().toImage(), maskedPlain);
}
}

/*
 * Checks which square of a photo ImportPicture returns, by replacing the modal run of its dialog
 * and sending mouse events to the preview. A test sets RunPicImpDialog to a lambda that gets the
 * dialog, drags in it and returns IDOK or IDCANCEL; ImportPicture then gives the square in picture
 * coordinates or an empty rectangle. The last two tests build the dialog directly and look at its
 * pixels and layout.
 */
#include "app/contacts/PicImpDialog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include "foundation/core/Picture.h"
#include "foundation/core/Prompt.h"

// The crop dialog a non-square photo opens: the square it returns after OK, a drag and
// Cancel, whether it opens at all, and what its preview shows.
namespace
{
// A picture whose left half is red and right half blue.
TPicture TwoColours(int Width, int Height)
{
  QImage Image(Width, Height, QImage::Format_RGB32);
  Image.fill(Qt::blue);
  // Width / 2 rounds down, so a picture one pixel wide stays all blue.
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width / 2; ++x)
      Image.setPixel(x, y, qRgb(255, 0, 0));
  TPicture Picture;
  Picture.SetImage(Image);
  return Picture;
}

// Delivers the event directly to the widget, without a real pointer. A move carries the left
// button as held even when it follows a release, so the dialog has to remember the release to
// ignore such a move.
void Mouse(QWidget& Widget, QEvent::Type Type, QPoint At)
{
  const Qt::MouseButtons Held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent Event(Type, QPointF(At), QPointF(Widget.mapToGlobal(At)),
                    Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held, Qt::NoModifier);
  QApplication::sendEvent(&Widget, &Event);
}

// Drags the preview by the moves given, one after another, in a single press.
void Drag(TPicImpDialog& Dialog, std::initializer_list<QPoint> Moves)
{
  // The middle of the 300 by 300 preview. Each move is a step from the last position, so {60, 0}
  // and {40, 30} lead to (210, 150) and then (250, 180).
  QPoint At(150, 150);
  Mouse(*Dialog.PicPB, QEvent::MouseButtonPress, At);
  for (const QPoint Move : Moves)
    Mouse(*Dialog.PicPB, QEvent::MouseMove, At += Move);
  Mouse(*Dialog.PicPB, QEvent::MouseButtonRelease, At);
}

class PicImpDialogTest : public ::testing::Test
{
protected:
  // The hook is global and its lambdas capture test locals by reference, so it must not stay set
  // for a later test.
  void TearDown() override { RunPicImpDialog = nullptr; }
  int FShown = 0;
};

TEST_F(PicImpDialogTest, OKReturnsTheSquareWhereTheDragLeftIt)
{
  // The square starts in the middle and moves against the drag, as the picture is pulled beneath
  // it. For 600 by 300 it starts at (600 - 300) / 2 = 150; dragging 60 and then 40 to the right
  // gives 150 - 100 = 50, and the 30 downwards changes nothing because the height leaves no room.
  // Longer drags stop at the picture's edge, here 0 or 300.
  const struct
  {
    QSize Picture;
    std::vector<QPoint> Moves;
    TRect Expected;  // left, top, right, bottom
  } Cases[] = {
    {{600, 300}, {}, {150, 0, 450, 300}},
    {{300, 900}, {}, {0, 300, 300, 600}},
    {{600, 300}, {{60, 0}, {40, 30}}, {50, 0, 350, 300}},
    {{600, 300}, {{400, 0}}, {0, 0, 300, 300}},
    {{600, 300}, {{-400, 0}}, {300, 0, 600, 300}},
    {{300, 900}, {{300, -200}}, {0, 500, 300, 800}},
    {{300, 900}, {{0, 999}}, {0, 0, 300, 300}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(testing::Message() << Case.Picture.width() << "x" << Case.Picture.height() << ", "
                                    << Case.Moves.size() << " moves");
    const TPicture Picture = TwoColours(Case.Picture.width(), Case.Picture.height());
    RunPicImpDialog = [&](TPicImpDialog& Dialog) {
      ++FShown;
      Dialog.show();
      EXPECT_EQ(Dialog.PicPB->size(), QSize(300, 300));
      QPoint At(150, 150);
      Mouse(*Dialog.PicPB, QEvent::MouseButtonPress, At);
      for (const QPoint Move : Case.Moves)
        Mouse(*Dialog.PicPB, QEvent::MouseMove, At += Move);
      Mouse(*Dialog.PicPB, QEvent::MouseButtonRelease, At);
      // A move with the button up is no drag.
      Mouse(*Dialog.PicPB, QEvent::MouseMove, At + QPoint(77, 77));
      return IDOK;
    };
    EXPECT_EQ(ImportPicture(Picture), Case.Expected);
  }
  // One opening for each case. Without this count a case whose dialog never opened would skip the
  // checks inside the lambda unnoticed.
  EXPECT_EQ(FShown, 7);
}

TEST_F(PicImpDialogTest, ASecondDragGoesOnFromWhereTheFirstEnded)
{
  const TPicture Picture = TwoColours(600, 300);
  RunPicImpDialog = [&](TPicImpDialog& Dialog) {
    Dialog.show();
    // The square goes from 150 to 100, then by 30 and 20 to 50. Both drags press at the same
    // point, so starting again from the middle would end at 100.
    Drag(Dialog, {{50, 0}});
    Drag(Dialog, {{30, 0}, {20, 0}});
    return IDOK;
  };
  EXPECT_EQ(ImportPicture(Picture), (TRect{50, 0, 350, 300}));
}

TEST_F(PicImpDialogTest, CancelAndEmptyPicturesReturnAnEmptyRectangle)
{
  const TPicture Picture = TwoColours(600, 300);
  RunPicImpDialog = [&](TPicImpDialog& Dialog) {
    ++FShown;
    // The drag moves the square before the cancel, so the empty result cannot come from an
    // untouched dialog.
    Drag(Dialog, {{50, 0}});
    return IDCANCEL;
  };
  EXPECT_EQ(ImportPicture(Picture), TRect{});
  EXPECT_EQ(ImportPicture(TPicture()), TRect{});
  // Only the first call opened the dialog; the empty picture returns before that.
  EXPECT_EQ(FShown, 1);
}

TEST_F(PicImpDialogTest, ASquarePictureIsTakenWholeWithoutTheDialog)
{
  RunPicImpDialog = [&](TPicImpDialog&) {
    ++FShown;
    // If the dialog did open, this cancel would also turn the expected full square into an empty
    // rectangle.
    return IDCANCEL;
  };
  for (const int Side : {1, 64, 2000})
    EXPECT_EQ(ImportPicture(TwoColours(Side, Side)), (TRect{0, 0, Side, Side}));
  EXPECT_EQ(FShown, 0);
}

TEST_F(PicImpDialogTest, ThePreviewFadesTheSquareAroundTheFullColouredCircle)
{
  const TPicture Picture = TwoColours(600, 300);
  TPicImpDialog Dialog(Picture, nullptr);
  Dialog.show();
  const QColor Window = Dialog.PicPB->palette().color(QPalette::Window);
  // The square shows the picture's columns 150 to 450: red on its left half, blue on its right.
  QImage Shown = Dialog.PicPB->grab().toImage();
  // Both points lie 90 pixels from the centre, well inside the circle of radius 150, on either
  // side of the colour border at x = 150.
  EXPECT_EQ(QColor(Shown.pixel(60, 150)), QColor(Qt::red));
  EXPECT_EQ(QColor(Shown.pixel(240, 150)), QColor(Qt::blue));
  // The corner lies outside the circle and must be the mean of the window colour and the
  // picture's, within 3 for rounding. With a window red of 240, a red picture gives (240 + 255) /
  // 2 = 247. Shown is captured by reference, so the second call looks at the newer grab.
  const auto Faded = [&](const QColor& Colour) {
    const QColor Corner(Shown.pixel(2, 2));
    EXPECT_NEAR(Corner.red(), (Window.red() + Colour.red()) / 2, 3);
    EXPECT_NEAR(Corner.green(), (Window.green() + Colour.green()) / 2, 3);
    EXPECT_NEAR(Corner.blue(), (Window.blue() + Colour.blue()) / 2, 3);
  };
  Faded(Qt::red);
  // Dragged to the left end the square shows blue only.
  Drag(Dialog, {{-400, 0}});
  Shown = Dialog.PicPB->grab().toImage();
  // The square now starts at column 300, so this point shows column 360, in the blue half.
  EXPECT_EQ(QColor(Shown.pixel(60, 150)), QColor(Qt::blue));
  Faded(Qt::blue);
}
}  // namespace

TEST_F(PicImpDialogTest, AWidenedDialogKeepsThePreviewSquareInItsMiddle)
{
  const TPicture Picture = TwoColours(600, 300);
  TPicImpDialog Dialog(Picture, nullptr);
  Dialog.resize(520, Dialog.height());
  Dialog.show();
  // Half of the spare width lies on each side: (520 - 300) / 2 = 110.
  EXPECT_EQ(Dialog.PicPB->geometry(), QRect(110, 0, 300, 300));
  EXPECT_LE(Dialog.CancelBtn->geometry().right(), 520);
  EXPECT_GT(Dialog.CancelBtn->geometry().left(), Dialog.OKBtn->geometry().right());
  EXPECT_GE(Dialog.OKBtn->geometry().top(), 300);
}

#include "app/calendar/BracketBox.h"

#include <QImage>
#include <gtest/gtest.h>

// The bracket beside the keep-duration toggle: closed at the right, open at the left, over the
// middle half of the box.
TEST(BracketBoxTest, TheLineRunsAlongTheTopRightAndBottomOfTheMiddleHalf)
{
  TBracketBox box;
  box.resize(box.width(), 40);
  QImage image(box.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  box.render(&image);
  const QRgb line = qRgb(0x68, 0x68, 0x68);
  const int right = box.width() - 1;
  const struct
  {
    int X, Y;
    bool Drawn;
  } points[] = {
    {right, 20, true}, {1, 10, true}, {1, 29, true}, {0, 20, false}, {right, 2, false}, {right, 37, false},
  };
  for (const auto& p : points)
    EXPECT_EQ(image.pixel(p.X, p.Y) == line, p.Drawn) << p.X << "," << p.Y;
}

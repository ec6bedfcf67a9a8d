#include "controls/LinedSplitter.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

// The splitter under a panel: its handle is a band of the window's colour with a line one pixel
// high at its top that stands out from the band.
namespace
{
TEST(LinedSplitter, TheHandleIsABandWithADistinctLineAlongItsTop)
{
  TLinedSplitter Splitter(Qt::Vertical);
  Splitter.addWidget(new QLabel("grid"));
  Splitter.addWidget(new QLabel("notes"));
  Splitter.setHandleWidth(5);
  Splitter.resize(200, 120);
  QSplitterHandle* Handle = Splitter.handle(1);
  ASSERT_NE(Handle, nullptr);
  Handle->resize(200, 5);
  const QImage Image = Handle->grab().toImage();
  ASSERT_GE(Image.height(), 2);
  const QColor Band = Splitter.palette().color(QPalette::Window);
  for (int X : {0, Image.width() / 2, Image.width() - 1})
  {
    SCOPED_TRACE(X);
    EXPECT_NE(Image.pixelColor(X, 0), Band);
    EXPECT_LT(Image.pixelColor(X, 0).lightness(), Band.lightness());
    for (int Y = 1; Y < Image.height(); ++Y)
      EXPECT_EQ(Image.pixelColor(X, Y), Band) << Y;
  }
}
}  // namespace

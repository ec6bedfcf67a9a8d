#include "controls/PageRuler.h"

#include <QImage>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

// The ruler beside a note's page on a screen set to larger fonts: its thickness, its stop
// marks and how near the mouse grips a stop grow with the density, as the page's text does.
namespace
{
struct TDensityCase
{
  double PixelsPerInch;
  int Thickness;  // pixels across
  int Stops;      // stops after a press and release 5 pixels right of the one there
};

class PageRulerDensity : public testing::TestWithParam<TDensityCase>
{
};

TEST_P(PageRulerDensity, DrawsAndGripsItsStopsAtTheScreensDensity)
{
  const TDensityCase& param = GetParam();
  TSclRVRuler ruler(Qt::Horizontal);
  ruler.SetPixelsPerInch(param.PixelsPerInch);
  ruler.resize(400, ruler.height());
  ruler.SetPage(300, 20, 20);
  ruler.SetView(1, 0);
  ruler.SetIndents(0, 0, 0);
  ruler.SetTabs({QTextOption::Tab(100, QTextOption::LeftTab)});
  EXPECT_EQ(ruler.height(), param.Thickness);

  // A left stop's foot runs right from where the text aligns, along the ruler's lower edge.
  const QImage image = ruler.grab().toImage();
  const double scale = param.PixelsPerInch / 96.0;
  const int base = qRound(ruler.height() - 4 * scale);
  int foot = 0;
  for (int x = 110; x < 140; ++x)
    for (int y = base - 1; y <= base + 1; ++y)
      if (qGray(image.pixel(x, y)) < 100)
      {
        ++foot;
        break;
      }
  EXPECT_GE(foot, qRound(6 * scale) - 1);
  EXPECT_LE(foot, qRound(6 * scale) + 2);

  // A press 5 pixels beside the stop grips it where the mouse grips 4 pixels at 96 per inch;
  // otherwise it places a second stop.
  ruler.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ruler));
  const QPoint beside(125, ruler.height() - 3);
  QTest::mousePress(&ruler, Qt::LeftButton, Qt::NoModifier, beside);
  QTest::mouseRelease(&ruler, Qt::LeftButton, Qt::NoModifier, beside);
  EXPECT_EQ(ruler.Tabs().size(), param.Stops);
}

INSTANTIATE_TEST_SUITE_P(Densities, PageRulerDensity,
                         testing::Values(TDensityCase{96, 25, 2}, TDensityCase{144, 38, 1}),
                         [](const testing::TestParamInfo<TDensityCase>& info) {
                           return "At" + std::to_string(int(info.param.PixelsPerInch));
                         });
}  // namespace

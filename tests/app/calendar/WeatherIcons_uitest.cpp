/*
 * Checks the weather icons through the SVG text looked up for an icon name and the image rendered
 * from it at a given scale. The first test walks the whole name list, renders each name at two
 * scales, counts the painted pixels and saves a contact sheet. The second compares rendered images
 * so that two names cannot quietly share one picture, and the last expects an empty SVG and a null
 * image for unknown names.
 */
#include "app/calendar/WeatherIcons.h"

#include "TestSupport.h"
#include "services/weather/WeatherData.h"

#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

// The weather pictures: one for every icon name, drawn at the screen's scale, each form of a
// name its own.
namespace
{
// Pixels that are not fully transparent.
int Painted(const QImage& Image)
{
  // Adds up booleans, so a half transparent edge pixel counts as much as an opaque one.
  int Count = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      Count += qAlpha(Image.pixel(x, y)) > 0;
  return Count;
}

TEST(WeatherIconsTest, EveryIconNameHasAPictureAtEachScale)
{
  for (const QString& Name : WeatherIconNames)
  {
    EXPECT_TRUE(QSvgRenderer(WeatherIconSvg(Name)).isValid()) << Name.toStdString();
    for (const qreal Scale : {1.0, 1.5})
    {
      const QImage Image = WeatherIconImage(Name, Scale);
      const int Side = Scale == 1.0 ? 16 : 24;
      // The pixel bounds below are worked out from Side, so a wrong size ends the test here.
      ASSERT_EQ(Image.size(), QSize(Side, Side)) << Name.toStdString();
      // A shape, not a speck and not a filled square.
      const int Pixels = Painted(Image);
      // With integer division the lower bound is 25 of 256 pixels at scale 1 and 57 of 576 at 1.5.
      EXPECT_GT(Pixels, Side * Side / 10) << Name.toStdString() << " at " << Scale;
      EXPECT_LT(Pixels, Side * Side) << Name.toStdString() << " at " << Scale;
    }
  }
  // A sheet of every picture at both scales on a light and a dark ground, to look at.
  QImage Sheet(2 * 12 * 28, 7 * 28 * 2, QImage::Format_ARGB32);
  Sheet.fill(Qt::white);
  QPainter Painter(&Sheet);
  Painter.fillRect(QRect(Sheet.width() / 2, 0, Sheet.width() / 2, Sheet.height()), QColor(40, 40, 40));
  for (int i = 0; i < WeatherIconNames.size(); ++i)
    for (int Ground = 0; Ground < 2; ++Ground)
    {
      // Twelve names to a row, light ground left, dark right: index 13 on the dark ground lands at
      // x 336 + 28 + 2 = 366 and y 56 + 2 = 58. The sheet has seven rows, so a name past the 84th
      // would fall outside it.
      const QPoint At(Ground * 12 * 28 + (i % 12) * 28 + 2, (i / 12) * 56 + 2);
      Painter.drawImage(At, WeatherIconImage(WeatherIconNames[i], 1));
      Painter.drawImage(At + QPoint(0, 26), WeatherIconImage(WeatherIconNames[i], 1.5));
    }
  Painter.end();
  Sheet.save(ZelkTest::ArtifactPath("weather-icons.png"));
}

TEST(WeatherIconsTest, TheFormsOfANameAndNeighbouringNamesDiffer)
{
  for (const QString& Name : WeatherIconNames)
  {
    if (!Name.endsWith("_day"))
      continue;
    // Cuts off "_day", so "fair_day" becomes "fair" and its other two forms can be named.
    const QString Base = Name.chopped(4);
    const QImage Day = WeatherIconImage(Name);
    EXPECT_NE(Day, WeatherIconImage(Base + "_night")) << Base.toStdString();
    EXPECT_NE(Day, WeatherIconImage(Base + "_polartwilight")) << Base.toStdString();
    EXPECT_NE(WeatherIconImage(Base + "_night"), WeatherIconImage(Base + "_polartwilight")) << Base.toStdString();
  }
  const char* Pairs[][2] = {{"rain", "heavyrain"},  {"rain", "lightrain"},     {"rain", "sleet"},
                            {"snow", "sleet"},      {"rain", "rainandthunder"}, {"cloudy", "fog"},
                            {"fair_day", "partlycloudy_day"}};
  for (const auto& Pair : Pairs)
    EXPECT_NE(WeatherIconImage(Pair[0]), WeatherIconImage(Pair[1])) << Pair[0] << " " << Pair[1];
}

TEST(WeatherIconsTest, ANameThatIsNoIconHasNoPicture)
{
  // A name with forms is no icon without its suffix ("clearsky"), and one without forms is none
  // with it ("rain_day").
  for (const char* Name : {"", "dry", "hail", "clearsky", "rain_day", "tornado"})
  {
    EXPECT_TRUE(WeatherIconSvg(Name).isEmpty()) << Name;
    EXPECT_TRUE(WeatherIconImage(Name).isNull()) << Name;
  }
}
}

#include "VaultDesktop.h"

#include "NginxServer.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

// The weather forecast as a user meets it: the settings name a place and a forecast service
// (nginx on loopback playing it), the calendar comes up with Ctrl+1, the forecast is fetched
// once and its pictures stand on the days' captions; the pointer over a picture shows the day's
// weather as a hint.
namespace
{
const QString GeneralPath = "weatherapi/locationforecast/2.0/complete";

// Six-hour steps from today's midnight (local time) over four days: rain by day, clear nights.
QByteArray Forecast()
{
  QByteArray Steps;
  const QDateTime Midnight(QDate::currentDate(), QTime(0, 0));
  for (int i = 0; i < 16; ++i)
  {
    const QDateTime At = Midnight.addSecs(i * 6 * 3600).toUTC();
    const int Hour = Midnight.addSecs(i * 6 * 3600).time().hour();
    const bool Night = Hour < 6 || Hour >= 18;
    Steps += QString(R"({"time":"%1","data":{"instant":{"details":{"air_temperature":%2,"wind_speed":3,)"
                     R"("wind_from_direction":200,"relative_humidity":80}},"next_6_hours":{"summary":)"
                     R"({"symbol_code":"%3"},"details":{"precipitation_amount":1.2}}}},)")
               .arg(At.toString(Qt::ISODate))
               .arg(8 + i % 4)
               .arg(Night ? "clearsky_night" : "rain")
               .toUtf8();
  }
  Steps.chop(1);
  return R"({"properties":{"meta":{"updated_at":")" + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() +
         R"("},"timeseries":[)" + Steps + "]}}";
}

class CalendarWeatherOnDesktop : public TVaultDesktop
{
protected:
  // The whole scenario, in the light or the dark theme.
  void ForecastOnTheDaysAndItsHint(bool Dark);
  QByteArray AccessLog() const
  {
    QFile Log(FLogDir.File("access.log"));
    return Log.open(QIODevice::ReadOnly) ? Log.readAll() : QByteArray();
  }
  ZelkTest::TempDir FLogDir;
  ZelkTest::TNginxServer FWeb{"    access_log " + FLogDir.File("access.log").toUtf8() + ";\n"};
};

// The first pixel of the drops' blue inside Area of a screenshot, or a null point.
QPoint FindDrops(const QImage& Shot, const QRect& Area)
{
  for (int y = Area.top(); y < Area.bottom(); ++y)
    for (int x = Area.left(); x < Area.right(); ++x)
    {
      const QColor Pixel = Shot.pixelColor(x, y);
      if (std::abs(Pixel.red() - 0x1f) < 20 && std::abs(Pixel.green() - 0x78) < 20 && std::abs(Pixel.blue() - 0xd1) < 20)
        return {x, y};
    }
  return {};
}
}

void CalendarWeatherOnDesktop::ForecastOnTheDaysAndItsHint(bool Dark)
{
  FWeb.AddFile(GeneralPath, Forecast());
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "16");
  if (Dark)
    SetSetting("Options", "Theme", "1");
  SetSetting("Weather", "Show", "1");
  SetSetting("Weather", "Lat", "59.9139");
  SetSetting("Weather", "Lng", "10.7522");
  SetSetting("Weather", "GeneralHost", "http://" + FWeb.Host());
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  Keys("ctrl+1");
  // The several-days layout: today and the days after it, each caption with its picture.
  Keys("alt+2");
  ASSERT_TRUE(WaitUntil([&] { return AccessLog().contains(GeneralPath.toUtf8()); }, 20000))
    << VaultLog().toStdString();
  Pause(1500);
  const QImage Days = Shot("days-weather");
  EXPECT_EQ(AccessLog().count(GeneralPath.toUtf8()), 1);

  // The pointer over the first picture of the captions shows the day's weather.
  const QRect Client = this->Client(MainWindow());
  const QPoint Drops = FindDrops(Days, QRect(Client.left() + Client.width() / 4, Client.top(), Client.width() * 3 / 4,
                                              Client.height() / 3));
  ASSERT_FALSE(Drops.isNull()) << "no weather picture on the captions";
  Xdotool({"mousemove", QString::number(Drops.x()), QString::number(Drops.y() - 3)});
  Pause(400);
  Xdotool({"mousemove", QString::number(Drops.x() + 1), QString::number(Drops.y() - 2)});
  Pause(2500);
  const QImage Hint = Shot("days-weather-hint");
  // The hint box covers the area under the pointer, which was the planner's before: on either
  // side of it, as a picture near the screen's right edge (the last day shown) has its hint
  // to the left.
  const QRect Under(Drops.x() - 120, Drops.y() + 10, 240, 60);
  EXPECT_NE(Days.copy(Under), Hint.copy(Under));

  // The month layout shows the pictures in the days' cells; a resized window keeps them.
  Keys("alt+4");
  Pause(1000);
  Shot("month-weather");
  ShrinkThenMaximise(MainWindow());
  EXPECT_EQ(AccessLog().count(GeneralPath.toUtf8()), 1) << "the cache answers while the forecast is fresh";
}

TEST_F(CalendarWeatherOnDesktop, TheForecastStandsOnTheDaysAndItsHintOverThem)
{
  ForecastOnTheDaysAndItsHint(false);
}

TEST_F(CalendarWeatherOnDesktop, TheForecastInTheDarkTheme)
{
  ForecastOnTheDaysAndItsHint(true);
}

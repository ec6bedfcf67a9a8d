#pragma once

#include "TestSupport.h"
#include "foundation/core/Clock.h"
#include "foundation/settings/Params.h"

#include <QDateTime>
#include <mutex>

// A cached general forecast for the calendar's weather tests: six-hour steps from today's
// midnight (UTC) for three days, rain by day and clear nights, 10 °C rising a degree a step;
// the [Weather] settings show it for a place in Oslo, offline, so nothing goes out.
namespace ZelkTest
{
inline void UseCachedForecast(const TempDir& Dir)
{
  QByteArray Steps;
  const QDateTime Midnight(Clock::Today(), QTime(0, 0), Qt::UTC);
  for (int i = 0; i < 12; ++i)
  {
    const QDateTime At = Midnight.addSecs(i * 6 * 3600);
    const bool Night = At.time().hour() < 6 || At.time().hour() >= 18;
    Steps += QString(R"({"time":"%1","data":{"instant":{"details":{"air_temperature":%2,"wind_speed":3}},)"
                     R"("next_6_hours":{"summary":{"symbol_code":"%3"}}}},)")
               .arg(At.toString(Qt::ISODate))
               .arg(10 + i)
               .arg(Night ? "clearsky_night" : "rain")
               .toUtf8();
  }
  Steps.chop(1);
  WriteFile(Dir.File("weather.json"), R"({"properties":{"meta":{"updated_at":")" +
                                        Midnight.toString(Qt::ISODate).toUtf8() + R"("},"timeseries":[)" + Steps +
                                        "]}}");
  Params::Mail.Offline = true;
  std::lock_guard Lock(Params::WeatherLock());
  Params::Weather.Show = true;
  Params::Weather.Lat = 59.91;
  Params::Weather.Lng = 10.75;
  Params::Weather.File = Dir.File("weather.json");
  Params::Weather.PlacesFile = Dir.File("places.txt");
}
}  // namespace ZelkTest

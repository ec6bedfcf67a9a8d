/*
 * Times two separate costs of weather data: parsing an answer, and querying data that is already
 * parsed. Two generators build JSON texts with varying but repeatable values, so runs stay
 * comparable. The first benchmark parses the general format into a new object on each iteration,
 * while the second parses the German format once and times only the day queries. Both generators
 * start at midnight UTC on 10 March 2026, the date from which the queries count.
 */
#include "services/weather/WeatherData.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

// Reading a forecast and summing up its days, as the calendar does on every answer and at every
// repaint of its captions: a 10-day answer of the general service (hourly for 60 hours, then
// every six hours, every member present) read within 2 ms, and the day summaries of 14 days of
// an hourly German forecast within 0.5 ms.

namespace
{
// Gives 90 steps: 60 hourly ones cover the first 60 hours, and the remaining 180 hours take 30
// steps of six hours. The end time itself is excluded.
QByteArray GeneralTenDays()
{
  QByteArray Steps;
  QDateTime Time(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC);
  const QDateTime End = Time.addDays(10);
  for (int i = 0; Time < End; ++i)
  {
    // The placeholders fill in parts of numbers: step 37 gets pressure 1012.7, temperature 7.4,
    // cloud cover 37.2 and wind direction 217.1.
    Steps += QString(R"({"time":"%1","data":{"instant":{"details":{"air_pressure_at_sea_level":1012.%2,
"air_temperature":%3.4,"cloud_area_fraction":%4.2,"relative_humidity":71.%2,"wind_from_direction":21%2.1,
"wind_speed":3.%2}},"next_12_hours":{"summary":{"symbol_code":"partlycloudy_day"},"details":{}},
"next_1_hours":{"summary":{"symbol_code":"lightrain"},"details":{"precipitation_amount":0.%2}},
"next_6_hours":{"summary":{"symbol_code":"rain"},"details":{"air_temperature_max":9.1,"air_temperature_min":2.3,
"precipitation_amount":1.%2,"probability_of_precipitation":40.0}}}},)")
               .arg(Time.toString(Qt::ISODate))
               .arg(i % 10)
               .arg(i % 15)
               .arg(i % 100)
               .toUtf8();
    Time = Time.addSecs(i < 60 ? 3600 : 6 * 3600);
  }
  // Drops the comma after the last step, which JSON doesn't allow before the closing bracket.
  Steps.chop(1);
  return R"({"type":"Feature","geometry":{"type":"Point","coordinates":[10.7522,59.9139,20]},"properties":{"meta":
{"updated_at":"2026-03-10T08:00:00Z","units":{"air_temperature":"celsius"}},"timeseries":[)" +
         Steps + "]}}";
}

// Gives 336 hourly entries. The condition changes every hour, so each day mixes all five; entry
// 23, for example, has "fog", a temperature of -2.5 and precipitation of 0.3.
QByteArray GermanFourteenDays()
{
  static const char* Conditions[] = {"dry", "rain", "snow", "fog", "sleet"};
  QByteArray Steps;
  QDateTime Time(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC);
  for (int i = 0; i < 14 * 24; ++i, Time = Time.addSecs(3600))
    Steps += QString(R"({"timestamp":"%1","precipitation":0.%2,"pressure_msl":1012.%2,"sunshine":%3,
"temperature":%4.5,"wind_direction":%5,"wind_speed":12.%2,"cloud_cover":%6,"dew_point":1.%2,
"relative_humidity":%6,"visibility":25000,"wind_gust_speed":20.%2,"condition":"%7","icon":"partly-cloudy-day"},)")
               .arg(Time.toString(Qt::ISODate))
               .arg(i % 10)
               .arg(i % 60)
               .arg(i % 20 - 5)
               .arg(i % 360)
               .arg(i % 100)
               .arg(Conditions[i % 5])
               .toUtf8();
  Steps.chop(1);
  return R"({"weather":[)" + Steps + R"(],"sources":[]})";
}

void BM_WeatherParseGeneralTenDays(benchmark::State& state)
{
  const QByteArray Answer = GeneralTenDays();
  for (auto _ : state)
  {
    // A new object for each pass, so no pass starts with the steps of the one before.
    TWeatherData Data;
    Data.Parse(Answer);
    benchmark::DoNotOptimize(Data.Count());
  }
  // Parses once more after the timed loop, only to report the number of steps read.
  state.counters["steps"] = [&] {
    TWeatherData Data;
    Data.Parse(Answer);
    return Data.Count();
  }();
}
BENCHMARK(BM_WeatherParseGeneralTenDays)->Unit(benchmark::kMicrosecond);

void BM_WeatherDaySummariesFourteenDays(benchmark::State& state)
{
  TWeatherData Data;
  // Parsed outside the loop, so the time is that of the queries alone.
  Data.ParseDE(GermanFourteenDays());
  const TDateTime First = TDateTime::FromQDate(QDate(2026, 3, 10));
  for (auto _ : state)
  {
    double Sum = 0;
    for (int Day = 0; Day < 14; ++Day)
    {
      const TDateTime Date = First + Day;
      // Eight queries per day, 112 per iteration. Adding up such unlike values means nothing in
      // itself; it only keeps each result in use.
      Sum += Data.DEGetDayTemperature(Date) + Data.DEGetNightTemperature(Date) + Data.DEGetRelativeHumidity(Date) +
             Data.GetPrecipitation(Date) + Data.DEGetDayDescrIndex(Date) + Data.DEGetNightDescrIndex(Date) +
             Data.DEGetIcon(Date).size() + (Data.DEGetDayData(Date) != nullptr);
    }
    benchmark::DoNotOptimize(Sum);
  }
}
BENCHMARK(BM_WeatherDaySummariesFourteenDays)->Unit(benchmark::kMicrosecond);
}

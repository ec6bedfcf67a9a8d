/*
 * Feeds small hand-written forecasts in the general, German and US formats to the parsers and
 * checks what the calendar's day functions make of them. Each function gets the parsed data, the
 * day or moment asked about and, for icons and hints, the present moment, which decides whether a
 * day is past, today or later. The time zone is fixed to UTC, so the hours in the forecasts and
 * those passed in by the tests are the same.
 */
#include "app/calendar/WeatherDays.h"

#include "ScopedTimeZone.h"
#include "services/weather/WeatherData.h"

#include <gtest/gtest.h>

// What the calendar shows of a forecast for a day: the icon of its captions, today's
// temperature and the weather hint's values, for the general, German and US forecasts.
namespace
{
// Gives a moment in March 2026, the month that all the forecasts here cover.
TDateTime At(int Day, int Hour, int Minute = 0)
{
  return TDateTime::FromQDate(QDate(2026, 3, Day), QTime(Hour, Minute));
}

// A general forecast: steps every six hours from 10 March 00:00 to 12 March 18:00, the night
// steps with night icons.
TWeatherData GeneralForecast()
{
  QByteArray Steps;
  for (int Day = 10; Day <= 12; ++Day)
    for (int Hour = 0; Hour < 24; Hour += 6)
    {
      // Of the hours 0, 6, 12 and 18, the first and the last count as night.
      const bool Night = Hour < 6 || Hour >= 18;
      // Every step has a temperature that tells where it came from: the day plus the number of the
      // step. 10 March 12:00 gives 10 + 12 / 6 = 12, and 11 March 18:00 gives 14.
      Steps += QString(R"({"time":"2026-03-%1T%2:00:00Z","data":{"instant":{"details":{"air_temperature":%3,
        "wind_speed":4.5,"wind_from_direction":90,"relative_humidity":70}},"next_6_hours":{"summary":
        {"symbol_code":"%4"},"details":{"precipitation_amount":1.5}}}},)")
                 .arg(Day)
                 .arg(Hour, 2, 10, QChar('0'))
                 .arg(Day + Hour / 6)
                 .arg(Night ? "partlycloudy_night" : Day == 11 ? "rain" : "fair_day")
                 .toUtf8();
    }
  // Each step ends with a comma, and JSON allows none after the last element of an array.
  Steps.chop(1);
  TWeatherData Data;
  Data.Parse(R"({"properties":{"meta":{"updated_at":"2026-03-10T00:00:00Z"},"timeseries":[)" + Steps + "]}}");
  return Data;
}

class WeatherDaysTest : public ::testing::Test
{
protected:
  // The forecasts give their times in UTC while At builds local ones. In another zone the steps
  // would shift by hours, and some would fall on another day.
  ZelkTest::ScopedTimeZone FZone{"UTC"};
};

TEST_F(WeatherDaysTest, TheDayIconIsTheMomentsTodayAndTheDaysPlainFormLater)
{
  const TWeatherData Data = GeneralForecast();
  // For today this moment counts and not the hour of the day asked about: 20:00 lies in the 18:00
  // step with its night icon, though the case passes 8:00, which would lie in a daytime step.
  const TDateTime Evening = At(10, 20);
  const struct
  {
    TDateTime Day;
    const char* Icon;
  } Cases[] = {
    {At(9, 12), ""},                     // past days show none
    {At(10, 8), "partlycloudy_night"},   // today: the step at the moment, as it is
    {At(11, 0), "rain"},                 // later: noon's icon
    {At(12, 0), "fair_day"},
    {At(13, 0), ""},                     // beyond the forecast
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(WeatherDayIconName(Data, Case.Day, Evening), Case.Icon) << Case.Day.Value();

  // A night icon at noon of a later day is shown in its day form.
  TWeatherData Night;
  Night.Parse(R"({"properties":{"timeseries":[{"time":"2026-03-11T12:00:00Z","data":{"next_1_hours":
    {"summary":{"symbol_code":"clearsky_night"}}}},{"time":"2026-03-11T13:00:00Z","data":{}}]}})");
  EXPECT_EQ(WeatherDayIconName(Night, At(11, 0), Evening), "clearsky_day");
}

TEST_F(WeatherDaysTest, GermanDaysTakeTheirConditionsIcon)
{
  TWeatherData Data;
  Data.ParseDE(R"({"weather":[{"timestamp":"2026-03-11T13:00:00+00:00","condition":"snow","icon":"cloudy"},
    {"timestamp":"2026-03-12T13:00:00+00:00","condition":"dry","icon":"clear-night"}]})");
  // The condition wins over the icon where it says something: "snow" is shown although the icon is
  // "cloudy".
  EXPECT_EQ(WeatherDayIconName(Data, At(11, 0), At(10, 9)), "snow");
  // "dry" names no weather to draw, so the forecast's icon is used. Unlike the general forecast's,
  // it keeps its night form on a later day.
  EXPECT_EQ(WeatherDayIconName(Data, At(12, 0), At(10, 9)), "clearsky_night");
  EXPECT_EQ(WeatherDayIconName(Data, At(13, 0), At(10, 9)), "");
}

TEST_F(WeatherDaysTest, TodaysTemperatureIsRoundedAndConvertedForUSUnits)
{
  const TWeatherData Data = GeneralForecast();
  // 13:00 lies in the 12:00 step, whose temperature is 10 + 2 = 12.
  EXPECT_EQ(WeatherTemperatureText(Data, At(10, 13), 0), QString("12°"));
  // With 1 the text is in Fahrenheit: 12 * 9 / 5 + 32 = 53.6, rounded to 54.
  EXPECT_EQ(WeatherTemperatureText(Data, At(10, 13), 1), QString("54°"));
  EXPECT_EQ(WeatherTemperatureText(Data, At(9, 13), 0), QString());

  // A US forecast is already in Fahrenheit.
  TWeatherData US;
  US.ParseUS(R"({"properties":{"periods":[{"startTime":"2026-03-10T06:00:00Z","temperature":54,
    "temperatureUnit":"F","iconId":"fair_day"},{"startTime":"2026-03-10T18:00:00Z","temperature":31,
    "temperatureUnit":"F","iconId":"fair_night"}]}})");
  // 13:00 lies in the period that began at 06:00. Its 54 must come out unchanged, as converting it
  // again would give 129.
  EXPECT_EQ(WeatherTemperatureText(US, At(10, 13), 1), QString("54°"));
}

TEST_F(WeatherDaysTest, TheHintReadsTheDayAndTheFollowingNight)
{
  const TWeatherData Data = GeneralForecast();
  // A later day: 15:00 of the day and 03:00 of the next.
  const std::optional<TDayForecast> Later = WeatherDayForecast(Data, At(11, 0), At(10, 8));
  ASSERT_TRUE(Later);
  // 15:00 lies in the 12:00 step of 11 March, hence the day plus 2.
  EXPECT_EQ(Later->DayTemperature, 11 + 2);
  EXPECT_EQ(Later->DayDescription, WeatherDescrNames.indexOf("rain"));
  // 03:00 lies in the 00:00 step of 12 March, so the value is the next day's number with nothing
  // added.
  EXPECT_EQ(Later->NightTemperature, 12);
  // The description is looked up without the icon's night ending.
  EXPECT_EQ(Later->NightDescription, WeatherDescrNames.indexOf("partlycloudy"));
  EXPECT_EQ(Later->WindSpeed, 4.5);
  EXPECT_EQ(Later->WindDirection, 90);
  // The forecast gives percent and the hint a fraction, so 70 becomes 0.7.
  EXPECT_DOUBLE_EQ(Later->Humidity, 0.7);
  EXPECT_EQ(Later->Precipitation, 1.5);
  // The last step is on 12 March, so there is nothing to show for the 14th and the result is
  // empty.
  EXPECT_FALSE(WeatherDayForecast(Data, At(14, 0), At(10, 8)));

  TWeatherData German;
  German.ParseDE(R"({"weather":[{"timestamp":"2026-03-11T10:00:00+00:00","temperature":8,"wind_speed":12},
    {"timestamp":"2026-03-11T13:00:00+00:00","temperature":10,"condition":"rain","relative_humidity":80,
     "wind_speed":14,"wind_direction":270,"precipitation":0.7},
    {"timestamp":"2026-03-12T02:00:00+00:00","temperature":-2,"condition":"snow"}]})");
  const std::optional<TDayForecast> Day = WeatherDayForecast(German, At(11, 0), At(10, 8));
  ASSERT_TRUE(Day);
  // Of the two entries for 11 March the one at 13:00 is taken: 10 degrees and wind 14, not the 8
  // and 12 from 10:00. The night comes from 02:00 of the next day.
  EXPECT_EQ(Day->DayTemperature, 10);
  EXPECT_EQ(Day->NightTemperature, -2);
  EXPECT_EQ(Day->DayDescription, 29);
  EXPECT_EQ(Day->NightDescription, 37);
  EXPECT_EQ(Day->WindSpeed, 14);
  EXPECT_EQ(Day->WindDirection, 270);
  EXPECT_DOUBLE_EQ(Day->Humidity, 0.8);
  EXPECT_DOUBLE_EQ(Day->Precipitation, 0.7);
  EXPECT_FALSE(WeatherDayForecast(German, At(14, 0), At(10, 8)));
}

TEST_F(WeatherDaysTest, AUSHintTakesTheFirstDayPeriodInCelsius)
{
  TWeatherData US;
  US.ParseUS(R"({"properties":{"periods":[
    {"startTime":"2026-03-10T18:00:00Z","isDaytime":false,"temperature":32,"temperatureUnit":"F","iconId":"fair_night"},
    {"startTime":"2026-03-11T06:00:00Z","isDaytime":true,"temperature":50,"temperatureUnit":"F","iconId":"rain"},
    {"startTime":"2026-03-11T18:00:00Z","isDaytime":false,"temperature":23,"temperatureUnit":"F","iconId":"snow"},
    {"startTime":"2026-03-12T06:00:00Z","isDaytime":true,"temperature":60,"temperatureUnit":"F","iconId":"fair_day"}]}})");
  // This evening's hint shows tomorrow's day and night.
  const std::optional<TDayForecast> Tonight = WeatherDayForecast(US, At(10, 0), At(10, 20));
  ASSERT_TRUE(Tonight);
  // The first period is a night and is passed over. The first day period has 50 °F, and (50 - 32)
  // * 5 / 9 = 10.
  EXPECT_DOUBLE_EQ(Tonight->DayTemperature, 10);
  EXPECT_EQ(Tonight->DayDescription, WeatherDescrNames.indexOf("rain"));
  // The night is the one after that day, 23 °F or -5 °C, and not the present evening, whose 32 °F
  // would give 0.
  EXPECT_DOUBLE_EQ(Tonight->NightTemperature, -5);
  EXPECT_EQ(Tonight->NightDescription, WeatherDescrNames.indexOf("snow"));
}
}

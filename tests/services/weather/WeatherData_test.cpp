/*
 * Feeds small JSON answers to the general, German and US readers of TWeatherData and compares the
 * steps they leave behind. The builders below supply the text and At the expected moments. Time
 * lookups and day summaries work on the list of steps a reader has filled, so their tests parse an
 * answer first and then ask about moments or dates. The US reader can also take a cache file name
 * and a source for a general forecast, both set before the call, from which it derives missing
 * icons and writes them back.
 */
#include "services/weather/WeatherData.h"

#include "ScopedTimeZone.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

// The forecast readers of the three services and the day summaries drawn from them, on
// answers written by hand in each service's format. Times are read in UTC so that a step's
// start is the text's.
namespace
{
// All expected moments lie in March 2026. The value carries no zone, so it equals a parsed time
// only because the fixture sets UTC.
TDateTime At(int Day, int Hour, int Minute = 0)
{
  return TDateTime::FromQDate(QDate(2026, 3, Day), QTime(Hour, Minute));
}

// Extra lands inside "data", right after the closed "instant" object, so it must start with a
// comma of its own, as in ,"next_6_hours":{...}. The temperature is 5.5 in each step built here,
// which the lookup test relies on.
QByteArray GeneralStep(const char* Time, const char* Extra = "")
{
  return QByteArray(R"({"time":")") + Time + R"(","data":{"instant":{"details":{"air_temperature":5.5}})" + Extra +
         "}}";
}

// The update time is fixed at 08:00 UTC on March 10. Steps are joined in the order given, and the
// lookups take a step's end from the one after it, so callers pass them in ascending time.
QByteArray GeneralAnswer(const QList<QByteArray>& Steps)
{
  return R"({"type":"Feature","properties":{"meta":{"updated_at":"2026-03-10T08:00:00Z"},"timeseries":[)" +
         Steps.join(',') + "]}}";
}

// A German step at a time with the members given ("temperature":4 unless given).
QByteArray GermanStep(const char* Time, const char* Members = R"("temperature":4)")
{
  return QByteArray(R"({"timestamp":")") + Time + R"(",)" + Members + "}";
}

QByteArray GermanAnswer(const QList<QByteArray>& Steps)
{
  return R"({"weather":[)" + Steps.join(',') + R"(],"sources":[]})";
}

class WeatherDataTest : public ::testing::Test
{
protected:
  // A fixture object is built anew for each test, so the zone is set before the test's body parses
  // anything.
  ZelkTest::ScopedTimeZone FZone{"UTC"};
};

TEST_F(WeatherDataTest, NameListsHoldTheDescriptionsAndTheIconsWithTheirDayAndNightForms)
{
  // Positions are checked as well as sizes, because the description lookups return an index into
  // this list: 41 for "dry" comes back in the day summary test.
  ASSERT_EQ(WeatherDescrNames.size(), 43);
  EXPECT_EQ(WeatherDescrNames.indexOf("fog"), 3);
  EXPECT_EQ(WeatherDescrNames.indexOf("rain"), 29);
  EXPECT_EQ(WeatherDescrNames.indexOf("dry"), 41);
  EXPECT_EQ(WeatherDescrNames.indexOf("hail"), 42);
  ASSERT_EQ(WeatherIconNames.size(), 83);
  EXPECT_EQ(WeatherIconNames.mid(0, 5),
            QStringList({"clearsky_day", "clearsky_night", "clearsky_polartwilight", "cloudy", "fair_day"}));
  EXPECT_EQ(WeatherIconNames.last(), "snowshowersandthunder_polartwilight");
  // "dry" is a description without an icon, while "heavyrain" has a plain form and
  // "heavyrainshowers" has day and night forms.
  EXPECT_FALSE(WeatherIconNames.contains("dry"));
  EXPECT_TRUE(WeatherIconNames.contains("heavyrainshowers_night"));
  EXPECT_TRUE(WeatherIconNames.contains("heavyrain"));
}

TEST_F(WeatherDataTest, TheGeneralAnswerFillsEachStepFromTheMembersPresent)
{
  TWeatherData Data;
  // The three forecast windows carry different icons and amounts (cloudy; lightrain with 0.4; rain
  // with 2.5), so a value read from the wrong window shows up. The 12-hour window stands before
  // the 1-hour one, so the reading can't depend on ascending order.
  Data.Parse(GeneralAnswer(
    {R"({"time":"2026-03-10T09:00:00Z","data":{"instant":{"details":{"air_pressure_at_sea_level":1012.5,
        "air_temperature":7.1,"cloud_area_fraction":80,"relative_humidity":65.2,"wind_from_direction":210,
        "wind_speed":3.4}},"next_12_hours":{"summary":{"symbol_code":"cloudy"}},
        "next_1_hours":{"summary":{"symbol_code":"lightrain"},"details":{"precipitation_amount":0.4}},
        "next_6_hours":{"summary":{"symbol_code":"rain"},"details":{"precipitation_amount":2.5,
        "air_temperature_min":5,"air_temperature_max":8,"probability_of_precipitation":70}}}})",
     GeneralStep("2026-03-10T10:00:00Z")}));
  EXPECT_EQ(Data.FUpdatedAt, At(10, 8));
  ASSERT_EQ(Data.Count(), 2);
  const TWeatherTimeData& First = *Data.Steps()[0];
  EXPECT_EQ(First.FDateTime, At(10, 9));
  EXPECT_EQ(First.FAirPressure, 1012.5);
  EXPECT_EQ(First.FAirTemperature, 7.1);
  EXPECT_EQ(First.FCloudAreaFraction, 80);
  EXPECT_EQ(First.FRelativeHumidity, 65.2);
  EXPECT_EQ(First.FWindFromDirection, 210);
  EXPECT_EQ(First.FWindSpeed, 3.4);
  EXPECT_EQ(First.FNext12HoursIcon, "cloudy");
  EXPECT_EQ(First.FNext1HourIcon, "lightrain");
  EXPECT_EQ(First.FNext1HourPrecAmmount, 0.4);
  EXPECT_EQ(First.FNext6HoursIcon, "rain");
  EXPECT_EQ(First.FNext6HoursPrecAmmount, 2.5);
  EXPECT_EQ(First.FNext6HoursMinAirTemperature, 5);
  EXPECT_EQ(First.FNext6HoursMaxAirTemperature, 8);
  EXPECT_EQ(First.FNext6HoursPrecProb, 70);
  // A step without the optional parts keeps their initial values.
  const TWeatherTimeData& Second = *Data.Steps()[1];
  // GeneralStep gives only a temperature, so the icon stays empty and the amount 0. The German
  // reader marks a missing amount with -1 instead.
  EXPECT_EQ(Second.FAirTemperature, 5.5);
  EXPECT_EQ(Second.FNext6HoursIcon, "");
  EXPECT_EQ(Second.FNext1HourPrecAmmount, 0);
  EXPECT_FALSE(Data.FIsDEData || Data.FIsUSData);
}

TEST_F(WeatherDataTest, AnswersThatAreNoForecastGiveAnEmptyOne)
{
  // 100,000 nested arrays: a parser that recursed without a limit could run out of stack here.
  const QByteArray Deep = QByteArray(100000, '[') + QByteArray(100000, ']');
  // The last text has a wrong type for the US reader's periods and the German reader's weather,
  // and its timeseries is null and outside properties. It is valid JSON, so the readers must check
  // types and not just the syntax.
  const QByteArray Texts[] = {"", "not json", "<html>503</html>", "[]", "{\"properties\":7}", Deep,
                              R"({"properties":{"periods":"x"},"weather":{"a":1},"timeseries":null})"};
  for (const QByteArray& Text : Texts)
    for (int Reader = 0; Reader < 3; ++Reader)
    {
      TWeatherData Data;
      // Reader 0 is the general one, 1 the German and 2 the US one. Each text goes through all
      // three on a fresh object.
      Reader == 0 ? Data.Parse(Text) : Reader == 1 ? Data.ParseDE(Text) : Data.ParseUS(Text);
      EXPECT_EQ(Data.Count(), 0) << Reader << " " << Text.left(40).constData();
      // The update time is compared with its default only for texts that don't begin with a brace;
      // for the objects only the step count is checked.
      if (!Text.startsWith('{'))
      {
        EXPECT_EQ(Data.FUpdatedAt, TDateTime()) << Reader << " " << Text.left(40).constData();
      }
    }
}

TEST_F(WeatherDataTest, ATimeThatIsNoTimeEndsTheReadingWithTheStepsBeforeIt)
{
  TWeatherData Data;
  // The bad time is in the middle: the good 11:00 step after it is not read either, which leaves
  // one step and not two.
  Data.Parse(GeneralAnswer({GeneralStep("2026-03-10T09:00:00Z"), GeneralStep("2026-03-10T1x:00:00Z"),
                            GeneralStep("2026-03-10T11:00:00Z")}));
  EXPECT_EQ(Data.Count(), 1);
  // The same object is parsed again. A count of 1 also shows that a new parse replaces the earlier
  // steps, since adding to them would give 2.
  Data.ParseDE(GermanAnswer({GermanStep("2026-03-10T09:00:00+00:00"), GermanStep("yesterday")}));
  EXPECT_EQ(Data.Count(), 1);
}

TEST_F(WeatherDataTest, TheGermanAnswerMarksMissingValuesAndMapsItsIcons)
{
  TWeatherData Data;
  // The first step has all members but a null temperature, the second mixes null and absent
  // members, and the third has an icon name with no counterpart.
  Data.ParseDE(GermanAnswer(
    {GermanStep("2026-03-10T10:00:00+01:00",
                R"("precipitation":0.3,"pressure_msl":1010.1,"sunshine":30,"temperature":null,"wind_direction":200,
                   "wind_speed":12.5,"cloud_cover":75,"dew_point":2.1,"relative_humidity":81,"visibility":25000,
                   "wind_gust_speed":30.2,"condition":"rain","icon":"partly-cloudy-night")"),
     GermanStep("2026-03-10T11:00:00+00:00", R"("icon":"wind","condition":null,"visibility":null)"),
     GermanStep("2026-03-10T12:00:00+00:00", R"("icon":"tornado")")}));
  ASSERT_EQ(Data.Count(), 3);
  EXPECT_TRUE(Data.FIsDEData);
  const TWeatherTimeData& First = *Data.Steps()[0];
  EXPECT_EQ(First.FDateTime, At(10, 9));  // the offset applied
  EXPECT_EQ(First.FAirTemperature, TWeatherTimeData::NoTemperature);
  EXPECT_EQ(First.FNext1HourPrecAmmount, 0.3);
  EXPECT_EQ(First.FAirPressure, 1010.1);
  EXPECT_EQ(First.FSunshine, 30);
  EXPECT_EQ(First.FWindFromDirection, 200);
  EXPECT_EQ(First.FWindSpeed, 12.5);
  // Percentages of the German answer are stored as fractions, 75 as 0.75, whereas the general
  // reader keeps 80 as 80. Code that uses these fields has to know which reader filled them.
  EXPECT_DOUBLE_EQ(First.FCloudAreaFraction, 0.75);
  EXPECT_EQ(First.FDewPoint, 2.1);
  EXPECT_DOUBLE_EQ(First.FRelativeHumidity, 0.81);
  EXPECT_EQ(First.FVisibility, 25000);
  EXPECT_EQ(First.FWindGust, 30.2);
  EXPECT_EQ(First.FCondition, "rain");
  EXPECT_EQ(First.FNext1HourIcon, "partlycloudy_night");
  const TWeatherTimeData& Second = *Data.Steps()[1];
  // "wind" has no icon of its own and is mapped to the one for fog.
  EXPECT_EQ(Second.FNext1HourIcon, "fog");
  EXPECT_EQ(Second.FCondition, "");
  // Null and absent give the same mark: visibility is null here and humidity is absent, and both
  // become -1. Temperature and dew point use NoTemperature instead, as -1 is a real temperature.
  EXPECT_EQ(Second.FVisibility, -1);
  EXPECT_EQ(Second.FDewPoint, TWeatherTimeData::NoTemperature);
  EXPECT_EQ(Second.FRelativeHumidity, -1);
  EXPECT_EQ(Second.FNext1HourPrecAmmount, -1);
  EXPECT_EQ(Data.Steps()[2]->FNext1HourIcon, "");

  // The names are matched with their case, so "Rain" gives nothing. An unknown or empty name gives
  // an empty string, not a default icon.
  const struct
  {
    const char* Icon;
    const char* Stored;
  } Icons[] = {{"clear-day", "clearsky_day"},     {"clear-night", "clearsky_night"},
               {"partly-cloudy-day", "partlycloudy_day"}, {"cloudy", "cloudy"},
               {"fog", "fog"},                     {"rain", "rain"},
               {"sleet", "sleet"},                 {"snow", "snow"},
               {"hail", "heavysleet"},             {"thunderstorm", "rainandthunder"},
               {"Rain", ""},                       {"", ""}};
  for (const auto& Case : Icons)
    EXPECT_EQ(WeatherDEIconName(Case.Icon), Case.Stored) << Case.Icon;
}

TEST_F(WeatherDataTest, TimeLookupFindsTheStepThatContainsTheMoment)
{
  TWeatherData One;
  One.Parse(GeneralAnswer({GeneralStep("2026-03-10T09:00:00Z")}));
  // A step ends where the next one starts. The last step has no end, so a forecast of a single
  // step contains no moment, not even its own start.
  EXPECT_EQ(One.GetTimeData(At(10, 9)), nullptr);

  TWeatherData Data;
  Data.Parse(GeneralAnswer({GeneralStep("2026-03-10T09:00:00Z"), GeneralStep("2026-03-10T10:00:00Z"),
                            GeneralStep("2026-03-10T12:00:00Z")}));
  const struct
  {
    // Starts are inclusive and ends exclusive: 10:59 would still be in the second step, 11:59 is
    // too because that step lasts until 12:00, and 12:00 itself falls to the last step, which
    // contains nothing.
    TDateTime Moment;
    int Step;  // -1: none
  } Cases[] = {{At(10, 8, 59), -1}, {At(10, 9), 0},      {At(10, 9, 59), 0}, {At(10, 10), 1},
               {At(10, 11, 59), 1}, {At(10, 12), -1},    {At(11, 0), -1}};
  for (const auto& Case : Cases)
  {
    const TWeatherTimeData* Found = Data.GetTimeData(Case.Moment);
    // Addresses are compared: the lookup hands out the step held by Data, so the pointer is good
    // only as long as that step is.
    EXPECT_EQ(Found, Case.Step < 0 ? nullptr : Data.Steps()[Case.Step].get()) << Case.Moment.Value();
  }
  EXPECT_EQ(Data.GetTimeTemperature(At(10, 9, 30)), 5.5);
  EXPECT_EQ(Data.GetTimeTemperature(At(10, 12)), TWeatherTimeData::NoTemperature);
}

TEST_F(WeatherDataTest, DaySummariesReadTheirWindowsOfTheDay)
{
  TWeatherData Data;
  // The values at the edges are there to be left out. The -9 at 05:00 is in neither the day nor
  // the night of March 10, and the -5 at 06:00 belongs to March 11. Precipitation adds 1 + 0.5 + 2
  // = 3.5, without the 5 before the first 06:00 and the 7 at the second. The clear-day icon at
  // 06:00 is too early for the icon's window.
  Data.ParseDE(GermanAnswer({
    GermanStep("2026-03-10T05:00:00Z", R"("temperature":-9,"relative_humidity":90,"precipitation":5)"),
    GermanStep("2026-03-10T06:00:00Z", R"("temperature":2,"precipitation":1,"icon":"clear-day")"),
    GermanStep("2026-03-10T12:00:00Z", R"("temperature":9,"condition":"dry","icon":"partly-cloudy-day")"),
    GermanStep("2026-03-10T14:00:00Z", R"("temperature":9,"condition":"rain","precipitation":0.5)"),
    GermanStep("2026-03-10T17:00:00Z", R"("temperature":null)"),
    GermanStep("2026-03-10T18:00:00Z", R"("temperature":3)"),
    GermanStep("2026-03-11T02:00:00Z", R"("temperature":null,"condition":"snow")"),
    GermanStep("2026-03-11T05:00:00Z", R"("temperature":-1,"precipitation":2)"),
    GermanStep("2026-03-11T06:00:00Z", R"("temperature":-5,"precipitation":7)"),
  }));
  const TDateTime Day = At(10, 15);  // the time is dropped
  // The steps at 12:00 and 14:00 both have 9 degrees; the earlier one is returned, and with it
  // "dry", index 41, and not "rain".
  EXPECT_EQ(Data.DEGetDayData(Day), Data.Steps()[2].get());
  EXPECT_EQ(Data.DEGetDayDescrIndex(Day), 41);
  // The night's only condition is the snow at 02:00 on the next date. That step has no
  // temperature, so the description can't depend on one.
  EXPECT_EQ(Data.DEGetNightDescrIndex(Day), 37);
  EXPECT_EQ(Data.DEGetDayTemperature(Day), 9);
  // 18:00 to 06:00 of the next date: the 06:00 step's -5 belongs to the next day.
  EXPECT_EQ(Data.DEGetNightTemperature(Day), -1);
  // Only the 05:00 step has a humidity, 90 stored as 0.9. The window therefore reaches back before
  // 06:00, and the -1 of the other steps is ignored.
  EXPECT_EQ(Data.DEGetRelativeHumidity(Day), 0.9);
  // 06:00 to 06:00 of the next date; missing amounts (-1) are left out.
  EXPECT_DOUBLE_EQ(Data.GetPrecipitation(Day), 3.5);
  // "dry" gives no icon of its own: the first icon from 12:00 to 18:00.
  EXPECT_EQ(Data.DEGetIcon(Day), "partlycloudy_day");

  // No step falls on or near March 20. Each summary then returns its own mark for nothing, but
  // precipitation returns 0, so a date without data looks like a dry day.
  const TDateTime Empty = At(20, 0);
  EXPECT_EQ(Data.DEGetDayData(Empty), nullptr);
  EXPECT_EQ(Data.DEGetDayDescrIndex(Empty), -1);
  EXPECT_EQ(Data.DEGetDayTemperature(Empty), TWeatherTimeData::NoTemperature);
  EXPECT_EQ(Data.DEGetNightTemperature(Empty), TWeatherTimeData::NoTemperature);
  EXPECT_EQ(Data.DEGetRelativeHumidity(Empty), -1);
  EXPECT_EQ(Data.GetPrecipitation(Empty), 0);
  EXPECT_EQ(Data.DEGetIcon(Empty), "");
}

TEST_F(WeatherDataTest, TheDayConditionChoosesTheIconOrLeavesItToTheSteps)
{
  // The step's own icon is "cloudy" throughout, so any other result comes from the condition.
  // "dry" and the unknown "windy" name no icon and fall back to the step's.
  const struct
  {
    const char* Condition;
    const char* Icon;
  } Cases[] = {{"fog", "fog"},     {"rain", "rain"},   {"thunderstorm", "rainandthunder"}, {"sleet", "sleet"},
               {"snow", "snow"},   {"hail", "heavysleet"}, {"dry", "cloudy"},              {"windy", "cloudy"}};
  for (const auto& Case : Cases)
  {
    TWeatherData Data;
    // The text behind constData lives until the end of this full expression, and GermanStep copies
    // it into its own array before that. Keeping the pointer in a variable first would leave it
    // dangling.
    Data.ParseDE(GermanAnswer(
      {GermanStep("2026-03-10T13:00:00Z", (QByteArray(R"("icon":"cloudy","condition":")") + Case.Condition + "\"")
                                            .constData())}));
    EXPECT_EQ(Data.DEGetIcon(At(10, 0)), Case.Icon) << Case.Condition;
  }
}

TEST_F(WeatherDataTest, TheNextSixHoursIconNamesItsDescription)
{
  // The part from the underscore on is dropped and the rest is looked up without regard to case:
  // "fair_polartwilight" becomes "fair", index 2, and "HeavyRain" gives 4. "_day" leaves an empty
  // name, which matches nothing.
  const struct
  {
    const char* Icon;
    int Index;
  } Cases[] = {{"partlycloudy_night", 28}, {"dry", 41}, {"fair_polartwilight", 2}, {"HeavyRain", 4},
               {"", -1},                   {"tornado_day", -1}, {"_day", -1}};
  for (const auto& Case : Cases)
  {
    TWeatherTimeData Step;
    Step.FNext6HoursIcon = Case.Icon;
    EXPECT_EQ(Step.Next6HoursDescrIndex(), Case.Index) << Case.Icon;
  }
}

// A US answer of two periods, the first carrying its icon already.
const QByteArray USAnswer = R"({"properties":{"updated":"2026-03-10T08:00:00+00:00","periods":[
  {"number":1,"name":"Today","startTime":"2026-03-10T06:00:00-06:00","endTime":"2026-03-10T18:00:00-06:00",
   "isDaytime":true,"temperature":54,"temperatureUnit":"F","temperatureTrend":"falling","windSpeed":"10 mph",
   "windDirection":"SW","shortForecast":"Sunny","detailedForecast":"Sunny, with a high near 54.","iconId":"clearsky_day"},
  {"number":2,"name":"Tonight","startTime":"2026-03-10T18:00:00-06:00","endTime":"2026-03-11T06:00:00-06:00",
   "isDaytime":false,"temperature":31,"temperatureUnit":"F","temperatureTrend":"rising","windSpeed":"5 mph",
   "windDirection":"N","shortForecast":"Clear","detailedForecast":"Clear."},
  {"number":3,"name":"Wednesday","startTime":"2026-03-11T06:00:00-06:00","endTime":"2026-03-11T18:00:00-06:00",
   "isDaytime":true,"temperature":60,"temperatureUnit":"F","shortForecast":"Cloudy"}]}})";

// Of the three periods in USAnswer only Today brings an icon. Tonight and Wednesday must get
// theirs from the general forecast, which is fetched once for both.
TEST_F(WeatherDataTest, TheUSAnswerReadsItsPeriodsAndDerivesMissingIconsFromTheGeneralForecast)
{
  ZelkTest::TempDir Dir;
  const QString Cache = Dir.File("weather.json");
  int Fetches = 0;
  TWeatherData Data;
  Data.FCacheFileName = Cache;
  // The general forecast covers Tonight's start (00:00 UTC) and Wednesday's start plus 6 hours
  // (18:00 UTC) through its next-hour icon only.
  Data.FGeneralSource = [&] {
    // Wednesday starts at 12:00 UTC, inside the 01:00 step, which has no icon. Six hours on is
    // 18:00, inside the 17:00 step, whose next-hour icon is taken. The 19:00 step is there to give
    // the 17:00 one an end.
    ++Fetches;
    return GeneralAnswer({GeneralStep("2026-03-10T23:00:00Z", R"(,"next_6_hours":{"summary":{"symbol_code":"clearsky_night"}})"),
                          GeneralStep("2026-03-11T01:00:00Z"),
                          GeneralStep("2026-03-11T17:00:00Z", R"(,"next_1_hours":{"summary":{"symbol_code":"cloudy"}})"),
                          GeneralStep("2026-03-11T19:00:00Z")});
  };
  Data.ParseUS(USAnswer);
  EXPECT_EQ(Fetches, 1);
  EXPECT_TRUE(Data.FIsUSData);
  EXPECT_EQ(Data.FUpdatedAt, At(10, 8));
  ASSERT_EQ(Data.Count(), 3);
  const TWeatherTimeData& Today = *Data.Steps()[0];
  EXPECT_EQ(Today.FName, "Today");
  // 06:00 at -06:00 is 12:00 UTC, and the end at 18:00 is midnight UTC, on the next date.
  EXPECT_EQ(Today.FDateTime, At(10, 12));
  EXPECT_EQ(Today.FEndDateTime, At(11, 0));
  EXPECT_TRUE(Today.FIsDayTime);
  EXPECT_EQ(Today.FAirTemperature, 54);
  // A period has a single temperature, which fills both the minimum and the maximum.
  EXPECT_EQ(Today.FNext6HoursMaxAirTemperature, 54);
  EXPECT_EQ(Today.FNext6HoursMinAirTemperature, 54);
  EXPECT_EQ(Today.FTemperatureUnit, "F");
  EXPECT_EQ(Today.FTemperatureTrend, ttFalling);
  EXPECT_EQ(Today.FWindSpeedText, "10 mph");
  EXPECT_EQ(Today.FWindFromDirectionText, "SW");
  EXPECT_EQ(Today.FShortForecast, "Sunny");
  EXPECT_EQ(Today.FDetailedForecast, "Sunny, with a high near 54.");
  EXPECT_EQ(Today.FNext6HoursIcon, "clearsky_day");
  EXPECT_EQ(Data.Steps()[1]->FTemperatureTrend, ttRising);
  // Wednesday has no temperatureTrend member, and its absence reads as ttNone.
  EXPECT_EQ(Data.Steps()[2]->FTemperatureTrend, ttNone);
  EXPECT_EQ(Data.Steps()[1]->FNext6HoursIcon, "clearsky_night");
  EXPECT_EQ(Data.Steps()[2]->FNext6HoursIcon, "cloudy");

  // The file now carries the derived icons, so that reading it again asks nobody.
  const QByteArray Written = ZelkTest::ReadFile(Cache);
  // The file begins with the marker "US" before the JSON. ParseUS takes the text without it, hence
  // the mid(2) further down.
  ASSERT_TRUE(Written.startsWith("US{"));
  // One icon came with the answer and two were derived.
  EXPECT_EQ(Written.count("\"iconId\""), 3);
  TWeatherData Again;
  Again.FCacheFileName = Cache;
  // The counter is shared with the first source, so a second fetch would raise it to 2.
  Again.FGeneralSource = [&] {
    ++Fetches;
    return QByteArray();
  };
  Again.ParseUS(Written.mid(2));
  EXPECT_EQ(Fetches, 1);
  ASSERT_EQ(Again.Count(), 3);
  EXPECT_EQ(Again.Steps()[2]->FNext6HoursIcon, "cloudy");
}

TEST_F(WeatherDataTest, AUSPeriodWithoutACoveringStepGetsFairDay)
{
  TWeatherData Data;
  // Both steps lie in 2027, so neither contains a period's start or the moment six hours later.
  // The forecast itself was obtained, which is what separates this default from the failure tested
  // next.
  Data.FGeneralSource = [] { return GeneralAnswer({GeneralStep("2027-01-01T00:00:00Z"), GeneralStep("2027-01-01T06:00:00Z")}); };
  Data.ParseUS(USAnswer);
  ASSERT_EQ(Data.Count(), 3);
  EXPECT_EQ(Data.Steps()[1]->FNext6HoursIcon, "fair_day");
  EXPECT_EQ(Data.Steps()[2]->FNext6HoursIcon, "fair_day");
}

TEST_F(WeatherDataTest, AGeneralForecastThatCannotBeHadEndsTheUSReadingWithoutRewritingTheFile)
{
  ZelkTest::TempDir Dir;
  const QString Cache = Dir.File("weather.json");
  // The file is written beforehand so that any rewriting, even with the icons found so far, would
  // show in the byte comparison at the end.
  ZelkTest::WriteFile(Cache, "US" + USAnswer);
  TWeatherData Data;
  Data.FCacheFileName = Cache;
  // The return type must be spelled out: the body only throws, so it would otherwise be deduced as
  // void. The exception does not leave ParseUS, which ends with the periods already read.
  Data.FGeneralSource = []() -> QByteArray { throw std::runtime_error("no answer"); };
  Data.ParseUS(USAnswer);
  EXPECT_EQ(Data.Count(), 1);  // the period before the first that needed an icon
  EXPECT_EQ(ZelkTest::ReadFile(Cache), "US" + USAnswer);
}
}

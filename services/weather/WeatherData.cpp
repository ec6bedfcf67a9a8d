/*
 * Reads three kinds of JSON forecast into one list of time steps and answers questions about a
 * moment or a day from that list. Parse, ParseDE and ParseUS each clear the object first, then
 * walk the document with helpers that accept missing members, so a gap in the answer leaves a
 * default or a "no value" mark instead of failing. ParseUS may also read a general forecast
 * through a second TWeatherData to find icons. The DEGet methods scan the steps by hours of the
 * day and skip the marks ParseDE sets.
 */
#include "services/weather/WeatherData.h"

#include "foundation/core/Clock.h"
#include "foundation/text/DateUtils.h"

#include <QSaveFile>
#include <cmath>
#include <nlohmann/json.hpp>

using TJson = nlohmann::ordered_json;

// The position of a name is its description index, and the numbers are written out elsewhere in
// this file: 3 fog, 29 rain, 30 rainandthunder, 33 sleet, 37 snow, 41 dry, 42 hail. Inserting or
// sorting names would shift them all. Next6HoursDescrIndex compares whole names, so the spelling
// counts too.
const QStringList WeatherDescrNames = {
  "clearsky",
  "cloudy",
  "fair",
  "fog",
  "heavyrain",
  "heavyrainandthunder",
  "heavyrainshowers",
  "heavyrainshowersandthunder",
  "heavysleet",
  "heavysleetandthunder",
  "heavysleetshowers",
  "heavysleetshowersandthunder",
  "heavysnow",
  "heavysnowandthunder",
  "heavysnowshowers",
  "heavysnowshowersandthunder",
  "lightrain",
  "lightrainandthunder",
  "lightrainshowers",
  "lightrainshowersandthunder",
  "lightsleet",
  "lightsleetandthunder",
  "lightsleetshowers",
  "lightsnow",
  "lightsnowandthunder",
  "lightsnowshowers",
  "lightssleetshowersandthunder",
  "lightssnowshowersandthunder",
  "partlycloudy",
  "rain",
  "rainandthunder",
  "rainshowers",
  "rainshowersandthunder",
  "sleet",
  "sleetandthunder",
  "sleetshowers",
  "sleetshowersandthunder",
  "snow",
  "snowandthunder",
  "snowshowers",
  "snowshowersandthunder",
  "dry",
  "hail",
};

namespace
{
// The index of "dry". It and "hail" after it are conditions without an icon name of their own, so
// MakeIconNames stops before them.
constexpr int DryIndex = 41;

QStringList MakeIconNames()
{
  QStringList Names;
  for (int i = 0; i < DryIndex; ++i)
  {
    const QString& Name = WeatherDescrNames[i];
    // These symbols come in three versions by daylight. The test for "showers" also catches names
    // such as "rainshowersandthunder"; "rain" or "fog" gives a single icon name.
    if (Name == u"clearsky" || Name == u"fair" || Name == u"partlycloudy" || Name.contains(u"showers"))
      Names << Name + "_day" << Name + "_night" << Name + "_polartwilight";
    else
      Names << Name;
  }
  return Names;
}

// Answers nested deeper than this are no forecast; refusing them keeps every later walk over
// the document (and its writing back) shallow.
constexpr int MaxJsonDepth = 64;

// Counts open brackets without parsing, so that the check comes before the parser builds anything.
// The 65th open level is refused. Brackets inside strings do not count.
bool NestedTooDeep(const QByteArray& Text)
{
  int Depth = 0;
  bool InString = false;
  for (qsizetype i = 0; i < Text.size(); ++i)
  {
    const char c = Text[i];
    if (InString)
    {
      // Skips the escaped character, so that the quote in \" does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        InString = false;
    }
    else if (c == '"')
      InString = true;
    else if (c == '{' || c == '[')
    {
      if (++Depth > MaxJsonDepth)
        return true;
    }
    else if (c == '}' || c == ']')
      --Depth;
  }
  return false;
}

// The document, or a discarded value when the text is no JSON.
TJson ReadJson(const QByteArray& Text)
{
  if (NestedTooDeep(Text))
    return TJson(TJson::value_t::discarded);
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which is no
  // object, so Member finds nothing in it and the callers end with an empty list.
  return TJson::parse(Text.constData(), Text.constData() + Text.size(), nullptr, false);
}

// The member of an object, or null when the value is no object or lacks it.
const TJson* Member(const TJson* Object, const char* Name)
{
  // Accepting null here lets lookups be chained without a check at each level.
  if (!Object || !Object->is_object())
    return nullptr;
  const auto Found = Object->find(Name);
  return Found == Object->end() ? nullptr : &*Found;
}

const TJson* Path(const TJson* Object, std::initializer_list<const char*> Names)
{
  // One missing level makes Object null, and it stays null through the remaining names.
  for (const char* Name : Names)
    Object = Member(Object, Name);
  return Object;
}

// A number member into Value; anything else leaves it.
void TakeNumber(const TJson* Object, const char* Name, double& Value)
{
  if (const TJson* Found = Member(Object, Name); Found && Found->is_number())
    Value = Found->get<double>();
}

// A number member, or Missing when it is absent, null or no number.
double NumberOr(const TJson* Object, const char* Name, double Missing)
{
  double Value = Missing;
  // Value already holds Missing, and TakeNumber changes it only for a real number.
  TakeNumber(Object, Name, Value);
  return std::isfinite(Value) ? Value : Missing;
}

void TakeText(const TJson* Object, const char* Name, QString& Value)
{
  if (const TJson* Found = Member(Object, Name); Found && Found->is_string())
    Value = QString::fromStdString(Found->get<std::string>());
}

QString TextOf(const TJson* Object, const char* Name)
{
  QString Value;
  TakeText(Object, Name, Value);
  return Value;
}

const TJson* ArrayMember(const TJson* Object, const char* Name)
{
  const TJson* Found = Member(Object, Name);
  return Found && Found->is_array() ? Found : nullptr;
}

double Day(TDateTime ADate)
{
  // A TDateTime counts days, with the time as the fraction, so the floor is midnight of that day.
  return std::floor(ADate.Value());
}

// Whether a step starts in [From, To) hours of the day.
bool StartsIn(const TWeatherTimeData& Step, double DayStart, double FromHours, double ToHours)
{
  // Hours may run past 24 to reach into the next morning: 24 to 30 means midnight to 6:00 of the
  // following day. The start is included and the end is not, so neighbouring ranges share no step.
  const double Start = Step.FDateTime.Value();
  return Start >= DayStart + FromHours / 24 && Start < DayStart + ToHours / 24;
}
}

// Must stay below WeatherDescrNames: objects of one source file are initialized in the order of
// their definitions, and MakeIconNames reads that list.
const QStringList WeatherIconNames = MakeIconNames();

int WeatherConditionDescrIndex(const QString& Condition)
{
  // The numbers are positions in WeatherDescrNames. "thunderstorm" has no name there and takes 30,
  // "rainandthunder".
  static const std::pair<const char*, int> Map[] = {{"dry", 41}, {"fog", 3},           {"rain", 29}, {"sleet", 33},
                                                    {"snow", 37}, {"hail", 42}, {"thunderstorm", 30}};
  for (const auto& [Word, Index] : Map)
    if (Condition == QLatin1String(Word))
      return Index;
  return -1;
}

QString WeatherDEIconName(const QString& Icon)
{
  // Maps to the icon names of the other forecasts, so that one set of icons serves all. "wind" and
  // "hail" have no icon of their own and borrow "fog" and "heavysleet". An unknown name gives the
  // empty text.
  static const std::pair<const char*, const char*> Map[] = {
    {"clear-day", "clearsky_day"},
    {"clear-night", "clearsky_night"},
    {"partly-cloudy-day", "partlycloudy_day"},
    {"partly-cloudy-night", "partlycloudy_night"},
    {"cloudy", "cloudy"},
    {"fog", "fog"},
    {"wind", "fog"},
    {"rain", "rain"},
    {"sleet", "sleet"},
    {"snow", "snow"},
    {"hail", "heavysleet"},
    {"thunderstorm", "rainandthunder"},
  };
  for (const auto& [From, To] : Map)
    if (Icon == QLatin1String(From))
      return QString::fromLatin1(To);
  return {};
}

int TWeatherTimeData::Next6HoursDescrIndex() const
{
  if (FNext6HoursIcon.isEmpty())
    return -1;
  // Cuts the daylight suffix: "partlycloudy_day" becomes "partlycloudy", index 28.
  const QString Base = FNext6HoursIcon.section(u'_', 0, 0);
  for (int i = 0; i < WeatherDescrNames.size(); ++i)
    if (WeatherDescrNames[i].compare(Base, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TWeatherData::Clear()
{
  FList.clear();
  FUpdatedAt = TDateTime();
  // The cache file name and the general source are left alone, because ParseUS still needs them
  // after its own Clear.
  FIsUSData = FIsDEData = false;
}

void TWeatherData::Parse(const QByteArray& JSonText)
{
  Clear();
  const TJson Root = ReadJson(JSonText);
  const TJson* Properties = Member(&Root, "properties");
  try
  {
    // Read inside the try block as well: if this time throws, the reading ends before the first
    // step and the list stays empty.
    if (const TJson* Updated = Path(Properties, {"meta", "updated_at"}); Updated && Updated->is_string())
      FUpdatedAt = InternetTimeStrToDateTime(QString::fromStdString(Updated->get<std::string>()));
    const TJson* Series = ArrayMember(Properties, "timeseries");
    if (!Series)
      return;
    for (const TJson& Element : *Series)
    {
      // A member the answer lacks leaves the step's default value in place. The 1, 6 and 12 hour
      // blocks are looked up separately, so a step may carry some of them and not the others.
      auto Step = std::make_unique<TWeatherTimeData>();
      if (const TJson* Time = Member(&Element, "time"); Time && Time->is_string())
        Step->FDateTime = InternetTimeStrToDateTime(QString::fromStdString(Time->get<std::string>()));
      const TJson* Data = Member(&Element, "data");
      const TJson* Instant = Path(Data, {"instant", "details"});
      TakeNumber(Instant, "air_pressure_at_sea_level", Step->FAirPressure);
      TakeNumber(Instant, "air_temperature", Step->FAirTemperature);
      TakeNumber(Instant, "cloud_area_fraction", Step->FCloudAreaFraction);
      TakeNumber(Instant, "relative_humidity", Step->FRelativeHumidity);
      TakeNumber(Instant, "wind_from_direction", Step->FWindFromDirection);
      TakeNumber(Instant, "wind_speed", Step->FWindSpeed);
      TakeText(Path(Data, {"next_12_hours", "summary"}), "symbol_code", Step->FNext12HoursIcon);
      TakeText(Path(Data, {"next_1_hours", "summary"}), "symbol_code", Step->FNext1HourIcon);
      TakeNumber(Path(Data, {"next_1_hours", "details"}), "precipitation_amount", Step->FNext1HourPrecAmmount);
      TakeText(Path(Data, {"next_6_hours", "summary"}), "symbol_code", Step->FNext6HoursIcon);
      const TJson* Next6 = Path(Data, {"next_6_hours", "details"});
      TakeNumber(Next6, "precipitation_amount", Step->FNext6HoursPrecAmmount);
      TakeNumber(Next6, "air_temperature_min", Step->FNext6HoursMinAirTemperature);
      TakeNumber(Next6, "air_temperature_max", Step->FNext6HoursMaxAirTemperature);
      TakeNumber(Next6, "probability_of_precipitation", Step->FNext6HoursPrecProb);
      // Steps keep the order of the document. GetTimeData compares neighbours and so relies on
      // that order being ascending in time.
      FList.push_back(std::move(Step));
    }
  }
  catch (const std::exception&)
  {
    // A time that is no time ends the reading; the steps before it stay.
  }
}

void TWeatherData::ParseDE(const QByteArray& JSonText)
{
  Clear();
  const TJson Root = ReadJson(JSonText);
  if (!Root.is_object())
    return;
  // No update time is taken from this answer, so the moment of reading stands in for it. It is set
  // even when the "weather" array is missing.
  FUpdatedAt = Clock::Now();
  const TJson* Weather = ArrayMember(&Root, "weather");
  if (!Weather)
    return;
  try
  {
    for (const TJson& Element : *Weather)
    {
      // Set inside the loop, so an answer with an empty array does not count as DE data.
      FIsDEData = true;
      auto Step = std::make_unique<TWeatherTimeData>();
      if (const TJson* Time = Member(&Element, "timestamp"); Time && Time->is_string())
        Step->FDateTime = ISO8601ToDate(QString::fromStdString(Time->get<std::string>()), false);
      // -1 marks a missing amount, which the day queries skip. Temperature and dew point use
      // NoTemperature instead, because -1 is an ordinary temperature.
      Step->FNext1HourPrecAmmount = NumberOr(&Element, "precipitation", -1);
      Step->FAirPressure = NumberOr(&Element, "pressure_msl", -1);
      Step->FSunshine = NumberOr(&Element, "sunshine", -1);
      Step->FAirTemperature = NumberOr(&Element, "temperature", TWeatherTimeData::NoTemperature);
      Step->FWindFromDirection = std::trunc(NumberOr(&Element, "wind_direction", -1));
      Step->FWindSpeed = NumberOr(&Element, "wind_speed", -1);
      const double Cloud = std::trunc(NumberOr(&Element, "cloud_cover", -1));
      // Percent to fraction: 87.6 is cut to 87 and stored as 0.87. The mark -1 is passed on
      // unchanged; divided, it would become -0.01 and no longer be recognized.
      Step->FCloudAreaFraction = Cloud == -1 ? -1 : Cloud / 100;
      Step->FDewPoint = NumberOr(&Element, "dew_point", TWeatherTimeData::NoTemperature);
      const double Humidity = std::trunc(NumberOr(&Element, "relative_humidity", -1));
      Step->FRelativeHumidity = Humidity == -1 ? -1 : Humidity / 100;
      const double Visibility = NumberOr(&Element, "visibility", -1);
      // The bound keeps the value within int32_t, whose largest value is 2147483647; converting a
      // larger double would be undefined behaviour.
      Step->FVisibility = std::abs(Visibility) < 2e9 ? static_cast<int32_t>(Visibility) : -1;
      Step->FWindGust = NumberOr(&Element, "wind_gust_speed", -1);
      TakeText(&Element, "condition", Step->FCondition);
      TakeText(&Element, "icon", Step->FNext1HourIcon);
      // Replaces the name just read by its counterpart from WeatherDEIconName; an unknown one
      // becomes empty, and DEGetIcon then passes over the step.
      Step->FNext1HourIcon = WeatherDEIconName(Step->FNext1HourIcon);
      FList.push_back(std::move(Step));
    }
  }
  catch (const std::exception&)
  {
  }
}

void TWeatherData::ParseUS(const QByteArray& JSonText)
{
  Clear();
  // Not const, unlike in the other two readers: derived icons are written into this document
  // before it is saved.
  TJson Root = ReadJson(JSonText);
  TJson* Properties = Root.is_object() && Root.contains("properties") ? &Root["properties"] : nullptr;
  if (!Properties || !Properties->is_object())
    return;
  // The general forecast the derived icons come from, fetched once on first need.
  std::unique_ptr<TWeatherData> General;
  bool Derived = false;
  const auto IconFor = [&](TDateTime Start) -> QString {
    if (!General)
    {
      General = std::make_unique<TWeatherData>();
      // Without a source, General stays empty, both lookups below find nothing and each icon
      // becomes "fair_day". General is kept for the rest of this call, so the source is asked at
      // most once.
      if (FGeneralSource)
        General->Parse(FGeneralSource());
    }
    if (const TWeatherTimeData* Step = General->GetTimeData(Start); Step && !Step->FNext6HoursIcon.isEmpty())
      return Step->FNext6HoursIcon;
    // 0.25 of a day is six hours. When the step at the start of the period has no six-hour symbol,
    // the one-hour symbol of the step six hours later is used.
    if (const TWeatherTimeData* Later = General->GetTimeData(Start + 0.25); Later && !Later->FNext1HourIcon.isEmpty())
      return Later->FNext1HourIcon;
    return QStringLiteral("fair_day");
  };
  try
  {
    if (const TJson* Updated = Member(Properties, "updated"); Updated && Updated->is_string())
      FUpdatedAt = ISO8601ToDate(QString::fromStdString(Updated->get<std::string>()), false);
    if (!Properties->contains("periods") || !(*Properties)["periods"].is_array())
      return;
    for (TJson& Period : (*Properties)["periods"])
    {
      FIsUSData = true;
      auto Step = std::make_unique<TWeatherTimeData>();
      TakeText(&Period, "name", Step->FName);
      if (const TJson* Start = Member(&Period, "startTime"); Start && Start->is_string())
        Step->FDateTime = ISO8601ToDate(QString::fromStdString(Start->get<std::string>()), false);
      if (const TJson* End = Member(&Period, "endTime"); End && End->is_string())
        Step->FEndDateTime = ISO8601ToDate(QString::fromStdString(End->get<std::string>()), false);
      if (const TJson* Day = Member(&Period, "isDaytime"); Day && Day->is_boolean())
        Step->FIsDayTime = Day->get<bool>();
      double Temperature = 0;
      TakeNumber(&Period, "temperature", Temperature);
      // A period gives a single temperature, so it serves as the current, lowest and highest value
      // alike. A missing one reads as 0 here, not as NoTemperature.
      Step->FAirTemperature = Step->FNext6HoursMaxAirTemperature = Step->FNext6HoursMinAirTemperature =
        std::isfinite(Temperature) ? std::trunc(Temperature) : 0;
      TakeText(&Period, "temperatureUnit", Step->FTemperatureUnit);
      const QString Trend = TextOf(&Period, "temperatureTrend");
      Step->FTemperatureTrend = Trend == u"falling" ? ttFalling : Trend == u"rising" ? ttRising : ttNone;
      TakeText(&Period, "windSpeed", Step->FWindSpeedText);
      TakeText(&Period, "windDirection", Step->FWindFromDirectionText);
      TakeText(&Period, "shortForecast", Step->FShortForecast);
      TakeText(&Period, "detailedForecast", Step->FDetailedForecast);
      // A document saved with its icons already has "iconId", so reading it again does not need
      // the general forecast.
      if (Member(&Period, "iconId"))
        TakeText(&Period, "iconId", Step->FNext6HoursIcon);
      else if (Period.is_object())
      {
        Step->FNext6HoursIcon = IconFor(Step->FDateTime);
        // Period refers into Root, so the icon becomes part of what Root.dump() writes below.
        Period["iconId"] = Step->FNext6HoursIcon.toStdString();
        Derived = true;
      }
      FList.push_back(std::move(Step));
    }
  }
  catch (const std::exception&)
  {
    // A time that is no time, or a general forecast that could not be had, ends the reading.
    return;
  }
  // Reached only after a complete reading: an exception returns above, so a document with icons
  // for just some of its periods is not saved.
  if (Derived && !FCacheFileName.isEmpty())
  {
    QSaveFile File(FCacheFileName);
    if (File.open(QIODevice::WriteOnly))
    {
      // The letters "US" stand before the document, so the file as a whole is not JSON; they have
      // to be cut off before the text is given to ParseUS. QSaveFile replaces the old file at
      // commit, so a failed write leaves it as it was.
      File.write("US" + QByteArray::fromStdString(Root.dump()));
      File.commit();
    }
  }
}

const TWeatherTimeData* TWeatherData::GetTimeData(TDateTime ATime) const
{
  // A step lasts until the next one starts, so the last step only closes the one before it. With
  // steps at 12:00 and 13:00, 12:30 finds the first, while 11:59 and 13:00 find none. Writing i +
  // 1 on the left keeps an empty list from wrapping the unsigned size.
  for (size_t i = 0; i + 1 < FList.size(); ++i)
    if (FList[i]->FDateTime <= ATime && FList[i + 1]->FDateTime > ATime)
      return FList[i].get();
  return nullptr;
}

double TWeatherData::GetTimeTemperature(TDateTime ADateTime) const
{
  const TWeatherTimeData* Step = GetTimeData(ADateTime);
  return Step ? Step->FAirTemperature : TWeatherTimeData::NoTemperature;
}

const TWeatherTimeData* TWeatherData::DEGetDayData(TDateTime ADate) const
{
  const double Start = Day(ADate);
  // The first step from noon on stands for the whole day. If the steps of that day end before
  // noon, the result is null.
  for (const auto& Step : FList)
    if (StartsIn(*Step, Start, 12, 24))
      return Step.get();
  return nullptr;
}

int TWeatherData::DEGetDayDescrIndex(TDateTime ADate) const
{
  const double Start = Day(ADate);
  // Steps without a condition are passed over, but the first one that has a condition decides,
  // even if its word is unknown and gives -1.
  for (const auto& Step : FList)
    if (!Step->FCondition.isEmpty() && StartsIn(*Step, Start, 12, 24))
      return WeatherConditionDescrIndex(Step->FCondition);
  return -1;
}

int TWeatherData::DEGetNightDescrIndex(TDateTime ADate) const
{
  const double Start = Day(ADate);
  // The night belongs to the day it follows: hours 24 to 30 are midnight to 6:00 of the next date.
  for (const auto& Step : FList)
    if (!Step->FCondition.isEmpty() && StartsIn(*Step, Start, 24, 30))
      return WeatherConditionDescrIndex(Step->FCondition);
  return -1;
}

QString TWeatherData::DEGetIcon(TDateTime ADate) const
{
  // A condition with weather in it outranks the icon the steps carry. The case numbers are those
  // WeatherConditionDescrIndex returns; "dry" (41) and -1 fall through to the icon search, where
  // the sky makes the difference.
  switch (DEGetDayDescrIndex(ADate))
  {
    case 3: return QStringLiteral("fog");
    case 29: return QStringLiteral("rain");
    case 30: return QStringLiteral("rainandthunder");
    case 33: return QStringLiteral("sleet");
    case 37: return QStringLiteral("snow");
    case 42: return QStringLiteral("heavysleet");
    default: break;
  }
  const double Start = Day(ADate);
  for (const auto& Step : FList)
    if (!Step->FNext1HourIcon.isEmpty() && StartsIn(*Step, Start, 12, 18))
      return Step->FNext1HourIcon;
  return {};
}

double TWeatherData::DEGetDayTemperature(TDateTime ADate) const
{
  const double Start = Day(ADate);
  double Result = TWeatherTimeData::NoTemperature;
  // The highest temperature from 6:00 to 18:00. The test of Result against NoTemperature lets the
  // first value in, whatever it is; after that only a higher one replaces it.
  for (const auto& Step : FList)
    if (Step->FAirTemperature != TWeatherTimeData::NoTemperature && StartsIn(*Step, Start, 6, 18) &&
        (Result == TWeatherTimeData::NoTemperature || Step->FAirTemperature > Result))
      Result = Step->FAirTemperature;
  return Result;
}

double TWeatherData::DEGetNightTemperature(TDateTime ADate) const
{
  const double Start = Day(ADate);
  double Result = TWeatherTimeData::NoTemperature;
  // The lowest temperature from 18:00 to 6:00 of the next date. With 8, 5 and 6 in that span the
  // result is 5; with no value at all it stays NoTemperature.
  for (const auto& Step : FList)
    if (Step->FAirTemperature != TWeatherTimeData::NoTemperature && StartsIn(*Step, Start, 18, 30) &&
        (Result == TWeatherTimeData::NoTemperature || Step->FAirTemperature < Result))
      Result = Step->FAirTemperature;
  return Result;
}

double TWeatherData::DEGetRelativeHumidity(TDateTime ADate) const
{
  const double Start = Day(ADate);
  // Takes the first known value of the day, not an average; with ParseDE it is a fraction such as
  // 0.87.
  for (const auto& Step : FList)
    if (Step->FRelativeHumidity != -1 && StartsIn(*Step, Start, 0, 24))
      return Step->FRelativeHumidity;
  return -1;
}

double TWeatherData::GetPrecipitation(TDateTime ADate) const
{
  const double Start = Day(ADate);
  double Sum = 0;
  // Sums the hourly amounts from 6:00 to 6:00 of the next date, the same span the day and night
  // temperatures cover together. Unknown amounts (-1) must be left out, as each would lower the
  // sum by one. A day without data gives 0, the same as a dry day.
  for (const auto& Step : FList)
    if (Step->FNext1HourPrecAmmount != -1 && StartsIn(*Step, Start, 6, 30))
      Sum += Step->FNext1HourPrecAmmount;
  return Sum;
}

/*
 * Turns a loaded forecast into the few values the calendar shows for one day. Each public function
 * first settles which moment to look at, Now for today and a fixed hour for a later day, then asks
 * the forecast for the step covering it. German data has its own per-day getters, while US and
 * general data share the step lookup. Missing data ends as empty text, nullopt or a description
 * index of -1.
 */
#include "app/calendar/WeatherDays.h"

#include "services/weather/WeatherData.h"

#include <cmath>

namespace
{
// Moments count in days, so an hour is a fraction of one: 12 * Hour is 0.5, which is noon.
constexpr double Hour = 1.0 / 24;

double DayOf(TDateTime Moment)
{
  return std::floor(Moment.Value());
}

bool IsToday(TDateTime Day, TDateTime Now)
{
  return DayOf(Day) == DayOf(Now);
}

// A temperature in °C: US periods may come in Fahrenheit.
double Celsius(const TWeatherTimeData& Step, double Value)
{
  // The marker for a missing value passes through unconverted, so that it can still be recognised
  // afterwards. A real 68 °F becomes (68 - 32) / 1.8 = 20.
  if (Value == TWeatherTimeData::NoTemperature)
    return Value;
  return Step.FTemperatureUnit.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0 ? (Value - 32) / 1.8 : Value;
}

// The step's temperature, or the middle of its next hours' lowest and highest.
double StepTemperature(const TWeatherTimeData& Step)
{
  if (Step.FAirTemperature != TWeatherTimeData::NoTemperature)
    return Step.FAirTemperature;
  return (Step.FNext6HoursMinAirTemperature + Step.FNext6HoursMaxAirTemperature) / 2;
}
}

QString WeatherDayIconName(const TWeatherData& Data, TDateTime Day, TDateTime Now)
{
  if (DayOf(Day) < DayOf(Now))
    return {};
  if (Data.FIsDEData)
  {
    const QString Icon = Data.DEGetIcon(Day);
    return WeatherIconNames.contains(Icon) ? Icon : QString();
  }
  const bool Today = IsToday(Day, Now);
  const TWeatherTimeData* Step = Data.GetTimeData(Today ? Now : TDateTime(DayOf(Day) + 12 * Hour));
  if (!Step)
    return {};
  // The six-hour icon is preferred, then the one-hour icon, then the twelve-hour one.
  QString Icon = !Step->FNext6HoursIcon.isEmpty()  ? Step->FNext6HoursIcon
                 : !Step->FNext1HourIcon.isEmpty() ? Step->FNext1HourIcon
                                                   : Step->FNext12HoursIcon;
  if (!Today)
  {
    // Cuts the ending: "clearsky_night" becomes "clearsky", and "_day" is added only if the bare
    // name is not an icon itself.
    Icon = Icon.section(u'_', 0, 0);
    if (!WeatherIconNames.contains(Icon))
      Icon += QStringLiteral("_day");
  }
  return WeatherIconNames.contains(Icon) ? Icon : QString();
}

QString WeatherTemperatureText(const TWeatherData& Data, TDateTime Now, int Units)
{
  const TWeatherTimeData* Step = Data.GetTimeData(Now);
  if (!Step)
    return {};
  double Value = StepTemperature(*Step);
  if (Value == TWeatherTimeData::NoTemperature)
    return {};
  const bool Fahrenheit = Step->FTemperatureUnit.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
  // A forecast already in Fahrenheit is not converted again. 20 °C becomes 68.
  if (Units == 1 && !Fahrenheit)
    Value = Value * 1.8 + 32;
  return QString::number(std::lround(Value)) + QStringLiteral("°");
}

std::optional<TDayForecast> WeatherDayForecast(const TWeatherData& Data, TDateTime Day, TDateTime Now)
{
  const bool Today = IsToday(Day, Now);
  // A later day is looked at from its morning.
  const TDateTime Moment = Today ? Now : TDateTime(DayOf(Day) + 9 * Hour);
  TDayForecast Result;
  if (Data.FIsDEData)
  {
    const TWeatherTimeData* Step = Data.DEGetDayData(Moment);
    // Only a day with neither a step nor a day temperature counts as missing. With a temperature
    // alone, the wind fields keep their defaults.
    if (!Step && Data.DEGetDayTemperature(Moment) == TWeatherTimeData::NoTemperature)
      return std::nullopt;
    Result.DayTemperature = Data.DEGetDayTemperature(Moment);
    Result.NightTemperature = Data.DEGetNightTemperature(Moment);
    Result.DayDescription = Data.DEGetDayDescrIndex(Moment);
    Result.NightDescription = Data.DEGetNightDescrIndex(Moment);
    if (Step)
    {
      Result.WindDirection = Step->FWindFromDirection;
      Result.WindSpeed = Step->FWindSpeed;
    }
    Result.Humidity = Data.DEGetRelativeHumidity(Moment);
    Result.Precipitation = Data.GetPrecipitation(Moment);
    return Result;
  }
  // The first half hour with data from the moment on, at most ten days ahead; a US slot must
  // be a day one.
  bool Any = false;
  TDateTime Found = Moment;
  for (int i = 0; i < 10 * 48; ++i, Found += Hour / 2)
  {
    const TWeatherTimeData* Step = Data.GetTimeData(Found);
    if (Step && (!Data.FIsUSData || Step->FIsDayTime))
    {
      Any = true;
      break;
    }
  }
  if (!Any)
    return std::nullopt;
  // Both slots follow Found, not Day: a US search begun in the evening skips the night and lands
  // on the next daytime period.
  const TDateTime DaySlot = Data.FIsUSData || Today ? Found : TDateTime(DayOf(Found) + 15 * Hour);
  // The night is twelve hours after a US day slot, otherwise 3:00 on the following morning.
  const TDateTime NightSlot = Data.FIsUSData ? DaySlot + 0.5 : TDateTime(DayOf(Found) + 1 + 3 * Hour);
  const TWeatherTimeData* DayStep = Data.GetTimeData(DaySlot);
  const TWeatherTimeData* NightStep = Data.GetTimeData(NightSlot);
  // From 21:00 on the day half is left out, with -1 as its description, and only the night is
  // filled.
  if (DayStep && DaySlot.Value() - DayOf(DaySlot) < 21 * Hour)
  {
    Result.DayTemperature = Celsius(*DayStep, StepTemperature(*DayStep));
    Result.DayDescription = DayStep->Next6HoursDescrIndex();
  }
  else
    Result.DayDescription = -1;
  if (NightStep)
  {
    Result.NightTemperature = Celsius(*NightStep, StepTemperature(*NightStep));
    Result.NightDescription = NightStep->Next6HoursDescrIndex();
  }
  else
    Result.NightDescription = -1;
  if (DayStep && !Data.FIsUSData)
  {
    Result.WindDirection = DayStep->FWindFromDirection;
    Result.WindSpeed = DayStep->FWindSpeed;
    // The general service gives per cent.
    Result.Humidity = DayStep->FRelativeHumidity / 100;
    Result.Precipitation = DayStep->FNext6HoursPrecAmmount;
  }
  return Result;
}

#pragma once

#include "FuzzSupport.h"
#include "services/weather/WeatherData.h"

#include <cmath>

// What every forecast promises whatever its answer: a step found for a moment contains it, and
// the day summaries of each step's day read without fault and within their kinds of values.
inline void CheckWeatherSummaries(const TWeatherData& Data)
{
  for (const auto& Step : Data.Steps())
  {
    const TDateTime Moment = Step->FDateTime;
    if (const TWeatherTimeData* Found = Data.GetTimeData(Moment))
      ZelkFuzz::Check(Found->FDateTime <= Moment, "the step found starts at or before the moment");
    Data.DEGetDayData(Moment);
    const int Day = Data.DEGetDayDescrIndex(Moment);
    const int Night = Data.DEGetNightDescrIndex(Moment);
    ZelkFuzz::Check(Day >= -1 && Day < WeatherDescrNames.size(), "the day's description is a name or none");
    ZelkFuzz::Check(Night >= -1 && Night < WeatherDescrNames.size(), "the night's description is a name or none");
    const int Next6 = Step->Next6HoursDescrIndex();
    ZelkFuzz::Check(Next6 >= -1 && Next6 < WeatherDescrNames.size(), "the next hours' description is a name or none");
    Data.DEGetIcon(Moment);
    Data.DEGetDayTemperature(Moment);
    Data.DEGetNightTemperature(Moment);
    Data.DEGetRelativeHumidity(Moment);
    Data.GetPrecipitation(Moment);
  }
}

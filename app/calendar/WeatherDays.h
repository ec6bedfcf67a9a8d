#pragma once

#include "app/calendar/TasksRoutines.h"
#include "foundation/core/DateTime.h"

#include <QString>
#include <optional>

class TWeatherData;

// What the calendar's views show of a forecast for a day: its icon name, today's temperature
// and the weather hint's values. Now is the current moment; Day any moment of the day.

// The icon of a day from today on, one of WeatherIconNames, or empty text. German forecasts
// name the day's icon themselves; the others give the icon of the step at the moment (today)
// or at noon, and for a later day the plain name (or its day form) without night or twilight.
QString WeatherDayIconName(const TWeatherData& Data, TDateTime Day, TDateTime Now);
// Today's temperature at the moment as "17°" (Fahrenheit when Units is 1 and the forecast is
// in Celsius), or empty text when the forecast has none then.
QString WeatherTemperatureText(const TWeatherData& Data, TDateTime Now, int Units);
// The weather hint's values of a day (temperatures in °C); none when the forecast does not
// reach the day.
std::optional<TDayForecast> WeatherDayForecast(const TWeatherData& Data, TDateTime Day, TDateTime Now);

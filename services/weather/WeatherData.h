#pragma once

#include "foundation/core/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The forecast of one place as the three forecast services give it: a list of time steps in
// ascending time, read from the general (worldwide) service, the German one or the US one, and
// the day summaries the calendar draws from it.

// The 43 base symbol names; a description index is a position here.
extern const QStringList WeatherDescrNames;
// The 83 icon ids: the base names but "dry" and "hail", those with day and night forms three
// times ("_day", "_night", "_polartwilight").
extern const QStringList WeatherIconNames;

enum TTemperatureTrend
{
  ttNone,
  ttRising,
  ttFalling
};

// One forecast time step. A value the service left out stays at its initial 0 or empty text;
// the German reader stores -1 for a missing number and 999 for a missing temperature.
struct TWeatherTimeData
{
  static constexpr double NoTemperature = 999;

  TDateTime FDateTime;  // start of the step, local time
  QString FNext1HourIcon;
  QString FNext12HoursIcon;
  QString FNext6HoursIcon;
  double FNext1HourPrecAmmount = 0;
  double FNext6HoursPrecAmmount = 0;
  double FRelativeHumidity = 0;  // general: percent; German: fraction
  double FWindSpeed = 0;
  double FCloudAreaFraction = 0;  // general: percent; German: fraction
  double FAirPressure = 0;
  double FWindFromDirection = 0;
  double FAirTemperature = 0;
  double FNext6HoursMaxAirTemperature = 0;
  double FNext6HoursMinAirTemperature = 0;
  double FNext6HoursPrecProb = 0;
  double FWindGust = 0;
  TDateTime FEndDateTime;
  QString FName;
  bool FIsDayTime = false;
  TTemperatureTrend FTemperatureTrend = ttNone;
  QString FTemperatureUnit;
  QString FWindSpeedText;
  QString FWindFromDirectionText;
  QString FShortForecast;
  QString FDetailedForecast;
  double FSunshine = 0;
  double FDewPoint = 0;
  int32_t FVisibility = 0;
  QString FCondition;

  // The description index of FNext6HoursIcon (its part before "_"), or -1.
  int Next6HoursDescrIndex() const;
};

class TWeatherData
{
public:
  // The general service's answer for the US reader's derived icons; throws when it cannot be
  // had. Unset, no icon is derived from it (every period without one gets "fair_day").
  using TGeneralSource = std::function<QByteArray()>;

  // Each clears the list and fills it from one service's answer. Text that is no JSON leaves
  // the forecast empty with FUpdatedAt 0; an exception while reading ends the reading with the
  // steps read so far.
  void Parse(const QByteArray& JSonText);
  void ParseDE(const QByteArray& JSonText);
  // Periods without an "iconId" get one derived from the general forecast; when any was, the
  // answer with the new members is written back to CacheFileName ("US" and the JSON), unless
  // that is empty.
  void ParseUS(const QByteArray& JSonText);

  // The step that contains the moment (the last step is never one), or null.
  const TWeatherTimeData* GetTimeData(TDateTime ATime) const;
  double GetTimeTemperature(TDateTime ADateTime) const;

  // Summaries of a calendar day (the time of the argument is dropped).
  const TWeatherTimeData* DEGetDayData(TDateTime ADate) const;
  QString DEGetIcon(TDateTime ADate) const;
  int DEGetDayDescrIndex(TDateTime ADate) const;
  int DEGetNightDescrIndex(TDateTime ADate) const;
  double DEGetDayTemperature(TDateTime ADate) const;
  double DEGetNightTemperature(TDateTime ADate) const;
  double DEGetRelativeHumidity(TDateTime ADate) const;
  double GetPrecipitation(TDateTime ADate) const;

  const std::vector<std::unique_ptr<TWeatherTimeData>>& Steps() const { return FList; }
  int Count() const { return static_cast<int>(FList.size()); }

  TDateTime FUpdatedAt;
  bool FIsUSData = false;
  bool FIsDEData = false;
  TGeneralSource FGeneralSource;
  QString FCacheFileName;

private:
  void Clear();
  std::vector<std::unique_ptr<TWeatherTimeData>> FList;
};

// The description index of a German condition word ("dry" 41 …), or -1.
int WeatherConditionDescrIndex(const QString& Condition);
// The stored icon of a German service icon name, or empty text.
QString WeatherDEIconName(const QString& Icon);

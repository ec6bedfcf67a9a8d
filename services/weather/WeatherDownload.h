#pragma once

#include "services/weather/WeatherData.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;

// Gets the forecast of the place in the [Weather] settings: from the cache file while it is
// fresh, else from the US service for a place in the US, the German one for a place in
// Germany (each when the settings switch it on) or the general service, whose answer then
// becomes the cache file.
//
// Requests run one after another on a worker of their own, so that two never race on the cache
// file or on the settings they write back (LastModified, NextUpdate); the cache is written to a
// temporary file that then replaces it, and every answer goes to the main thread.
class TWeatherDataGetThread
{
public:
  // One request, in the calling thread: the forecast, or null when the forecast is switched
  // off, no place is set or no cache file could be had.
  std::unique_ptr<TWeatherData> Execute();
  // The country of the place found by the last Execute.
  const QString& CountryCode() const { return FCountryCode; }

  // The cache file of the settings, or its default in the data folder.
  static QString CacheFileName();
  // The place names' cache of the settings, or its default in the data folder.
  static QString PlacesFileName();
  // Answers larger than this are refused, and no cache file is written from them.
  static constexpr int64_t MaxBodyBytes = 2 * 1024 * 1024;
  static constexpr int TimeoutMs = 1000;
  // A national service is asked this often when it answers nothing, 1000 ms apart.
  static constexpr int MaxAttempts = 6;

private:
  void Download();
  void DownloadUS();
  void DownloadDE();
  void DownloadGeneral();
  QByteArray FetchGeneral();

  QString FCountryCode;
  QString FCacheFile;
  double FLat = 0;
  double FLng = 0;
};

using TWeatherReceived = std::function<void(std::unique_ptr<TWeatherData> Data)>;

// Queues a request; OnReceived runs once on the main thread with its forecast (or null),
// unless the receiver is gone by then.
void GetWeatherData(QObject* Receiver, TWeatherReceived OnReceived);
// Blocks until every queued request has ended (their answers may still wait in the main
// thread's queue).
void WaitForWeatherRequests();
// How the worker waits between two attempts of a national service; null: really sleeps.
void SetWeatherSleeper(std::function<void(int Milliseconds)> Sleeper);

// "0.####" and "0.##" with "." whatever the locale.
QString WeatherDegrees(double Value, int Decimals);

// Any bytes as the German forecast service's answer: the reader never fails, its icons are
// stored names, and a forecast it reads answers its lookups.
#include "FuzzSupport.h"
#include "WeatherSummaries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TWeatherData Data;
  Data.ParseDE(ZelkFuzz::Bytes(data, size));
  for (const auto& Step : Data.Steps())
    ZelkFuzz::Check(Step->FNext1HourIcon.isEmpty() || WeatherIconNames.contains(Step->FNext1HourIcon),
                    "a German icon becomes one of the icon names");
  CheckWeatherSummaries(Data);
  return 0;
}

// Any bytes as the general forecast service's answer: the reader never fails, and a forecast it
// reads answers its lookups.
#include "FuzzSupport.h"
#include "WeatherSummaries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TWeatherData Data;
  Data.Parse(ZelkFuzz::Bytes(data, size));
  ZelkFuzz::Check(!Data.FIsUSData && !Data.FIsDEData, "the general answer is neither national one");
  CheckWeatherSummaries(Data);
  return 0;
}

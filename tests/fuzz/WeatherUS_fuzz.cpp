// Any bytes as the US forecast service's answer, with icons derived from a fixed general
// forecast: the reader never fails, and the file it writes back with the derived icons reads
// again to the same periods and icons without deriving any.
#include "FuzzSupport.h"
#include "WeatherSummaries.h"

#include <QFile>
#include <QTemporaryDir>

namespace
{
const QByteArray General = R"({"properties":{"meta":{"updated_at":"2026-03-10T08:00:00Z"},"timeseries":[
{"time":"2026-03-10T00:00:00Z","data":{"next_6_hours":{"summary":{"symbol_code":"rain"}}}},
{"time":"2026-03-10T12:00:00Z","data":{"next_1_hours":{"summary":{"symbol_code":"fair_night"}}}},
{"time":"2026-03-11T00:00:00Z","data":{}}]}})";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static QTemporaryDir Dir;
  const QString Cache = Dir.filePath(QStringLiteral("weather.json"));
  QFile::remove(Cache);
  TWeatherData Data;
  Data.FCacheFileName = Cache;
  Data.FGeneralSource = [] { return General; };
  Data.ParseUS(ZelkFuzz::Bytes(data, size));
  CheckWeatherSummaries(Data);
  QFile Written(Cache);
  if (!Written.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray Text = Written.readAll();
  ZelkFuzz::Check(Text.startsWith("US"), "the cache written back begins with its prefix");
  TWeatherData Again;
  Again.FGeneralSource = []() -> QByteArray { ZelkFuzz::Fail("the icons written back are read again", {}, {}); };
  Again.ParseUS(Text.mid(2));
  ZelkFuzz::CheckEqual(Data.Count(), Again.Count(), "the periods read back");
  for (int i = 0; i < Data.Count(); ++i)
    ZelkFuzz::CheckEqual(Data.Steps()[i]->FNext6HoursIcon, Again.Steps()[i]->FNext6HoursIcon, "an icon reads back");
  return 0;
}

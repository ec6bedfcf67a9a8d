// Messages an Android phone sends, read by the Android server of the extended protocol (its
// first-version handling included), and the date and colour texts of its items. Raises only
// the program's errors.
#include "FuzzSupport.h"

#include "foundation/core/ConvertError.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzedDataProvider input(data, size);
  const std::string master = input.ConsumeRandomLengthString(64);
  const std::string value = input.ConsumeRandomLengthString(40);
  const std::string rest = input.ConsumeRemainingBytesAsString();

  const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  try
  {
    const TDateTime date = AnSValues::ParseDateTime(text);
    ZelkFuzz::CheckEqual(AnSValues::FormatDateTime(date),
                         AnSValues::FormatDateTime(AnSValues::ParseDateTime(AnSValues::FormatDateTime(date))),
                         "a written date reads back");
  }
  catch (const EConvertError&)
  {
  }
  const uint32_t colour = AnSValues::ParseColor(text);
  ZelkFuzz::Check(AnSValues::ParseColor(AnSValues::EncodeColor(colour)) == colour, "a written colour reads back");

  TAndroidServerExt server;
  server.SetMasterPassword(QString::fromUtf8(master.data(), static_cast<qsizetype>(master.size())).left(80));
  try
  {
    server.ParseData(QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size())));
  }
  catch (const Exception&)
  {
  }
  return 0;
}

// Date texts from peers and users (ISO 8601, the fixed-position internet form, typed
// dates) and stored day counts: readers raise only the program's own errors, every
// conversion of a day count is defined, and written dates read back to the same moment.
#include "FuzzSupport.h"

#include "foundation/core/ConvertError.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/DateUtils.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace
{
// One calendar moment split into its parts. The encoding checks need a real date: the fuzz entry
// draws each part within its valid range, with the day limited by the year and month.
struct TFields
{
  int Year, Month, Day, Hour, Minute, Second, MSec;
};

// Pads with zeros on the left to the given width, so 7 at width 2 gives "07". A longer number is
// not cut, so callers pass a width that holds their largest value.
QString Number(int value, int width)
{
  return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

// Writes the fields as text by hand, so the readers are compared with the encoded value and not
// with the program's own writers. The offset is in minutes east of UTC and affects only the
// extended form.
void CheckRoundTrips(const TFields& f, int offsetMinutes)
{
  const TDateTime value = EncodeDateTime(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second, f.MSec);
  const QString date = Number(f.Year, 4) + u'-' + Number(f.Month, 2) + u'-' + Number(f.Day, 2);
  const QString time = Number(f.Hour, 2) + u':' + Number(f.Minute, 2) + u':' + Number(f.Second, 2);

  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  ZelkFuzz::Check(year == f.Year && month == f.Month && day == f.Day && hour == f.Hour && minute == f.Minute
                    && second == f.Second && msec == f.MSec,
                  "an encoded date decodes to its fields");
  ZelkFuzz::CheckEqual(date, DateTimeToXMLDate(value), "XML date of an encoded date");
  ZelkFuzz::Check(TDateTime::FromTimestamp(value.ToTimestamp()).ToMSecs() == value.ToMSecs(),
                  "a date survives the stored timestamp form");
  ZelkFuzz::Check(TDateTime::FromMSecs(value.ToMSecs()).ToMSecs() == value.ToMSecs(),
                  "a date survives its millisecond count");

  // Sign, hours and minutes are formed separately, because whole hours alone would lose the sign
  // of a short negative offset: -30 gives "-00:30" and -90 gives "-01:30".
  const int offsetHours = std::abs(offsetMinutes) / 60;
  const QString offset = QString(offsetMinutes < 0 ? u'-' : u'+') + Number(offsetHours, 2) + u':'
                         + Number(std::abs(offsetMinutes) % 60, 2);
  const QString extended = date + u'T' + time + u'.' + Number(f.MSec, 3) + offset;
  // The text states local time, so UTC is the value minus the offset: 10:00 at +02:00 is 08:00,
  // which is 120 * 60000 ms earlier.
  ZelkFuzz::Check(ISO8601ToDate(extended, true).ToMSecs() == value.ToMSecs() - int64_t(offsetMinutes) * 60000,
                  "ISO 8601 extended form with an offset reads back");

  // Stripping the separators turns 2025-03-01T10:00:00Z into 20250301T100000Z. Milliseconds are
  // not written, so the expected value is lowered by them.
  QString basic = date + u'T' + time + u'Z';
  basic.remove(u'-').remove(u':');
  ZelkFuzz::Check(ISO8601ToDate(basic, true).ToMSecs() == value.ToMSecs() - f.MSec, "ISO 8601 basic form reads back");

  if (f.Year > 1)
    ZelkFuzz::Check(InternetTimeStrToDateTime(date + u'T' + time).ToMSecs() == value.ToMSecs() - f.MSec,
                    "the internet form reads back");
}

// Every conversion of a stored day count, which may be anything a damaged row holds.
void Convert(double stored, int months)
{
  const TDateTime value(stored);
  // The first conversion that raises EConvertError skips the ones after it for this input. Any
  // other exception escapes and ends the run as a finding.
  try
  {
    FormatDuration(stored, true);
    FormatDuration(stored, false);
    value.ToMSecs();
    value.ToQDateTime();
    value.ToTimestamp();
    DateTimeToXMLDate(value);
    IncMonth(value, months);
    DateTimeTruncTo10Seconds(value);
    DateTimeHasOneSecond(value);
    UTCToLocalDateTime(value);
    LocalDateTimeToUTC(value);
  }
  catch (const EConvertError&)
  {
  }
}

// The index must be 0 to 2, the range the caller draws. The array is built once, on the first
// call.
const TFormatSettings& Settings(int index)
{
  static const TFormatSettings settings[] = {TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)),
                                             TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany)),
                                             TFormatSettings::FromLocale(QLocale(QLocale::Japanese, QLocale::Japan))};
  return settings[index];
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // Once the input runs out, each ranged draw returns its minimum, so an empty input gives 1
  // January of year 1 and skips the round trips.
  FuzzedDataProvider input(data, size);
  TFields fields;
  fields.Year = input.ConsumeIntegralInRange(1, 9999);
  fields.Month = input.ConsumeIntegralInRange(1, 12);
  fields.Day = input.ConsumeIntegralInRange(1, DaysInAMonth(fields.Year, fields.Month));
  fields.Hour = input.ConsumeIntegralInRange(0, 23);
  fields.Minute = input.ConsumeIntegralInRange(0, 59);
  fields.Second = input.ConsumeIntegralInRange(0, 59);
  fields.MSec = input.ConsumeIntegralInRange(0, 999);
  const int offsetMinutes = input.ConsumeIntegralInRange(-23 * 60 - 59, 23 * 60 + 59);
  // The provider draws between the lowest and highest double, so the day count may be huge but is
  // never NaN or infinite.
  const double stored = input.ConsumeFloatingPoint<double>();
  const int months = input.ConsumeIntegral<int>();
  const int locale = input.ConsumeIntegralInRange(0, 2);
  // Taken last, since it empties the provider and later draws would get no data.
  const std::string rest = input.ConsumeRemainingBytesAsString();
  const QString text = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));

  // Moments that fall outside 0001–9999 once the offset is applied are not dates.
  if (!(fields.Year == 1 && fields.Month == 1 && fields.Day == 1)
      && !(fields.Year == 9999 && fields.Month == 12 && fields.Day == 31))
    CheckRoundTrips(fields, offsetMinutes);
  Convert(stored, months);

  // The try sits inside the loop, so an error in the UTC reading does not skip the local one.
  for (bool returnUTC : {true, false})
    try
    {
      ISO8601ToDate(text, returnUTC);
    }
    catch (const Exception&)
    {
    }
  try
  {
    InternetTimeStrToDateTime(text);
  }
  catch (const EConvertError&)
  {
  }
  // Called outside any try: unreadable text has to yield the default, and an exception would end
  // the run.
  ZELKStrToDateDef(text, Settings(locale), TDateTime(1.5));
  return 0;
}

#pragma once

#include "platform/core/Exception.h"
#include "foundation/core/DateTime.h"

#include <QString>
#include <cstdint>

// A malformed ISO 8601 text; the message quotes the date, time or offset text that
// could not be read.
ZELK_DECLARE_EXCEPTION(EDateTimeException, Exception)

// A time-zone transition rule in the day-in-month form: in Month, the Day-th (1..5,
// 5 = the last) DayOfWeek (0 = Sunday .. 6) at the given time of day.
struct TSystemTime
{
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t DayOfWeek = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Milliseconds = 0;
};

// The moment in the given year at which the rule takes effect; 0 for a rule without a
// month.
TDateTime GetDateTimeForBiasSystemTime(const TSystemTime& rule, int year);

// Minutes to add to UTC to get the local time (TZ, tzdata) that is valid at the given
// local date and time, so each date is converted with its own daylight-saving state.
int GetBiasForDate(TDateTime localDateTime);
// The same for a moment given in UTC.
int GetBiasForUTCDate(TDateTime utcDateTime);

// 0 stays 0 (no date).
TDateTime UTCToLocalDateTime(TDateTime utcDateTime);

// While one lives on a thread, the conversions from UTC on that thread take the zone as it was
// when the scope began instead of asking the system for it at each call: that asks the file
// system every time, and converting the dates of a large list that way took longer than
// reading the list. The results are those of the conversions without a scope.
class TLocalZoneScope
{
public:
  TLocalZoneScope();
  ~TLocalZoneScope();
  TLocalZoneScope(const TLocalZoneScope&) = delete;
  TLocalZoneScope& operator=(const TLocalZoneScope&) = delete;
};
TDateTime LocalDateTimeToUTC(TDateTime localDateTime);

// Lenient reader of the fixed-position forms "YYYYMMDDTHHMMSS" and
// "YYYY-MM-DDTHH:MM:SS": a "Z" anywhere converts from UTC to local time, fractions and
// numeric offsets are ignored, year 1 gives 0 and year 0 reads as 1900. A field that
// is not a number, or an impossible date or time, raises EConvertError.
TDateTime InternetTimeStrToDateTime(const QString& text);

// "yyyy-mm-dd", or an empty text for 0.
QString DateTimeToXMLDate(TDateTime value);

// Strict ISO 8601 reader (basic and extended forms, fractions, "T24:00:00", leap
// second, "±hh", "±hh:mm"); a text without offset is taken as UTC. With returnUTC
// false the result is local time. Malformed texts raise EDateTimeException, impossible
// dates and times EConvertError.
TDateTime ISO8601ToDate(const QString& text, bool returnUTC);

// The seconds cut down to a multiple of 10, milliseconds 0.
TDateTime DateTimeTruncTo10Seconds(TDateTime value);
// True when the seconds end in the digit 1 (1, 11, 21, 31, 41, 51).
bool DateTimeHasOneSecond(TDateTime value);

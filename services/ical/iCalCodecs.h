#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/core/DateTime.h"

// The low-level codecs of iCalendar text (RFC 5545, with the quoted-printable and CHARSET
// input of older vCalendar writers): content lines, TEXT values, dates, date-times and
// durations. Date-times are local TDateTime values; 0 is "not set", a whole value is an
// all-day date and a value whose magnitude is below 365 is a duration in days. Reentrant.
namespace iCalObj
{
// The name of a content line, upper case, without a group prefix ("item1."); empty when the
// line has no ':'.
QString GetPropertyName(const QString& Line);
// Everything after the first ':' (the whole line without one).
QString GetValue(const QString& Line);
// The text between the first ';' and the first ':'.
QString GetParams(const QString& Line);
// The first parameter of that name (any case), as it stands (quotes kept); empty when none.
QString GetParamValue(const QString& Params, const QString& Name);
// Replaces the first parameter of that name, or appends it.
QString SetParamValue(const QString& Params, const QString& Name, const QString& Value);
// A parameter value written as a quoted string: surrounding quotes of the value are dropped
// and inner double quotes, which a parameter cannot hold, become "^'" (RFC 6868).
QString QuoteParamValue(const QString& Value);

// A TEXT value unescaped (and quoted-printable decoded when the line says so).
QString GetText(const QString& Line);
// A text escaped for a TEXT value.
QString SetText(const QString& Text);
// ";CHARSET=UTF-8" for a text outside ASCII, else empty.
QString GetEncoding(const QString& Text);
// Name, encoding, ':' and the escaped text.
QString GetiCalStr(const QString& Name, const QString& Text);
// "CONFIDENTIAL" 2, "PRIVATE" 1, anything else 0.
int PrivateStrToInt(const QString& Text);
extern const char* const ClassNames[3];

// A date, date-time or duration value; 0 for anything that cannot be read. With ConvertUTC a
// value with 'Z' is turned from UTC into local time.
TDateTime iCalDateToDateTime(const QString& Text, bool ConvertUTC);
// The inverse for writing: a date-time in UTC ("20250314T093000Z"), a date ("20250314") or a
// duration ("-PT15M").
QString DateTimeToiCalDate(TDateTime Value);
// A local time as a date-time in UTC ("20250314T000000Z"), also at midnight: the form of
// DTSTAMP, LAST-MODIFIED, absolute triggers and timed values without a zone.
QString DateTimeToiCalUTC(TDateTime Value);
// A date-time's date and clock fields as they stand ("20250314T093000"), for a value written
// with a TZID.
QString WallClockToiCalDate(TDateTime Value);
TDateTime iCalStrToDateTime(const QString& Line, bool ConvertUTC);
// The value of a date line with its TZID applied; a VALUE=DATE line is taken as it stands.
TDateTime GetDateTime(const QString& Line);
// The zone a date line's time is given in: "UTC" for a value with "Z", the IANA zone of its TZID
// (an IANA or Windows name, or a zone the document being read defines), else empty (a floating
// time, a date or an unknown zone).
QString GetDateZone(const QString& Line);
TDateTime DecodeDuration(const QString& Text);  // raises EConvertError on a unit without digits
QString EncodeDuration(TDateTime Value);

// A decimal integer value; raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const QString& Text);

// Comma text of CATEGORIES: elements in double quotes keep commas and blanks; others end at
// the next ','. Written back each element escaped as TEXT, joined by ','.
QStringList ReadCategories(const QString& Text);
QString WriteCategories(const QStringList& Categories);

// Appends Line to Lines folded for writing: at most 75 octets of UTF-8 per line, each
// continuation a blank and at most 74 octets; a character is never split.
void AppendFolded(QStringList& Lines, const QString& Line);

// The key of an imported event or of a reply to one occurrence: the RECURRENCE-ID value (without
// its parameters) followed by the UID, hashed; and the text a sync record keeps of it.
int64_t EventRemoteKey(const QString& RecurrenceID, const QString& UID);
QString EventRemoteText(const QString& RecurrenceID, const QString& UID);
}

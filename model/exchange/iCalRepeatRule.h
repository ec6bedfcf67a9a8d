#pragma once

#include <QString>

#include "foundation/core/DateTime.h"

class TRepeatInfo;

// The one reader and writer of the repeat rules of calendar files. Read: iCalendar 2.0 RRULE
// values ("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10") and vCalendar 1.0 ones ("W2 MO WE #10"); the
// rule's start date must be set first, since a new repeat type takes its details from it.
// Written: iCalendar 2.0 only.

// How UNTIL is written, to match the DTSTART it goes with (RFC 5545 3.3.10): a start written
// in UTC or with a zone needs the end in UTC, a floating start a floating end, a start that
// is a date a date.
enum class TUntilForm
{
  UTC,
  Floating,
  Date,
};

// The rule as an RRULE value, FREQ first: "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10;INTERVAL=2". An end
// date means the end of that local day. Work-day rules carry no INTERVAL, yearly ones only one
// above 1.
QString EncodeiCalRepeatRule(const TRepeatInfo& Rule, TUntilForm Until = TUntilForm::UTC);

// 1 Monday .. 7 Sunday for "MO" .. "SU" (exact upper case), else -1.
int GetWeekDay(const QString& Code);
// The text before the first comma, or all of it.
QString GetFirstValue(const QString& List);
// "yyyymmdd…" as a date; a text shorter than 8 characters gives Default. Non-digits or an
// impossible date raise EConvertError.
TDateTime EIStrToDateDef(const QString& Text, TDateTime Default);
// A value with "FREQ" is read as iCalendar 2.0, anything else as vCalendar 1.0; an empty or
// unknown rule leaves the rule as it is. An UNTIL in UTC ("…T035959Z") ends on its local day.
// A malformed UNTIL or end date raises EConvertError. False when the repeat engine cannot
// give the dates RFC 5545 gives for the rule (BYSETPOS, several month days, the 29th to 31st
// that some months lack, 29 February, an unknown frequency …): the rule then holds only an
// approximation, and the caller keeps the RRULE text itself instead of writing the rule back.
bool DecodeiCalRepeatRule(const QString& Text, TRepeatInfo& Rule);

// A rule text kept as another program wrote it, with its UNTIL in the form that a start written
// as Form needs (RFC 5545 3.3.10): a date becomes the end of that local day, a local time its
// moment in UTC, a time in UTC its local day. Everything else, and an UNTIL already in that
// form or one that cannot be read, stays as it stands.
QString WithUntilForm(const QString& Text, TUntilForm Form);

#pragma once

#include <QString>

#include "foundation/text/DateTime.h"

class TRepeatInfo;

// Reading the repeat rules of calendar files into a rule: iCalendar 2.0 RRULE values
// ("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10") and vCalendar 1.0 ones ("W2 MO WE #10"). The rule's
// start date must be set first: a new repeat type takes its details from it.

// 1 Monday .. 7 Sunday for "MO" .. "SU" (exact upper case), else -1.
int GetWeekDay(const QString& Code);
// The text before the first comma, or all of it.
QString GetFirstValue(const QString& List);
// "yyyymmdd…" as a date; a text shorter than 8 characters gives Default. Non-digits or an
// impossible date raise EConvertError.
TDateTime EIStrToDateDef(const QString& Text, TDateTime Default);
// A value with "FREQ" is read as iCalendar 2.0, anything else as vCalendar 1.0; an empty or
// unknown rule leaves the rule as it is. A malformed UNTIL or end date raises EConvertError.
void DecodeiCalRepeatRule(const QString& Text, TRepeatInfo& Rule);

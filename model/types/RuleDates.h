#pragma once

#include <QDate>
#include <QString>
#include <vector>

// The days of an iCalendar repeat rule (an RRULE value) as RFC 5545 expands it from its first
// day: FREQ DAILY, WEEKLY, MONTHLY or YEARLY with INTERVAL, COUNT, UNTIL, BYDAY (with its
// ordinals), BYMONTHDAY (negative days count from the month's end), BYMONTH, BYSETPOS and WKST.
// A day a rule names that a month lacks (the 31st, 29 February) is no occurrence. The first day
// is always the first occurrence. Days after Limit, or beyond MaxCount of them, are left out.
//
// False, with nothing given, for a rule of other parts (times of day, week or year numbers) or
// one that cannot be read: the caller then keeps its own reading of the rule.
bool ExpandRuleDates(const QString& Rule, QDate First, QDate Limit, int MaxCount, std::vector<QDate>& Days);

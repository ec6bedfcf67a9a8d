#pragma once

#include "foundation/core/ItemType.h"
#include "foundation/core/DateTime.h"

#include <QLocale>
#include <QString>

// The date and time formats that display texts and date input follow. Patterns use the
// QLocale letters (d, M, y for dates; h, H, m, s, AP for times); month names come from
// the locale.
struct TFormatSettings
{
  QLocale Locale;
  QString ShortDateFormat;
  QString LongDateFormat;
  QString ShortTimeFormat;
  QString LongTimeFormat;
  QChar TimeSeparator = u':';
  // A two-digit year above this is of the 1900s, else of the 2000s.
  int TwoDigitYearCenturyWindow = 50;

  static TFormatSettings FromLocale(const QLocale& locale);
};

// The formats of the program's default locale (QLocale()).
TFormatSettings DefaultFormatSettings();

// The input mask of a date typed in the short date format (QLineEdit's mask language, without
// the blank character): two digit places for every day and month, two or four for the year as
// the format writes it, the separators fixed. A format of single letters such as "M/d/yy" still
// takes "12/25/26"; a separator typed after one digit skips the second place. Empty (no mask)
// for a format that names the month.
QString DateEditMask(const TFormatSettings& settings = DefaultFormatSettings());

// The date and time as lists show them: the short date format, a blank, the long time format.
QString DateTimeText(TDateTime value, const TFormatSettings& settings = DefaultFormatSettings());

// The date in a date picture (day, month and year letters only), trimmed.
QString DateForm(const QString& picture, TDateTime date, const TFormatSettings& settings = DefaultFormatSettings());

// The title of a day or a range of days in the long date format without the weekday:
// "December 3–9, 2025", "December 29–January 4, 2026", two full dates across years.
QString GetDateStrForCalendar(TDateTime start, TDateTime end, const TFormatSettings& settings = DefaultFormatSettings());

// Start and end joined by "–": a value with a time of day in the given format (the end
// only with the short time when it falls on the start's day), a whole day in the short
// date format; the end only when it is later than the start.
QString FormatTimeInterval(const QString& format, TDateTime start, TDateTime end,
                           const TFormatSettings& settings = DefaultFormatSettings());

// "2 days 3:05" (clock form) or "2 days 3 hours 5 minutes" (word form), from the unit
// words of language texts 900 (plural) and 901 (singular). Raises EConvertError for a
// duration that is not a date value (not finite, or beyond ten million days).
QString FormatDuration(double duration, bool clockForm);
// Empty when either is 0; with totalClockForm the whole minutes between them as h:mm
// (hours beyond 24), else FormatDuration(end - start, clock form).
QString FormatDuration(TDateTime start, TDateTime end, bool totalClockForm);

// When a reminder fires that lies offset days before midnight of an all-day event's day
// (language text 959: the day itself, one to three days before, one week before).
QString FormatAllDayReminderTime(double offset, const TFormatSettings& settings = DefaultFormatSettings());

// The count and the item type's word: singular or plural from language text 1050 + type,
// for password groups and later types 1083 + (type - itPassGroup).
QString FormatItemCount(int count, TItemType itemType);
// The count and the word of language text 1061 + type.
QString FormatItemCount2(int count, TItemType itemType);

// A date typed by a user: the exact short date form, else day, month and year read
// leniently in the order of the short date format (numbers with any separators, month
// names where the format has them, two-digit years by the century window); the default
// when nothing valid is found.
TDateTime ZELKStrToDateDef(const QString& text, const TFormatSettings& settings, TDateTime defaultValue);
TDateTime ZELKStrToDateDef(const QString& text, TDateTime defaultValue);

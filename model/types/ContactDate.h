#pragma once

#include <QString>

#include "foundation/text/DateTime.h"

// The dates of contacts' and events' date fields: the year 1900 stands for a date without a
// year (a birthday whose year is not known).

// '' for 0; a date of the year 1900 without its year, any other in the short date format.
QString FormatContactDate(TDateTime Date);
// A full date when the text reads as one; otherwise day and month in the order of the short
// date format, in the year 1900; 0 when that is no valid date (31.02).
TDateTime StrToContactDate(const QString& Text);

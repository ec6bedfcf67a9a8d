#pragma once

#include <QString>

#include "foundation/core/DateTime.h"
#include "model/items/MemList.h"

#include <QString>
#include <cstdint>

// The dates of contacts' and events' date fields: the year 1900 stands for a date without a
// year (a birthday whose year is not known).

// '' for 0; a date of the year 1900 without its year, any other in the short date format.
QString FormatContactDate(TDateTime Date);
// A full date when the text reads as one; otherwise day and month in the order of the short
// date format, in the year 1900; 0 when that is no valid date (31.02).
TDateTime StrToContactDate(const QString& Text);

class TDB;

// One dated field of one contact, as the calendar's birthdays panel lists it.
struct TContactDate
{
  int64_t idContact = 0;
  bool IsPrivate = false;
  QString FullName;
  QString FieldName;
  TDateTime Date;  // the year 1900: a date without year
  bool ShowAtBottom = false;
  QString Text;     // "d MMMM:  name field", with the age when the year is known
  QString AgeText;  // "n years", empty when not shown
};

// Every date of every active contact, field by field.
class TContactDateList : public TMemList<TContactDate>
{
public:
  TContactDate* Get(int Index) const { return (*this)[Index]; }
  // Reads the dates of the vault's active contacts, the date fields in definition order.
  void Load(TDB& DB);
  // The date recurs on that day: on or after the date itself, same day and month (29 February
  // only in leap years).
  bool IsAnniversary(int Index, TDateTime Day) const;
};

// The shared list, loaded once per vault (empty while contacts are switched off).
TContactDateList& GetContactDates(TDB& DB);

#include "model/types/ContactDate.h"

#include <QLocale>
#include <QRegularExpression>

#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/ContactList.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
constexpr int YearlessYear = 1900;

// The short date format without its year and the separator next to it.
QString YearlessFormat(const QString& ShortDateFormat)
{
  QString Format = ShortDateFormat;
  Format.remove(QRegularExpression(QStringLiteral("[^dM]*y+[^dM]*$")));
  Format.remove(QRegularExpression(QStringLiteral("^y+[^dM]*")));
  Format.remove(QRegularExpression(QStringLiteral("[^dM]*y+")));
  return Format.isEmpty() ? QStringLiteral("d.M") : Format;
}

// The names SpelledMonth looks for, month by month: long, then short, each as a date spells it
// and standing alone, without dots. Kept for the last locale asked: a list of contacts reads
// its dates one after another, and asking the locale for 48 names cost most of each reading.
const std::vector<std::pair<int, QString>>& MonthNames(const QLocale& Locale)
{
  thread_local std::optional<QLocale> For;
  thread_local std::vector<std::pair<int, QString>> Names;
  if (For != Locale)
  {
    Names.clear();
    for (const QLocale::FormatType Type : {QLocale::LongFormat, QLocale::ShortFormat})
      for (int Month = 1; Month <= 12; ++Month)
        for (QString Name : {Locale.monthName(Month, Type), Locale.standaloneMonthName(Month, Type)})
        {
          Name.remove(u'.');
          if (!Name.isEmpty())
            Names.emplace_back(Month, Name);
        }
    For = Locale;
  }
  return Names;
}

// The month a date text spells by name ("8 Jul" where short dates spell the month), 0 when it
// names none. Long names first: a short name can start a long one ("Jun" in "June").
int SpelledMonth(const QString& Text, const QLocale& Locale)
{
  for (const auto& [Month, Name] : MonthNames(Locale))
    if (Text.contains(Name, Qt::CaseInsensitive))
      return Month;
  return 0;
}
}

QString FormatContactDate(TDateTime Date)
{
  if (Date.IsNone())
    return QString();
  const TFormatSettings Settings = DefaultFormatSettings();
  const QDate Day = Date.ToQDate();
  if (Day.year() == YearlessYear)
    return Settings.Locale.toString(Day, YearlessFormat(Settings.ShortDateFormat));
  return Settings.Locale.toString(Day, Settings.ShortDateFormat);
}

namespace
{
TDateTime ReadContactDate(const QString& Text, const TFormatSettings& Settings)
{
  const QString Trimmed = Text.trimmed();
  // A month is spelled in letters: a text of digits and separators names none, and looking
  // through the locale's month names was most of the reading.
  const bool Letters = std::any_of(Trimmed.begin(), Trimmed.end(), [](QChar C) { return C.isLetter(); });
  const int Spelled = Letters ? SpelledMonth(Trimmed, Settings.Locale) : 0;
  // A text with a year is a whole date. Its length does not tell: "12 Nov" has none.
  int Numbers = 0;
  for (int Position = 0; ExtractNumber(Trimmed, Position) >= 0;)
    ++Numbers;
  if (Numbers >= (Spelled ? 2 : 3))
  {
    const TDateTime Full = ZELKStrToDateDef(Trimmed, Settings, TDateTime());
    if (!Full.IsNone())
      return Full;
  }
  int Position = 0;
  const int First = std::max(0, ExtractNumber(Trimmed, Position));
  int Day, Month, Year = YearlessYear;
  if (Spelled)
  {
    // A spelled month with a year ("28. Juli 1975", "July 28, 1975", "1975 Jul 28"): the year is
    // the number written with four digits, the day the other one. Without such a number the
    // day stands alone, as in "8 July".
    Day = First;
    Month = Spelled;
    if (Numbers == 2)
    {
      const int Second = ExtractNumber(Trimmed, Position);
      if (First >= 1000 && Second <= 31)
        std::tie(Year, Day) = std::pair(First, Second);
      else if (Second >= 1000 && First <= 31)
        Year = Second;
    }
  }
  else
  {
    if (Position < Trimmed.size())
      ++Position;
    const int Second = std::max(0, ExtractNumber(Trimmed, Position));
    const QString Format = Settings.ShortDateFormat;
    const bool DayFirst = Format.indexOf(u'd') < Format.indexOf(u'M');
    Day = DayFirst ? First : Second;
    Month = DayFirst ? Second : First;
  }
  TDateTime Result;
  if (Day == 0 || Month == 0 || Year > 9999 || !TryEncodeDate(Year, Month, Day, Result))
    return TDateTime();
  return Result;
}
}

TDateTime StrToContactDate(const QString& Text)
{
  // Storing a contact reads its date several times (checked, packed, its yearly event), each
  // reading a tenth of a millisecond of month names: the last text read is kept with its date
  // for the locale it was read in, which is all the reading depends on.
  struct TLastRead
  {
    QString Text;
    QLocale Locale;
    TDateTime Date;
  };
  thread_local std::optional<TLastRead> Last;
  const TFormatSettings Settings = DefaultFormatSettings();
  if (!Last || Last->Text != Text || Last->Locale != Settings.Locale)
    Last = TLastRead{Text, Settings.Locale, ReadContactDate(Text, Settings)};
  return Last->Date;
}

// ---------------------------------------------------------------------------------------------
// The dates of all contacts

namespace
{
constexpr int YearsText = /*lang*/ 224;
}

void TContactDateList::Load(TDB& DB)
{
  Clear();
  TContactList Contacts(DB);
  Contacts.LoadAll();
  const TContactFieldList& Fields = Contacts.GetFields();
  const QDate Today = Clock::Now().ToQDate();
  const TFormatSettings Settings = DefaultFormatSettings();
  for (int F = 0; F < Fields.EnabledCount(); ++F)
  {
    const TContactField* Field = Fields.Items(F);
    if (Field->FType != ftDate)
      continue;
    for (int C = 0; C < Contacts.Count(); ++C)
    {
      TContact* Contact = Contacts.Items(C);
      const QString Value = Contact->GetField(F);
      if (Value.isEmpty())
        continue;
      auto Record = std::make_unique<TContactDate>();
      Record->idContact = Contact->GetidItem();
      Record->IsPrivate = Contact->GetStatus() == 1;
      Record->FullName = Contact->FSubject;
      Record->FieldName = Field->GetName();
      Record->Date = StrToContactDate(Value);
      Record->ShowAtBottom = Field->GetShowAtBottom();
      const QDate Day = Record->Date.ToQDate();
      Record->Text =
        QStringLiteral("%1:  %2 %3")
          .arg(Settings.Locale.toString(Day, QStringLiteral("d MMMM")), Record->FullName, Record->FieldName);
      // Whole years by days / 365, halves to the even number.
      const double Exact = static_cast<double>(Day.daysTo(Today)) / 365.0;
      const int Years = static_cast<int>(std::nearbyint(Exact));
      if (Years >= 1 && Day.year() >= 1901)
      {
        Record->AgeText = QStringLiteral("%1 %2").arg(Years).arg(GetLangStr(YearsText));
        Record->Text += QStringLiteral("  (%1)").arg(Record->AgeText);
      }
      Add(std::move(Record));
    }
  }
}

bool TContactDateList::IsAnniversary(int Index, TDateTime Day) const
{
  const TContactDate* Record = Get(Index);
  const QDate Date = Record->Date.ToQDate();
  const QDate Asked = Day.ToQDate();
  if (Asked < Date)
    return false;
  return Asked.month() == Date.month() && Asked.day() == Date.day();
}

TContactDateList& GetContactDates(TDB& DB)
{
  static std::unique_ptr<TContactDateList> Shared;
  static int32_t LoadedFor = 0;
  if (Shared && DB.idDB() == LoadedFor)
    return *Shared;
  if (!Shared)
    Shared = std::make_unique<TContactDateList>();
  Shared->Clear();
  if (Params::IsItemEnabled(itContact))
    Shared->Load(DB);
  LoadedFor = DB.idDB();
  return *Shared;
}

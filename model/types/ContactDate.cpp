#include "model/types/ContactDate.h"

#include <QRegularExpression>

#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"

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

TDateTime StrToContactDate(const QString& Text)
{
  const QString Trimmed = Text.trimmed();
  const TFormatSettings Settings = DefaultFormatSettings();
  if (Trimmed.size() > 5)
  {
    const TDateTime Full = ZELKStrToDateDef(Trimmed, Settings, TDateTime());
    if (!Full.IsNone())
      return Full;
  }
  int Position = 0;
  const int First = std::max(0, ExtractNumber(Trimmed, Position));
  if (Position < Trimmed.size())
    ++Position;
  const int Second = std::max(0, ExtractNumber(Trimmed, Position));
  const QString Format = Settings.ShortDateFormat;
  const bool DayFirst = Format.indexOf(u'd') < Format.indexOf(u'M');
  const int Day = DayFirst ? First : Second;
  const int Month = DayFirst ? Second : First;
  TDateTime Result;
  if (Day == 0 || Month == 0 || !TryEncodeDate(YearlessYear, Month, Day, Result))
    return TDateTime();
  return Result;
}

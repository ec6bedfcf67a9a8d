/*
 * Translates between iCalendar text and the program's strings and dates. The line readers share
 * one split: the property name ends at the first semicolon or colon, parameters run up to the
 * colon, and the value follows it; GetText, GetDateTime and GetDateZone build on that. Times are
 * read into local time, by way of UTC when a zone is named, and are written as UTC, as plain dates
 * or as durations. On output SetText escapes a value before AppendFolded cuts the finished line,
 * and the event keys tie an imported event to its stored record.
 */
#include "services/ical/iCalCodecs.h"

#include <QByteArray>
#include <QHash>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "foundation/core/ConvertError.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/text/Charsets.h"
#include "foundation/text/DateUtils.h"
#include "services/ical/CustomTimeZone.h"
#include "services/ical/TimeZones.h"

namespace iCalObj
{
// The position is the privacy value that PrivateStrToInt returns for the same word, so the order
// must stay as it is.
const char* const ClassNames[3] = {"PUBLIC", "PRIVATE", "CONFIDENTIAL"};

// Gives the name in upper case without parameters and group prefix: "item1.tel;TYPE=HOME:5" gives
// "TEL". A line without a colon has no name, so it matches no property.
QString GetPropertyName(const QString& Line)
{
  const qsizetype Colon = Line.indexOf(QLatin1Char(':'));
  if (Colon < 0)
    return {};
  qsizetype End = Line.indexOf(QLatin1Char(';'));
  if (End < 0 || End > Colon)
    End = Colon;
  QString Name = Line.left(End).toUpper();
  const qsizetype Dot = Name.indexOf(QLatin1Char('.'));
  if (Dot >= 0)
    Name = Name.mid(Dot + 1);
  return Name;
}

QString GetValue(const QString& Line)
{
  const qsizetype Colon = Line.indexOf(QLatin1Char(':'));
  return Colon < 0 ? Line : Line.mid(Colon + 1);
}

QString GetParams(const QString& Line)
{
  const qsizetype Semicolon = Line.indexOf(QLatin1Char(';'));
  const qsizetype Colon = Line.indexOf(QLatin1Char(':'));
  // A semicolon after the colon belongs to the value: "SUMMARY:a;b" has no parameters.
  if (Semicolon < 0 || (Colon >= 0 && Semicolon > Colon))
    return {};
  return Colon < 0 ? Line.mid(Semicolon + 1) : Line.mid(Semicolon + 1, Colon - Semicolon - 1);
}

namespace
{
// Splits parameter text at ';'. A double quote at the start of an element or right after its
// '=' opens a quoted string whose ';' separate nothing; the quotes stay in the element.
QStringList SplitParams(const QString& Params)
{
  QStringList Elements;
  QString Current;
  bool Quoted = false;
  for (const QChar C : Params)
  {
    if (Quoted)
    {
      Current += C;
      if (C == QLatin1Char('"'))
        Quoted = false;
    }
    else if (C == QLatin1Char(';'))
    {
      Elements << Current;
      Current.clear();
    }
    else
    {
      if (C == QLatin1Char('"') && (Current.isEmpty() || Current.endsWith(QLatin1Char('='))))
        Quoted = true;
      Current += C;
    }
  }
  Elements << Current;
  return Elements;
}

QString ElementName(const QString& Element)
{
  const qsizetype Equals = Element.indexOf(QLatin1Char('='));
  return Equals < 0 ? Element : Element.left(Equals);
}
}

// The first element of that name decides, whatever its case. Quotes around the value are kept, so
// callers that need the bare text remove them.
QString GetParamValue(const QString& Params, const QString& Name)
{
  if (Params.isEmpty())
    return {};
  for (const QString& Element : SplitParams(Params))
  {
    const qsizetype Equals = Element.indexOf(QLatin1Char('='));
    if (Equals >= 0 && Element.left(Equals).compare(Name, Qt::CaseInsensitive) == 0)
      return Element.mid(Equals + 1);
  }
  return {};
}

// Replaces the first element of that name where it stands, even one without '=', and keeps the
// order of the others; a missing name is added at the end. Setting B to 3 in "A=1;B=2" gives
// "A=1;B=3".
QString SetParamValue(const QString& Params, const QString& Name, const QString& Value)
{
  QStringList Elements = Params.isEmpty() ? QStringList() : SplitParams(Params);
  const QString Element = Name + QLatin1Char('=') + Value;
  for (QString& E : Elements)
    if (ElementName(E).compare(Name, Qt::CaseInsensitive) == 0)
    {
      E = Element;
      return Elements.join(QLatin1Char(';'));
    }
  Elements << Element;
  return Elements.join(QLatin1Char(';'));
}

QString QuoteParamValue(const QString& Value)
{
  QString Text = Value;
  // A pair of outer quotes is taken off first, so a value that is already quoted does not gain a
  // second pair. A quoted parameter value cannot hold a double quote, so inner ones become ^' (RFC
  // 6868).
  if (Text.size() >= 2 && Text.startsWith(QLatin1Char('"')) && Text.endsWith(QLatin1Char('"')))
    Text = Text.mid(1, Text.size() - 2);
  Text.replace(QLatin1Char('"'), QStringLiteral("^'"));
  return QLatin1Char('"') + Text + QLatin1Char('"');
}

namespace
{
// Returns -1 for anything but a hex digit, which is how QPDecodeBytes recognises a broken escape.
int HexValue(QChar C)
{
  const char16_t U = C.unicode();
  if (U >= '0' && U <= '9')
    return U - '0';
  if (U >= 'A' && U <= 'F')
    return U - 'A' + 10;
  if (U >= 'a' && U <= 'f')
    return U - 'a' + 10;
  return -1;
}

// Quoted-printable to bytes; a soft break ("=" at the end) is dropped, a broken escape kept.
QByteArray QPDecodeBytes(const QString& Text)
{
  QByteArray Bytes;
  Bytes.reserve(Text.size());
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    const QChar C = Text[I];
    // The result is collected as bytes because one character may span several escapes: "=C3=A9" is
    // two bytes that only together make an é in UTF-8. Both digits must be there, or the '=' is
    // kept as text.
    if (C == QLatin1Char('=') && I + 2 < Text.size() && HexValue(Text[I + 1]) >= 0 && HexValue(Text[I + 2]) >= 0)
    {
      Bytes += static_cast<char>(HexValue(Text[I + 1]) * 16 + HexValue(Text[I + 2]));
      I += 2;
    }
    else if (C == QLatin1Char('=') && I + 1 == Text.size())
      break;
    else
      Bytes += QString(C).toUtf8();
  }
  return Bytes;
}
}

// Undoes the backslash escapes of the value and then, when the parameters ask for it,
// quoted-printable. Any other escaped character stands for itself, so "\;" gives ";".
QString GetText(const QString& Line)
{
  const QString Value = GetValue(Line);
  QString Text;
  Text.reserve(Value.size());
  for (qsizetype I = 0; I < Value.size(); ++I)
  {
    const QChar C = Value[I];
    if (C != QLatin1Char('\\'))
    {
      Text += C;
      continue;
    }
    if (++I >= Value.size())
      break;  // a lone backslash at the end stands for nothing
    const QChar Next = Value[I];
    // An escaped n already gives the full CR LF, so an escaped r beside it adds nothing; otherwise
    // "\r\n" would yield an extra character.
    if (Next == QLatin1Char('n') || Next == QLatin1Char('N'))
      Text += QStringLiteral("\r\n");
    else if (Next != QLatin1Char('r') && Next != QLatin1Char('R'))
      Text += Next;
  }
  const QString Params = GetParams(Line).toUpper();
  if (Params.contains(QStringLiteral("ENCODING=QUOTED-PRINTABLE")))
  {
    const QByteArray Bytes = QPDecodeBytes(Text);
    // Only a declared UTF-8 charset is decoded as such; any other or none is read with the ANSI
    // conversion.
    Text = Params.contains(QStringLiteral("CHARSET=UTF-8")) ? QString::fromUtf8(Bytes) : AnsiToString(Bytes);
  }
  return Text;
}

// Counterpart of GetText. CR LF, a lone CR and a lone LF each become a single \n escape, so a line
// break is never doubled and no raw one reaches the output, where it would end the property.
QString SetText(const QString& Text)
{
  QString Result;
  Result.reserve(Text.size() + 8);
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    const QChar C = Text[I];
    if (C == QLatin1Char('\r'))
    {
      Result += QStringLiteral("\\n");
      if (I + 1 < Text.size() && Text[I + 1] == QLatin1Char('\n'))
        ++I;
    }
    else if (C == QLatin1Char('\n'))
      Result += QStringLiteral("\\n");
    else if (C == QLatin1Char(',') || C == QLatin1Char(';') || C == QLatin1Char('\\'))
    {
      // A double quote is no TEXT escape (RFC 5545 3.3.11): other readers would keep the
      // backslash, so it is written as it stands.
      Result += QLatin1Char('\\');
      Result += C;
    }
    else
      Result += C;
  }
  return Result;
}

// The charset parameter is written only when a character lies outside ASCII, so plain lines stay
// short.
QString GetEncoding(const QString& Text)
{
  for (const QChar C : Text)
    if (C.unicode() > 0x7F)
      return QStringLiteral(";CHARSET=UTF-8");
  return {};
}

QString GetiCalStr(const QString& Name, const QString& Text)
{
  return Name + GetEncoding(Text) + QLatin1Char(':') + SetText(Text);
}

// Compares in upper case only; an unknown or empty class counts as 0, which is PUBLIC.
int PrivateStrToInt(const QString& Text)
{
  if (Text == QLatin1String("CONFIDENTIAL"))
    return 2;
  if (Text == QLatin1String("PRIVATE"))
    return 1;
  return 0;
}

// Blanks around the number are accepted. Empty, malformed or overflowing text throws instead of
// giving 0, so a bad value cannot pass for a real zero.
int32_t StrToInt(const QString& Text)
{
  bool Ok = false;
  const int32_t Value = Text.trimmed().toInt(&Ok);
  if (!Ok)
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
  return Value;
}

namespace
{
// Reads exactly Count ASCII digits. Text that is too short or holds another character throws,
// which iCalDateToDateTime turns into an empty value.
int Digits(const QString& Text, qsizetype From, qsizetype Count)
{
  if (From + Count > Text.size())
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(Text));
  int Value = 0;
  for (qsizetype I = From; I < From + Count; ++I)
  {
    const char16_t U = Text[I].unicode();
    if (U < '0' || U > '9')
      throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(Text));
    Value = Value * 10 + (U - '0');
  }
  return Value;
}

TDateTime iCalStrToDate(const QString& Text)
{
  if (Text.size() < 8)
    return {};
  // A dash at index 4 marks the extended form "2024-03-05", whose month and day start at 5 and 8;
  // "20240305" has them at 4 and 6. Only these leading characters are read, so a time may follow.
  if (Text.indexOf(QLatin1Char('-')) == 4)
    return EncodeDate(Digits(Text, 0, 4), Digits(Text, 5, 2), Digits(Text, 8, 2));
  return EncodeDate(Digits(Text, 0, 4), Digits(Text, 4, 2), Digits(Text, 6, 2));
}

TDateTime iCalStrToTime(const QString& Text)
{
  if (Text.size() < 6)
    return {};
  int Hour = Digits(Text, 0, 2);
  if (Hour == 24)
    Hour = 0;
  // A colon at index 2 marks "10:20:30"; without it the digits are taken as "102030". Whatever
  // follows the seconds, such as a Z, is ignored here.
  if (Text.indexOf(QLatin1Char(':')) == 2)
    return EncodeTime(Hour, Digits(Text, 3, 2), Digits(Text, 6, 2), 0);
  return EncodeTime(Hour, Digits(Text, 2, 2), Digits(Text, 4, 2), 0);
}

// The zone a TZID names: an IANA name, a Windows name (as Outlook and Exchange write them), or
// a zone the document defines itself.
QString ZoneIdOfName(const QString& ZoneName)
{
  // The document's own definitions come last, so they cannot change the meaning of a name that is
  // known already.
  if (QTimeZone::isTimeZoneIdAvailable(ZoneName.toUtf8()))
    return ZoneName;
  if (const QString Iana = WindowsZoneToIana(ZoneName, QString()); !Iana.isEmpty())
    return Iana;
  return TDocumentZones::Alias(ZoneName);
}

// Wall-clock time of a named zone to local time; false when the zone is unknown.
bool ZoneToLocal(const QString& ZoneName, TDateTime& Value)
{
  // Zones are looked up once per zone: a large file names the same few over and over.
  thread_local QHash<QString, QTimeZone> Zones;
  const QString ZoneId = ZoneIdOfName(ZoneName);
  auto Found = Zones.find(ZoneId);
  if (Found == Zones.end())
  {
    // Keeps the cache bounded on a long-lived thread. Found is assigned again by the insert below,
    // so the iterator made stale by clear is not used.
    if (Zones.size() > 256)
      Zones.clear();
    const QByteArray Id = ZoneId.toUtf8();
    // An unknown id is stored as an invalid zone, so it is not looked up again either.
    Found = Zones.insert(ZoneId, QTimeZone::isTimeZoneIdAvailable(Id) ? QTimeZone(Id) : QTimeZone());
  }
  if (!Found->isValid())
    return false;
  const QDateTime Wall(Value.ToQDate(), Value.ToQTime(), *Found);
  if (!Wall.isValid())
    return false;
  // UTC is the bridge between the two zones: 09:00 in a zone two hours ahead is 07:00 UTC, which
  // is then moved to local time. Value is written only here, so it keeps its old content when the
  // function returns false.
  const QDateTime UTC = Wall.toUTC();
  Value = UTCToLocalDateTime(TDateTime::FromQDate(UTC.date(), UTC.time()));
  return true;
}
}

// Sums the units as fractions of a day. The text comes without sign and P, which the caller
// handles. "1DT2H30M" gives 1 + 2/24 + 30/1440, about 1.104. M means minutes even without a T
// before it, as iCalendar durations have no months.
TDateTime DecodeDuration(const QString& Text)
{
  double Days = 0;
  int64_t Number = 0;
  bool HaveDigits = false;
  for (const QChar C : Text)
  {
    const char16_t U = C.unicode();
    if (U >= '0' && U <= '9')
    {
      // Checked before the multiplication, so Number stays far below the limit of its type however
      // many digits follow.
      if (Number > 100000000)
        throw EConvertError(QStringLiteral("'%1' is not a valid duration").arg(Text));
      Number = Number * 10 + (U - '0');
      HaveDigits = true;
      continue;
    }
    double Unit = 0;
    switch (U)
    {
    case 'W': Unit = 7; break;
    case 'D': Unit = 1; break;
    case 'H': Unit = 1.0 / 24; break;
    case 'M': Unit = 1.0 / 1440; break;
    case 'S': Unit = 1.0 / 86400; break;
    default: break;
    }
    if (Unit != 0)
    {
      if (!HaveDigits)
        throw EConvertError(QStringLiteral("'%1' is not a valid duration").arg(Text));
      Days += static_cast<double>(Number) * Unit;
    }
    // The number is dropped after any letter, including T, so digits before an unknown letter do
    // not run into the next unit.
    Number = 0;
    HaveDigits = false;
  }
  return TDateTime(Days);
}

// Reads a duration, a date with time, a date or a time, chosen by the letters P and T and by the
// length. An empty text or one that cannot be read gives an empty value instead of an exception,
// so one bad line does not stop the reading of a file.
TDateTime iCalDateToDateTime(const QString& Text, bool ConvertUTC)
{
  if (Text.isEmpty())
    return {};
  try
  {
    const qsizetype P = Text.indexOf(QLatin1Char('P'));
    if (P >= 0)
    {
      const TDateTime Duration = DecodeDuration(Text.mid(P + 1));
      // The sign stands before the P: "-PT15M" gives -15/1440 of a day.
      return Text.startsWith(QLatin1Char('-')) ? TDateTime(-Duration.Value()) : Duration;
    }
    TDateTime Result;
    const qsizetype T = Text.indexOf(QLatin1Char('T'));
    if (T >= 0)
    {
      // Added as milliseconds, not as day values: before 30 December 1899 a day value counts
      // its time of day away from zero, so a plain sum would land a day and more later.
      const TDateTime Date = iCalStrToDate(Text);
      Result = TDateTime::FromMSecs(Date.ToMSecs() + iCalStrToTime(Text.mid(T + 1)).ToMSecs());
    }
    else if (Text.size() == 8 || Text.size() == 10)
      Result = iCalStrToDate(Text);
    else
      Result = iCalStrToTime(Text);
    // Only a Z marks the text as UTC; without it the digits are kept as they stand, and
    // GetDateTime applies the zone.
    if (ConvertUTC && Text.contains(QLatin1Char('Z')))
      Result = UTCToLocalDateTime(Result);
    return Result;
  }
  catch (const Exception&)
  {
    return {};
  }
}

TDateTime iCalStrToDateTime(const QString& Line, bool ConvertUTC)
{
  return iCalDateToDateTime(GetValue(Line), ConvertUTC);
}

TDateTime GetDateTime(const QString& Line)
{
  TDateTime Value = iCalDateToDateTime(GetValue(Line), true);
  const QString Params = GetParams(Line);
  // Only VALUE=DATE is a floating date; VALUE=DATE-TIME (written by many programs beside a
  // TZID) is a wall-clock time of that zone like any other.
  if (GetParamValue(Params, QStringLiteral("VALUE")).compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0)
    return Value;
  QString Zone = GetParamValue(Params, QStringLiteral("TZID"));
  // GetParamValue leaves the quotes on, and no zone would be found under a quoted name.
  Zone.remove(QLatin1Char('"'));
  // An empty value must stay empty and not be shifted into a real date. When the zone is unknown
  // the result is ignored on purpose of the fallback: the digits then count as local time.
  if (!Zone.isEmpty() && !Value.IsNone())
    ZoneToLocal(Zone, Value);
  return Value;
}

// Names the zone a date line was written in, as an id the system knows. A pure date and a time
// without zone give an empty string, and a trailing Z counts before any TZID.
QString GetDateZone(const QString& Line)
{
  const QString Params = GetParams(Line);
  if (GetParamValue(Params, QStringLiteral("VALUE")).compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0)
    return {};
  if (GetValue(Line).trimmed().endsWith(QLatin1Char('Z'), Qt::CaseInsensitive))
    return QStringLiteral("UTC");
  QString Zone = GetParamValue(Params, QStringLiteral("TZID"));
  Zone.remove(QLatin1Char('"'));
  if (Zone.isEmpty())
    return {};
  const QString Id = ZoneIdOfName(Zone);
  // The id may come from the Windows mapping or from the document, so it is checked against the
  // system's zones before it is handed out.
  return QTimeZone::isTimeZoneIdAvailable(Id.toUtf8()) ? Id : QString();
}

// Splits the day value into weeks, days, hours, minutes and seconds and leaves out units that are
// 0: 1.5 gives "P1DT12H", and minus a quarter of an hour gives "-PT15M".
QString EncodeDuration(TDateTime Value)
{
  double X = Value.Value();
  QString Result = QStringLiteral("P");
  if (X < 0)
  {
    Result = QStringLiteral("-P");
    X = -X;
  }
  // One millisecond is added because a fraction such as 1/24 is not exact in binary, and a value a
  // hair too small would floor to the hour below. It disappears again when the seconds are
  // rounded.
  const double A = X + 1.0 / 86400000;
  const double W = std::floor(A / 7);
  const double R = A - 7 * W;
  const double D = std::floor(R);
  const double T = (R - D) * 24;
  const double H = std::floor(T);
  const double U = (T - H) * 60;
  const double M = std::floor(U);
  const double S = std::nearbyint((U - M) * 60);
  auto Part = [&Result](double N, char Letter) {
    if (N != 0)
      Result += QString::number(static_cast<int64_t>(N)) + QLatin1Char(Letter);
  };
  Part(W, 'W');
  Part(D, 'D');
  // The T may only stand before a time part; whole days end without it.
  if (H != 0 || M != 0 || S != 0)
    Result += QLatin1Char('T');
  Part(H, 'H');
  Part(M, 'M');
  Part(S, 'S');
  return Result;
}

QString DateTimeToiCalDate(TDateTime Value)
{
  const double X = Value.Value();
  // A value of less than a year is taken as a span and not as a day near the end of 1899. This
  // comes before the whole-day test, so 7 is written as "P1W" and not as a date.
  if (std::fabs(X) < 365)
    return EncodeDuration(Value);
  // No fraction means midnight, which is written as a date without time or zone.
  if (std::trunc(X) == X)
  {
    int Year, Month, Day;
    DecodeDate(Value, Year, Month, Day);
    return QStringLiteral("%1%2%3")
      .arg(Year, 4, 10, QLatin1Char('0'))
      .arg(Month, 2, 10, QLatin1Char('0'))
      .arg(Day, 2, 10, QLatin1Char('0'));
  }
  return DateTimeToiCalUTC(Value);
}

QString DateTimeToiCalUTC(TDateTime Value)
{
  int Year, Month, Day, Hour, Minute, Second, MSec;
  // The conversion to UTC may change the day as well, so all fields are taken from the converted
  // value. Milliseconds are dropped.
  DecodeDateTime(LocalDateTimeToUTC(Value), Year, Month, Day, Hour, Minute, Second, MSec);
  return QStringLiteral("%1%2%3T%4%5%6Z")
    .arg(Year, 4, 10, QLatin1Char('0'))
    .arg(Month, 2, 10, QLatin1Char('0'))
    .arg(Day, 2, 10, QLatin1Char('0'))
    .arg(Hour, 2, 10, QLatin1Char('0'))
    .arg(Minute, 2, 10, QLatin1Char('0'))
    .arg(Second, 2, 10, QLatin1Char('0'));
}

// Half past nine on 5 March 2024 gives "20240305T093000". There is no Z, so the zone has to be
// given beside it.
QString WallClockToiCalDate(TDateTime Value)
{
  // No local-time adjustment: a time in a daylight-saving gap is written as it stands.
  return Value.ToQDate().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('T') +
         Value.ToQTime().toString(QStringLiteral("HHmmss"));
}

namespace
{
// Covers the blank and the control characters below it, except character 0.
bool IsSeparator(QChar C)
{
  return C.unicode() >= 1 && C.unicode() <= 32;
}
}

// Splits a comma list whose elements may be quoted. Empty elements are kept, so "a,,b" gives
// three, while an empty text gives an empty list.
QStringList ReadCategories(const QString& Text)
{
  QStringList Result;
  qsizetype I = 0;
  const qsizetype N = Text.size();
  while (I < N && IsSeparator(Text[I]))
    ++I;
  while (I < N)
  {
    QString Element;
    if (Text[I] == QLatin1Char('"'))
    {
      for (++I; I < N; ++I)
      {
        if (Text[I] == QLatin1Char('"'))
        {
          // Two quotes in a row inside a quoted element stand for one; a single quote closes it.
          // An element that is never closed runs to the end of the text.
          if (I + 1 < N && Text[I + 1] == QLatin1Char('"'))
          {
            Element += QLatin1Char('"');
            ++I;
            continue;
          }
          ++I;
          break;
        }
        Element += Text[I];
      }
      // Anything between the closing quote and the next comma is dropped.
      while (I < N && Text[I] != QLatin1Char(','))
        ++I;
    }
    else
    {
      // Blanks belong to a category ("Business Meeting"); only commas part them.
      while (I < N && Text[I] != QLatin1Char(','))
        Element += Text[I++];
      Element = Element.trimmed();
    }
    Result << Element;
    if (I < N)  // the comma
    {
      ++I;
      while (I < N && IsSeparator(Text[I]))
        ++I;
      // A comma at the very end announces one more element, so "a," gives "a" and an empty string.
      // The loop would end without adding it.
      if (I == N)
        Result << QString();
    }
  }
  return Result;
}

// Commas inside a category are escaped and those between categories are not, which keeps the two
// apart for a reader.
QString WriteCategories(const QStringList& Categories)
{
  QStringList Escaped;
  for (const QString& Category : Categories)
    Escaped << SetText(Category);
  return Escaped.join(QLatin1Char(','));
}

// Cuts a line into pieces of at most 75 octets of UTF-8, not counting the line break, and starts
// each later piece with a blank. 160 ASCII letters give pieces of 75, 74 and 11 letters.
void AppendFolded(QStringList& Lines, const QString& Line)
{
  // Most lines are short ASCII: no piece to cut.
  if (Line.size() <= 25 ||
      (Line.size() <= 75 && std::all_of(Line.begin(), Line.end(), [](QChar C) { return C.unicode() < 0x80; })))
  {
    // The limit of 25 holds for any text: a UTF-16 unit takes at most 3 octets in UTF-8, so 25
    // units make 75 at most.
    Lines << Line;
    return;
  }
  qsizetype Start = 0;
  int Limit = 75;
  while (true)
  {
    int Octets = 0;
    qsizetype I = Start;
    while (I < Line.size())
    {
      const char16_t U = Line[I].unicode();
      int Width = 1;
      int Units = 1;
      // A surrogate pair is counted and moved as one character of 4 octets, so a cut never falls
      // inside it.
      if (QChar::isHighSurrogate(U) && I + 1 < Line.size() && QChar::isLowSurrogate(Line[I + 1].unicode()))
      {
        Width = 4;
        Units = 2;
      }
      else if (U >= 0x800)
        Width = 3;
      else if (U >= 0x80)
        Width = 2;
      if (Octets + Width > Limit)
        break;
      Octets += Width;
      I += Units;
    }
    const QString Piece = Line.mid(Start, I - Start);
    Lines << (Start == 0 ? Piece : QLatin1Char(' ') + Piece);
    if (I >= Line.size())
      return;
    Start = I;
    // The leading blank takes one octet of each later piece.
    Limit = 74;
  }
}

// An empty RecurrenceID gives the key of the whole meeting. Stored records are found by this hash,
// so changing the order or the joining of the two parts would lose every event imported before.
int64_t EventRemoteKey(const QString& RecurrenceID, const QString& UID)
{
  return GetStrHashInt64(RecurrenceID + UID);
}

// The readable form has a colon between the parts that the hashed text lacks, so hashing this
// string does not give the key of EventRemoteKey.
QString EventRemoteText(const QString& RecurrenceID, const QString& UID)
{
  return RecurrenceID + QLatin1Char(':') + UID;
}
}

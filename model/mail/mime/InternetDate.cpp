/*
 * Turns the text of a mail date into a moment in UTC. The text is cut into tokens, a leading day
 * name is dropped, and the rest is read by position: day and month in either order, then year and
 * time in either order, then an optional zone. A failed check gives an invalid QDateTime, except
 * for an unknown zone, which counts as UTC.
 */
#include "model/mail/mime/InternetDate.h"

#include <QList>

namespace
{
const char* const Months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

struct TZoneName
{
  const char* Name;
  int Hours;
};
const TZoneName Zones[] = {{"ut", 0},   {"utc", 0},  {"gmt", 0},  {"z", 0},    {"est", -5}, {"edt", -4}, {"cst", -6},
                           {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}, {"ast", -4}, {"adt", -3}};

// The text without comments, with commas as blanks, split at blanks.
QList<QByteArray> Tokens(const QByteArray& Text)
{
  QByteArray Clean;
  int Depth = 0;
  // Parentheses nest, so "(a (b) c)" goes as a whole. An unclosed "(" drops the rest of the text,
  // while a ")" without an opener stays in it.
  for (const char C : Text)
  {
    if (C == '(')
      ++Depth;
    else if (C == ')' && Depth > 0)
      --Depth;
    else if (Depth == 0)
      Clean += C == ',' || C == '\t' || C == '\r' || C == '\n' ? ' ' : C;
  }
  QList<QByteArray> Result = Clean.split(' ');
  Result.removeAll(QByteArray());
  return Result;
}

int MonthOf(const QByteArray& Token)
{
  // Three letters decide, in any case, so "January" and "JAN" both give 1; 0 means no month.
  const QByteArray Lower = Token.left(3).toLower();
  for (int I = 0; I < 12; ++I)
    if (Lower == Months[I])
      return I + 1;
  return 0;
}

bool IsNumber(const QByteArray& Token)
{
  if (Token.isEmpty())
    return false;
  for (const char C : Token)
    if (C < '0' || C > '9')
      return false;
  return true;
}

// "+0100", "-05:30"; false when Token is no numeric zone.
bool NumericZone(const QByteArray& Token, int& Minutes)
{
  if (Token.size() < 3 || (Token[0] != '+' && Token[0] != '-'))
    return false;
  QByteArray Digits = Token.mid(1);
  Digits.replace(":", "");
  if (!IsNumber(Digits) || (Digits.size() != 4 && Digits.size() != 2))
    return false;
  const int Hours = Digits.left(2).toInt(), Mins = Digits.size() == 4 ? Digits.mid(2).toInt() : 0;
  if (Hours > 23 || Mins > 59)
    return false;
  // The sign covers hours and minutes alike: "-05:30" gives -(5 * 60 + 30) = -330. Minutes is
  // written only here, so a failed call leaves the caller's value as it was.
  Minutes = (Hours * 60 + Mins) * (Token[0] == '-' ? -1 : 1);
  return true;
}
}

QDateTime ParseInternetDate(const QByteArray& Text)
{
  QList<QByteArray> T = Tokens(Text.left(1000));
  // A leading day name, with or without its comma.
  if (!T.isEmpty() && !IsNumber(T[0]) && MonthOf(T[0]) == 0)
    T.removeFirst();
  if (T.size() < 4)
    return {};
  int Day = 0, Month = 0, Year = 0;
  if (IsNumber(T[0]) && MonthOf(T[1]))
  {
    Day = T[0].toInt();
    Month = MonthOf(T[1]);
  }
  else if (MonthOf(T[0]) && IsNumber(T[1]))
  {
    // "Jan 2 2006": the month first.
    Month = MonthOf(T[0]);
    Day = T[1].toInt();
  }
  else
    return {};
  qsizetype Next = 2;
  QByteArray TimeText;
  // "2 Jan 15:04:05 2006" (asctime order) puts the time before the year.
  if (T[Next].contains(':') && T.size() > Next + 1 && IsNumber(T[Next + 1]))
  {
    TimeText = T[Next];
    Year = T[Next + 1].toInt();
    Next += 2;
  }
  else
  {
    if (!IsNumber(T[Next]) || T[Next].size() > 4)
      return {};
    Year = T[Next].toInt();
    // Two digits turn at 50: 06 is 2006 and 50 is 1950. Three digits count from 1900, so 106 is
    // 2006.
    if (T[Next].size() == 2)
      Year += Year < 50 ? 2000 : 1900;
    else if (T[Next].size() == 3)
      Year += 1900;
    ++Next;
    if (Next >= T.size())
      return {};
    TimeText = T[Next++];
  }
  const QList<QByteArray> Clock = TimeText.split(':');
  if (Clock.size() < 2 || Clock.size() > 3)
    return {};
  for (const QByteArray& Field : Clock)
    if (!IsNumber(Field) || Field.size() > 2)
      return {};
  // QTime has no second 60, so a leap second is read as 59.
  const QTime Time(Clock[0].toInt(), Clock[1].toInt(),
                   Clock.size() == 3 ? Clock[2].toInt() == 60 ? 59 : Clock[2].toInt() : 0);
  const QDate Date(Year, Month, Day);
  if (!Date.isValid() || !Time.isValid())
    return {};
  int Offset = 0;
  if (Next < T.size())
  {
    const QByteArray Zone = T[Next].toLower();
    if (!NumericZone(Zone, Offset))
      for (const TZoneName& Z : Zones)
        if (Zone == Z.Name)
          Offset = Z.Hours * 60;
  }
  QDateTime Moment(Date, Time, Qt::UTC);
  // Zones east of Greenwich are positive and must be subtracted: 15:04 +0100 has Offset 60 and
  // gives 14:04 UTC.
  return Moment.addSecs(-qint64(Offset) * 60);
}

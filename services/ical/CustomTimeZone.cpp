/*
 * Finds an IANA zone that behaves like a calendar's own VTIMEZONE definition, and makes it
 * available under the definition's name while a TDocumentZones object lives. The lines become
 * observances, OffsetAt gives their UTC offset at an instant, and FindZone compares those offsets
 * with the system's zones at a set of probe instants. IanaZoneOfDefinition shares its results
 * between threads under a mutex. TDocumentZones objects form a stack for each thread, so they must
 * be destroyed in reverse order of creation, on the thread that made them.
 */
#include "services/ical/CustomTimeZone.h"

#include "foundation/core/Clock.h"
#include "services/ical/TimeZones.h"
#include "services/ical/iCalCodecs.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QTimeZone>
#include <algorithm>
#include <optional>
#include <vector>

namespace
{
// One STANDARD or DAYLIGHT part: its first onset (wall-clock time before it), its offsets, and
// when it comes again.
struct TObservance
{
  QDateTime Start;  // wall clock, read as UTC digits
  int OffsetFrom = 0;
  int OffsetTo = 0;
  int Month = 0;         // of a yearly RRULE
  int Ordinal = 0;       // of its BYDAY, -1 for the last
  int WeekDay = 0;       // 1 Monday .. 7 Sunday
  int MonthDay = 0;      // of a BYMONTHDAY instead
  QList<QDateTime> Dates;  // RDATE values
};

// "+0100", "-0530", "+013000" as seconds; nullopt for anything else.
std::optional<int> ReadOffset(QString text)
{
  text = text.trimmed();
  if (text.size() < 5 || (text[0] != u'+' && text[0] != u'-'))
    return std::nullopt;
  bool okH = false, okM = false, okS = true;
  const int hours = text.mid(1, 2).toInt(&okH);
  const int minutes = text.mid(3, 2).toInt(&okM);
  const int seconds = text.size() >= 7 ? text.mid(5, 2).toInt(&okS) : 0;
  if (!okH || !okM || !okS)
    return std::nullopt;
  // -0530 gives -(5 * 3600 + 30 * 60) = -19800.
  const int value = hours * 3600 + minutes * 60 + seconds;
  return text[0] == u'-' ? -value : value;
}

QDateTime ReadWallClock(const QString& text)
{
  // Fifteen characters hold 20240331T020000, so a trailing Z or period end is dropped. A bare date
  // falls back to midnight.
  const QString digits = text.trimmed().left(15);
  QDateTime value = QDateTime::fromString(digits, QStringLiteral("yyyyMMdd'T'HHmmss"));
  if (!value.isValid())
    value = QDateTime(QDate::fromString(digits.left(8), QStringLiteral("yyyyMMdd")), QTime(0, 0));
  // Relabels the digits as UTC without converting them; the observance's own offset is applied
  // later, in OffsetAt.
  value.setTimeSpec(Qt::UTC);
  return value;
}

// The onset of a yearly observance in a year, as wall clock; invalid when it has none there.
QDateTime OnsetIn(const TObservance& o, int year)
{
  // Month stays 0 without a BYMONTH, and then only DTSTART and the RDATE values count as onsets.
  if (o.Month < 1 || o.Month > 12)
    return {};
  QDate day;
  if (o.MonthDay > 0)
    day = QDate(year, o.Month, o.MonthDay);
  else if (o.WeekDay >= 1 && o.WeekDay <= 7 && o.Ordinal != 0)
  {
    if (o.Ordinal > 0)
    {
      day = QDate(year, o.Month, 1);
      // 1 March 2024 is a Friday (5), so 2SU adds (7 - 5 + 7) % 7 = 2 days to reach the first
      // Sunday and 7 more, giving 10 March.
      day = day.addDays((o.WeekDay - day.dayOfWeek() + 7) % 7 + 7 * (o.Ordinal - 1));
      // A fifth weekday that the month lacks lands in the next month.
      if (day.month() != o.Month)
        return {};
    }
    else
    {
      // Counts back from the month's last day: 31 October 2024 is a Thursday (4), so -1SU steps
      // back (4 - 7 + 7) % 7 = 4 days to 27 October.
      day = QDate(year, o.Month, 1).addMonths(1).addDays(-1);
      day = day.addDays(-((day.dayOfWeek() - o.WeekDay + 7) % 7) + 7 * (o.Ordinal + 1));
    }
  }
  if (!day.isValid())
    return {};
  QDateTime onset(day, o.Start.time(), Qt::UTC);
  // The rule does not reach back before its DTSTART, which also supplies the time of day.
  return onset < o.Start ? QDateTime() : onset;
}

std::vector<TObservance> ReadObservances(const QStringList& lines)
{
  std::vector<TObservance> result;
  // Points into result, whose elements may move when it grows, so it is set anew at each
  // emplace_back.
  TObservance* current = nullptr;
  for (const QString& line : lines)
  {
    const QString name = iCalObj::GetPropertyName(line);
    const QString value = iCalObj::GetValue(line);
    if (name == u"BEGIN" && (value == u"STANDARD" || value == u"DAYLIGHT"))
      current = &result.emplace_back();
    else if (name == u"END" && (value == u"STANDARD" || value == u"DAYLIGHT"))
      current = nullptr;
    else if (!current)
      continue;
    else if (name == u"DTSTART")
      current->Start = ReadWallClock(value);
    else if (name == u"TZOFFSETFROM" || name == u"TZOFFSETTO")
    {
      const std::optional<int> offset = ReadOffset(value);
      // One unreadable offset rejects the whole definition, since a default of 0 could match a
      // wrong zone.
      if (!offset)
        return {};
      (name == u"TZOFFSETFROM" ? current->OffsetFrom : current->OffsetTo) = *offset;
    }
    else if (name == u"RDATE")
      for (const QString& date : value.split(u',', Qt::SkipEmptyParts))
        current->Dates += ReadWallClock(date);
    else if (name == u"RRULE")
      for (const QString& part : value.split(u';', Qt::SkipEmptyParts))
      {
        const QString key = part.section(u'=', 0, 0).trimmed().toUpper();
        const QString item = part.section(u'=', 1).section(u',', 0, 0).trimmed().toUpper();
        if (key == u"BYMONTH")
          current->Month = item.toInt();
        else if (key == u"BYMONTHDAY")
          current->MonthDay = item.toInt();
        else if (key == u"BYDAY" && item.size() >= 2)
        {
          static const char* const Days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
          for (int d = 0; d < 7; ++d)
            if (item.endsWith(QLatin1String(Days[d])))
              current->WeekDay = d + 1;
          // -1SU gives -1, 2SU gives 2, and a bare SU counts as the first.
          current->Ordinal = item.size() > 2 ? item.left(item.size() - 2).toInt() : 1;
        }
      }
  }
  for (const TObservance& o : result)
    if (!o.Start.isValid())
      return {};
  return result;
}

// The definition's UTC offset at an instant: that of the latest onset at or before it.
int OffsetAt(const std::vector<TObservance>& observances, const QDateTime& utc)
{
  QDateTime latest;
  // Holds for instants before the first onset. The list must not be empty; FindZone checks that.
  int offset = observances.front().OffsetFrom;
  const auto consider = [&](const QDateTime& wall, const TObservance& o)
  {
    if (!wall.isValid())
      return;
    // An onset is given in the wall clock in force before it: 02:00 with OffsetFrom 3600 is 01:00
    // UTC.
    const QDateTime onset = wall.addSecs(-o.OffsetFrom);
    if (onset <= utc && (!latest.isValid() || onset > latest))
    {
      latest = onset;
      offset = o.OffsetTo;
    }
  };
  for (const TObservance& o : observances)
  {
    consider(o.Start, o);
    for (const QDateTime& date : o.Dates)
      consider(date, o);
    // The previous year is needed because in January the latest onset is usually last autumn's.
    for (int year = utc.date().year() - 1; year <= utc.date().year(); ++year)
      consider(OnsetIn(o, year), o);
  }
  return offset;
}

QString FindZone(const QStringList& lines)
{
  const std::vector<TObservance> observances = ReadObservances(lines);
  if (observances.empty())
    return {};
  // Probes a fortnight apart through this year and the next, and an hour after each onset.
  const int year = Clock::Now().ToQDate().year();
  QList<QDateTime> probes;
  for (QDateTime at(QDate(year, 1, 1), QTime(12, 0), Qt::UTC); at.date().year() <= year + 1; at = at.addDays(14))
    probes += at;
  // Without these, a zone that changes a few days apart from the definition could agree at every
  // fortnightly probe.
  for (const TObservance& o : observances)
    for (int y = year; y <= year + 1; ++y)
      if (const QDateTime onset = OnsetIn(o, y); onset.isValid())
        probes += onset.addSecs(-o.OffsetFrom + 3600);
  QList<int> offsets;
  for (const QDateTime& probe : probes)
    offsets += OffsetAt(observances, probe);
  // No change at any probe means a fixed offset, named directly: 19800 seconds becomes UTC+05:30.
  if (std::all_of(offsets.begin(), offsets.end(), [&](int o) { return o == offsets.front(); }))
  {
    const int total = std::abs(offsets.front());
    return offsets.front() == 0 ? QStringLiteral("UTC")
                                : QStringLiteral("UTC%1%2:%3")
                                    .arg(QChar(offsets.front() < 0 ? u'-' : u'+'))
                                    .arg(total / 3600, 2, 10, QLatin1Char('0'))
                                    .arg(total / 60 % 60, 2, 10, QLatin1Char('0'));
  }
  for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
  {
    // The canonical names of regions, not the fixed-offset or legacy aliases.
    if (!id.contains('/') || id.startsWith("Etc/") || id.startsWith("SystemV/"))
      continue;
    const QTimeZone zone(id);
    bool same = true;
    // The first id that agrees at every probe is taken; offsets outside the two probed years play
    // no part.
    for (qsizetype i = 0; i < probes.size() && same; ++i)
      same = zone.offsetFromUtc(probes[i]) == offsets[i];
    if (same)
      return QString::fromLatin1(id);
  }
  return {};
}
}

QString IanaZoneOfDefinition(const QStringList& vtimezoneLines)
{
  // A calendar names the same few definitions over and over; the search runs once for each.
  static QMutex lock;
  static QHash<QString, QString> found;
  const QString key = vtimezoneLines.join(u'\n');
  {
    QMutexLocker guard(&lock);
    if (const auto at = found.constFind(key); at != found.constEnd())
      return *at;
  }
  // Searched without holding the lock, so two threads may work on the same definition at once; the
  // later insert simply replaces the earlier.
  const QString zone = FindZone(vtimezoneLines);
  QMutexLocker guard(&lock);
  if (found.size() > 256)
    found.clear();
  // An empty result is remembered too, so a definition without a match is not searched again while
  // it stays in the table.
  found.insert(key, zone);
  return zone;
}

namespace
{
thread_local TDocumentZones* InnermostZones = nullptr;
}

TDocumentZones::TDocumentZones(const QList<std::pair<QString, QStringList>>& definitions) : FOuter(InnermostZones)
{
  for (const auto& [name, lines] : definitions)
  {
    // A name the system or the Windows table knows keeps its meaning; no search for it.
    if (name.isEmpty() || QTimeZone::isTimeZoneIdAvailable(name.toUtf8()) || !WindowsZoneToIana(name, {}).isEmpty())
      continue;
    if (const QString zone = IanaZoneOfDefinition(lines); !zone.isEmpty())
      FAliases.insert(name, zone);
  }
  // Set last, so that the new scope becomes visible only once its aliases are complete.
  InnermostZones = this;
}

TDocumentZones::~TDocumentZones()
{
  InnermostZones = FOuter;
}

QString TDocumentZones::Alias(const QString& name)
{
  // The innermost scope wins when nested documents define the same name differently.
  for (const TDocumentZones* scope = InnermostZones; scope; scope = scope->FOuter)
    if (const auto at = scope->FAliases.constFind(name); at != scope->FAliases.constEnd())
      return *at;
  return {};
}

// Writes the table of VTIMEZONE definitions the program carries, from the system's time-zone
// database (Debian tzdata): one row per zone of tzdata.zi, "Name" TAB "Text", the definition's
// lines joined by "|"; an alias row holds "@" and the zone it names. Every change of UTC offset
// from 1970 to 2037 is written, so the definitions give the same offsets as the database for
// those years: a run of yearly changes on the same weekday of a month as a STANDARD or DAYLIGHT
// part with its RRULE (open when it lasts to 2037, so that it goes on as the zone's rule does),
// the other changes as DTSTART and RDATE.
// Usage: MakeTimeZones <tzdata.zi> <output file>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTextStream>
#include <QTimeZone>

namespace
{
QString Offset(int seconds)
{
  const QChar sign = seconds < 0 ? u'-' : u'+';
  seconds = std::abs(seconds);
  QString text = sign + QString::number(seconds / 3600).rightJustified(2, u'0') +
                 QString::number(seconds / 60 % 60).rightJustified(2, u'0');
  if (seconds % 60)
    text += QString::number(seconds % 60).rightJustified(2, u'0');
  return text;
}

// A moment as local time in the offset before it.
QString Local(const QDateTime& utc, int offset)
{
  return utc.addSecs(offset).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// Folds a content line to 75 octets (all ASCII here).
void Add(QStringList& lines, const QString& line)
{
  lines += line.left(75);
  for (qsizetype at = 75; at < line.size(); at += 74)
    lines += u' ' + line.mid(at, 74);
}

struct TPart
{
  bool Daylight;
  int From, To;
  QString Name;
  QStringList Starts;  // local times
};

// The BYDAY values a local start satisfies within its month: its n-th weekday, and "-1" too
// when it is the last one.
QStringList WeekDayRules(const QDateTime& start)
{
  static const char* const Days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  const QDate day = start.date();
  const QString weekDay = QLatin1String(Days[day.dayOfWeek() - 1]);
  QStringList rules{QString::number((day.day() - 1) / 7 + 1) + weekDay};
  if (day.day() + 7 > day.daysInMonth())
    rules += QStringLiteral("-1") + weekDay;
  return rules;
}

// A run of a part's starts, one a year, on the same weekday rule of the same month at the same
// time: written with an RRULE when it has two starts or more.
struct TRun
{
  QList<QDateTime> Starts;
  QStringList Rules;  // the BYDAY values every start satisfies
};

QList<TRun> Runs(const QStringList& starts)
{
  QList<TRun> runs;
  for (const QString& text : starts)
  {
    QDateTime start = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss"));
    start.setTimeSpec(Qt::UTC);
    const QStringList rules = WeekDayRules(start);
    if (!runs.isEmpty())
    {
      TRun& run = runs.last();
      const QDateTime& last = run.Starts.last();
      QStringList common;
      for (const QString& rule : rules)
        if (run.Rules.contains(rule))
          common += rule;
      if (last.date().year() + 1 == start.date().year() && last.date().month() == start.date().month() &&
          last.time() == start.time() && !common.isEmpty())
      {
        run.Starts += start;
        run.Rules = common;
        continue;
      }
    }
    runs += TRun{{start}, rules};
  }
  return runs;
}

QString Definition(const QString& name, const QString& lastModified)
{
  const QTimeZone zone(name.toUtf8());
  const QDateTime from(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
  const QDateTime to(QDate(2038, 1, 1), QTime(0, 0), Qt::UTC);
  const QTimeZone::OffsetData first = zone.offsetData(from);
  QList<TPart> parts;
  const auto add = [&parts](bool daylight, int fromOffset, int toOffset, const QString& abbreviation, const QString& start)
  {
    for (TPart& part : parts)
      if (part.Daylight == daylight && part.From == fromOffset && part.To == toOffset && part.Name == abbreviation)
      {
        part.Starts += start;
        return;
      }
    parts += TPart{daylight, fromOffset, toOffset, abbreviation, {start}};
  };
  add(first.daylightTimeOffset != 0, first.offsetFromUtc, first.offsetFromUtc, first.abbreviation,
      QStringLiteral("19700101T000000"));
  int previous = first.offsetFromUtc;
  for (const QTimeZone::OffsetData& change : zone.transitions(from.addSecs(1), to))
  {
    if (change.offsetFromUtc == previous && change.abbreviation == parts.last().Name)
      continue;
    add(change.daylightTimeOffset != 0, previous, change.offsetFromUtc, change.abbreviation,
        Local(change.atUtc, previous));
    previous = change.offsetFromUtc;
  }
  QStringList lines{QStringLiteral("BEGIN:VTIMEZONE"), QStringLiteral("TZID:") + name,
                    QStringLiteral("LAST-MODIFIED:") + lastModified, QStringLiteral("X-LIC-LOCATION:") + name,
                    QStringLiteral("X-PROLEPTIC-TZNAME:") + first.abbreviation};
  const auto write = [&lines](const TPart& part, const QString& start, const QString& rule, const QStringList& dates) {
    const QString kind = part.Daylight ? QStringLiteral("DAYLIGHT") : QStringLiteral("STANDARD");
    lines += QStringLiteral("BEGIN:") + kind;
    lines += QStringLiteral("TZNAME:") + part.Name;
    lines += QStringLiteral("TZOFFSETFROM:") + Offset(part.From);
    lines += QStringLiteral("TZOFFSETTO:") + Offset(part.To);
    lines += QStringLiteral("DTSTART:") + start;
    if (!rule.isEmpty())
      lines += QStringLiteral("RRULE:") + rule;
    if (!dates.isEmpty())
      Add(lines, QStringLiteral("RDATE:") + dates.join(u','));
    lines += QStringLiteral("END:") + kind;
  };
  const QString format = QStringLiteral("yyyyMMdd'T'HHmmss");
  for (const TPart& part : parts)
  {
    QStringList single;
    for (const TRun& run : Runs(part.Starts))
    {
      if (run.Starts.size() < 2)
      {
        single += run.Starts.first().toString(format);
        continue;
      }
      // The last weekday of a month is the rule other programs expect where it holds.
      const QString byDay = run.Rules.last();
      QString rule =
        QStringLiteral("FREQ=YEARLY;BYMONTH=%1;BYDAY=%2").arg(run.Starts.first().date().month()).arg(byDay);
      // A run that lasts to the end of the table goes on; any other ends after its count (an
      // UNTIL would have to be in UTC there, which some readers refuse beside a local DTSTART).
      if (run.Starts.last().date().year() < to.date().year() - 1)
        rule += QStringLiteral(";COUNT=") + QString::number(run.Starts.size());
      write(part, run.Starts.first().toString(format), rule, {});
    }
    if (!single.isEmpty())
      write(part, single.first(), {}, single.mid(1));
  }
  lines += QStringLiteral("END:VTIMEZONE");
  return lines.join(u'|');
}
}

int main(int argc, char** argv)
{
  if (argc != 3)
    return 2;
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly))
    return 1;
  QStringList zones;
  QMap<QString, QString> links;
  QString version = QStringLiteral("1970");
  for (const QByteArray& raw : source.readAll().split('\n'))
  {
    const QStringList fields = QString::fromUtf8(raw).split(u' ', Qt::SkipEmptyParts);
    if (fields.size() >= 3 && fields[0] == u"#" && fields[1] == u"version")
      version = fields[2].left(4);
    else if (fields.size() >= 2 && fields[0] == u"Z")
      zones += fields[1];
    else if (fields.size() >= 3 && fields[0] == u"L")
      links[fields[2]] = fields[1];
  }
  const QString lastModified = version + QStringLiteral("0101T000000Z");
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return 1;
  QTextStream stream(&out);
  stream << "Name\tText\n";
  QStringList known;
  for (const QString& zone : zones)
    if (QTimeZone(zone.toUtf8()).isValid())
    {
      stream << zone << '\t' << Definition(zone, lastModified) << '\n';
      known += zone;
    }
  for (auto link = links.cbegin(); link != links.cend(); ++link)
  {
    // A link may name another link: follow it to a zone.
    QString target = link.value();
    for (int hops = 0; links.contains(target) && hops < 10; ++hops)
      target = links.value(target);
    if (known.contains(target) && !known.contains(link.key()))
      stream << link.key() << "\t@" << target << '\n';
  }
  return 0;
}

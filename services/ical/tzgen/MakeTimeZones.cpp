// Writes the table of VTIMEZONE definitions the program carries, from the system's time-zone
// database (Debian tzdata): one row per zone of tzdata.zi, "Name" TAB "Text", the definition's
// lines joined by "|"; an alias row holds "@" and the zone it names. Every change of UTC offset
// from 1970 to 2037 is written as a DTSTART or RDATE of a STANDARD or DAYLIGHT part, so the
// definitions give the same offsets as the database for those years.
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
  for (const TPart& part : parts)
  {
    const QString kind = part.Daylight ? QStringLiteral("DAYLIGHT") : QStringLiteral("STANDARD");
    lines += QStringLiteral("BEGIN:") + kind;
    lines += QStringLiteral("TZNAME:") + part.Name;
    lines += QStringLiteral("TZOFFSETFROM:") + Offset(part.From);
    lines += QStringLiteral("TZOFFSETTO:") + Offset(part.To);
    lines += QStringLiteral("DTSTART:") + part.Starts.first();
    if (part.Starts.size() > 1)
      Add(lines, QStringLiteral("RDATE:") + part.Starts.mid(1).join(u','));
    lines += QStringLiteral("END:") + kind;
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

/*
 * Checks the VTIMEZONE text produced for a zone name, and the lookups of the local zone and of
 * Windows zone names. The system's tzdata.zi supplies the zones and aliases to try, so the
 * coverage follows the installed database. Aliases are compared with their targets, and the zones'
 * definitions are piped through a Python script that reads them independently. The remaining tests
 * pin single zones whose rules are known.
 */
#include "services/ical/TimeZones.h"

#include "ScopedTimeZone.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace
{
QStringList Lines(const QString& text)
{
  // Text that ends in a line break gives an empty last entry, so a caller that counts lines cuts
  // the final two characters first.
  return text.split(QStringLiteral("\r\n"));
}

// The zone names of the system's database, and its aliases with their targets.
void ReadTzdata(QStringList& zones, QList<std::pair<QString, QString>>& links)
{
  // An ASSERT leaves only this helper, not the test that called it; the lists then stay empty and
  // the caller carries on.
  QFile file(QStringLiteral("/usr/share/zoneinfo/tzdata.zi"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  for (const QByteArray& line : file.readAll().split('\n'))
  {
    // A zone line has its name second; a link line has the target second and the alias third. "L
    // America/New_York US/Eastern" is thus stored as alias US/Eastern with target
    // America/New_York. Rules, comments and a zone's continuation lines start with other fields
    // and drop out.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 2 && fields[0] == "Z")
      zones += QString::fromUtf8(fields[1]);
    else if (fields.size() >= 3 && fields[0] == "L")
      links += {QString::fromUtf8(fields[2]), QString::fromUtf8(fields[1])};
  }
}

TEST(TimeZonesTest, UTCIsTwelveLinesAndNamesAreCaseSensitive)
{
  const QString utc = GetiCalCodeForTZ(QStringLiteral("Etc/UTC"));
  ASSERT_TRUE(utc.endsWith(QStringLiteral("\r\n")));
  const QStringList lines = Lines(utc.chopped(2));
  EXPECT_EQ(lines.size(), 12);
  EXPECT_EQ(lines.first(), u"BEGIN:VTIMEZONE");
  EXPECT_EQ(lines.last(), u"END:VTIMEZONE");
  EXPECT_TRUE(lines.contains(QStringLiteral("TZID:Etc/UTC")));
  // An unknown name gives empty text rather than a fallback zone, and a name in the wrong case
  // counts as unknown.
  EXPECT_TRUE(GetiCalCodeForTZ(QStringLiteral("etc/utc")).isEmpty());
  EXPECT_TRUE(GetiCalCodeForTZ(QStringLiteral("Nowhere/Special")).isEmpty());
}

TEST(TimeZonesTest, AliasesGiveTheirZonesDefinition)
{
  QStringList zones;
  QList<std::pair<QString, QString>> links;
  ReadTzdata(zones, links);
  // Guards against a loop that passes because it had next to nothing to compare.
  ASSERT_GT(links.size(), 100);
  for (const auto& [alias, target] : links)
  {
    if (!zones.contains(target))
      continue;  // a link to a link
    EXPECT_EQ(GetiCalCodeForTZ(alias), GetiCalCodeForTZ(target)) << alias.toStdString();
  }
  EXPECT_EQ(GetiCalCodeForTZ(QStringLiteral("US/Eastern")), GetiCalCodeForTZ(QStringLiteral("America/New_York")));
  EXPECT_EQ(GetiCalCodeForTZ(QStringLiteral("Europe/Kiev")), GetiCalCodeForTZ(QStringLiteral("Europe/Kyiv")));
  // Two empty texts would also compare equal, so one of the pair must be shown to have content.
  EXPECT_FALSE(GetiCalCodeForTZ(QStringLiteral("Europe/Kiev")).isEmpty());
  for (const QString& zone : zones + QStringList{QStringLiteral("UTC"), QStringLiteral("US/Eastern")})
    EXPECT_FALSE(GetiCalCodeForTZ(zone).contains(QStringLiteral("Link:"))) << zone.toStdString();
}

TEST(TimeZonesTest, EveryZoneParsesInICalendarWithZoneinfosOffsets)
{
  QStringList zones;
  QList<std::pair<QString, QString>> links;
  ReadTzdata(zones, links);
  QByteArray input;
  for (const QString& zone : zones)
  {
    const QString text = GetiCalCodeForTZ(zone);
    ASSERT_FALSE(text.isEmpty()) << zone.toStdString();
    // Each zone goes out as its name on a line, its definition with plain line feeds, and a blank
    // line. Cutting the last CRLF first keeps that to exactly one blank line between zones.
    input += zone.toUtf8() + '\n' + text.chopped(2).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8() + "\n\n";
  }
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {ZelkTest::FixturePath(QStringLiteral("services/fixtures/vtimezone_check.py"))});
  ASSERT_TRUE(python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  python.write(input);
  // Closing the channel gives the script its end of input; without it a script reading to the end
  // would wait until the timeout of five minutes.
  python.closeWriteChannel();
  python.waitForFinished(300000);
  const QString out = QString::fromUtf8(python.readAllStandardOutput());
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString()
                                  << "(python3-icalendar is installed by scripts/install-deps)";
  // The script reports how many zones it checked, so a zone it passed over fails the test too.
  EXPECT_EQ(out.trimmed(), QStringLiteral("checked %1").arg(zones.size()));
}

// A zone's yearly changes are written as their rules, open when they last to the table's end, so
// that readers go on with them after 2037; the changes before (Berlin's of 1980 to 1995 in
// September) as rules of their count.
TEST(TimeZonesTest, YearlyChangesAreWrittenAsRules)
{
  const QStringList Lines = GetiCalCodeForTZ(QStringLiteral("Europe/Berlin")).split(QStringLiteral("\r\n"));
  EXPECT_TRUE(Lines.contains(QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU")))
    << Lines.join(u'|').toStdString();
  EXPECT_TRUE(Lines.contains(QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU")));
  // The years 1980 to 1995, both included, make 16 changes.
  EXPECT_TRUE(Lines.contains(QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=9;BYDAY=-1SU;COUNT=16")));
  // Dates may share a line, parted by commas, and the join adds one comma between lines. Fewer
  // than four commas therefore means at most four dates.
  EXPECT_TRUE(Lines.filter(QStringLiteral("RDATE")).join(u',').count(u',') < 4) << "only the odd changes are dates";
}

TEST(TimeZonesTest, TheLocalZoneIsTheSystemsZone)
{
  ZelkTest::ScopedTimeZone berlin("Europe/Berlin");
  EXPECT_EQ(LocalTimeZone(), u"Europe/Berlin");
}

TEST(TimeZonesTest, WindowsZonesMapByTerritoryElseTheirDefault)
{
  const QString windows = QStringLiteral("W. Europe Standard Time");
  EXPECT_EQ(WindowsZoneToIana(windows, QStringLiteral("DE")), u"Europe/Berlin");
  EXPECT_EQ(WindowsZoneToIana(windows, QStringLiteral("CH")), u"Europe/Zurich");
  // ZZ names no real territory and JP has no entry under this Windows zone; both fall back to the
  // zone's default, Berlin. The fallback needs a known Windows name, as the last check shows.
  EXPECT_EQ(WindowsZoneToIana(windows, QStringLiteral("ZZ")), u"Europe/Berlin");
  EXPECT_EQ(WindowsZoneToIana(windows, QStringLiteral("JP")), u"Europe/Berlin");
  EXPECT_EQ(WindowsZoneToIana(QStringLiteral("Tokyo Standard Time"), QString()), u"Asia/Tokyo");
  EXPECT_TRUE(WindowsZoneToIana(QStringLiteral("No Such Standard Time"), QStringLiteral("DE")).isEmpty());
}
}

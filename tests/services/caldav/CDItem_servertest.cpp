#include "services/caldav/CDCalendar.h"
#include "services/caldav/CDItem.h"

#include "RadicaleServer.h"
#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace
{
// python3-icalendar's verdict on each text: "ok" or the TZIDs without a VTIMEZONE.
QStringList ZonesCheck(const QStringList& texts)
{
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {ZelkTest::FixturePath(QStringLiteral("services/fixtures/ical_zones_check.py"))});
  EXPECT_TRUE(python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  python.write(texts.join(QStringLiteral("====\n")).toUtf8());
  python.closeWriteChannel();
  python.waitForFinished(60000);
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(CDItemServerTest, EventsWithAliasWindowsAndUnknownZonesAreStoredWithTheirDefinitions)
{
  RadicaleServer server;
  TCDCalendar calendar;
  calendar.SetUserName(QStringLiteral("alice"));
  calendar.SetPassword(QStringLiteral("wonder"));
  calendar.SetBaseURL(server.Url());
  calendar.SetBaseURL(calendar.CreateCalendar(QStringLiteral("Trips"), 1, clNone)->FURL);
  const QString ownZone = QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:Exchange Custom\r\nBEGIN:STANDARD\r\n"
                                         "DTSTART:16010101T000000\r\nTZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\n"
                                         "END:STANDARD\r\nEND:VTIMEZONE\r\n");
  const char* const zones[] = {"W. Europe Standard Time", "Europe/Kiev", "Exchange Custom"};
  QStringList stored;
  for (const char* zone : zones)
  {
    SCOPED_TRACE(zone);
    auto& item = *calendar.Events().emplace_back(std::make_unique<TCDItem>(&calendar));
    item.SetiCal(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n") + ownZone +
                 QStringLiteral("BEGIN:VEVENT\r\nUID:zone-%1\r\nDTSTAMP:20250101T000000Z\r\n"
                                "DTSTART;TZID=\"%2\":20250301T090000\r\nDTEND;TZID=\"%2\":20250301T100000\r\n"
                                "SUMMARY:Zone\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                     .arg(stored.size())
                     .arg(QString::fromLatin1(zone)));
    item.FStored = false;
    item.SetTitle(QStringLiteral("Changed"));
    EXPECT_NO_THROW(item.Store(false));
    EXPECT_TRUE(item.FStored);
    stored += item.GetiCal();
  }
  EXPECT_EQ(ZonesCheck(stored), (QStringList{"ok", "ok", "ok"}));
}
}

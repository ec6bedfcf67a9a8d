/*
 * Stores calendar items on a real Radicale server and checks that it accepts and understands them.
 * Each test starts its own server, creates a calendar there and points the client at it before it
 * stores anything. The written text is then judged from outside: a Python script looks for zones
 * without a definition, and time-range queries show where the server places the occurrences of a
 * series.
 */
#include "services/caldav/CDCalendar.h"
#include "services/caldav/CDEvent.h"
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
  // All texts go through one run of the script, joined by a separator line, and one line of output
  // is expected for each text.
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {ZelkTest::FixturePath(QStringLiteral("services/fixtures/ical_zones_check.py"))});
  // EXPECT is used since the ASSERT macros return without a value, which a function with a result
  // can't do.
  EXPECT_TRUE(python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  python.write(texts.join(QStringLiteral("====\n")).toUtf8());
  // Closing the channel signals the end of the input. The wait after it is limited to 60 seconds.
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
  // The first address is the server's; from here on it is the new calendar's, so that the items
  // are stored inside it.
  calendar.SetBaseURL(calendar.CreateCalendar(QStringLiteral("Trips"), 1, clNone)->FURL);
  // This definition goes into all three resources, though only the last one refers to it. The
  // other two zones must get their definitions from the program.
  const QString ownZone = QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:Exchange Custom\r\nBEGIN:STANDARD\r\n"
                                         "DTSTART:16010101T000000\r\nTZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\n"
                                         "END:STANDARD\r\nEND:VTIMEZONE\r\n");
  const char* const zones[] = {"W. Europe Standard Time", "Europe/Kiev", "Exchange Custom"};
  QStringList stored;
  for (const char* zone : zones)
  {
    SCOPED_TRACE(zone);
    auto& item = *calendar.Events().emplace_back(std::make_unique<TCDItem>(&calendar));
    // The number of texts collected so far makes the UIDs differ: zone-0, zone-1 and zone-2.
    item.SetiCal(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n") + ownZone +
                 QStringLiteral("BEGIN:VEVENT\r\nUID:zone-%1\r\nDTSTAMP:20250101T000000Z\r\n"
                                "DTSTART;TZID=\"%2\":20250301T090000\r\nDTEND;TZID=\"%2\":20250301T100000\r\n"
                                "SUMMARY:Zone\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                     .arg(stored.size())
                     .arg(QString::fromLatin1(zone)));
    // Marks the item as new, so that Store creates the resource.
    item.FStored = false;
    item.SetTitle(QStringLiteral("Changed"));
    EXPECT_NO_THROW(item.Store(false));
    EXPECT_TRUE(item.FStored);
    stored += item.GetiCal();
  }
  EXPECT_EQ(ZonesCheck(stored), (QStringList{"ok", "ok", "ok"}));
}

TEST(CDItemServerTest, AMovedOccurrenceIsFoundAtItsNewTime)
{
  RadicaleServer server;
  TCDCalendar calendar;
  calendar.SetUserName(QStringLiteral("alice"));
  calendar.SetPassword(QStringLiteral("wonder"));
  calendar.SetBaseURL(server.Url());
  calendar.SetBaseURL(calendar.CreateCalendar(QStringLiteral("Series"), 1, clNone)->FURL);
  calendar.SetDefaultTZ(QStringLiteral("Europe/Berlin"));
  // The list hands back its element as the base type. The cast is valid because the element was
  // made as a TCDEvent in the same statement.
  auto& event = static_cast<TCDEvent&>(*calendar.Events().emplace_back(std::make_unique<TCDEvent>(&calendar)));
  event.SetStartTime(EncodeDateTime(2025, 3, 1, 10, 0, 0, 0));
  event.SetEndTime(EncodeDateTime(2025, 3, 1, 11, 0, 0, 0));
  event.SetRepeatRule(QStringLiteral("FREQ=DAILY;COUNT=5"));
  event.SetTitle(QStringLiteral("Daily"));
  event.AddRemovalException(EncodeDate(2025, 3, 2));
  // AddChangingException returns the index by which the occurrence is fetched. The date alone is
  // enough, as the time comes from the series.
  TCDEvent* moved = event.GetExceptionInstance(event.AddChangingException(EncodeDate(2025, 3, 3)));
  moved->SetStartTime(EncodeDateTime(2025, 3, 3, 15, 0, 0, 0));
  moved->SetEndTime(EncodeDateTime(2025, 3, 3, 16, 0, 0, 0));
  // The first call creates the resource and the second updates it; each raises the sequence by
  // one.
  event.Store(false);
  event.Store(false);
  EXPECT_EQ(event.FSequence, 2);

  // The result is no count of resources, since the opening and the closing tag of one ETag both
  // match. Only zero or more than zero has a meaning.
  const auto query = [&](const char* from, const char* to)
  {
    const QByteArray body = QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><C:calendar-query xmlns:D=\"DAV:\" "
                                       "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:prop><D:getetag/></D:prop><C:filter>"
                                       "<C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VEVENT\"><C:time-range start=\"") +
                            from + "\" end=\"" + to + "\"/></C:comp-filter></C:comp-filter></C:filter></C:calendar-query>";
    // Each resource found lists its ETag.
    return calendar.Connection()
        .Request("REPORT", calendar.GetBaseURL(), {"Depth: 1", "Content-Type: application/xml; charset=utf-8"}, body)
        .Body.count("getetag>");
  };
  // The ranges are in UTC and Berlin is one hour ahead in early March: 15:00 there is 14:00Z, and
  // the series' usual 10:00 is 09:00Z.
  EXPECT_GT(query("20250303T140000Z", "20250303T143000Z"), 0) << "the moved occurrence, 15:00 Berlin";
  EXPECT_EQ(query("20250303T090000Z", "20250303T093000Z"), 0) << "nothing at the occurrence's old time";
  EXPECT_EQ(query("20250302T090000Z", "20250302T093000Z"), 0) << "the removed occurrence";
  // 4 March is the fourth of the five days of the series, 1 to 5 March.
  EXPECT_GT(query("20250304T090000Z", "20250304T093000Z"), 0) << "the series goes on";
  EXPECT_EQ(ZonesCheck({event.GetiCal()}), QStringList{"ok"});
}
}

/*
 * Checks the part that calendar items have in common: reading iCalendar text, keeping lines the
 * model has no field for, and writing everything back in a settled order. Many tests parse a small
 * resource, change the item and compare the lines of its own component; several read the result
 * into a second item to see that nothing was lost. Reminders, time zones and text escapes are
 * tested in the same way. Storing and deleting run against a local HTTP server that records the
 * requests.
 */
#include "services/caldav/CDCalendar.h"
#include "services/caldav/CDItem.h"

#include "LoopbackRequestServer.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/text/BackslashEscapes.h"

#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include <tuple>

using namespace ZelkTest;

namespace
{
// The head goes between the calendar's own properties and the event, where METHOD and zone
// definitions belong. Both arguments must end with a line break when they are not empty.
QString Resource(const QString& body, const QString& head = {})
{
  return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n") + head +
         QStringLiteral("BEGIN:VEVENT\r\n") + body + QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
}

QStringList Lines(const QString& text)
{
  return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The lines of the item's own component, BEGIN and END included.
QStringList Component(const QString& text)
{
  // Zone definitions may stand before the event, so the search for END starts at the BEGIN that
  // was found. The added 1 takes the END line in.
  const QStringList lines = Lines(text);
  const qsizetype begin = lines.indexOf(QStringLiteral("BEGIN:VEVENT"));
  return lines.mid(begin, lines.indexOf(QStringLiteral("END:VEVENT"), begin) - begin + 1);
}

TEST(CDItemTest, EscapesRoundTrip)
{
  struct TCase
  {
    const char* Text;
    const char* Escaped;
  };
  // Both kinds of line break become \n. Commas and semicolons are left alone here; properties that
  // need them escaped see to that separately.
  const TCase cases[] = {
      {"plain", "plain"},
      {"back\\slash", "back\\\\slash"},
      {"two\r\nlines", "two\\nlines"},
      {"lone\nbreak", "lone\\nbreak"},
      {"comma, semi;", "comma, semi;"},
  };
  for (const TCase& c : cases)
  {
    EXPECT_EQ(BSEscape(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Escaped));
    // Reading back gives CRLF for every break. The expected text is first reduced to bare LF, as
    // replacing LF directly would turn an existing CRLF into CR CR LF.
    EXPECT_EQ(BSUnescape(QString::fromUtf8(c.Escaped)), QString::fromUtf8(c.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n")));
  }
  // Reading accepts more than BSEscape writes: an escaped comma or semicolon and a capital N. Two
  // backslashes before an n are a backslash and a letter, not a line break, so the escapes have to
  // be read from left to right.
  EXPECT_EQ(BSUnescape(QStringLiteral("a\\,b\\;c\\Nd\\\\n")), QStringLiteral("a,b;c\r\nd\\n"));
}

TEST(CDItemTest, ReadingAndWritingKeepsWhatTheModelDoesNotKnow)
{
  TCDItem item(nullptr);
  // DESCRIPTION is folded: the first space of the second line marks the fold and the other belongs
  // to the text, which gives "long text". UID occurs twice and the later one wins.
  item.SetiCal(Resource(QStringLiteral("UID:u1\r\nX-A:first\r\nSUMMARY:Meet\r\nDESCRIPTION:long\r\n  text\r\nX-B:second\r\n"
                                       "UID:u2\r\nBEGIN:VALARM\r\nX-IN-ALARM:stays\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\n"
                                       "END:VALARM\r\nCOLOR:red\r\n"),
                        QStringLiteral("METHOD:PUBLISH\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nEND:VTIMEZONE\r\n")));
  EXPECT_EQ(item.FTitle, u"Meet");
  EXPECT_EQ(item.FDescription, u"long text");
  EXPECT_EQ(item.FUID, u"u2");
  EXPECT_EQ(item.CustomFields(), (QStringList{"X-A:first", "X-B:second"})) << "in the order of the text";
  ASSERT_EQ(item.GetReminderCount(), 1);
  const QString text = item.GetiCal();
  // CalDAV doesn't allow METHOD in a stored resource, so it must not be written back.
  EXPECT_FALSE(text.contains(QStringLiteral("METHOD")));
  EXPECT_FALSE(text.contains(QStringLiteral("VTIMEZONE"))) << "no line uses the zone";
  // The event's X- lines are gathered right after BEGIN, while the one inside the alarm stays
  // there. The unknown COLOR keeps its place, and of the two UID lines only the last remains.
  EXPECT_EQ(Component(text),
            (QStringList{"BEGIN:VEVENT", "X-A:first", "X-B:second", "SUMMARY:Meet", "DESCRIPTION:long text", "BEGIN:VALARM",
                         "X-IN-ALARM:stays", "TRIGGER:-PT15M", "ACTION:DISPLAY", "END:VALARM", "COLOR:red", "UID:u2",
                         "END:VEVENT"}));
  // A setter given the value it holds changes nothing; a new property goes after BEGIN.
  const QStringList before = item.iCalLines();
  item.SetTitle(QStringLiteral("Meet"));
  EXPECT_EQ(item.iCalLines(), before);
  item.SetLocation(QStringLiteral("Room 1"));
  item.SetTitle(QStringLiteral("Moved"));
  const QStringList after = Component(item.GetiCal());
  // Index 0 is BEGIN, and 1 and 2 are the X- lines. The list is that of the written text, which is
  // why they are counted.
  EXPECT_EQ(after[3], u"LOCATION:Room 1") << "right after BEGIN and the X- lines written there";
  EXPECT_TRUE(after.contains(QStringLiteral("SUMMARY:Moved")));
  EXPECT_EQ(after.filter(QStringLiteral("UID:")).size(), 1);
}

// The program's own X- lines are texts: commas and semicolons in them are escaped, so that a
// server that reads them as lists keeps them whole; another client's line keeps its form.
TEST(CDItemTest, OwnXLinesEscapeCommasAndSemicolonsAndReadBackAsTheyWere)
{
  TCDItem item(nullptr);
  item.SetiCal(Resource(QStringLiteral("UID:u\r\nX-OTHER;X-P=\"a:b\":one,two\r\n")));
  // The list holds plain text, and escaping happens only on writing. The third entry has a colon
  // and quotes in its parameter: the value starts at the colon after the closing quote, and only
  // the comma behind it may be escaped.
  item.CustomFields() << QStringLiteral("X-ZELK-TEXTHTML:<a href=\"1\">x</a>, see <a href=\"https://e.org/a;b\">y</a>")
                      << QStringLiteral("X-ZELK-Tags:family, work\r\nhome\\")
                      << QStringLiteral("X-ZELK-HTML-7;X-P=\"q:r\":a,b");
  const QString text = item.GetiCal();
  const QStringList component = Component(text);
  EXPECT_TRUE(component.contains(QStringLiteral("X-OTHER;X-P=\"a:b\":one,two"))) << text.toStdString();
  EXPECT_TRUE(component.contains(
    QStringLiteral("X-ZELK-TEXTHTML:<a href=\"1\">x</a>\\, see <a href=\"https://e.org/a\\;b\">y</a>")))
    << text.toStdString();
  EXPECT_TRUE(component.contains(QStringLiteral("X-ZELK-Tags:family\\, work\\nhome\\\\"))) << text.toStdString();
  EXPECT_TRUE(component.contains(QStringLiteral("X-ZELK-HTML-7;X-P=\"q:r\":a\\,b"))) << text.toStdString();
  TCDItem back(nullptr);
  back.SetiCal(text);
  // The second item must hold the same plain texts, so reading has to undo the escapes of exactly
  // those lines that writing had escaped.
  EXPECT_EQ(back.CustomFields(), item.CustomFields());
}

TEST(CDItemTest, ADescriptionWithBackslashAndBreakReadsBackAsItWas)
{
  TCDItem item(nullptr);
  item.SetiCal(Resource(QStringLiteral("UID:u\r\n")));
  // In a description the comma is escaped too, unlike in the plain BSEscape cases above.
  item.SetDescription(QStringLiteral("a\\b\r\nc, d"));
  const QString text = item.GetiCal();
  EXPECT_TRUE(Lines(text).contains(QStringLiteral("DESCRIPTION:a\\\\b\\nc\\, d")));
  TCDItem back(nullptr);
  back.SetiCal(text);
  EXPECT_EQ(back.FDescription, u"a\\b\r\nc, d");
}

TEST(CDItemTest, TriggersReadTheirPeriodAndSide)
{
  struct TCase
  {
    const char* Trigger;
    TReminderPeriod Period;
    int32_t Count;
    bool After;
  };
  // The unit that comes back isn't always the one in the text. Whole weeks after the start become
  // weeks, so P14D gives 2, but days and weeks before it are read as hours: -P2D gives 48 and -P1W
  // gives 168. The count is positive on both sides, as the side has a field of its own.
  const TCase cases[] = {
      {"-PT15M", rpMinutes, 15, false}, {"PT15M", rpMinutes, 15, true},  {"-P2D", rpHours, 48, false},
      {"P14D", rpWeeks, 2, true},       {"P2W", rpWeeks, 2, true},       {"PT36H", rpHours, 36, true},
      {"-PT90M", rpMinutes, 90, false}, {"-P1W", rpHours, 168, false},   {"P1D", rpDays, 1, true},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Trigger);
    TCDReminder reminder;
    GetTrigger(QStringLiteral("TRIGGER:") + QString::fromLatin1(c.Trigger), reminder);
    EXPECT_EQ(reminder.FPeriod, c.Period);
    EXPECT_EQ(reminder.FPeriodsCount, c.Count);
    EXPECT_EQ(reminder.FAfterStart, c.After);
  }
  // For writing, the sign of the count gives the side. Weeks are written as days: 2 times 7 is 14.
  EXPECT_EQ(SetTrigger(rpWeeks, -2), u"-P14D");
  EXPECT_EQ(SetTrigger(rpMinutes, -15), u"-PT15M");
  EXPECT_EQ(SetTrigger(rpHours, 3), u"PT3H");
  // Offsets longer than a duration's number may be read back whole.
  const auto MinutesOf = [](const TCDReminder& R) {
    const int64_t Per = R.FPeriod == rpWeeks ? 10080 : R.FPeriod == rpDays ? 1440 : R.FPeriod == rpHours ? 60 : 1;
    return (R.FAfterStart ? 1 : -1) * Per * static_cast<int64_t>(R.FPeriodsCount);
  };
  // Two billion hours are 120 billion minutes, more than 32 bits can hold. The expected values are
  // therefore 64 bits wide, and MinutesOf multiplies in that width.
  for (const auto& [Period, Count, Minutes] : {std::tuple<TReminderPeriod, int32_t, int64_t>{rpMinutes, -1104101401, -1104101401},
                                               {rpMinutes, 1104101400, 1104101400},
                                               {rpHours, 2000000000, 120000000000}})
  {
    SCOPED_TRACE(Count);
    TCDReminder reminder;
    GetTrigger(QStringLiteral("TRIGGER:") + SetTrigger(Period, Count), reminder);
    EXPECT_EQ(MinutesOf(reminder), Minutes);
  }
}

TEST(CDItemTest, RemindersAreAddedWrittenBackOnTheirSideAndDeletedAlone)
{
  TCDItem item(nullptr);
  // The comment line between the two alarms shows whether deleting one takes more than its own
  // lines.
  item.SetiCal(Resource(QStringLiteral("UID:u\r\nBEGIN:VALARM\r\nTRIGGER:PT10M\r\nACTION:DISPLAY\r\nEND:VALARM\r\n"
                                       "COMMENT:between\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\nACTION:EMAIL\r\nEND:VALARM\r\n")));
  ASSERT_EQ(item.GetReminderCount(), 2);
  EXPECT_EQ(item.GetReminder(1).FMethod, rmEmail);
  // Written back unchanged, an after-start alarm stays after the start.
  item.SetReminder(0, item.GetReminder(0));
  EXPECT_TRUE(item.iCalLines().contains(QStringLiteral("TRIGGER;RELATED=START:PT10M")));
  item.AddReminder(TCDReminder{rmPopUp, rpMinutes, -15, false, {}});
  ASSERT_EQ(item.GetReminderCount(), 3);
  const QStringList lines = Component(item.GetiCal());
  // The new alarm is the last one. The rest of its identifier line is left unchecked, and the
  // lines after it are compared in full.
  const qsizetype third = lines.lastIndexOf(QStringLiteral("BEGIN:VALARM"));
  EXPECT_TRUE(lines[third + 1].startsWith(QStringLiteral("X-WR-ALARMUID:")));
  EXPECT_EQ(lines.mid(third + 2, 4), (QStringList{"ACTION:DISPLAY", "DESCRIPTION:Event reminder",
                                                  "TRIGGER;RELATED=START:-PT15M", "END:VALARM"}));
  // Index 1 is the e-mail alarm. The first alarm and the added one must remain.
  item.DeleteReminder(1);
  EXPECT_EQ(item.GetReminderCount(), 2);
  const QStringList left = item.iCalLines();
  EXPECT_TRUE(left.contains(QStringLiteral("COMMENT:between")));
  EXPECT_FALSE(left.contains(QStringLiteral("ACTION:EMAIL")));
  EXPECT_EQ(left.filter(QStringLiteral("BEGIN:VALARM")).size(), 2);
}

TEST(CDItemTest, ZonesAreWrittenOncePerZoneAliasesResolvedAndUnknownOnesKept)
{
  const QString ownZone = QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:Custom Zone\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                                         "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n");
  TCDItem item(nullptr);
  // Four lines name a zone but only three definitions are expected: Europe/Kiev is an older name
  // of Europe/Kyiv, and the Windows name stands for Europe/Berlin. The custom zone can't be
  // resolved by name, so its definition is carried over from the resource.
  item.SetiCal(Resource(QStringLiteral("UID:u\r\nDTSTART;TZID=Europe/Kiev:20250301T090000\r\n"
                                       "DTEND;TZID=Europe/Kyiv:20250301T100000\r\nEXDATE;TZID=\"Custom Zone\":20250301T100000\r\n"
                                       "RDATE;TZID=W. Europe Standard Time:20250302T100000\r\n"),
                        ownZone));
  const QString text = item.GetiCal();
  const QStringList lines = Lines(text);
  EXPECT_EQ(lines.filter(QStringLiteral("BEGIN:VTIMEZONE")).size(), 3) << text.toStdString();
  EXPECT_EQ(lines.filter(QStringLiteral("TZID:Europe/Kyiv")).size(), 1);
  EXPECT_EQ(lines.filter(QStringLiteral("TZID:Europe/Berlin")).size(), 1);
  EXPECT_TRUE(lines.contains(QStringLiteral("TZID:Custom Zone")));
  EXPECT_TRUE(lines.contains(QStringLiteral("DTSTART;TZID=Europe/Kyiv:20250301T090000")));
  EXPECT_TRUE(lines.contains(QStringLiteral("RDATE;TZID=Europe/Berlin:20250302T100000")));
  EXPECT_FALSE(text.contains(QStringLiteral("Link:")));
}

TEST(CDItemTest, HRefGivesTheIdAndTheNextUID)
{
  TCDItem item(nullptr);
  item.SetiCal(Resource(QStringLiteral("UID:old\r\n")));
  // The last part of the path without .ics becomes the ID, and the next text written uses it as
  // UID in place of the old one.
  item.SetHRef(QStringLiteral("/cal/abc.ics"));
  EXPECT_EQ(item.GetID(), u"abc");
  EXPECT_TRUE(Lines(item.GetiCal()).contains(QStringLiteral("UID:abc")));
}

TEST(CDItemTest, StoringSendsCreateOnlyOnceWithARisingSequence)
{
  TTestClock clock(QDateTime(QDate(2025, 3, 14), QTime(14, 37)));
  // Deleting is answered with 404 and anything else with 201, so one server serves both halves of
  // the test.
  LoopbackRequestServer server([](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    LoopbackRequestServer::Send(connection, LoopbackRequestServer::Response(request.Method == "DELETE" ? "404 Not Found"
                                                                                                      : "201 Created",
                                                                            {}));
  });
  TCDCalendar calendar;
  calendar.SetBaseURL(server.Url(QStringLiteral("/cal/")));
  // The calendar's list holds the item and this is only a reference into it, which must not be
  // used once Delete has taken the item off the list.
  auto& item = *calendar.Events().emplace_back(std::make_unique<TCDItem>(&calendar));
  item.SetiCal(Resource(QStringLiteral("UID:new\r\nLAST-MODIFIED:20200101T000000Z\r\n")));
  // Marks the item as new. The first Store resets this by succeeding, and the second is then an
  // update.
  item.FStored = false;
  item.Store(false);
  item.Store(false);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2);
  // With "If-None-Match: *" the server refuses to overwrite a resource that already exists. On the
  // update the header would make every store fail, so it has to be gone.
  EXPECT_EQ(requests[0].Header("If-None-Match"), "*");
  EXPECT_TRUE(requests[1].Header("If-None-Match").isEmpty());
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/calendar; charset=UTF-8");
  EXPECT_TRUE(requests[0].Body.contains("SEQUENCE:1\r\n"));
  EXPECT_TRUE(requests[1].Body.contains("SEQUENCE:2\r\n"));
  // The date that was read is out of date after a change and is left out. DTSTAMP is checked for
  // its form only: digits in UTC.
  EXPECT_FALSE(requests[0].Body.contains("LAST-MODIFIED"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("DTSTAMP:\\d{8}T\\d{6}Z\\r\\n")).match(QString::fromUtf8(requests[0].Body)).hasMatch());
  EXPECT_EQ(requests[0].Path, QUrl(item.FHRef).path().toUtf8());

  // A resource already gone counts as deleted; the item leaves its list.
  item.Delete(false);
  EXPECT_TRUE(calendar.Events().empty());
}
}

TEST(CDItemTest, AnAlarmsMomentReadsAndWritesInTheCalendarsDefaultZone)
{
  TCDCalendar calendar;
  calendar.SetDefaultTZ(QStringLiteral("Europe/Berlin"));
  TCDItem item(&calendar);
  item.SetiCal(Resource(QStringLiteral("UID:u\r\nBEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20250115T130000Z\r\n"
                                       "ACTION:DISPLAY\r\nEND:VALARM\r\n")));
  ASSERT_EQ(item.GetReminderCount(), 1);
  // This is a copy: changes to it reach the item only through SetReminder. Coming from an item
  // with a calendar, it converts with that calendar's default zone.
  TCDReminder reminder = item.GetReminder(0);
  struct TCase
  {
    TDateTime UTC, Berlin;
  };
  // Berlin changes to summer time on 30 March 2025 at 01:00 UTC, so 00:30 UTC still has an offset
  // of one hour. An empty time must stay empty and not be shifted.
  const TCase cases[] = {
      {EncodeDateTime(2025, 1, 15, 13, 0, 0, 0), EncodeDateTime(2025, 1, 15, 14, 0, 0, 0)},  // winter: +1
      {EncodeDateTime(2025, 7, 15, 12, 0, 0, 0), EncodeDateTime(2025, 7, 15, 14, 0, 0, 0)},  // summer: +2
      {EncodeDateTime(2025, 3, 30, 0, 30, 0, 0), EncodeDateTime(2025, 3, 30, 1, 30, 0, 0)},  // before the change
      {TDateTime(), TDateTime()},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(CalDAVDateTimeToiCalDate(c.UTC).toStdString());
    reminder.FDateTime = c.UTC;
    EXPECT_EQ(reminder.GetDateTimeDef(), c.Berlin);
    reminder.SetDateTimeDef(c.Berlin);
    EXPECT_EQ(reminder.FDateTime, c.UTC);
    // The computer's zone, whatever it is, goes there and back.
    reminder.SetDateTimeLoc(reminder.GetDateTimeLoc());
    EXPECT_EQ(reminder.FDateTime, c.UTC);
  }
  // Set in the default zone, stored in UTC.
  reminder.FPeriod = rpDateTime;
  reminder.SetDateTimeDef(EncodeDateTime(2025, 7, 1, 9, 0, 0, 0));
  item.SetReminder(0, reminder);
  EXPECT_TRUE(item.iCalLines().contains(QStringLiteral("TRIGGER;VALUE=DATE-TIME:20250701T070000Z")));
  // Without a calendar the default zone is UTC.
  TCDReminder alone;
  alone.FDateTime = EncodeDateTime(2025, 7, 1, 7, 0, 0, 0);
  EXPECT_EQ(alone.GetDateTimeDef(), alone.FDateTime);
}

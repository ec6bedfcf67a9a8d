/*
 * Checks how calendar events and tasks read iCalendar text, change through their setters and write
 * themselves back. A test typically wraps a few property lines in a resource, lets the object
 * parse it, changes it and looks for exact lines in the text it writes. Times are wall-clock
 * values whose zone is held beside them, so much of the work lies in the zone, the all-day form
 * and the order of start and end. The fixture's calendar supplies the default zone, Berlin, and
 * the tests that involve the computer's zone pin it to New York. Repeating series, their
 * exceptions and damaged input are covered as well.
 */
#include "services/caldav/CDCalendar.h"
#include "services/caldav/CDEvent.h"
#include "services/caldav/CDTask.h"

#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// The body must end each of its lines with CRLF, because END follows it directly. The tail lands
// after the component but still inside the calendar, which is the place for the changed
// occurrences of a series; they must repeat UID:series to belong to it.
QString Resource(const QString& body, const char* component = "VEVENT", const QString& tail = {})
{
  const QString name = QString::fromLatin1(component);
  return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:") + name +
         QStringLiteral("\r\nUID:series\r\n") + body + QStringLiteral("END:") + name + QStringLiteral("\r\n") + tail +
         QStringLiteral("END:VCALENDAR\r\n");
}

// The text ends with a line break, so without SkipEmptyParts the list would end in an empty
// string.
QStringList Lines(const QString& text)
{
  return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The result carries no zone. The same value stands for 10:00 in Berlin or in Tokyo, depending on
// the zone field or accessor it is compared with.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0)
{
  return EncodeDateTime(year, month, day, hour, minute, 0, 0);
}

class CDEventTest : public testing::Test
{
protected:
  // A fixed default zone keeps the expected lines the same on every computer that runs the tests.
  CDEventTest() { FCalendar.SetDefaultTZ(QStringLiteral("Europe/Berlin")); }
  TCDCalendar FCalendar;
};

TEST_F(CDEventTest, ANewEventRunsForAnHourFromTheCurrentWholeHour)
{
  // At 14:37 the whole hour is 14:00, so the event starts before the present moment and ends at
  // 15:00.
  TTestClock clock(QDateTime(QDate(2025, 3, 14), QTime(14, 37)));
  TCDEvent event(&FCalendar);
  const QStringList lines = Lines(event.GetiCal());
  EXPECT_TRUE(lines.contains(QStringLiteral("DTSTART;TZID=Europe/Berlin:20250314T140000")));
  EXPECT_TRUE(lines.contains(QStringLiteral("DTEND;TZID=Europe/Berlin:20250314T150000")));
  EXPECT_TRUE(lines.contains(QStringLiteral("SEQUENCE:0")));
  // The colon matters: DTSTART and DTEND name their zone with "TZID=", so only the zone's
  // definition is counted. It must appear once although two lines use it.
  EXPECT_EQ(lines.filter(QStringLiteral("TZID:Europe/Berlin")).size(), 1) << "one VTIMEZONE";
  EXPECT_FALSE(event.FStored);

  // An event takes the default zone when it is made, so the change needs a second event to show.
  // UTC is written with a trailing Z and no TZID.
  FCalendar.SetDefaultTZ(QStringLiteral("UTC"));
  TCDEvent utc(&FCalendar);
  EXPECT_TRUE(Lines(utc.GetiCal()).contains(QStringLiteral("DTSTART:20250314T140000Z")));

  // Made in the last hour of a day, it ends at midnight: still a time in UTC, not a floating
  // one beside a start in UTC, which a server refuses.
  TTestClock late(QDateTime(QDate(2025, 3, 14), QTime(23, 20)));
  // From 23:20 the start falls back to 23:00 and the end, an hour later, is 00:00 on 15 March.
  // That midnight must not be taken for a date without a time.
  TCDEvent evening(&FCalendar);
  const QStringList eveningLines = Lines(evening.GetiCal());
  EXPECT_TRUE(eveningLines.contains(QStringLiteral("DTSTART:20250314T230000Z")));
  EXPECT_TRUE(eveningLines.contains(QStringLiteral("DTEND:20250315T000000Z"))) << evening.GetiCal().toStdString();
}

TEST_F(CDEventTest, ReadsTimesZonesAndTheAllDayForm)
{
  struct TCase
  {
    const char* Body;
    TDateTime Start, End;
    const char* StartZone;
    bool AllDay;
  };
  // A row without DTEND or DURATION expects an empty end, and a single DATE start is then not yet
  // all-day. DURATION is added to the start: 10:00 plus 90 minutes is 11:30. A zone name may be
  // quoted or a Windows name, which is translated to Europe/Berlin. An unknown name leaves the
  // zone empty but keeps the time as written.
  const TCase cases[] = {
      {"DTSTART;VALUE=DATE:20250301\r\nDTEND;VALUE=DATE:20250302\r\n", At(2025, 3, 1), At(2025, 3, 2), "", true},
      {"DTSTART;VALUE=DATE:20250301\r\n", At(2025, 3, 1), {}, "", false},
      {"DTSTART;VALUE=DATE-TIME:20250301T100000\r\nDTEND;VALUE=DATE-TIME:20250301T110000\r\n", At(2025, 3, 1, 10),
       At(2025, 3, 1, 11), "", false},
      {"DTSTART;TZID=\"Europe/Berlin\":20250301T100000\r\nDURATION:PT90M\r\n", At(2025, 3, 1, 10), At(2025, 3, 1, 11, 30),
       "Europe/Berlin", false},
      {"DTSTART;TZID=Unknown/Zone:20250301T100000\r\n", At(2025, 3, 1, 10), {}, "", false},
      {"DTSTART;TZID=W. Europe Standard Time:20250301T100000\r\n", At(2025, 3, 1, 10), {}, "Europe/Berlin", false},
      {"DTSTART:20250301T100000Z\r\n", At(2025, 3, 1, 10), {}, "UTC", false},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Body);
    TCDEvent event(&FCalendar, Resource(QString::fromLatin1(c.Body)));
    // The values are floating point and some ends are calculated, so they are compared with a
    // small tolerance.
    EXPECT_NEAR(event.FStartTime.Value(), c.Start.Value(), 1e-9);
    EXPECT_NEAR(event.FEndTime.Value(), c.End.Value(), 1e-9);
    EXPECT_EQ(event.FStartTimeTZ, QString::fromLatin1(c.StartZone));
    EXPECT_EQ(event.AllDay(), c.AllDay);
  }
}

TEST_F(CDEventTest, SettingTimesKeepsTheEndAfterTheStart)
{
  TCDEvent event(&FCalendar, Resource(QStringLiteral("DTSTART;VALUE=DATE:20250301\r\nDTEND;VALUE=DATE:20250303\r\n")));
  // The requested end equals the start. Since the end day itself is not part of the event, 1 March
  // would leave it without a single day, and the setter raises it to 2 March.
  event.SetEndTime(At(2025, 3, 1));
  EXPECT_EQ(event.FEndTime, At(2025, 3, 2)) << "an all-day end is exclusive";
  // The dates had no zone, so the times that replace them have none either: midnight without TZID
  // and without Z.
  event.SetAllDay(false);
  QStringList lines = Lines(event.GetiCal());
  EXPECT_TRUE(lines.contains(QStringLiteral("DTSTART:20250301T000000")));
  EXPECT_TRUE(lines.contains(QStringLiteral("DTEND:20250302T000000")));

  TCDEvent timed(&FCalendar, Resource(QStringLiteral("DTSTART;TZID=Europe/Berlin:20250301T100000\r\n"
                                                     "DTEND;TZID=Europe/Berlin:20250301T110000\r\n")));
  // The new start, 12:00, lies past the old end, 11:00. The end is only pulled up to the start;
  // the former length of one hour is not kept.
  timed.SetStartTime(At(2025, 3, 1, 12));
  EXPECT_EQ(timed.FEndTime, At(2025, 3, 1, 12)) << "the end moves to a later start";
  // Start and end are both 12:00 on 1 March here. The all-day form drops the time and the zone,
  // and the end has to become 2 March to cover that one day.
  timed.SetAllDay(true);
  lines = Lines(timed.GetiCal());
  EXPECT_TRUE(lines.contains(QStringLiteral("DTSTART;VALUE=DATE:20250301")));
  EXPECT_TRUE(lines.contains(QStringLiteral("DTEND;VALUE=DATE:20250302")));
  EXPECT_TRUE(lines.filter(QStringLiteral("TZID")).isEmpty());
}

TEST_F(CDEventTest, ExceptionsAreReadWrittenAndFollowTheSeries)
{
  // Two more components for the same resource: the occurrence of 5 March, moved from 10:00 to
  // 15:00, and a stray one with another UID and no RECURRENCE-ID, which must be neither counted
  // nor written back.
  const QString occurrence = QStringLiteral("BEGIN:VEVENT\r\nUID:series\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250305T100000\r\n"
                                            "DTSTART;TZID=Europe/Berlin:20250305T150000\r\nDTEND;TZID=Europe/Berlin:20250305T160000\r\n"
                                            "SUMMARY:moved\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:stray\r\nSUMMARY:no id\r\nEND:VEVENT\r\n");
  TCDEvent event(&FCalendar, Resource(QStringLiteral("DTSTART;TZID=Europe/Berlin:20250301T100000\r\n"
                                                     "DTEND;TZID=Europe/Berlin:20250301T110000\r\nRRULE:FREQ=DAILY\r\n"
                                                     "EXDATE;TZID=Europe/Berlin:20250302T100000,20250303T100000\r\n"),
                                      "VEVENT", occurrence));
  // One EXDATE line with two dates gives two exceptions and the moved occurrence gives the third.
  // The assertion stops the test here because the indexes below depend on the count.
  ASSERT_EQ(event.ExceptionsCount(), 3);
  // Indexes 0 and 1 are removed days. They have no event of their own, so callers must expect a
  // null pointer for them.
  EXPECT_EQ(event.GetExceptionInstance(0), nullptr);
  ASSERT_NE(event.GetExceptionInstance(2), nullptr);
  EXPECT_EQ(event.GetExceptionInstance(2)->FTitle, u"moved");
  // The key is the time the occurrence had in the series, 10:00, and not the 15:00 it was moved
  // to.
  EXPECT_EQ(event.ExceptionKey(2), u"20250305T100000");
  // The series' own lines leave out those of its occurrences; the two are put together when the
  // whole text is written.
  EXPECT_FALSE(event.iCalLines().contains(QStringLiteral("SUMMARY:moved")));

  // 2 March is already removed by EXDATE. The argument is midnight and the stored key says 10:00,
  // so it is the day that decides whether an exception exists.
  EXPECT_THROW(event.AddRemovalException(At(2025, 3, 2)), Exception);
  event.AddRemovalException(At(2025, 2, 1));  // before the series: kept, not written
  // Only the day of the argument counts. The 08:00 is ignored and the new occurrence takes the
  // series' 10:00 to 11:00.
  const int third = event.AddChangingException(At(2025, 3, 4, 8));
  TCDEvent* instance = event.GetExceptionInstance(third);
  EXPECT_EQ(instance->FStartTime, At(2025, 3, 4, 10));
  EXPECT_EQ(instance->FEndTime, At(2025, 3, 4, 11));
  // With a copy of the rule the occurrence would be a series of its own. For the same reason it
  // refuses exceptions.
  EXPECT_TRUE(instance->FRepeatRule.isEmpty());
  EXPECT_THROW(instance->AddRemovalException(At(2025, 3, 9)), Exception);

  const QStringList lines = Lines(event.GetiCal());
  // The series itself and the changed occurrences of 4 and 5 March. The removed days appear as
  // EXDATE lines only.
  EXPECT_EQ(lines.filter(QStringLiteral("BEGIN:VEVENT")).size(), 3);
  // The two dates that were read from one line are written as a line each, and 1 February is
  // missing because it precedes the series.
  EXPECT_EQ(lines.filter(QStringLiteral("EXDATE")),
            (QStringList{"EXDATE;TZID=Europe/Berlin:20250302T100000", "EXDATE;TZID=Europe/Berlin:20250303T100000"}));
  EXPECT_TRUE(lines.contains(QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20250304T100000")));
  EXPECT_TRUE(lines.contains(QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20250305T100000")));
  // The zone definition has yearly rules for its clock changes. The lookahead skips those, so that
  // only the rule of the event is counted.
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^RRULE:FREQ=(?!YEARLY;BYMONTH)"))).size(), 1)
    << "the series' alone";
  EXPECT_EQ(lines.filter(QStringLiteral("UID:series")).size(), 3);
  EXPECT_EQ(lines.filter(QStringLiteral("BEGIN:VTIMEZONE")).size(), 1);
  EXPECT_EQ(lines.filter(QStringLiteral("SEQUENCE:1")).size(), 1);
  EXPECT_FALSE(lines.contains(QStringLiteral("SUMMARY:no id")));

  // The series moves to 12:00: every key and occurrence follows.
  event.SetStartTime(At(2025, 3, 1, 12));
  EXPECT_EQ(event.ExceptionKey(0), u"20250302T120000");
  // Only the time of day changes, from 10:00 to 12:00; the occurrence stays on 4 March. If
  // RECURRENCE-ID kept the old time, it would no longer name an occurrence of the series.
  EXPECT_EQ(event.GetExceptionInstance(third)->RecurrenceID(), At(2025, 3, 4, 12));
}

TEST_F(CDEventTest, TasksKeepDueAfterStartAndReadEveryCompletionForm)
{
  struct TCase
  {
    const char* Body;
    bool Completed;
  };
  // Each of the three properties is enough by itself to make a task completed. A percentage below
  // 100 is not.
  const TCase cases[] = {{"STATUS:COMPLETED\r\n", true},
                         {"COMPLETED:20250301T100000Z\r\n", true},
                         {"PERCENT-COMPLETE:100\r\n", true},
                         {"PERCENT-COMPLETE:50\r\nSTATUS:IN-PROCESS\r\n", false}};
  for (const TCase& c : cases)
  {
    TCDTask task(&FCalendar);
    task.SetiCal(Resource(QString::fromLatin1(c.Body), "VTODO"));
    EXPECT_EQ(task.FCompleted, c.Completed) << c.Body;
  }

  TCDTask task(&FCalendar);
  task.SetiCal(Resource(QStringLiteral("DTSTART;TZID=Europe/Berlin:20250301T100000\r\nDUE;TZID=Europe/Berlin:20250302T100000\r\n"
                                       "PERCENT-COMPLETE:100\r\nRELATED-TO:parent\r\n"),
                        "VTODO"));
  EXPECT_EQ(task.FStartTimeTZ, u"Europe/Berlin");
  EXPECT_EQ(task.FParentID, u"parent");
  // 1 February lies before the start, so the due time is raised to the start, 1 March 10:00.
  task.SetDueTime(At(2025, 2, 1, 9));
  EXPECT_EQ(task.GetDueTime(), At(2025, 3, 1, 10)) << "due no earlier than the start";
  const QStringList before = task.iCalLines();
  // Rewriting the line at once would turn 10:00 in Berlin into 10:00 in Tokyo, which is another
  // moment. The zone alone therefore leaves the lines untouched.
  task.SetDueTimeTZ(QStringLiteral("Asia/Tokyo"));
  EXPECT_EQ(task.iCalLines(), before) << "a new zone waits for the next time";
  // A due time at midnight is written as a plain date. A date has no zone, so the Tokyo set just
  // before is cleared too.
  task.SetDueTime(At(2025, 3, 9));
  // Reopening has to remove the percentage as well, since PERCENT-COMPLETE:100 alone would make
  // the task read as completed again.
  task.SetCompleted(false);
  // Priorities end at 9 in iCalendar, so 12 is lowered to that limit.
  task.SetPriority(12);
  task.SetParentId(QString());
  const QStringList lines = Lines(task.GetiCal());
  EXPECT_TRUE(lines.contains(QStringLiteral("DUE;VALUE=DATE:20250309")));
  EXPECT_TRUE(task.FEndTimeTZ.isEmpty());
  EXPECT_TRUE(lines.contains(QStringLiteral("STATUS:NEEDS-ACTION")));
  EXPECT_TRUE(lines.filter(QStringLiteral("PERCENT-COMPLETE")).isEmpty());
  EXPECT_TRUE(lines.contains(QStringLiteral("PRIORITY:9")));
  EXPECT_TRUE(lines.filter(QStringLiteral("RELATED-TO")).isEmpty());
  task.SetCompleted(true);
  EXPECT_TRUE(Lines(task.GetiCal()).contains(QStringLiteral("PERCENT-COMPLETE:100")));
}

// Texts that once crashed the writer or grew with every write.
TEST_F(CDEventTest, DamagedTextsAreWrittenAndSettle)
{
  // Empty text, text that is no calendar, an event without its END whose EXDATE precedes DTSTART,
  // an END before its BEGIN, and an alarm that is never closed. The parentheses show that the two
  // literals inside them are one text and not two entries.
  const char* const texts[] = {
      "",
      "x",
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nRRULE:FREQ=DAILY\r\nEXDATE:20250302T100000Z\r\nDTSTART:20250301T100000Z\r\n",
      ("BEGIN:VCALENDAR\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nEXDATE:20250302T100000Z\r\nDTSTART:20250301T100000Z\r\n"
       "END:VEVENT\r\n"),
      "BEGIN:VEVENT\r\nUID:c\r\nBEGIN:VALARM\r\nEND:VEVENT\r\n",
  };
  for (const char* text : texts)
  {
    SCOPED_TRACE(text);
    TCDEvent event(&FCalendar);
    event.SetiCal(QString::fromLatin1(text));
    // The first write may repair the text, so it is not compared with the input. From the second
    // write on, reading and writing must give the same text.
    event.SetiCal(event.GetiCal());
    const QString again = event.GetiCal();
    event.SetiCal(again);
    EXPECT_EQ(event.GetiCal(), again);
    event.AddReminder(TCDReminder{});
    const QString withAlarm = event.GetiCal();
    // An added alarm gets an X-WR-ALARMUID line, which also contains "UID:". The anchor keeps it
    // out of the count. Even the empty text must end up with one UID.
    EXPECT_EQ(Lines(withAlarm).filter(QRegularExpression(QStringLiteral("^UID:"))).size(), 1) << withAlarm.toStdString();
  }
}

TEST_F(CDEventTest, TimesReadAndWriteInTheDefaultZone)
{
  // Three zones are in play: the event's own (Tokyo), the calendar's default (Berlin) and the
  // computer's (New York). With all of them different, a mix-up shows in the result.
  ScopedTimeZone local("America/New_York");
  TCDEvent event(&FCalendar, Resource(QStringLiteral("DTSTART;TZID=Asia/Tokyo:20250301T180000\r\n"
                                                     "DTEND;TZID=Asia/Tokyo:20250301T190000\r\n")));
  EXPECT_EQ(event.GetStartTimeDef(), At(2025, 3, 1, 10)) << "18:00 in Tokyo is 10:00 in Berlin";
  EXPECT_EQ(event.GetEndTimeDef(), At(2025, 3, 1, 11));
  EXPECT_EQ(event.GetStartTimeLoc(), At(2025, 3, 1, 4)) << "and 04:00 in New York";
  // The time is given in Berlin and converted to the event's zone: 12:00 there is 11:00 UTC and
  // 20:00 in Tokyo. The event keeps its zone.
  event.SetEndTimeDef(At(2025, 3, 1, 12));
  EXPECT_EQ(event.FEndTime, At(2025, 3, 1, 20));
  EXPECT_TRUE(Lines(event.GetiCal()).contains(QStringLiteral("DTEND;TZID=Asia/Tokyo:20250301T200000")));

  TCDTask task(&FCalendar);
  task.SetiCal(Resource(QStringLiteral("DUE;TZID=Asia/Tokyo:20250301T180000\r\n"), "VTODO"));
  EXPECT_EQ(task.GetDueTimeDef(), At(2025, 3, 1, 10));
  // 05:00 in New York is 10:00 UTC, which is 19:00 in Tokyo.
  task.SetDueTimeLoc(At(2025, 3, 1, 5));
  EXPECT_EQ(task.GetDueTime(), At(2025, 3, 1, 19));
}

// Exchange defines its zones itself under names of its own ("Customized Time Zone"): their
// times are those of the system's zone with the same offsets, not floating local times.
const char* const ExchangeBerlin =
  "BEGIN:VTIMEZONE\r\nTZID:Customized Time Zone\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\n"
  "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\n"
  "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
  "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

TEST_F(CDEventTest, AZoneTheResourceDefinesItselfIsHonoured)
{
  ScopedTimeZone local("America/New_York");
  // The occurrence of 10 July, moved from 15:00 to 16:00, lies in summer time while the series
  // starts in winter. Both offsets of the defined zone are therefore put to use.
  const QString tail = QStringLiteral("BEGIN:VEVENT\r\nUID:series\r\nRECURRENCE-ID;TZID=Customized Time Zone:"
                                      "20250710T150000\r\nDTSTART;TZID=Customized Time Zone:20250710T160000\r\n"
                                      "DTEND;TZID=Customized Time Zone:20250710T170000\r\nEND:VEVENT\r\n");
  // The definition stands in front of BEGIN:VCALENDAR here and must be found all the same.
  TCDEvent event(&FCalendar, QString::fromLatin1(ExchangeBerlin) +
                               Resource(QStringLiteral("DTSTART;TZID=Customized Time Zone:20250115T150000\r\n"
                                                       "DTEND;TZID=Customized Time Zone:20250115T160000\r\n"
                                                       "RRULE:FREQ=WEEKLY\r\n"),
                                        "VEVENT", tail));
  // 15:00 in Berlin's winter is 09:00 in New York, in its summer 10:00 is 04:00.
  EXPECT_EQ(event.GetStartTimeLoc(), At(2025, 1, 15, 9));
  EXPECT_EQ(event.GetEndTimeLoc(), At(2025, 1, 15, 10));
  ASSERT_EQ(event.ExceptionsCount(), 1);
  ASSERT_NE(event.GetExceptionInstance(0), nullptr);
  // 16:00 at +02:00 is 14:00 UTC, and New York in July is four hours behind that. The occurrence
  // has to know the zone definition of the resource too.
  EXPECT_EQ(event.GetExceptionInstance(0)->GetStartTimeLoc(), At(2025, 7, 10, 10));
}

// The end of a DURATION lies in the start's zone wherever the line stands, and a moved end is
// written as DTEND alone.
TEST_F(CDEventTest, ADurationEndsInTheStartsZoneAndAMovedEndReplacesIt)
{
  ScopedTimeZone local("America/New_York");
  // In the second text the duration comes before the start is known, so the end can't be settled
  // while that line is read.
  for (const char* body : {"DTSTART;TZID=Asia/Tokyo:20250301T180000\r\nDURATION:PT90M\r\n",
                           "DURATION:PT90M\r\nDTSTART;TZID=Asia/Tokyo:20250301T180000\r\n"})
  {
    SCOPED_TRACE(body);
    TCDEvent event(&FCalendar, Resource(QString::fromLatin1(body)));
    EXPECT_EQ(event.GetEndTimeLoc(), At(2025, 3, 1, 5, 30)) << "19:30 in Tokyo is 05:30 in New York";
    // 06:00 in New York is 11:00 UTC and 20:00 in Tokyo.
    event.SetEndTimeLoc(At(2025, 3, 1, 6));
    const QStringList lines = Lines(event.GetiCal());
    EXPECT_TRUE(lines.contains(QStringLiteral("DTEND;TZID=Asia/Tokyo:20250301T200000")))
      << lines.join(u'|').toStdString();
    // RFC 5545 doesn't allow DTEND and DURATION in the same event.
    EXPECT_TRUE(lines.filter(QStringLiteral("DURATION")).isEmpty());
  }
}

// A rule the repeat engine cannot expand as RFC 5545 does is kept as its text and read-only: it
// is written back unchanged, another rule in its place is refused, and removing it is allowed.
TEST_F(CDEventTest, ARuleTheEngineCannotHoldIsKeptAndReadOnly)
{
  // Gives message 16922 a known text, so that the check below can see the refused rule in place of
  // %s.
  TTestLanguage language({}, {{16922, "T16922 %s"}});
  // The last working day of a month and two days in one month are beyond the engine; two weekdays
  // in a week are not.
  const struct
  {
    const char* Rule;
    bool Held;
  } cases[] = {
    {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", false},
    {"FREQ=MONTHLY;BYMONTHDAY=1,15", false},
    {"FREQ=WEEKLY;BYDAY=MO,WE", true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Rule);
    const QString rule = QString::fromLatin1(c.Rule);
    TCDEvent event(&FCalendar, Resource(QStringLiteral("DTSTART;TZID=Europe/Berlin:20250303T100000\r\nRRULE:") + rule +
                                        QStringLiteral("\r\n")));
    EXPECT_EQ(event.RepeatRuleHeld(), c.Held);
    // A change elsewhere in the event must not disturb the text of the rule.
    event.SetTitle(QStringLiteral("Changed"));
    EXPECT_TRUE(Lines(event.GetiCal()).contains(QStringLiteral("RRULE:") + rule));
    if (c.Held)
    {
      // A rule the engine holds may be replaced freely. The checks after this concern the others
      // only.
      EXPECT_NO_THROW(event.SetRepeatRule(QStringLiteral("FREQ=DAILY")));
      continue;
    }
    try
    {
      event.SetRepeatRule(QStringLiteral("FREQ=MONTHLY"));
      ADD_FAILURE() << "replaced";
    }
    catch (const Exception& e)
    {
      EXPECT_EQ(e.Message(), QStringLiteral("T16922 ") + rule);
    }
    EXPECT_EQ(event.FRepeatRule, rule);
    // The refused call has left the rule in place, so the removal is tested on the original text.
    // Below, only monthly rules are searched for, because the Berlin zone definition brings yearly
    // ones.
    event.SetRepeatRule(QString());
    EXPECT_TRUE(Lines(event.GetiCal()).filter(QStringLiteral("RRULE:FREQ=MONTHLY")).isEmpty());
  }
}
}

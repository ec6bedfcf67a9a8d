/*
 * Moves events through ParseJSON and GetJSON and checks both ends. Event times are local, with
 * Berlin as the fixed zone, and the JSON carries them in UTC or in the zone named on the client.
 * Two behaviours reach beyond a plain field copy: writing an all-day event can change its end, and
 * parsing an occurrence looks up its master among the events of the same calendar. A master
 * therefore has to be parsed before its occurrences.
 */
#include "services/graph/OCEvent.h"

#include "ScopedTimeZone.h"
#include "services/graph/OCCalendar.h"
#include "services/graph/OutlookCom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// Graph events to and from the service's JSON, with no service.
namespace
{
class OCEventTest : public ::testing::Test
{
protected:
  QJsonObject Written(TOCEvent& Event) { return QJsonDocument::fromJson(Event.GetJSON()).object(); }

  // Two hours east of UTC in summer.
  ZelkTest::ScopedTimeZone Zone{"Europe/Berlin"};
  TOutlookCom Client{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9")};
  TOCCalendar Calendar{Client};
};

TEST_F(OCEventTest, TimesAreSentInUTCOrAsWallClockOfTheNamedZone)
{
  struct TCase
  {
    const char* Zone;
    const char* Start;
  };
  for (const TCase& Case : {TCase{"UTC", "2024-05-01T08:00:00.000"},
                            TCase{"W. Europe Standard Time", "2024-05-01T10:00:00.000"}})
  {
    // The zone name is taken from the client when the event is written. The same local 10:00
    // becomes 08:00 for UTC and stays 10:00 for the zone that matches Berlin.
    Client.TimeZoneName = Case.Zone;
    TOCEvent& Event = *Calendar.NewEvent();
    Event.StartDateTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    Event.EndDateTime = QDateTime(QDate(2024, 5, 1), QTime(11, 0));
    const QJsonObject Start = Written(Event)["start"].toObject();
    EXPECT_EQ(Start["dateTime"].toString(), Case.Start) << Case.Zone;
    EXPECT_EQ(Start["timeZone"].toString(), Case.Zone);
  }
}

TEST_F(OCEventTest, AnAllDayEventEndsAtLeastADayAfterItsStart)
{
  TOCEvent& Event = *Calendar.NewEvent();
  Event.IsAllDay = true;
  // Start and end are the same midnight, a length of zero days, so the end has to be moved to 2
  // May.
  Event.StartDateTime = Event.EndDateTime = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
  EXPECT_EQ(Written(Event)["end"].toObject()["dateTime"].toString(), "2024-05-02T00:00:00.000");
  // The write corrects the event itself and not just the JSON, so this check must come after the
  // call above.
  EXPECT_EQ(Event.EndDateTime, QDateTime(QDate(2024, 5, 2), QTime(0, 0)));
}

TEST_F(OCEventTest, AnEventIsReadWithItsRecurrenceAndTimesTakenFromUTC)
{
  TOCEvent& Event = *Calendar.NewEvent();
  // Fractions of a second may have seven digits, of which three are kept: .1234567 is read as 123
  // ms. The times are UTC and gain two hours in Berlin, so 08:00 becomes 10:00.
  Event.ParseJSON(R"({"id":"E1","subject":"Review","importance":"high","sensitivity":"private","showAs":"oof",
    "type":"seriesMaster","isReminderOn":true,"reminderMinutesBeforeStart":15,"categories":["Blue"],
    "createdDateTime":"2024-04-01T08:00:00.1234567Z","body":{"contentType":"HTML","content":"a\nb"},
    "start":{"dateTime":"2024-05-01T08:00:00.0000000","timeZone":"UTC"},
    "end":{"dateTime":"2024-05-01T09:00:00.0000000","timeZone":"UTC"},"location":{"displayName":"Room 1"},
    "recurrence":{"pattern":{"type":"weekly","interval":1,"daysOfWeek":["monday","friday","someday"]},
      "range":{"type":"noEnd","startDate":"2024-05-01","endDate":"0001-01-01"}}})");
  EXPECT_EQ(Event.ID, "E1");
  EXPECT_EQ(Event.Importance, 1);
  EXPECT_EQ(Event.Sensitivity, osPrivate);
  EXPECT_EQ(Event.ShowAs, osaOof);
  EXPECT_EQ(Event.EventType, oetSeriesMaster);
  EXPECT_EQ(Event.BodyContentType, ocbctHTML);
  EXPECT_EQ(Event.BodyContent, "a\r\nb");
  EXPECT_EQ(Event.StartDateTime, QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
  EXPECT_EQ(Event.CreatedDateTime, QDateTime(QDate(2024, 4, 1), QTime(10, 0, 0, 123)));
  // The days form a bit mask with one bit for each weekday, shifted by its enum value. The unknown
  // name someday sets no bit and does not spoil the other two.
  EXPECT_EQ(Event.Recurrence.DaysOfWeek, (1 << odwMonday) | (1 << odwFriday));
  // The year 1 date that comes with a range without end is read as no date. On the way out an
  // invalid end date is written as 1899-12-30, not as the text that was read.
  EXPECT_FALSE(Event.Recurrence.EndDate.isValid());
  const QJsonObject Out = Written(Event);
  EXPECT_EQ(Out["recurrence"].toObject()["range"].toObject()["endDate"].toString(), "1899-12-30");
  EXPECT_EQ(Out["categories"].toArray().size(), 1);
  EXPECT_FALSE(Out.contains("id"));
  EXPECT_FALSE(Out.contains("type"));
}

TEST_F(OCEventTest, ARemovedEntryKeepsOnlyItsBareIdAndAnOccurrenceInheritsFromItsMaster)
{
  struct TCase
  {
    QByteArray Text;
    TOCEventType Type;
    const char* ID;
  };
  // Only the reason deleted makes the event a deleted one; changed leaves it a single instance.
  // When an id has several quoted parts the last one counts, so AbC is taken and x is not. A text
  // that is not JSON leaves the type and id at their defaults.
  const TCase Cases[] = {
    {R"j({"@removed":{"reason":"deleted"},"id":"Users('x')/calendarView('AbC')"})j", oetDeleted, "AbC"},
    {R"({"@removed":{"reason":"changed"},"id":"Plain","subject":"kept"})", oetSingleInstance, "Plain"},
    {"not json", oetSingleInstance, ""},
  };
  for (const TCase& Case : Cases)
  {
    TOCEvent& Event = *Calendar.NewEvent();
    Event.ParseJSON(Case.Text);
    EXPECT_EQ(Event.EventType, Case.Type) << Case.Text.constData();
    EXPECT_EQ(Event.ID, Case.ID);
  }

  // The master is made in the same calendar as the occurrences below, because its id M is what
  // their seriesMasterId is matched against.
  TOCEvent& Master = *Calendar.NewEvent();
  Master.ParseJSON(R"({"id":"M","subject":"Standup","body":{"content":"notes"},
    "createdDateTime":"2024-01-01T00:00:00Z","type":"seriesMaster"})");
  for (const char* Series : {"M", "Missing"})
  {
    TOCEvent& Occurrence = *Calendar.NewEvent();
    // The occurrence brings neither subject nor body, so what is found there came from the master.
    // With an unknown master the two stay empty, while its own id and start are still read. The
    // start names no zone and is taken as UTC.
    Occurrence.ParseJSON(QByteArray(R"({"id":"O1","type":"occurrence","seriesMasterId":")") + Series +
                         R"(","start":{"dateTime":"2024-05-02T08:00:00"}})");
    const bool Found = QLatin1String(Series) == QLatin1String("M");
    EXPECT_EQ(Occurrence.Subject, Found ? "Standup" : "") << Series;
    EXPECT_EQ(Occurrence.BodyContent, Found ? "notes" : "");
    EXPECT_EQ(Occurrence.ID, "O1");
    EXPECT_EQ(Occurrence.StartDateTime, QDateTime(QDate(2024, 5, 2), QTime(10, 0)));
  }
}
}

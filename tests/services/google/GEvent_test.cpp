/*
 * Feeds JSON texts to calendars and events, checks the fields they fill, then parses what GetJSON
 * writes and compares it member by member. Times are held as wall-clock time of the local zone,
 * which the fixture sets to New York, so a missed conversion shows up as a shift of hours. Events
 * come from a calendar and calendars from an account, and a calendar's zone affects what its
 * events write. Several tests read twice into one object, because a second read keeps some of the
 * earlier state and replaces the rest.
 */
#include "services/google/GCalendars.h"
#include "services/google/GEvent.h"

#include "ScopedTimeZone.h"
#include "foundation/text/DateUtils.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Google calendars and events to and from the server's JSON, with no server.
namespace
{
using json = nlohmann::ordered_json;

json Parse(const QByteArray& text)
{
  return json::parse(text.toStdString());
}

// Gives a wall-clock time with no zone attached, which the tests take as New York time. Without an
// hour it is midnight, the value an all-day event holds.
TDateTime At(int Y, int M, int D, int H = 0, int N = 0)
{
  return EncodeDateTime(Y, M, D, H, N, 0, 0);
}

class GEventTest : public ::testing::Test
{
protected:
  // New York: an evening there is the next day in UTC.
  ZelkTest::ScopedTimeZone Zone{"America/New_York"};
  // Members are initialised in the order they are declared, so Account has to stand above the
  // reference that is taken from it.
  TGCalendars Account{QStringLiteral("https://accounts.test"), QStringLiteral("https://api.test")};
  TGCalendar& Calendar = *Account.NewCalendar();
};

TEST_F(GEventTest, UnknownMembersSurviveAReadAndAWrite)
{
  const QByteArray Text = R"({"kind":"calendar#event","id":"e1","summary":"Plan","attendees":[{"email":"a@x.test",)"
                          R"("responseStatus":"accepted"}],"extendedProperties":{"private":{"k":"v \u00e9"}},)"
                          R"("start":{"dateTime":"2025-03-14T10:00:00Z"},"end":{"dateTime":"2025-03-14T11:00:00Z"}})";
  TGEvent& Event = *Calendar.NewEvent();
  Event.SetJSON(Text);
  EXPECT_TRUE(Event.Stored);
  const json Written = Parse(Event.GetJSON());
  const json Read = Parse(Text);
  // The ordered JSON type keeps members in the order they were read, so comparing dumps checks the
  // nested order as well as the values.
  for (const char* Key : {"kind", "attendees", "extendedProperties"})
    EXPECT_EQ(Written[Key].dump(), Read[Key].dump()) << Key;
  EXPECT_FALSE(Written.contains("id")) << "the id goes in the address";
  EXPECT_FALSE(Event.GetJSON().contains("\xC3\xA9")) << "non-ASCII is escaped";
}

TEST_F(GEventTest, TheSameTextIsReadOnce)
{
  TGEvent& Event = *Calendar.NewEvent();
  const QByteArray Text = R"({"id":"e1","summary":"First"})";
  Event.SetJSON(Text);
  // Both fields are altered by hand so that a second parse would be seen: it would bring back the
  // title First and set Stored again.
  Event.Title = "Changed";
  Event.Stored = false;
  Event.SetJSON(Text);
  EXPECT_EQ(Event.Title, "Changed");
  EXPECT_FALSE(Event.Stored);
  // A different text is parsed, and month 13 with day 40 raises an exception.
  EXPECT_THROW(Event.SetJSON(R"({"id":"e1","start":{"dateTime":"2025-13-40T10:00:00Z"}})"), Exception);
}

// Times with a zone name the instant they stand for; a start labelled with a zone is written as
// that zone's wall-clock time, so the instant reaches the server unchanged.
TEST_F(GEventTest, TimesKeepTheirInstantBothWays)
{
  struct TCase
  {
    const char* Name;
    QByteArray Start;      // the "start" member read
    const char* Calendar;  // the calendar's zone
    const char* UTC;       // the instant read, in UTC
    const char* Written;   // "dateTime" and "timeZone" written back
  };
  // The event's own zone goes before the calendar's, and with neither the time is written in
  // Etc/GMT. In the last case 10:00 at +01:00 is 09:00 UTC, which is 18:00 in Tokyo, nine hours
  // ahead. In the second, 22:30 UTC becomes 23:30 because Berlin is still on winter time on 14
  // March.
  const TCase Cases[] = {
    {"an offset", R"({"dateTime":"2025-03-14T10:00:00+01:00"})", "", "2025-03-14 09:00",
     "2025-03-14T09:00:00.000 Etc/GMT"},
    {"UTC", R"({"dateTime":"2025-03-14T22:30:00Z"})", "Europe/Berlin", "2025-03-14 22:30",
     "2025-03-14T23:30:00.000 Europe/Berlin"},
    {"its own zone kept", R"({"dateTime":"2025-03-14T10:00:00+01:00","timeZone":"Asia/Tokyo"})", "Europe/Berlin",
     "2025-03-14 09:00", "2025-03-14T18:00:00.000 Asia/Tokyo"},
  };
  for (const TCase& Case : Cases)
  {
    Calendar.SetTimeZone(Case.Calendar);
    TGEvent& Event = *Calendar.NewEvent();
    Event.SetJSON(R"({"id":"e","start":)" + Case.Start + R"(,"end":)" + Case.Start + "}");
    EXPECT_FALSE(Event.AllDay);
    // StartTime is New York time, so it is converted back before the comparison. New York is four
    // hours behind UTC on this day, so 09:00 UTC is held as 05:00.
    EXPECT_EQ(LocalDateTimeToUTC(Event.StartTime).ToQDateTime().toString("yyyy-MM-dd HH:mm"), Case.UTC) << Case.Name;
    const json Start = Parse(Event.GetJSON())["start"];
    EXPECT_EQ(QString::fromStdString(Start["dateTime"].get<std::string>() + " " + Start["timeZone"].get<std::string>()),
              Case.Written)
      << Case.Name;
    EXPECT_FALSE(Start.contains("date")) << Case.Name;
  }
}

TEST_F(GEventTest, AnAllDayEventIsWrittenWithDatesOnly)
{
  TGEvent& Event = *Calendar.NewEvent();
  // Dates must not go through a zone conversion: midnight UTC on the 14th, taken as an instant,
  // would be 20:00 on the 13th in New York. The end date is the first day after the event, so this
  // one lasts a single day.
  Event.SetJSON(R"({"id":"d","start":{"date":"2025-03-14"},"end":{"date":"2025-03-15"}})");
  EXPECT_TRUE(Event.AllDay);
  EXPECT_EQ(Event.StartTime, At(2025, 3, 14));
  EXPECT_EQ(Event.EndTime, At(2025, 3, 15));
  const json Written = Parse(Event.GetJSON());
  EXPECT_EQ(Written["start"].dump(), R"({"date":"2025-03-14"})");
  EXPECT_EQ(Written["end"].dump(), R"({"date":"2025-03-15"})");
}

TEST_F(GEventTest, RemindersVisibilityRuleAndStatusReadAndWritten)
{
  TGEvent& Event = *Calendar.NewEvent();
  // Of the recurrence lines the RRULE one is taken, without its prefix. The sms entry stands
  // between two known methods, so its removal moves the email reminder from index 2 to index 1.
  Event.SetJSON(R"({"id":"r","visibility":"private","status":"confirmed","recurrence":["RRULE:FREQ=WEEKLY","EXDATE:x"],)"
                R"("reminders":{"useDefault":false,"overrides":[{"method":"popup","minutes":5},)"
                R"({"method":"sms","minutes":1},{"method":"email","minutes":60}]}})");
  EXPECT_EQ(Event.Privacy, epPrivate);
  EXPECT_EQ(Event.RepeatRule, "FREQ=WEEKLY");
  EXPECT_EQ(Event.Status, esConfirmed);
  ASSERT_EQ(Event.ReminderCount(), 2) << "an unknown method is dropped";
  EXPECT_EQ(Event.GetReminder(1)->Method(), rmEmail);
  EXPECT_EQ(Event.GetReminder(1)->Minutes(), 60);
  EXPECT_FALSE(Event.MarkedChanged());
  Event.GetReminder(0)->SetMinutes(5);
  EXPECT_FALSE(Event.MarkedChanged()) << "the same value changes nothing";
  Event.GetReminder(0)->SetMinutes(15);
  EXPECT_TRUE(Event.MarkedChanged());

  // This text has neither a recurrence nor a visibility. The rule of the first read is dropped, as
  // the write below shows, whereas the privacy is held over; a status that is not known becomes
  // tentative.
  Event.SetJSON(R"({"id":"r","status":"odd"})");
  EXPECT_EQ(Event.Privacy, epPrivate) << "a missing visibility leaves it";
  EXPECT_EQ(Event.Status, esTentative);
  // Seven reminders are accepted by the event, but no more than five are written, so the limit is
  // applied when the JSON is made.
  for (int I = 0; I < 7; ++I)
    Event.NewReminder()->SetMinutes(I);
  const json Written = Parse(Event.GetJSON());
  EXPECT_EQ(Written["reminders"]["overrides"].size(), 5u);
  EXPECT_EQ(Written["visibility"], "private");
  EXPECT_EQ(Written["status"], "tentative");
  EXPECT_FALSE(Written.contains("recurrence"));
  // With the default in use the overrides are written as an empty list, although reminders were
  // added to the event just before.
  Event.SetRemindersUseDefault(true);
  EXPECT_EQ(Parse(Event.GetJSON())["reminders"].dump(), R"({"useDefault":true,"overrides":[]})");
}

TEST_F(GEventTest, ARecurrenceExceptionMovesTheEventToItsOccurrence)
{
  TGEvent& Series = *Calendar.NewEvent();
  Series.SetJSON(R"({"id":"s1","recurrence":["RRULE:FREQ=DAILY"]})");
  // The series lasts 90 minutes, and the exception keeps that length from its own start: 14:00
  // gives an end of 15:30.
  Series.StartTime = At(2025, 3, 10, 10);
  Series.EndTime = At(2025, 3, 10, 11, 30);
  TGEvent& Occurrence = *Series.NewRecurrenceException(At(2025, 3, 12, 14));
  EXPECT_EQ(Calendar.EventCount(), 2);
  EXPECT_EQ(Occurrence.ID(), "");
  EXPECT_EQ(Occurrence.RepeatRule, "");
  // The exception counts as stored although its id is still empty, so an empty id does not tell a
  // new event from a stored one.
  EXPECT_TRUE(Occurrence.Stored);
  EXPECT_EQ(Occurrence.OriginalEventID(), "s1");
  EXPECT_EQ(Occurrence.StartTime, At(2025, 3, 12, 14));
  EXPECT_EQ(Occurrence.EndTime, At(2025, 3, 12, 15, 30));
  EXPECT_EQ(Occurrence.OriginalStartTime(), At(2025, 3, 12, 14));
  const json Written = Parse(Occurrence.GetJSON());
  EXPECT_EQ(Written["recurringEventId"], "s1");
  EXPECT_EQ(Written["originalStartTime"]["timeZone"], "Etc/GMT");
  // The original start is sent in UTC: 14:00 in New York, four hours behind since daylight time
  // began on 9 March, is 18:00.
  EXPECT_EQ(Written["originalStartTime"]["dateTime"], "2025-03-12T18:00:00.000");
  EXPECT_THROW(Series.SetID("other"), Exception) << "a stored event keeps its id";
}

TEST_F(GEventTest, AConferenceIsAskedForUntilTheServerGaveOne)
{
  TGEvent& Event = *Calendar.NewEvent();
  // An event that has read nothing asks for a conference by itself; no setter is called first.
  const json Asked = Parse(Event.GetJSON());
  const std::string RequestID = Asked["conferenceData"]["createRequest"]["requestId"];
  EXPECT_EQ(Asked["conferenceData"]["createRequest"]["conferenceSolutionKey"]["type"], "hangoutsMeet");
  // A success status together with an entry point counts as assigned, and from then on the write
  // leaves conferenceData out, so the request is not sent again.
  Event.SetJSON(R"({"id":"m","conferenceData":{"createRequest":{"status":{"statusCode":"success"}},)"
                R"("entryPoints":[{"uri":"https://meet.test/abc"}]}})");
  EXPECT_TRUE(Event.GoogleMeetRequest);
  EXPECT_EQ(Event.GoogleMeetRequestStatus(), gmrsSuccess);
  EXPECT_EQ(Event.GoogleMeetURI(), "https://meet.test/abc");
  EXPECT_TRUE(Event.GoogleMeetAssigned());
  EXPECT_FALSE(Parse(Event.GetJSON()).contains("conferenceData"));

  // Request ids made in one moment still differ.
  QSet<QString> IDs;
  static const QRegularExpression Form("^[A-Za-z0-9]{12}$");
  for (int I = 0; I < 200; ++I)
  {
    const QString ID = ReqID();
    EXPECT_TRUE(Form.match(ID).hasMatch()) << ID.toStdString();
    IDs.insert(ID);
  }
  // A set drops duplicates, so 200 entries prove that no id came up twice.
  EXPECT_EQ(IDs.size(), 200);
}

TEST_F(GEventTest, ACalendarReadsItsRoleRemindersAndColoursAndWritesThemBack)
{
  struct TRole
  {
    const char* Text;
    TCalendarAccessRole Role;
  };
  // Role names are matched by exact case: Owner is not owner and falls to marNoRestrictions.
  for (const TRole& Case : {TRole{"reader", marReader}, TRole{"owner", marOwner}, TRole{"Owner", marNoRestrictions}})
  {
    TGCalendar& Other = *Account.NewCalendar();
    Other.SetJSON(QByteArray(R"({"id":"c","accessRole":")") + Case.Text + "\"}");
    EXPECT_EQ(Other.AccessRole(), Case.Role) << Case.Text;
  }
  // Unknown things are treated in two ways here: the member notes is kept for the write, but the
  // reminder with the method fax is dropped from the list and does not come back.
  Calendar.SetJSON(R"({"kind":"calendar#calendarListEntry","id":"c1","summary":"Work","backgroundColor":"#a4bdfc",)"
                   R"("defaultReminders":[{"method":"email","minutes":30},{"method":"fax","minutes":1}],)"
                   R"("conferenceProperties":{"allowedConferenceSolutionTypes":["eventHangout","hangoutsMeet"]},)"
                   R"("description":"a\nb","notes":"kept"})");
  EXPECT_FALSE(Calendar.Changed());
  // The number holds blue in its highest byte and red in its lowest, the reverse of the text:
  // #a4bdfc has red a4, green bd and blue fc, which gives 0xfcbda4.
  EXPECT_EQ(Calendar.Color(), 0xfcbda4);
  EXPECT_EQ(Calendar.Description(), "a\r\nb");
  EXPECT_TRUE(Calendar.IsGoogleMeetAllowed());
  ASSERT_EQ(Calendar.DefaultReminderCount(), 1);
  EXPECT_EQ(Calendar.GetDefaultReminder(0)->Minutes(), 30);
  Calendar.SetName("Work");
  EXPECT_FALSE(Calendar.Changed());
  Calendar.SetColor(0xfcbda4 + 1);
  EXPECT_TRUE(Calendar.Changed());
  // The colour is put back so that the written text can be compared with the one that was read.
  Calendar.SetColor(0xfcbda4);
  const json Written = Parse(Calendar.GetJSON());
  EXPECT_EQ(Written["backgroundColor"], "#a4bdfc");
  // The text that was read has no foreground colour, yet one is written beside the background.
  EXPECT_EQ(Written["foregroundColor"], "#000000");
  EXPECT_EQ(Written["notes"], "kept");
  EXPECT_FALSE(Written.contains("kind"));
  EXPECT_FALSE(Written.contains("id"));
  EXPECT_EQ(Written["defaultReminders"].dump(), R"([{"minutes":30,"method":"email"}])");
  EXPECT_EQ(Calendar.LinkiCal(), "https://calendar.google.com/calendar/ical/c1/public/basic.ics");
}

TEST_F(GEventTest, ANewCalendarTakesThePrimaryCalendarsZone)
{
  // The fixture's account already holds a calendar, so a fresh one is needed to see the fallback:
  // with no primary calendar the zone is Etc/GMT. Once the first calendar has read that it is
  // primary, the next new one starts with Europe/Oslo.
  TGCalendars Other(QStringLiteral("https://accounts.test"), QStringLiteral("https://api.test"));
  EXPECT_EQ(Other.NewCalendar()->TimeZone(), "Etc/GMT");
  Other.GetCalendar(0)->SetJSON(R"({"id":"p","primary":true,"timeZone":"Europe/Oslo"})");
  EXPECT_EQ(Other.NewCalendar()->TimeZone(), "Europe/Oslo");
}
}

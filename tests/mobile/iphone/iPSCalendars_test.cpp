/*
 * Feeds calendars and events the XML a phone sends and checks both the fields that come out and
 * the XML they write back. Read parses a text and hands its root element to FromXML; Stamp builds
 * time elements for the input, and Moment takes them apart in the output. The fixture's Server
 * holds the calendars and events made through it, so an event can find its calendar by ID and a
 * new one can start in the default calendar. Several tests read the written XML into a second
 * object to show that nothing changes on the way.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/protocol/CommandMessage.h"
#include "phone/PhoneTestServer.h"

using namespace ZelkTest;

namespace
{
class iPSCalendarsTest : public TPhoneServerFixture
{
protected:
  // A template because calendars and events both go through it. The document ends with the call,
  // so the tests look at the item after its XML tree is gone.
  template <class T>
  static void Read(T& item, const QString& xml)
  {
    TXMLDocument document;
    document.LoadFromXML(xml);
    item.FromXML(*document.DocumentElement());
  }

  // The texts of a child element's parts: "2024/5/5 0:00" of "starts".
  static QString Moment(const QString& xml, const QString& name)
  {
    TXMLDocument document;
    document.LoadFromXML(xml);
    TXMLNode* node = document.DocumentElement()->ChildNodes().FindNode(name);
    // A missing element gives an empty text, which equals no expected moment.
    if (!node)
      return QString();
    // Just the minute is padded: hour 0 and minute 0 give "0:00". The other parts appear as the
    // XML has them, so a leading zero there would show as a difference.
    auto part = [node](const char* p) { return node->ChildValues(QString::fromLatin1(p)); };
    return QStringLiteral("%1/%2/%3 %4:%5")
      .arg(part("year"), part("month"), part("day"), part("hour"), part("minute").rightJustified(2, u'0'));
  }

  // Writes the numbers as given, with no zone conversion. Seconds are left out unless passed, and
  // a passed 0 is still written.
  static QString Stamp(const char* name, int y, int mo, int d, int h, int mi, int s = -1)
  {
    QString text = QStringLiteral("<%1><year>%2</year><month>%3</month><day>%4</day><hour>%5</hour><minute>%6</minute>")
                     .arg(QString::fromLatin1(name))
                     .arg(y)
                     .arg(mo)
                     .arg(d)
                     .arg(h)
                     .arg(mi);
    if (s >= 0)
      text += QStringLiteral("<second>%1</second>").arg(s);
    return text + QStringLiteral("</%1>").arg(QString::fromLatin1(name));
  }
};

TEST_F(iPSCalendarsTest, ACalendarKeepsItsColourAsRedInTheLowByte)
{
  TiPSCalendar* calendar = Server.NewCalendar();
  Read(*calendar, "<calendar><recordId>C1</recordId><title>Home</title><type>1</type><immutable>1</immutable>"
                  "<allowsContentModifications>0</allowsContentModifications>"
                  "<color><r>255</r><g>128</g><b>0</b></color></calendar>");
  // 255 + 128 * 256 + 0 * 65536 = 33023: red in the low byte, then green, then blue.
  EXPECT_EQ(calendar->Color, 33023u);
  EXPECT_EQ(calendar->CalendarType, scltCalDAV);
  EXPECT_TRUE(calendar->ReadOnlyCalendar);
  // The flag is the reverse of the element: allowsContentModifications 0 gives true here, and 1
  // gives false for the second calendar below.
  EXPECT_TRUE(calendar->ReadOnlyContent);
  // The first calendar came without a default element; for the second, an empty one is enough to
  // make it the default.
  EXPECT_EQ(Server.DefaultCalendar(), nullptr);
  const QString xml = calendar->GetXML();
  EXPECT_TRUE(xml.contains("<color>\n    <r>255</r>\n    <g>128</g>\n    <b>0</b>\n  </color>")) << xml.toStdString();
  EXPECT_EQ(ElementTexts(xml, "recordId"), QStringList{"C1"});

  TiPSCalendar* other = Server.NewCalendar();
  Read(*other, "<calendar><recordId>C2</recordId><default/><allowsContentModifications>1</allowsContentModifications>"
               "</calendar>");
  EXPECT_EQ(Server.DefaultCalendar(), other);
  EXPECT_FALSE(other->ReadOnlyContent);
  EXPECT_EQ(Server.FindCalendarByID("C1"), calendar);
  // A new event starts in the default calendar, a received one only in the one it names.
  EXPECT_EQ(Server.NewEvent()->Calendar(), other);
  TiPSEvent* received = Server.NewEvent();
  Read(*received, "<event><title>x</title></event>");
  // This event began in the default calendar as well, so reading XML without a calendarId has to
  // clear it.
  EXPECT_EQ(received->Calendar(), nullptr);
}

TEST_F(iPSCalendarsTest, ACalendarTitleSendsItsLineBreaksAsLFAndReadsBackAsSent)
{
  // The phone's XML reader takes a lone CR for a line break; ours keeps it. Sent as LF, the
  // title reads back the same on both sides, and once read, is sent the same again.
  const struct
  {
    const char* what;
    const char* title;
    const char* sent;
  } cases[] = {
    {"CR LF", "a\r\nb", "a\nb"},
    {"a lone CR", "a\rb", "a\nb"},
    {"a CR before CR LF", "a\r\r\nb", "a\n\nb"},
    {"CRs before LF", "\r\r\r\nx", "\n\n\nx"},
    {"no line break", "Home", "Home"},
  };
  // A CR LF pair counts as one break and any other CR as one of its own: in "\r\r\r\nx" two lone
  // CRs and one pair make three LFs.
  for (const auto& c : cases)
  {
    TiPSCalendar* calendar = Server.NewCalendar();
    calendar->Title = QString::fromLatin1(c.title);
    const QString xml = calendar->GetXML();
    EXPECT_EQ(ElementTexts(xml, "title"), QStringList{QString::fromLatin1(c.sent)}) << c.what;
    TiPSCalendar* received = Server.NewCalendar();
    Read(*received, xml);
    // The title keeps its LF when read, unlike an event's notes, where LF becomes CR LF.
    EXPECT_EQ(received->Title, QString::fromLatin1(c.sent)) << c.what;
    EXPECT_EQ(received->GetXML(), xml) << c.what;
  }
}

// Where an event's days and times go, in both zones.
struct TZoneCase
{
  const char* Zone;
  int UTCHourOf1430;  // the UTC hour of 14:30 local on 5 May 2024
};

// Runs with the helpers of the calendar tests, once for each zone listed below.
class iPSEventZoneTest : public iPSCalendarsTest, public ::testing::WithParamInterface<TZoneCase>
{
};

// The stamps of an all-day event are taken as written. Treated as UTC, midnight of 5 May would
// fall on the evening of 4 May in New York.
TEST_P(iPSEventZoneTest, AnAllDayEventStaysOnItsDateWhereverItsFlagStands)
{
  ScopedTimeZone zone(GetParam().Zone);
  const QString starts = Stamp("starts", 2024, 5, 5, 0, 0), ends = Stamp("ends", 2024, 5, 5, 23, 59);
  // The flag stands once before the stamps and once after them, so the reader cannot settle the
  // conversion by what it has met so far.
  for (const QString& xml : {"<event><allDay>1</allDay>" + starts + ends + "</event>",
                             "<event>" + starts + ends + "<allDay>1</allDay></event>"})
  {
    TiPSEvent event(Server);
    Read(event, xml);
    EXPECT_TRUE(event.AllDay);
    EXPECT_EQ(event.StartTime, EncodeDate(2024, 5, 5)) << xml.toStdString();
    EXPECT_EQ(event.OrigStartTime, event.StartTime);
    EXPECT_EQ(event.EndTime, EncodeDateTime(2024, 5, 5, 23, 59, 0, 0));
    // The way out must skip the conversion too: in Berlin it would turn midnight into 22:00 of the
    // day before.
    EXPECT_EQ(Moment(event.GetXML(), "starts"), "2024/5/5 0:00");
  }
}

TEST_P(iPSEventZoneTest, ATimedEventTravelsInUTCWithoutSeconds)
{
  ScopedTimeZone zone(GetParam().Zone);
  TiPSEvent event(Server);
  event.StartTime = EncodeDateTime(2024, 5, 5, 14, 30, 0, 0);
  event.EndTime = EncodeDateTime(2024, 5, 5, 10, 15, 40, 0);
  const QString xml = event.GetXML();
  EXPECT_EQ(Moment(xml, "starts"), QStringLiteral("2024/5/5 %1:30").arg(GetParam().UTCHourOf1430));
  EXPECT_FALSE(xml.contains("<second>")) << "10:15:40 goes out as 10:15";

  TiPSEvent back(Server);
  Read(back, xml);
  EXPECT_EQ(back.StartTime, event.StartTime);
  // The 40 seconds were dropped in sending, so the end comes back as 10:15:00, while the start had
  // none to lose.
  EXPECT_EQ(back.EndTime, EncodeDateTime(2024, 5, 5, 10, 15, 0, 0));
}

// Summer time holds in both on that day: Berlin is two hours ahead of UTC, so 14:30 is 12:30, and
// New York four behind, so it is 18:30.
INSTANTIATE_TEST_SUITE_P(Zones, iPSEventZoneTest,
                         ::testing::Values(TZoneCase{"Europe/Berlin", 12}, TZoneCase{"America/New_York", 18}),
                         [](const auto& info) {
                           // Test names take no slash, so the zone's own name cannot serve here.
                           return std::string(info.param.UTCHourOf1430 == 12 ? "Berlin" : "NewYork");
                         });

TEST_F(iPSCalendarsTest, AnEventIsReadWithItsRulesAlarmsAndParticipants)
{
  // The calendar must be there with its ID before the event is read, since calendarId is looked up
  // among the server's calendars.
  TiPSCalendar* home = Server.NewCalendar();
  home->SetID("C1");
  TiPSEvent* event = Server.NewEvent();
  Read(
    *event,
    "<event><recordId>E1</recordId><title>Run</title><notes>a\nb</notes><calendarId>C1</calendarId>"
    "<availability>2</availability><status>1</status><isDetached>1</isDetached><birthdayPersonID>4</birthdayPersonID>"
    "<organizer><name>Ann</name><role>3</role><status>2</status><type>1</type><abRecordID>9</abRecordID></organizer>"
    "<attendee><role>1</role><status>1</status><type>1</type></attendee>"
    "<recurrenceRule><frequency>1</frequency><interval>2</interval><weekday>1</weekday>"
    "<weekday weekNumber=\"3\">2</weekday><monthday>15</monthday><endCount>4</endCount>"
    "<endDate><year>2024</year><month>12</month><day>31</day></endDate></recurrenceRule>"
    "<alarm><relativeOffset>-900</relativeOffset></alarm>"
    "<alarm><absoluteDate><year>2024</year><month>3</month><day>5</day><hour>7</hour><minute>0</minute>"
    "<second>0</second></absoluteDate></alarm></event>");
  EXPECT_EQ(event->ID(), "E1");
  EXPECT_EQ(event->Calendar(), home);
  // The phone's LF becomes CR LF in the notes.
  EXPECT_EQ(event->Notes, "a\r\nb");
  EXPECT_EQ(event->Availability, 2);
  EXPECT_EQ(event->Status, sesConfirmed);
  EXPECT_TRUE(event->Detached);
  EXPECT_EQ(event->BirthdayPersonID, 4);
  ASSERT_TRUE(event->Organizer);
  EXPECT_EQ(event->Organizer->Name, "Ann");
  EXPECT_EQ(event->Organizer->ID, 9);
  ASSERT_EQ(event->Attendees.size(), 1u);
  EXPECT_EQ(event->Attendees[0].Name, "") << "a missing name reads as empty";
  ASSERT_EQ(event->RecRules.size(), 1u);
  const TiPSRecurrenceRule& rule = event->RecRules[0];
  EXPECT_EQ(rule.Frequency, srfWeekly);
  EXPECT_EQ(rule.Interval, 2);
  // A weekday with a week number is kept as "day=week", so day 2 of week 3 is "2=3"; without one
  // it is the day alone.
  EXPECT_EQ(rule.WeekDays, (QStringList{"1", "2=3"}));
  EXPECT_EQ(rule.MonthDays, QStringList{"15"});
  // The end date has no time parts and reads as the plain day. The rule keeps it next to the end
  // count.
  EXPECT_EQ(rule.EndDate, EncodeDate(2024, 12, 31));
  EXPECT_EQ(rule.EndCount, 4);
  ASSERT_EQ(event->Alarms.size(), 2u);
  EXPECT_EQ(event->Alarms[0].RelativeOffset, -900);
  EXPECT_TRUE(event->Alarms[0].AbsoluteDate.IsNone());
  // 7:00 UTC reads as 8:00, as the tests run in a zone one hour ahead of UTC in March.
  EXPECT_EQ(event->Alarms[1].AbsoluteDate, EncodeDateTime(2024, 3, 5, 8, 0, 0, 0));

  // Written back: the week number as the attribute, the relative alarm with its offset only,
  // the absolute one in UTC; the phone's own fields stay home.
  const QString xml = event->GetXML();
  EXPECT_TRUE(xml.contains("<weekday weekNumber=\"3\">2</weekday>")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<weekday>1</weekday>"));
  EXPECT_TRUE(xml.contains("<alarm>\n    <relativeOffset>-900</relativeOffset>\n  </alarm>")) << xml.toStdString();
  // The absolute alarm holds the last hour in the XML; its local 8:00 has gone back to 7:00 UTC.
  EXPECT_EQ(ElementTexts(xml, "hour").last(), "7");
  EXPECT_EQ(ElementTexts(xml, "calendarId"), QStringList{"C1"});
  EXPECT_EQ(ElementTexts(xml, "availability"), QStringList{"2"});
  // The search text leaves the tag open, so an element with attributes would be found as well.
  for (const char* absent : {"organizer", "attendee", "status", "isDetached", "birthdayPersonID", "uuid", "url"})
    EXPECT_FALSE(xml.contains(QStringLiteral("<%1").arg(absent))) << absent;
  TiPSEvent back(Server);
  Read(back, xml);
  EXPECT_EQ(back.RecRules.at(0).WeekDays, rule.WeekDays);

  event->URL = "https://example.org/run";
  // The url was absent above because it was empty; once set, it is sent.
  EXPECT_EQ(ElementTexts(event->GetXML(), "url"), QStringList{"https://example.org/run"});
}

TEST_F(iPSCalendarsTest, ABrokenNumberFailsTheElement)
{
  // One fault apiece: a flag that is no number, a rule without a frequency, an alarm with no time
  // at all, an organizer without status and type, and 30 February, which even a leap year lacks.
  for (const char* xml :
       {"<event><allDay>yes</allDay></event>", "<event><recurrenceRule><interval>1</interval></recurrenceRule></event>",
        "<event><alarm/></event>", "<event><organizer><role>1</role></organizer></event>",
        "<event><starts><year>2024</year><month>2</month><day>30</day><hour>1</hour><minute>0</minute></starts></"
        "event>"})
  {
    TiPSEvent event(Server);
    EXPECT_THROW(Read(event, xml), Exception) << xml;
  }
  TiPSCalendar calendar(Server);
  // A colour needs all three parts; here blue is missing.
  EXPECT_THROW(Read(calendar, "<calendar><color><r>1</r><g>1</g></color></calendar>"), Exception);
}

TEST_F(iPSCalendarsTest, DeletingANewCalendarTakesItsEventsAlong)
{
  TiPSCalendar* known = Server.NewCalendar();
  known->SetID("C1");
  // This calendar gets no ID, unlike the known one, and that is what makes it new here.
  TiPSCalendar* fresh = Server.NewCalendar();
  TiPSEvent* inFresh = Server.NewEvent();
  inFresh->SetCalendar(fresh);
  TiPSEvent* elsewhere = Server.NewEvent();
  elsewhere->SetCalendar(known);
  // From here on fresh and inFresh must not be used, so the checks go through the server's counts.
  fresh->Delete(false);
  ASSERT_EQ(Server.CalendarsCount(), 1);
  ASSERT_EQ(Server.EventsCount(), 1);
  // Compares pointers: the event of the other calendar is still the same object, now at index 0.
  EXPECT_EQ(Server.GetEvent(0), elsewhere);
}
}

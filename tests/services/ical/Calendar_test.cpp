/*
 * Tests how calendar text becomes a TCalendar with events and to-dos, and how that model becomes
 * text again. Most tests load lines, check the fields, then store and either look for expected
 * lines or load the result into a second calendar. Some also hand the stored file to a Python
 * script, so that a reader with its own parser confirms the moments written. The fixture sets the
 * local zone to New York, and the expected local times depend on it: an instant given in UTC or in
 * Berlin time shows up here as New York wall time. Store() leaves its lines in FStrings, so the
 * tests call it before they look there.
 */
#include "services/ical/Calendar.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "TestSupport.h"
#include "foundation/core/ConvertError.h"
#include "foundation/text/DateUtils.h"
#include "services/ical/iCalCodecs.h"

using namespace iCalObj;
using ZelkTest::FixturePath;

namespace
{
// Splits text at CRLF and drops empty pieces, so the final CRLF of a sample adds no blank entry to
// the list. A test that needs blank lines to reach Load must split the text itself.
QStringList Lines(const char* Text)
{
  return QString::fromUtf8(Text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// What python-icalendar reads in a file (after writing its sample there with "write").
QJsonObject Witness(const QString& Mode, const QString& Path)
{
  // The script gets a mode and a path. It prints one JSON object on standard output, which becomes
  // the result. Both modes return values: "write" first creates the sample at the path, while
  // "read" expects the file to be there already.
  QProcess Python;
  Python.start(QStringLiteral("/usr/bin/python3"),
               {FixturePath(QStringLiteral("services/ical/fixtures/ical_witness.py")), Mode, Path});
  // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a value,
  // which a function with a result does not allow. After a failure the function goes on and
  // returns what it could parse, an empty object if there was no JSON.
  EXPECT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  // The wait has to come before the exit code and the output are read. It is bounded at 60000 ms,
  // so a hanging script fails the test instead of blocking the run.
  EXPECT_TRUE(Python.waitForFinished(60000));
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString()
                                  << " (python3-icalendar is installed by scripts/install-deps)";
  return QJsonDocument::fromJson(Python.readAllStandardOutput()).object();
}

// Takes its argument by value because remove() edits the string in place; the caller's text stays
// as it was. It removes every quote character, not just an outer pair.
QString Unquoted(QString Text)
{
  return Text.remove(QLatin1Char('"'));
}

class CalendarTest : public ::testing::Test
{
protected:
  // Local time for the length of each test. New York is five hours behind UTC in winter and four
  // from 9 March 2025, so expected values on either side of that day differ by an hour.
  ZelkTest::ScopedTimeZone FZone{"America/New_York"};
  ZelkTest::TempDir FDir;
};
}

TEST_F(CalendarTest, AFileOfAnotherProgramLoadsWithTheValuesItMeant)
{
  const QString Path = FDir.File(QStringLiteral("witness.ics"));
  // The script creates the file that Load reads next and reports the values it put there, so the
  // expectations below come from the other program and are not typed in here.
  const QJsonObject Expected = Witness(QStringLiteral("write"), Path);
  TCalendar Calendar;
  Calendar.Load(Path);
  EXPECT_EQ(Calendar.FProdID, "-//Witness//python-icalendar//EN");
  // Fatal checks, because the lines below index the first event and the first to-do and would read
  // past the end of an empty list.
  ASSERT_EQ(Calendar.FEvents.size(), 1u);
  ASSERT_EQ(Calendar.FToDos.size(), 1u);

  const QJsonObject E = Expected["events"].toArray()[0].toObject();
  const TCalendarEvent& Event = *Calendar.FEvents[0];
  EXPECT_EQ(Event.FUID, E["uid"].toString());
  EXPECT_EQ(Event.FSummary, E["summary"].toString());
  // The model holds local time and DateTimeToiCalDate gives the text form, in UTC for a timed
  // value. Comparing the texts compares instants without depending on how the script names zones.
  EXPECT_EQ(DateTimeToiCalDate(Event.FStartTime), E["start"].toString());
  EXPECT_EQ(DateTimeToiCalDate(Event.GetEndTime()), E["end"].toString());
  EXPECT_EQ(Event.FRepeatRule, E["rrule"].toString());
  EXPECT_EQ(Event.FCategories, E["categories"].toVariant().toStringList());
  // The model keeps the quotes around a common name as they stood in the file, while the script
  // reports the bare name. The quotes are put back here, and taken off the attendees' names below.
  EXPECT_EQ(Event.FOrganizer, "\"" + E["organizer"]["cn"].toString() + "\"");
  EXPECT_EQ(Event.FOrganizerEMail, E["organizer"]["email"].toString());
  const QJsonArray Attendees = E["attendees"].toArray();
  ASSERT_EQ(Event.FParticipants.size(), 2u);
  for (int I = 0; I < 2; ++I)
  {
    EXPECT_EQ(Unquoted(Event.FParticipants[I]->FCommonName), Attendees[I]["cn"].toString());
    EXPECT_EQ(Event.FParticipants[I]->FMailTo, Attendees[I]["email"].toString());
    EXPECT_EQ(Event.FParticipants[I]->FPartStat, cpsAccepted);
  }
  EXPECT_EQ(Event.FParticipants[0]->FPartRole, cprRequired);
  EXPECT_EQ(Event.FParticipants[1]->FPartRole, cprOptional);
  ASSERT_EQ(Event.FAlarms.size(), 1u);
  // FTrigger counts in days and the script in seconds, hence the factor 86400: a quarter of an
  // hour before the start is -15/1440 days, or -900 seconds. The tolerance absorbs the rounding of
  // the day fraction.
  EXPECT_NEAR(Event.FAlarms[0]->FTrigger.Value() * 86400, E["alarms"][0].toDouble(), 1e-6);
  EXPECT_EQ(Event.FAlarms[0]->FAction, "DISPLAY");
  EXPECT_EQ(Event.FAlarms[0]->FDescription, "Reminder");

  const QJsonObject T = Expected["todos"].toArray()[0].toObject();
  const TCalendarToDo& ToDo = *Calendar.FToDos[0];
  EXPECT_EQ(ToDo.FSummary, T["summary"].toString());
  EXPECT_EQ(DateTimeToiCalDate(ToDo.FStartTime), T["start"].toString());
  EXPECT_EQ(DateTimeToiCalDate(ToDo.GetEndTime()), T["due"].toString());

  // Written back, the other program reads the same moments, people and categories.
  const QString Stored = FDir.File(QStringLiteral("stored.ics"));
  Calendar.Store(Stored);
  const QJsonObject Again = Witness(QStringLiteral("read"), Stored);
  const QJsonObject E2 = Again["events"].toArray()[0].toObject();
  // Each key is compared as a whole JSON value, so the arrays for categories, attendees and alarms
  // must agree in length, order and content.
  for (const char* Key : {"uid", "summary", "start", "end", "rrule", "categories", "organizer", "attendees", "alarms"})
    EXPECT_EQ(E2[Key], E[Key]) << Key;
  const QJsonObject T2 = Again["todos"].toArray()[0].toObject();
  for (const char* Key : {"uid", "summary", "start", "due"})
    EXPECT_EQ(T2[Key], T[Key]) << Key;
  const QByteArray Bytes = ZelkTest::ReadFile(Stored);
  // A product id that came from a loaded file is written back unchanged. The program's own id
  // appears when FProdID is empty, as the test of the METHOD line shows.
  EXPECT_TRUE(Bytes.startsWith("BEGIN:VCALENDAR\r\nPRODID:-//Witness//python-icalendar//EN\r\n"));
  EXPECT_FALSE(Bytes.contains("\nDTEND;VALUE=DATE:20250317")) << "a to-do has no DTEND";
}

// The examples of RFC 5545 3.6.1 and 3.6.2: every value the model holds comes through.
TEST_F(CalendarTest, TheStandardsExamplesLoadWithoutLoss)
{
  TCalendar Calendar;
  Calendar.Load(Lines("BEGIN:VCALENDAR\r\n"
                      "BEGIN:VEVENT\r\nUID:19970901T130000Z-123401@example.com\r\nDTSTAMP:19970901T130000Z\r\n"
                      "DTSTART:19970903T163000Z\r\nDTEND:19970903T190000Z\r\nSUMMARY:Annual Employee Review\r\n"
                      "CLASS:PRIVATE\r\nCATEGORIES:BUSINESS,HUMAN RESOURCES\r\nEND:VEVENT\r\n"
                      "BEGIN:VEVENT\r\nUID:19970901T130000Z-123403@example.com\r\nDTSTAMP:19970901T130000Z\r\n"
                      "DTSTART;VALUE=DATE:19971102\r\nSUMMARY:Our Blissful Anniversary\r\nTRANSP:TRANSPARENT\r\n"
                      "CLASS:CONFIDENTIAL\r\nCATEGORIES:ANNIVERSARY,PERSONAL,SPECIAL OCCASION\r\nRRULE:FREQ=YEARLY\r\n"
                      "END:VEVENT\r\n"
                      "BEGIN:VEVENT\r\nUID:20070423T123432Z-541111@example.com\r\nDTSTAMP:20070423T123432Z\r\n"
                      "DTSTART;VALUE=DATE:20070628\r\nDTEND;VALUE=DATE:20070709\r\n"
                      "SUMMARY:Festival International de Jazz de Montreal\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n"
                      "BEGIN:VTODO\r\nUID:20070313T123432Z-456553@example.com\r\nDTSTAMP:20070313T123432Z\r\n"
                      "DUE;VALUE=DATE:20070501\r\nSUMMARY:Submit Quebec Income Tax Return for 2006\r\n"
                      "CLASS:CONFIDENTIAL\r\nCATEGORIES:FAMILY,FINANCE\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"
                      "BEGIN:VTODO\r\nUID:20070514T103211Z-123404@example.com\r\nDTSTAMP:20070514T103211Z\r\n"
                      "DTSTART:20070514T110000Z\r\nDUE:20070709T130000Z\r\nCOMPLETED:20070707T100000Z\r\n"
                      "SUMMARY:Submit Revised Internet-Draft\r\nPRIORITY:1\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"
                      "END:VCALENDAR\r\n"));
  ASSERT_EQ(Calendar.FEvents.size(), 3u);
  ASSERT_EQ(Calendar.FToDos.size(), 2u);
  const TCalendarEvent& Review = *Calendar.FEvents[0];
  EXPECT_EQ(Review.FUID, "19970901T130000Z-123401@example.com");
  EXPECT_EQ(DateTimeToiCalDate(Review.FDTStamp), "19970901T130000Z");
  EXPECT_EQ(DateTimeToiCalDate(Review.FStartTime), "19970903T163000Z");
  EXPECT_EQ(DateTimeToiCalDate(Review.GetEndTime()), "19970903T190000Z");
  EXPECT_EQ(Review.FSummary, "Annual Employee Review");
  // FPrivate is a number, not a flag: CLASS:PRIVATE reads as 1 and CLASS:CONFIDENTIAL as 2, as the
  // anniversary below shows.
  EXPECT_EQ(Review.FPrivate, 1);
  EXPECT_EQ(Review.FCategories, QStringList({"BUSINESS", "HUMAN RESOURCES"}));
  const TCalendarEvent& Anniversary = *Calendar.FEvents[1];
  EXPECT_EQ(Anniversary.FStartTime, EncodeDate(1997, 11, 2));
  // This event has neither DTEND nor DURATION, so its end falls back to its start and is not left
  // at zero.
  EXPECT_TRUE(Anniversary.GetEndTime() == Anniversary.FStartTime);
  EXPECT_EQ(Anniversary.FPrivate, 2);
  EXPECT_EQ(Anniversary.FCategories, QStringList({"ANNIVERSARY", "PERSONAL", "SPECIAL OCCASION"}));
  EXPECT_EQ(Anniversary.FRepeatRule, "FREQ=YEARLY");
  EXPECT_EQ(Calendar.FEvents[2]->FStartTime, EncodeDate(2007, 6, 28));
  EXPECT_EQ(Calendar.FEvents[2]->GetEndTime(), EncodeDate(2007, 7, 9));
  const TCalendarToDo& Tax = *Calendar.FToDos[0];
  // The to-do has no DTSTART. Its due date must be available from GetEndTime() all the same,
  // without a start to count from.
  EXPECT_EQ(Tax.GetEndTime(), EncodeDate(2007, 5, 1));
  EXPECT_EQ(Tax.FPrivate, 2);
  EXPECT_EQ(Tax.FCategories, QStringList({"FAMILY", "FINANCE"}));
  const TCalendarToDo& Draft = *Calendar.FToDos[1];
  EXPECT_EQ(DateTimeToiCalDate(Draft.FStartTime), "20070514T110000Z");
  EXPECT_EQ(DateTimeToiCalDate(Draft.GetEndTime()), "20070709T130000Z");
  EXPECT_EQ(Draft.FPriority, 1);

  // Stored and loaded again, the same values (a to-do's due time travels as DUE).
  const QByteArray Stored = Calendar.StoreToBytes();
  // The form follows the value read: the whole-day due date goes out with VALUE=DATE, the timed
  // one as a UTC time. The leading CRLF makes sure the match starts a line.
  EXPECT_TRUE(Stored.contains("\r\nDUE;VALUE=DATE:20070501\r\n"));
  EXPECT_TRUE(Stored.contains("\r\nDUE:20070709T130000Z\r\n"));
  QBuffer Buffer;
  Buffer.setData(Stored);
  Buffer.open(QIODevice::ReadOnly);
  // A second calendar is used so that the values checked can only come from the stored bytes.
  TCalendar Again;
  Again.Load(Buffer);
  ASSERT_EQ(Again.FToDos.size(), 2u);
  EXPECT_EQ(Again.FEvents[0]->FCategories, Review.FCategories);
  EXPECT_EQ(Again.FEvents[1]->FStartTime, Anniversary.FStartTime);
  EXPECT_EQ(Again.FToDos[0]->GetEndTime(), Tax.GetEndTime());
  EXPECT_EQ(Again.FToDos[1]->GetEndTime(), Draft.GetEndTime());
}

// Each row gives a text, the number of events and to-dos expected from it, and the summary of the
// first event. Components are told apart by their BEGIN and END lines, and damaged structure is
// read as far as it goes instead of being refused.
TEST_F(CalendarTest, TheComponentStructureOfTheTextDecidesWhatIsRead)
{
  const struct
  {
    const char* Text;
    int Events;
    int ToDos;
    const char* FirstSummary;
  } Cases[] = {
    {"", 0, 0, ""},
    // A lower-case END does not close the event: it takes the rest of the text.
    {"BEGIN:VEVENT\r\nSUMMARY:a\r\nEND:vevent\r\nBEGIN:VEVENT\r\nSUMMARY:b\r\nEND:VEVENT\r\n", 1, 0, "b"},
    // Folded lines (blank or tab) are joined; blank lines vanish; no VCALENDAR is needed.
    {"BEGIN:VEVENT\r\nSUMMARY:Long\r\n  summary\r\n\tend\r\n \r\nEND:VEVENT\r\n", 1, 0, "Long summaryend"},
    // Two VCALENDAR blocks read as one.
    {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\nBEGIN:VCALENDAR\r\n"
     "BEGIN:VEVENT\r\nSUMMARY:e\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
     1, 1, "e"},
    // A missing END takes all remaining lines.
    {"BEGIN:VEVENT\r\nSUMMARY:open\r\nBEGIN:VTODO\r\n", 1, 0, "open"},
  };
  for (const auto& Case : Cases)
  {
    TCalendar Calendar;
    // Splits without skipping empty parts, unlike Lines, because blank lines are part of what is
    // tested. The empty text arrives as a list with one empty string.
    Calendar.Load(QString::fromUtf8(Case.Text).split(QStringLiteral("\r\n")));
    EXPECT_EQ(static_cast<int>(Calendar.FEvents.size()), Case.Events) << Case.Text;
    EXPECT_EQ(static_cast<int>(Calendar.FToDos.size()), Case.ToDos) << Case.Text;
    if (!Calendar.FEvents.empty())
    {
      EXPECT_EQ(Calendar.FEvents[0]->FSummary, QString::fromUtf8(Case.FirstSummary)) << Case.Text;
    }
    // Loading does not fill in a product id: without a PRODID line the field stays empty.
    EXPECT_EQ(Calendar.FProdID, "");
  }
}

// DUE wins over DTEND whichever comes first in the text, so the reader may not simply let the last
// line win. With neither present the due time is start plus duration: 17 March and P2D give 19
// March.
TEST_F(CalendarTest, AToDoReadsItsDueTimeFromDueOrElseDtend)
{
  const struct
  {
    const char* Lines;
    TDateTime Due;
  } Cases[] = {
    {"DUE;VALUE=DATE:20250317", EncodeDate(2025, 3, 17)},
    {"DTEND;VALUE=DATE:20250318", EncodeDate(2025, 3, 18)},
    {"DTEND;VALUE=DATE:20250318\r\nDUE;VALUE=DATE:20250317", EncodeDate(2025, 3, 17)},
    {"DUE;VALUE=DATE:20250317\r\nDTEND;VALUE=DATE:20250318", EncodeDate(2025, 3, 17)},
    {"DTSTART;VALUE=DATE:20250317\r\nDURATION:P2D", EncodeDate(2025, 3, 19)},
  };
  for (const auto& Case : Cases)
  {
    TCalendar Calendar;
    // The joined string is a temporary that lives to the end of this statement. That is long
    // enough, since Lines copies the text into a QString before it returns.
    Calendar.Load(Lines((std::string("BEGIN:VTODO\r\n") + Case.Lines + "\r\nEND:VTODO\r\n").c_str()));
    ASSERT_EQ(Calendar.FToDos.size(), 1u);
    EXPECT_EQ(Calendar.FToDos[0]->GetEndTime(), Case.Due) << Case.Lines;
  }
}

// Covers both ways a participant gets its line: from parameters that were read and must survive,
// and from fields alone when it was created in code.
TEST_F(CalendarTest, AttendeesKeepTheirParametersAndWriteValidNames)
{
  TCalendar Calendar;
  Calendar.Load(Lines("BEGIN:VEVENT\r\n"
                      "ATTENDEE;X-KEEP=yes;CN=\"Doe, John\";PARTSTAT=TENTATIVE:MAILTO:john@example.com\r\n"
                      "ATTENDEE;ROLE=chair:mailto:chair@example.com\r\n"
                      "ORGANIZER;CN=Ann:mailto:ann@example.com\r\n"
                      "END:VEVENT\r\n"));
  TCalendarEvent& Event = *Calendar.FEvents[0];
  ASSERT_EQ(Event.FParticipants.size(), 2u);
  TParticipant& John = *Event.FParticipants[0];
  // The comma in the name does not end the parameter, since it stands inside quotes, and the
  // quotes stay part of the stored name.
  EXPECT_EQ(John.FCommonName, "\"Doe, John\"");
  EXPECT_EQ(John.FMailTo, "john@example.com");
  EXPECT_EQ(John.FPartStat, cpsTentative);
  // Parameter values and the mailto prefix are matched without regard to case: "chair" gives the
  // chair role, and MAILTO above is recognised as well. An attendee without PARTSTAT counts as one
  // who still has to answer.
  EXPECT_EQ(Event.FParticipants[1]->FPartRole, cprChair);
  EXPECT_EQ(Event.FParticipants[1]->FPartStat, cpsNeedsAction);
  EXPECT_EQ(Event.FOrganizer, "Ann");
  EXPECT_EQ(Event.FOrganizerEMail, "ann@example.com");
  // A participant without a common name is listed by the bare address, with no angle brackets.
  EXPECT_EQ(Event.GetPartList(), "\"Doe, John\" <john@example.com>, chair@example.com");
  // The name keeps one pair of quotes; unknown parameters stay in their place.
  EXPECT_EQ(John.GetiCalStr(),
            "ATTENDEE;X-KEEP=yes;CN=\"Doe, John\";PARTSTAT=TENTATIVE;ROLE=REQ-PARTICIPANT:mailto:john@example.com");
  // With no parameters read, the line is built from defaults: a required participant who has not
  // answered and is asked to reply. John's line gained the missing ROLE at its end but no RSVP.
  TParticipant Fresh;
  Fresh.FCommonName = QStringLiteral("Eve");
  Fresh.FMailTo = QStringLiteral("eve@example.com");
  EXPECT_EQ(Fresh.GetiCalStr(),
            "ATTENDEE;CN=\"Eve\";ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:eve@example.com");
}

// The flags may be set together, and then the order of precedence decides: reply beats cancel, and
// cancel beats request. With none set the document is a plain publication. The whole output is
// compared, so a changed header line or order fails here.
TEST_F(CalendarTest, StoredDocumentsCarryTheMethodOfTheirFlagsAndOurProductId)
{
  const struct
  {
    bool Request, Cancel, Reply;
    const char* Method;
  } Cases[] = {
    {false, false, false, "METHOD:PUBLISH"},
    {true, false, false, "METHOD:REQUEST"},
    {true, true, false, "METHOD:CANCEL"},
    {true, true, true, "METHOD:REPLY"},
  };
  for (const auto& Case : Cases)
  {
    TCalendar Calendar;
    Calendar.FAsRequest = Case.Request;
    Calendar.FAsCancel = Case.Cancel;
    Calendar.FAsReply = Case.Reply;
    const QByteArray Bytes = Calendar.StoreToBytes();
    EXPECT_EQ(Bytes,
              QByteArray("BEGIN:VCALENDAR\r\nPRODID:-//ZELK Vault//EN\r\nVERSION:2.0\r\nCALSCALE:GREGORIAN\r\n") +
                Case.Method + "\r\nEND:VCALENDAR\r\n");
  }
}

TEST_F(CalendarTest, AnEventIsWrittenInItsOrderWithAlarmsInside)
{
  TCalendar Calendar;
  // The calendar is passed to the event, and FEvents takes ownership by the move further down. All
  // fields are set before that move, because the local pointer is empty afterwards.
  auto Event = std::make_unique<TCalendarEvent>(&Calendar);
  Event->FUID = QStringLiteral("u1");
  Event->FSummary = QString::fromUtf8("Caf\xC3\xA9, ok");
  // 09:30 UTC is 05:30 in New York on this day, already daylight time. The model holds the local
  // value, and the store must turn it back into 20250314T093000Z.
  Event->FStartTime = UTCToLocalDateTime(EncodeDateTime(2025, 3, 14, 9, 30, 0, 0));
  // One twenty-fourth of a day is an hour. No end time is set, so the DTEND of 10:30 UTC expected
  // below is worked out from start plus duration.
  Event->FDuration = TDateTime(1.0 / 24);
  // A zero time stamp means that none is known; no DTSTAMP line is expected among the lines
  // compared below.
  Event->FDTStamp = TDateTime();
  Event->FRecurrenceID = QStringLiteral("20250314T093000Z");
  Event->FCategories = QStringList({"Business Meeting", "Travel"});
  auto Alarm = std::make_unique<TCalendarAlarm>();
  Alarm->FTrigger = TDateTime(-15.0 / 1440);
  Alarm->FAction = QStringLiteral("DISPLAY");
  Event->FAlarms.push_back(std::move(Alarm));
  auto Attachment = std::make_unique<TCalendarAttachment>();
  QBuffer Data;
  // A hundred bytes take 136 characters in base64, more than the 75 octets recommended for one
  // content line, so this size makes the attachment go through folding and joining.
  Data.setData(QByteArray(100, 'x'));
  Data.open(QIODevice::ReadOnly);
  Attachment->LoadFromStream(Data, QStringLiteral("x.bin"));
  Event->FAttachments.push_back(std::move(Attachment));
  Calendar.FEvents.push_back(std::move(Event));
  Calendar.Store();
  // Skips the five header lines (BEGIN, PRODID, VERSION, CALSCALE, METHOD) and takes the thirteen
  // from the start of the event to the end of its alarm. A header line added or removed shifts
  // this window.
  const QStringList Body = Calendar.FStrings.mid(5, 13);
  EXPECT_EQ(Body, QStringList({"BEGIN:VEVENT", "DESCRIPTION:", "UID:u1",
                               QString::fromUtf8("SUMMARY;CHARSET=UTF-8:Caf\xC3\xA9\\, ok"), "DTSTART:20250314T093000Z",
                               "DTEND:20250314T103000Z", "CLASS:PUBLIC", "RECURRENCE-ID:20250314T093000Z",
                               "CATEGORIES:Business Meeting,Travel", "BEGIN:VALARM", "TRIGGER:-PT15M", "ACTION:DISPLAY",
                               "END:VALARM"}));
  // The inline attachment comes back as the same bytes, its long line folded.
  TCalendar Again;
  Again.Load(Calendar.FStrings);
  ASSERT_EQ(Again.FEvents[0]->FAttachments.size(), 1u);
  const TCalendarAttachment& Loaded = *Again.FEvents[0]->FAttachments[0];
  EXPECT_EQ(Loaded.GetFileName(), "x.bin");
  EXPECT_EQ(Loaded.GetURL(), "");
  EXPECT_EQ(Loaded.GetFmtType(), "application/octet-stream");
  QBuffer Out;
  Out.open(QIODevice::ReadWrite);
  Loaded.SaveToStream(Out);
  EXPECT_EQ(Out.data(), QByteArray(100, 'x'));
  // An attachment can also be built straight from its property line. The file name is the last
  // part of the path without the query, so "?x=1" stays in the URL but not in the name.
  TCalendarAttachment Linked(QStringLiteral("ATTACH;FMTTYPE=application/pdf:https://example.com/a/report.pdf?x=1"));
  EXPECT_EQ(Linked.GetURL(), "https://example.com/a/report.pdf?x=1");
  EXPECT_EQ(Linked.GetFileName(), "report.pdf");
  EXPECT_EQ(Linked.GetFmtType(), "application/pdf");
}

// Only a whole-day item is written as dates: a timed value at midnight (here, in New York) is
// a time, and so are DTSTAMP and an absolute trigger at midnight. RFC 5545 refuses dates there.
TEST_F(CalendarTest, TimesAtMidnightStayTimesAndOnlyWholeDaysAreDates)
{
  // Midnight in New York on 1 March is 05:00 UTC. The value has no fraction of a day, just like a
  // whole-day date, so only FAllDay can tell the two apart.
  const TDateTime Midnight = EncodeDateTime(2025, 3, 1, 0, 0, 0, 0);
  const struct
  {
    const char* Name;
    bool AllDay;
    const char* Zone;
    const char* Start;
    const char* WitnessStart;
  } Cases[] = {
    {"timed, no zone", false, "", "DTSTART:20250301T050000Z", "20250301T050000Z"},
    {"timed, in its zone", false, "America/New_York", "DTSTART;TZID=America/New_York:20250301T000000",
     "20250301T050000Z"},
    {"whole day", true, "", "DTSTART;VALUE=DATE:20250301", "20250301"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TCalendar Calendar;
    auto Event = std::make_unique<TCalendarEvent>(&Calendar);
    Event->FUID = QStringLiteral("u1");
    Event->FSummary = QStringLiteral("Midnight");
    Event->FStartTime = Midnight;
    Event->FEndTime = Midnight + 1;
    Event->FAllDay = Case.AllDay;
    Event->FTimeZone = QString::fromLatin1(Case.Zone);
    Event->FDTStamp = Midnight;
    auto Alarm = std::make_unique<TCalendarAlarm>();
    // Here the trigger holds a full date, a day before the start, and goes out as an absolute
    // DATE-TIME. A small value such as -15/1440 in the test above goes out as a duration instead.
    Alarm->FTrigger = Midnight - 1;
    Alarm->FAction = QStringLiteral("DISPLAY");
    Event->FAlarms.push_back(std::move(Alarm));
    Calendar.FEvents.push_back(std::move(Event));
    Calendar.Store();
    EXPECT_TRUE(Calendar.FStrings.contains(QString::fromLatin1(Case.Start)))
      << Calendar.FStrings.join(u'|').toStdString();
    EXPECT_TRUE(Calendar.FStrings.contains(QStringLiteral("DTSTAMP:20250301T050000Z")));
    EXPECT_TRUE(Calendar.FStrings.contains(QStringLiteral("TRIGGER;VALUE=DATE-TIME:20250228T050000Z")));

    const QString Path = FDir.File(QStringLiteral("midnight.ics"));
    Calendar.Store(Path);
    const QJsonObject Read = Witness(QStringLiteral("read"), Path);
    ASSERT_EQ(Read["events"].toArray().size(), 1);
    const QJsonObject Seen = Read["events"].toArray()[0].toObject();
    EXPECT_EQ(Seen["start"].toString(), Case.WitnessStart);
    // The script reports an absolute trigger as UTC text, where a relative one comes as a number
    // of seconds.
    EXPECT_EQ(Seen["alarms"].toArray(), QJsonArray({"20250228T050000Z"}));

    TCalendar Again;
    Again.Load(Calendar.FStrings);
    ASSERT_EQ(Again.FEvents.size(), 1u);
    // The whole-day flag has to be recovered from the form of DTSTART alone. The start is the same
    // local midnight in all three cases.
    EXPECT_EQ(Again.FEvents[0]->FAllDay, Case.AllDay);
    EXPECT_EQ(Again.FEvents[0]->FStartTime, Midnight);
  }
}

// A series keeps the dates it leaves out and adds through a load and a store, and reads them
// in local time.
TEST_F(CalendarTest, ExcludedAndAddedDatesSurviveLoadAndStore)
{
  // These lines must come back character for character, with their zone and the length of the
  // period, which the lists of local times do not hold.
  const QStringList Kept = {"EXDATE;TZID=Europe/Berlin:20250310T100000,20250407T100000",
                            "RDATE;VALUE=PERIOD:20250305T140000Z/PT1H"};
  TCalendar Calendar;
  Calendar.Load(Lines("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:s1\r\nDTSTART;TZID=Europe/Berlin:20250303T100000\r\n"
                      "RRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE;TZID=Europe/Berlin:20250310T100000,20250407T100000\r\n"
                      "RDATE;VALUE=PERIOD:20250305T140000Z/PT1H\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
  ASSERT_EQ(Calendar.FEvents.size(), 1u);
  const TCalendarEvent& Series = *Calendar.FEvents[0];
  // 10:00 in Berlin on 10 March is 09:00 UTC, and New York is already on daylight time: 05:00. On
  // 7 April Berlin has changed too, so 10:00 is 08:00 UTC and 04:00 here.
  EXPECT_EQ(Series.FExDates,
            (std::vector<TDateTime>{EncodeDateTime(2025, 3, 10, 5, 0, 0, 0), EncodeDateTime(2025, 4, 7, 4, 0, 0, 0)}));
  // Only the start of the period enters the list: 14:00 UTC on 5 March is 09:00 in New York, still
  // on winter time.
  EXPECT_EQ(Series.FRDates, std::vector<TDateTime>{EncodeDateTime(2025, 3, 5, 9, 0, 0, 0)});
  Calendar.Store();
  for (const QString& Line : Kept)
    EXPECT_TRUE(Calendar.FStrings.contains(Line)) << Line.toStdString();
}

// What the model does not edit of an event comes back as it was read: its status, completion,
// priority and transparency, and an alarm counted from the end.
TEST_F(CalendarTest, AnEventKeepsItsStatusPriorityAndAnAlarmRelatedToItsEnd)
{
  const QStringList Kept = {"STATUS:CANCELLED", "COMPLETED:20250301T120000Z", "PRIORITY:2", "TRANSP:TRANSPARENT",
                            "TRIGGER;RELATED=END:-PT15M"};
  TCalendar Calendar;
  Calendar.Load(Lines("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:k1\r\nDTSTART:20250301T100000Z\r\n"
                      "DTEND:20250301T110000Z\r\nSTATUS:CANCELLED\r\nCOMPLETED:20250301T120000Z\r\nPRIORITY:2\r\n"
                      "TRANSP:TRANSPARENT\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;RELATED=END:-PT15M\r\n"
                      "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
  ASSERT_EQ(Calendar.FEvents.size(), 1u);
  ASSERT_EQ(Calendar.FEvents[0]->FAlarms.size(), 1u);
  // The relation to the end is a field of its own. Lost, the alarm would be written as fifteen
  // minutes before the start, an hour too early for this event.
  EXPECT_TRUE(Calendar.FEvents[0]->FAlarms[0]->FRelatedToEnd);
  Calendar.Store();
  for (const QString& Line : Kept)
    EXPECT_TRUE(Calendar.FStrings.contains(Line)) << Line.toStdString();
}

// An occurrence keeps naming the instant of its series it replaces, zone and all.
TEST_F(CalendarTest, ARecurrenceIdKeepsItsZoneThroughLoadAndStore)
{
  TCalendar Calendar;
  Calendar.Load(Lines("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:s1\r\nSUMMARY:Moved\r\n"
                      "RECURRENCE-ID;TZID=Europe/Berlin:20250317T100000\r\n"
                      "DTSTART;TZID=Europe/Berlin:20250317T140000\r\nDTEND;TZID=Europe/Berlin:20250317T150000\r\n"
                      "END:VEVENT\r\nEND:VCALENDAR\r\n"));
  ASSERT_EQ(Calendar.FEvents.size(), 1u);
  // 09:00 UTC, 05:00 in New York (already on daylight time).
  EXPECT_EQ(Calendar.FEvents[0]->GetRecurrenceIDAsDateTime(), EncodeDateTime(2025, 3, 17, 5, 0, 0, 0));
  Calendar.Store();
  EXPECT_TRUE(Calendar.FStrings.contains(QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20250317T100000")))
    << Calendar.FStrings.join(u'|').toStdString();
  // The stored file is read by the script as well, to show that the zone name kept in the line
  // still leads to the right instant, 09:00 UTC.
  const QString Path = FDir.File(QStringLiteral("moved.ics"));
  Calendar.Store(Path);
  const QJsonArray Events = Witness(QStringLiteral("read"), Path)["events"].toArray();
  ASSERT_EQ(Events.size(), 1);
  EXPECT_EQ(Events[0].toObject()["recurrence_id"].toString(), "20250317T090000Z");
}

// An invitation names its zone as IANA, as Windows does, or by a definition of its own (Exchange's
// "Customized Time Zone", a fixed offset): 15:00 in Berlin's winter is 09:00 in New York.
TEST_F(CalendarTest, AZoneIsReadByItsIanaOrWindowsNameOrItsOwnDefinition)
{
  const struct
  {
    const char* Zone;
    const char* Definition;
    TDateTime Expected;
  } Cases[] = {
    {"Europe/Berlin", "", EncodeDateTime(2025, 1, 15, 9, 0, 0, 0)},
    {"W. Europe Standard Time", "", EncodeDateTime(2025, 1, 15, 9, 0, 0, 0)},
    {"Customized Time Zone",
     "BEGIN:VTIMEZONE\r\nTZID:Customized Time Zone\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\n"
     "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\n"
     "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
     "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n",
     EncodeDateTime(2025, 1, 15, 9, 0, 0, 0)},
    {"India Custom",
     "BEGIN:VTIMEZONE\r\nTZID:India Custom\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
     "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n",
     EncodeDateTime(2025, 1, 15, 4, 30, 0, 0)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Zone);
    TCalendar Calendar;
    // The zone name is quoted in DTSTART but not in the definition's TZID, so the quotes must be
    // gone before the names are compared.
    Calendar.Load(Lines((QByteArray("BEGIN:VCALENDAR\r\n") + Case.Definition +
                         "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=\"" + Case.Zone +
                         "\":20250115T150000\r\n"
                         "END:VEVENT\r\nEND:VCALENDAR\r\n")
                          .constData()));
    ASSERT_EQ(Calendar.FEvents.size(), 1u);
    EXPECT_EQ(Calendar.FEvents[0]->FStartTime, Case.Expected);
  }
}

// A load that fails while reading lines is not rolled back: components already begun stay in the
// calendar, including the one with the bad line. A refusal for size comes earlier and leaves the
// calendar untouched.
TEST_F(CalendarTest, ABadCountStopsTheLoadAndKeepsWhatWasRead)
{
  TCalendar Calendar;
  EXPECT_THROW(Calendar.Load(Lines("BEGIN:VTODO\r\nSUMMARY:first\r\nEND:VTODO\r\nBEGIN:VTODO\r\nSUMMARY:second\r\n"
                                   "PRIORITY:high\r\nEND:VTODO\r\n")),
               EConvertError);
  // The second to-do is in the list before its lines are complete, so it keeps the summary that
  // was read ahead of the bad PRIORITY.
  ASSERT_EQ(Calendar.FToDos.size(), 2u);
  EXPECT_EQ(Calendar.FToDos[1]->FSummary, "second");
  EXPECT_THROW(Calendar.Load(FDir.File(QStringLiteral("missing.ics"))), Exception);
  // A text beyond the bound is refused and the document keeps what it held.
  QBuffer Large;
  // One event takes 39 bytes, so a hundred of them make 3900, well over the limit of 1000 passed
  // below. The text itself is valid; only its size can cause the refusal.
  Large.setData(QByteArray("BEGIN:VEVENT\r\nSUMMARY:big\r\nEND:VEVENT\r\n").repeated(100));
  Large.open(QIODevice::ReadOnly);
  EXPECT_THROW(Calendar.Load(Large, 1000), Exception);
  EXPECT_EQ(Calendar.FToDos.size(), 2u);
}

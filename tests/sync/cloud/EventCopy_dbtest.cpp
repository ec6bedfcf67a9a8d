/*
 * Copies events between the vault's TTask and the iCalendar TCDEvent in both directions with
 * CopyTask and checks what comes out. A fixture pins the time zone and the clock and owns the
 * vault and the category lists that the copies consult. Some tests start from a task, write it
 * into a resource, parse that resource's text anew and copy it down into a second task. Others
 * start from literal iCalendar text, edit the task and write it back into the same resource. The
 * series tests also store the arrived task in a transaction, because its occurrences are compared
 * as read from the database.
 */
#include <gtest/gtest.h>

#include <functional>

#include "EventSeries.h"
#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/ItemAccess.h"
#include "model/items/SyncInfo.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "services/caldav/CDEvent.h"
#include "sync/cloud/EventCopy.h"

using namespace ZelkTest;
using namespace CloudEvents;

// An event of the vault as a VEVENT and back: every value arrives as it left, the resource keeps
// what other clients wrote, and the values the merge compares read the same off both sides.
namespace
{
// Builds a moment with seconds and milliseconds at zero, so that values can be compared exactly.
// Leaving out the time gives midnight, which the all-day case uses for its bounds.
TDateTime Day(int Y, int M, int D, int H = 0, int Min = 0)
{
  return EncodeDateTime(Y, M, D, H, Min, 0, 0);
}

// Holds everything CopyTask depends on besides its two events: local zone, current time, vault and
// categories. The expected hours and the reminder counts below hold only for the zone and the
// moment set here.
class EventCopyTest : public ::testing::Test
{
protected:
  // Zone is declared ahead of Clock and so is constructed first, which lets the local QDateTime be
  // taken as Berlin time: 9:41 there is 7:41 UTC in June.
  EventCopyTest() : Zone("Europe/Berlin"), Clock(QDateTime(QDate(2021, 6, 15), QTime(9, 41))) {}

  // A new event of the list, 10:00 to 11:00 on 21 June 2021.
  TTask* NewEvent(TTaskList& List)
  {
    TTask* Task = List.AddNew();
    Task->SetStartTime(Day(2021, 6, 21, 10));
    Task->SetEndTime(Day(2021, 6, 21, 11));
    Task->SetTitle(QStringLiteral("Review"));
    return Task;
  }
  // The resource as the server would hand it back: written out and read anew.
  static std::unique_ptr<TCDEvent> Sent(TCDEvent& Event)
  {
    // Parsing the text again drops whatever the object held only in memory, so a value that
    // GetiCal does not write is missed by the checks.
    return std::make_unique<TCDEvent>(nullptr, Event.GetiCal());
  }
  // Up, through the text, and down into a new event of the list.
  TTask* RoundTrip(TTask& Task, TTaskList& Into, QString* Text = nullptr)
  {
    // The resource gets a zone other than the local one, so that each timed copy has to convert
    // twice: 10:00 in Berlin is written as 4:00 in New York and must come back as 10:00.
    TCDEvent Event(nullptr);
    Event.SetStartTimeTZ(QStringLiteral("America/New_York"));
    Event.SetEndTimeTZ(QStringLiteral("America/New_York"));
    CopyTask(Task, Event, Categories);
    auto Back = Sent(Event);
    if (Text)
      *Text = Event.GetiCal();
    // The copy starts with its own span and title, so a case that changes these passes only if the
    // copy down overwrites them.
    TTask* Copy = NewEvent(Into);
    CopyTask(*Back, *Copy, Categories);
    EXPECT_EQ(EventValues(*Back), TaskValues(*Copy, Categories)) << "the merge reads both sides alike";
    return Copy;
  }

  // The order of these members matters: the lists below are built from Vault.DB(), and Categories
  // points at both lists, so each must come after what it uses.
  ScopedTimeZone Zone;
  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
  TCategoryList CategoryList{Vault.DB()};
  TSyncInfoList CategoryRecords{Vault.DB(), stOwnCloud};
  // Holds pointers to the two lists, so whatever a test loads or adds there later is seen by the
  // next CopyTask.
  TEventCategories Categories{&CategoryList, &CategoryRecords};
};

// Runs one row per value: Set changes the source task, RoundTrip carries it through the text, and
// Check looks at the copy. RoundTrip also compares EventValues with TaskValues, so each row tests
// the merge's reading of its value too.
TEST_F(EventCopyTest, EveryMappedValueArrivesAsItLeft)
{
  CategoryList.Load(CategoryTypeBit(ctCategory));
  struct TCase
  {
    const char* Name;
    std::function<void(TTask&)> Set;
    std::function<void(TTask&)> Check;
  };
  const TCase Cases[] = {
    {"timed span", [](TTask& T) { T.SetStartTime(Day(2021, 7, 1, 8, 15)); T.SetEndTime(Day(2021, 7, 1, 17, 45)); },
     [](TTask& T) {
       EXPECT_EQ(T.FStartTime, Day(2021, 7, 1, 8, 15));
       EXPECT_EQ(T.FEndTime, Day(2021, 7, 1, 17, 45));
       EXPECT_FALSE(T.GetAllDay());
     }},
    {"timed span before 1900",
     [](TTask& T) { T.SetStartTime(Day(1099, 3, 10, 10)); T.SetEndTime(Day(1099, 3, 11, 11)); },
     [](TTask& T) {
       EXPECT_EQ(T.FStartTime, Day(1099, 3, 10, 10));
       EXPECT_EQ(T.FEndTime, Day(1099, 3, 11, 11));
     }},
    {"all day over two days",
     [](TTask& T) { T.SetAllDay(true); T.SetStartTime(Day(2021, 7, 2)); T.SetEndTime(Day(2021, 7, 4)); },
     [](TTask& T) {
       EXPECT_TRUE(T.GetAllDay());
       EXPECT_EQ(T.FStartTime, Day(2021, 7, 2));
       // The end is the midnight after the last day: 2 July to 4 July covers the 2nd and the 3rd.
       // An end moved by a day in either direction would fail here.
       EXPECT_EQ(T.FEndTime, Day(2021, 7, 4));
     }},
    {"title", [](TTask& T) { T.SetTitle(QStringLiteral("Budget; Q3, draft")); },
     [](TTask& T) { EXPECT_EQ(T.GetTitle(), QStringLiteral("Budget; Q3, draft")); }},
    {"text", [](TTask& T) { T.SetText(QStringLiteral("line one\r\nline \\two")); },
     [](TTask& T) { EXPECT_EQ(T.FText, QStringLiteral("line one\r\nline \\two")); }},
    {"location", [](TTask& T) { T.SetLocation(QStringLiteral("Room 4, east")); },
     [](TTask& T) { EXPECT_EQ(T.FLocation, QStringLiteral("Room 4, east")); }},
    {"private", [](TTask& T) { T.SetStatus(isPrivate); }, [](TTask& T) { EXPECT_EQ(T.GetStatus(), isPrivate); }},
    {"priority", [](TTask& T) { T.SetPriority(-2); }, [](TTask& T) { EXPECT_EQ(T.FPriority, -2); }},
    {"completion", [](TTask& T) { T.SetCompletion(40); }, [](TTask& T) { EXPECT_EQ(T.FCompletion, 40); }},
    {"completed", [](TTask& T) { T.SetCompleted(Day(2021, 6, 14, 18, 30)); },
     [](TTask& T) { EXPECT_EQ(T.FCompleted, Day(2021, 6, 14, 18, 30)); }},
    {"busy", [](TTask& T) { T.SetExclusive(true); }, [](TTask& T) { EXPECT_TRUE(T.FExclusive); }},
    {"tags", [](TTask& T) { T.SetTags(QStringLiteral("alpha, beta")); },
     [](TTask& T) { EXPECT_EQ(T.GetTags(), QStringLiteral("alpha, beta")); }},
    {"formatted title", [](TTask& T) { T.SetTitleHTML(QStringLiteral("<b>Bold</b> plan")); },
     [](TTask& T) { EXPECT_EQ(T.GetSubjectHTML(), QStringLiteral("<b>Bold</b> plan")); }},
    {"formatted text", [](TTask& T) { T.SetTextHTML(QStringLiteral("<i>a</i>\r\nb")); },
     [](TTask& T) { EXPECT_EQ(T.GetTextHTML(), QStringLiteral("<i>a</i>\r\nb")); }},
    {"stock category", [](TTask& T) { T.GetCategory().SetidCategory(7); },
     [](TTask& T) { EXPECT_EQ(T.GetCategory().FidCategory, 7); }},
    {"read-only", [](TTask& T) { T.SetStatusReadOnly(true); },
     [](TTask& T) { EXPECT_TRUE(T.GetStatusReadOnly()); }},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // A fresh list for each row keeps the events of one case out of the next; the source and its
    // copy share it.
    TTaskList List(Vault.DB());
    TTask* Task = NewEvent(List);
    Case.Set(*Task);
    Case.Check(*RoundTrip(*Task, List));
  }
}

// The event starts six days after the clock's time, and even the longest lead, two days, falls on
// 19 June, so no reminder is past when the copy comes down.
TEST_F(EventCopyTest, SevenRemindersWithTheirDetailsAllArrive)
{
  TTaskList List(Vault.DB());
  TTask* Task = NewEvent(List);
  const double Leads[] = {0, 5, 15, 60, 1440, 2 * 1440, 90};  // minutes before the start
  for (int I = 0; I < 7; ++I)
  {
    TReminder* Reminder = Task->GetReminders().AddNew();
    // Times count in days, so minutes are divided by 1440: a lead of 90 gives 0.0625 days, which
    // is 8:30 for the 10:00 start.
    Reminder->SetTime(Task->FStartTime - Leads[I] / 1440.0);
    // The remainders vary the details from one reminder to the next, so details attached to the
    // wrong reminder show up. Only the last one has a program, which also checks that an empty
    // value stays empty.
    Reminder->SetSoundType(static_cast<int8_t>(I % 3));
    Reminder->SetSoundFile(QStringLiteral("/sounds/%1.wav").arg(I));
    Reminder->SetMessageType(static_cast<int8_t>(I % 2));
    Reminder->SetMessageText(QStringLiteral("note %1").arg(I));
    Reminder->SetRunProgram(I == 6 ? QStringLiteral("/usr/bin/true") : QString());
  }
  QString Text;
  TTask* Copy = RoundTrip(*Task, List, &Text);
  EXPECT_EQ(Text.count(QStringLiteral("BEGIN:VALARM")), 7);
  // Stops the test on a wrong count, since the loop below reads seven items by index.
  ASSERT_EQ(Copy->GetReminders().Count(), 7);
  for (int I = 0; I < 7; ++I)
  {
    SCOPED_TRACE(I);
    const TReminder& Reminder = *Copy->GetReminders().Items(I);
    // The tolerance of 1e-7 days is about 9 milliseconds, enough for rounding in the fractions of
    // a day but far below a second.
    EXPECT_NEAR(Reminder.GetTime().Value(), Task->FStartTime.Value() - Leads[I] / 1440.0, 1e-7);
    EXPECT_EQ(Reminder.FSoundType, I % 3);
    EXPECT_EQ(Reminder.FSoundFile, QStringLiteral("/sounds/%1.wav").arg(I));
    EXPECT_EQ(Reminder.FMessageType, I % 2);
    EXPECT_EQ(Reminder.FMessageText, QStringLiteral("note %1").arg(I));
    EXPECT_EQ(Reminder.FRunProgram, I == 6 ? QStringLiteral("/usr/bin/true") : QString());
  }

  // Two fewer here: their alarms and their detail lines leave the resource.
  TCDEvent Event(nullptr, Text);
  // The higher index goes first; deleting 5 first would move the last reminder down to 5 and leave
  // nothing at 6.
  Task->GetReminders().Delete(6);
  Task->GetReminders().Delete(5);
  CopyTask(*Task, Event, Categories);
  const QString Fewer = Event.GetiCal();
  EXPECT_EQ(Fewer.count(QStringLiteral("BEGIN:VALARM")), 5);
  EXPECT_FALSE(Fewer.contains(QStringLiteral("X-ZELK-REMINDER5"))) << Fewer.toStdString();
  EXPECT_FALSE(Fewer.contains(QStringLiteral("X-ZELK-REMINDER6")));
  EXPECT_TRUE(Fewer.contains(QStringLiteral("X-ZELK-REMINDER4-MESSAGETEXT:note 4")));
}

// The clock stands at 9:41 on 15 June. The event of the 14th has begun, so its two reminders stay
// and the alarm is not taken. The one of the 15th starts at 8:00 UTC, 10:00 here, and still gets
// its alarm although 9:30 has passed. The one of the 22nd swaps its three reminders for the single
// alarm.
TEST_F(EventCopyTest, AnEventThatHasBegunTakesNoAlarmsWhileAFutureOneDropsThoseTheCloudRemoved)
{
  const QString Text = QStringLiteral(
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:%1T080000Z\r\nDTEND:%1T090000Z\r\n"
    "SUMMARY:S\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  struct TCase
  {
    const char* Name;
    const char* Date;
    int Before;  // reminders the event had
    int After;
  };
  const TCase Cases[] = {
    {"yesterday", "20210614", 2, 2},
    {"this morning", "20210615", 0, 1},
    {"next week with three here", "20210622", 3, 1},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(Vault.DB());
    TTask* Task = NewEvent(List);
    for (int I = 0; I < Case.Before; ++I)
      Task->GetReminders().AddNew()->SetTime(Task->FStartTime - (I + 1) / 24.0);
    // One arg call fills both places marked %1, so start and end fall on the same date.
    TCDEvent Event(nullptr, Text.arg(QLatin1String(Case.Date)));
    CopyTask(Event, *Task, Categories);
    EXPECT_EQ(Task->GetReminders().Count(), Case.After);
  }
}

TEST_F(EventCopyTest, OtherClientsLinesSurviveAnEditAndAClearedValueTakesItsLine)
{
  const QString Peer = QStringLiteral(
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:peer-1\r\n"
    "DTSTART;TZID=America/New_York:20210621T090000\r\nDTEND;TZID=America/New_York:20210621T100000\r\n"
    "SUMMARY:Standup\r\nATTENDEE;CN=Ann:mailto:ann@example.org\r\nGEO:48.85;2.35\r\nX-OTHER:keep me\r\n"
    "X-ZELK-PRIORITY:2\r\nX-ZELK-TAGS:old\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  TCDEvent Event(nullptr, Peer);
  TTaskList List(Vault.DB());
  TTask* Task = NewEvent(List);
  CopyTask(Event, *Task, Categories);
  EXPECT_EQ(Task->FStartTime, Day(2021, 6, 21, 15)) << "9:00 in New York is 15:00 here";
  EXPECT_EQ(Task->FPriority, 2);
  Task->SetTitle(QStringLiteral("Standup, moved"));
  Task->SetPriority(0);
  Task->SetTags(QString());
  // Writes into the resource that was parsed from the peer's text, not into a new one; that is how
  // the attendee, the position, the unknown line and the New York zone can still be there.
  CopyTask(*Task, Event, Categories);
  const QString Text = Event.GetiCal();
  for (const char* Line : {"ATTENDEE;CN=Ann:mailto:ann@example.org", "GEO:48.85;2.35", "X-OTHER:keep me",
                           "DTSTART;TZID=America/New_York:20210621T090000"})
    EXPECT_TRUE(Text.contains(QLatin1String(Line))) << Line;
  // The comma is escaped with a backslash, as iCalendar text values require.
  EXPECT_TRUE(Text.contains(QStringLiteral("SUMMARY:Standup\\, moved"))) << Text.toStdString();
  EXPECT_FALSE(Text.contains(QStringLiteral("X-ZELK-PRIORITY")));
  EXPECT_FALSE(Text.contains(QStringLiteral("X-ZELK-TAGS")));
}

// Checks the order in which a category is looked up: a stock id wins over the name beside it, an
// own id goes through its sync record, and without a record the first name decides. With 4242
// recorded for Garden, the name Renamed changes nothing; 5000 has no record, so Garden is found by
// name.
TEST_F(EventCopyTest, ACategoryComesDownByStockIdByRecordOrByName)
{
  CategoryList.Load(CategoryTypeBit(ctCategory));
  TCategory* Own = CategoryList.AddNew();
  Own->SetName(QStringLiteral("Garden"));
  CategoryList.Store(false);
  const int32_t GardenID = Own->FidCategory;
  CategoryRecords.Load(11, -5);
  CategoryRecords.Add(4242, GardenID, 1, QString());
  struct TCase
  {
    const char* Name;
    const char* Lines;
    std::function<void(int32_t)> Check;
  };
  const TCase Cases[] = {
    {"stock id", "X-ZELK-IDCATEGORY:7\r\nCATEGORIES:Whatever\r\n", [](int32_t ID) { EXPECT_EQ(ID, 7); }},
    {"own id with a record", "X-ZELK-IDCATEGORY:4242\r\nCATEGORIES:Renamed\r\n",
     [&](int32_t ID) { EXPECT_EQ(ID, GardenID); }},
    {"own id without a record: by name", "X-ZELK-IDCATEGORY:5000\r\nCATEGORIES:Garden,Other\r\n",
     [&](int32_t ID) { EXPECT_EQ(ID, GardenID); }},
    {"a new name is added", "CATEGORIES:Boats\r\n",
     [&](int32_t ID) {
       EXPECT_GE(ID, 100);
       // Guards the dereference on the next line; a failed ASSERT leaves only this lambda, and the
       // loop goes on with the next case.
       ASSERT_NE(CategoryList.FindCategory(ID), nullptr);
       EXPECT_EQ(CategoryList.FindCategory(ID)->GetName(), QStringLiteral("Boats"));
     }},
    {"none", "", [](int32_t ID) { EXPECT_EQ(ID, 0); }},
    {"a number that is none", "X-ZELK-IDCATEGORY:-3\r\n", [](int32_t ID) { EXPECT_EQ(ID, 0); }},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TCDEvent Event(nullptr, QStringLiteral("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:c\r\nDTSTART:20210621T080000Z\r\n"
                                           "DTEND:20210621T090000Z\r\n%1END:VEVENT\r\nEND:VCALENDAR\r\n")
                              .arg(QLatin1String(Case.Lines)));
    TTaskList List(Vault.DB());
    TTask* Task = NewEvent(List);
    CopyTask(Event, *Task, Categories);
    Case.Check(Task->GetCategory().FidCategory);
  }

  // Up: the own category by its record's id, the name beside it.
  TTaskList List(Vault.DB());
  TTask* Task = NewEvent(List);
  Task->GetCategory().SetidCategory(GardenID);
  TCDEvent Event(nullptr);
  CopyTask(*Task, Event, Categories);
  EXPECT_EQ(GetXProp(Event, CategoryIDProp), QStringLiteral("4242"));
  EXPECT_EQ(Event.FCategories, QStringLiteral("Garden"));
}

TEST_F(EventCopyTest, AHostileResourceBringsABoundedNumberOfReminders)
{
  QString Text = QStringLiteral("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:h\r\nDTSTART:20210701T080000Z\r\n"
                                "DTEND:20210701T090000Z\r\n");
  // The leads run from 0 to 4999 minutes, so the earliest alarm is about three and a half days
  // before 1 July and still ahead of the clock. All differ, so neither past times nor duplicates
  // explain a smaller count, only the limit.
  for (int I = 0; I < 5000; ++I)
    Text += QStringLiteral("BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT%1M\r\nEND:VALARM\r\n").arg(I);
  Text += QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
  TCDEvent Event(nullptr, Text);
  TTaskList List(Vault.DB());
  TTask* Task = NewEvent(List);
  CopyTask(Event, *Task, Categories);
  EXPECT_EQ(Task->GetReminders().Count(), MaxReminders);
}

TEST_F(EventCopyTest, MatchingNeedsTheSameSpanAndTitle)
{
  TTaskList List(Vault.DB());
  TTask* Task = NewEvent(List);
  TCDEvent Event(nullptr);
  Event.SetStartTimeTZ(QStringLiteral("Asia/Tokyo"));
  Event.SetEndTimeTZ(QStringLiteral("Asia/Tokyo"));
  CopyTask(*Task, Event, Categories);
  EXPECT_TRUE(IsEqual(*Sent(Event), *Task)) << "the same moments written in another zone";
  // A single trailing space is enough to make the titles differ, so the comparison does not trim.
  Task->SetTitle(QStringLiteral("Review "));
  EXPECT_FALSE(IsEqual(*Sent(Event), *Task));
  // Restores the title so that the end, one minute later, is the only difference left.
  Task->SetTitle(QStringLiteral("Review"));
  Task->SetEndTime(Day(2021, 6, 21, 11, 1));
  EXPECT_FALSE(IsEqual(*Sent(Event), *Task));
}
}

namespace
{
class EventSeriesCopyTest : public EventCopyTest
{
protected:
  // A second, separate vault to receive a series, so that nothing stored for the original can
  // stand in for what the text failed to carry.
  TModelTestVault Other;
};

TEST_F(EventSeriesCopyTest, AWeeklySeriesWithRemovedAndMovedOccurrencesArrivesWhole)
{
  TTaskList List(Vault.DB());
  const int64_t MasterID = StoreWeeklySeries(Vault.DB(), List, QStringLiteral("Weekly"));
  const QStringList Sent = SeriesLines(Vault.DB(), MasterID);
  ASSERT_EQ(Sent.size(), 4) << Sent.join('|').toStdString();

  // Loads the series again from the database, so the copy up works from what was stored and not
  // from the list that created it.
  TTaskList Stored(Vault.DB());
  Stored.Load(QString::number(MasterID));
  TCDEvent Event(nullptr);
  Event.SetStartTimeTZ(QStringLiteral("America/New_York"));
  Event.SetEndTimeTZ(QStringLiteral("America/New_York"));
  CopyTask(*Stored.Items(0), Event, Categories);
  const QString Text = Event.GetiCal();
  EXPECT_TRUE(Text.contains(QStringLiteral("RRULE:FREQ=WEEKLY"))) << Text.toStdString();
  EXPECT_EQ(Text.count(QStringLiteral("EXDATE")), 2) << Text.toStdString();
  EXPECT_EQ(Text.count(QStringLiteral("RECURRENCE-ID")), 1);

  // Down into another vault, through the text.
  TCategoryList OtherCategories(Other.DB());
  // There are no category records on this side, hence the null pointer; a category could be
  // matched only through the list.
  const TEventCategories Into{&OtherCategories, nullptr};
  TCDEvent Back(nullptr, Text);
  TTaskList Arrived(Other.DB());
  TTask* Copy = Arrived.AddNew();
  // The result tells the caller what is left to do: Store means the occurrences must still be
  // written, which the transaction below does together with the event itself.
  ASSERT_EQ(CopyTask(Back, *Copy, Into), TSeriesChange::Store);
  Other.DB().StartTransaction(1);
  Copy->GetRepeatInfo().StoreFromExceptions(true);
  Copy->Store(true);
  Other.DB().CommitTransaction(1);
  EXPECT_EQ(SeriesLines(Other.DB(), Copy->FidItem), Sent);

  // Reads the event back, so the comparison covers what the vault kept and not just the values
  // CopyTask set in memory.
  TTaskList Reloaded(Other.DB());
  Reloaded.Load(QString::number(Copy->FidItem));
  ASSERT_EQ(Reloaded.Count(), 1);
  EXPECT_EQ(EventValues(Back), TaskValues(*Reloaded.Items(0), Into)) << "the merge reads both sides alike";

  // The series' rule gone in the cloud: the event stands alone.
  TCDEvent Single(nullptr, Text);
  // Clearing the rule is not enough, as the exceptions are separate entries; they are deleted from
  // the front until none is left.
  Single.SetRepeatRule(QString());
  while (Single.ExceptionsCount() > 0)
    Single.DeleteException(0);
  EXPECT_EQ(CopyTask(Single, *Reloaded.Items(0), Into), TSeriesChange::Remove);
  // The task already counts as not repeating in memory, before anything is stored; Remove reports
  // that the series it had is to go.
  EXPECT_EQ(Reloaded.Items(0)->GetRepeating(), 0);
}

TEST_F(EventSeriesCopyTest, APeersSeriesKeepsItsRuleRemovalsAndAttendeesWhenRetitledHere)
{
  const QString Peer = QStringLiteral(
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:peer-series\r\n"
    "DTSTART;TZID=Europe/Berlin:20210622T090000\r\nDTEND;TZID=Europe/Berlin:20210622T093000\r\n"
    "RRULE:FREQ=DAILY;COUNT=10\r\nEXDATE;TZID=Europe/Berlin:20210624T090000,20210626T090000\r\n"
    "SUMMARY:Daily\r\nATTENDEE:mailto:bob@example.org\r\nX-OTHER:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  TCDEvent Event(nullptr, Peer);
  TTaskList List(Vault.DB());
  TTask* Task = NewEvent(List);
  ASSERT_EQ(CopyTask(Event, *Task, Categories), TSeriesChange::Store);
  Vault.DB().StartTransaction(1);
  Task->GetRepeatInfo().StoreFromExceptions(true);
  Task->Store(true);
  Vault.DB().CommitTransaction(1);
  // The rule gives 22 June to 1 July, ten days; the 24th and the 26th are excluded, which leaves
  // eight.
  EXPECT_EQ(SeriesLines(Vault.DB(), Task->FidItem).size(), 8) << "ten days less two";

  TTaskList Stored(Vault.DB());
  Stored.Load(QString::number(Task->FidItem));
  Stored.Items(0)->SetTitle(QStringLiteral("Daily sync"));
  CopyTask(*Stored.Items(0), Event, Categories);
  const QString Text = Event.GetiCal();
  for (const char* Line : {"RRULE:FREQ=DAILY;COUNT=10", "ATTENDEE:mailto:bob@example.org", "X-OTHER:1",
                           "SUMMARY:Daily sync"})
    EXPECT_TRUE(Text.contains(QLatin1String(Line))) << Line << "\n" << Text.toStdString();
  // The sum accepts both dates on one EXDATE line or on two. It also pins the local form: written
  // in UTC they would read 070000Z and not be counted.
  EXPECT_EQ(Text.count(QStringLiteral("20210624T090000")) + Text.count(QStringLiteral("20210626T090000")), 2)
    << Text.toStdString();
}
}

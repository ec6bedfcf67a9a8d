/*
 * Imports iCalendar documents into a test vault with ImportTasks and ImportToDos and checks the
 * rows, the sync records and the returned counts. Short documents are typed with "|" between
 * lines; longer ones, and the expected occurrences of series, come from Python scripts, so the
 * importer is measured against other programs. Repeated imports are the common thread: a sync
 * record keyed by UID leads a second import to the item of the first. The fixture puts the
 * computer in Berlin, so 08:30Z in March 2025 is 09:30 before the 30th and 10:30 from then on.
 */
#include "services/ical/iCalImport.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "FirebirdTools.h"
#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "services/ical/Calendar.h"
#include "services/ical/ExclusiveCheck.h"
#include "services/ical/iCalExport.h"

using namespace ZelkTest;

namespace
{
// A document from iCalendar text whose lines are separated by "|".
std::unique_ptr<iCalObj::TCalendar> Document(const QString& Text)
{
  auto Calendar = std::make_unique<iCalObj::TCalendar>();
  // Each "|" ends a line, so no value in these texts may contain that character.
  Calendar->Load(Text.split(QLatin1Char('|')));
  return Calendar;
}

QString Event(const QString& Lines)
{
  return QStringLiteral("BEGIN:VEVENT|") + Lines + QStringLiteral("|END:VEVENT");
}

// The first 8 bytes of MD5 over the UTF-16LE text, as a signed little-endian number, by Python.
QString PythonKey(const QString& Text)
{
  // The text is passed as an argument and encoded by Python itself, so the expected key owes
  // nothing to the code under test. The trim removes the line break that print adds.
  QProcess Python;
  Python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QStringLiteral("import hashlib,sys;print(int.from_bytes(hashlib.md5(sys.argv[1]."
                                                     "encode('utf-16-le')).digest()[:8],'little',signed=True))"),
                Text});
  EXPECT_TRUE(Python.waitForFinished(30000));
  return QString::fromUtf8(Python.readAllStandardOutput()).trimmed();
}

// Holds a vault in Berlin time with helpers for calendars and busy events. The exclusive prompt is
// set by a free function and outlives a test, and tests install callbacks that refer to their own
// locals; it is therefore cleared before and after each test.
class iCalImportTest : public ::testing::Test
{
protected:
  iCalImportTest() { SetExclusivePrompt(nullptr); }
  ~iCalImportTest() override { SetExclusivePrompt(nullptr); }

  TDB& DB() { return Vault.DB(); }
  int64_t Number(const QString& SQLText) { return DB().ReadFieldAsInt64(SQLText); }
  int32_t NewCalendar(const QString& Name)
  {
    TCalendarList Calendars(DB());
    TCalendar* Calendar = Calendars.AddNew();
    Calendar->SetName(Name);
    Calendar->Store(false);
    return static_cast<int32_t>(Calendar->GetidItem());
  }
  // A busy event of the calendar, stored; its id.
  int64_t BusyEvent(int32_t idCalendar, TDateTime Start, TDateTime End, const QString& Title)
  {
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Task->SetidCalendar(idCalendar);
    Task->SetStartTime(Start);
    Task->SetEndTime(End);
    Task->SetTitle(Title);
    // Exclusive is what makes an event busy: an import that overlaps it in the same calendar has
    // to ask first.
    Task->SetExclusive(true);
    Task->Store(false);
    return Task->GetidItem();
  }
  static TDateTime Day(int Y, int M, int D, int H = 0, int Min = 0) { return EncodeDateTime(Y, M, D, H, Min, 0, 0); }
  // A start as "yyyymmddThhmm", the form of the witnesses' lists.
  static QString Minute(TDateTime Value)
  {
    // Fixed width with the largest unit first, so sorting these texts as strings also sorts them
    // by time.
    return Value.ToQDate().toString(QStringLiteral("yyyyMMdd")) + u'T' +
           Value.ToQTime().toString(QStringLiteral("HHmm"));
  }

  ScopedTimeZone Zone{"Europe/Berlin"};
  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
};

TEST_F(iCalImportTest, ImportingTheSameFileTwiceKeepsOneCopyKeyedByUID)
{
  // The series runs on 14, 21 and 28 March at 09:30 Berlin time. The second component names the
  // 21st at 09:30 as its slot, so it replaces that occurrence instead of adding one. It counts
  // with its series, hence 2 for three components, and the vault holds 3 + 1 = 4 tasks.
  const auto Calendar = Document(
    Event("UID:series@example.com|DTSTART:20250314T083000Z|DTEND:20250314T093000Z|SUMMARY:Series|"
          "RRULE:FREQ=WEEKLY;COUNT=3") +
    "|" +
    Event("UID:series@example.com|RECURRENCE-ID;TZID=Europe/Berlin:20250321T093000|DTSTART:20250321T100000Z|"
          "DTEND:20250321T110000Z|SUMMARY:Moved") +
    "|" + Event("DTSTART:20250320T110000Z|DTEND:20250320T120000Z|SUMMARY:Lunch"));
  EXPECT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, 0), 2);
  const int64_t Tasks = Number("select count(*) from Tasks");
  EXPECT_EQ(Tasks, 4) << "three of the series, the moved one among them, and lunch";
  EXPECT_EQ(Number("select count(*) from Tasks where Repeating=2"), 1);
  EXPECT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, 0), 2);
  EXPECT_EQ(Number("select count(*) from Tasks"), Tasks);

  // The record of the series, its key computed by another program.
  TSyncInfoList Records(DB(), stImpiCal);
  // Just one record is expected for the two items, since lunch has no UID to be keyed by.
  Records.Load(1, 1);
  ASSERT_EQ(Records.Count(), 1);
  const QStringList Texts = {QStringLiteral(":series@example.com")};
  for (int I = 0; I < 1; ++I)
  {
    EXPECT_EQ(Records.Get(I)->FIDStr, Texts[I]);
    // The stored text is the UID behind a colon, while the numeric key is computed from the UID
    // alone; the colon is removed before Python hashes it.
    EXPECT_EQ(QString::number(Records.Get(I)->FidRecord), PythonKey(QString(Texts[I]).remove(QLatin1Char(':'))));
  }

  // The event without UID is matched by start, end and title alone: retitled, it is new.
  const auto Retitled = Document(Event("DTSTART:20250320T110000Z|DTEND:20250320T120000Z|SUMMARY:Lunch with Bea"));
  EXPECT_EQ(ImportTasks(DB(), *Retitled, nullptr, {}, {}, nullptr, 0), 1);
  EXPECT_EQ(Number("select count(*) from Tasks"), Tasks + 1);
}

// A file imported into a second calendar: the records of the first import name events that
// calendar does not hold, so they give way to records of the new events, one per UID, and a
// third import into the second calendar updates them.
TEST_F(iCalImportTest, ImportingIntoAnotherCalendarMakesNewEventsAndMovesTheRecords)
{
  const auto Calendar = Document(
    Event("UID:standup@example.com|DTSTART:20250314T083000Z|DTEND:20250314T090000Z|SUMMARY:Standup") + "|" +
    Event("UID:lunch@example.com|DTSTART:20250314T110000Z|DTEND:20250314T120000Z|SUMMARY:Lunch"));
  const int32_t First = NewCalendar("First");
  const int32_t Second = NewCalendar("Second");
  EXPECT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, First), 2);
  TImportCounts Counts;
  EXPECT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, Second, &Counts), 2);
  EXPECT_EQ(Counts.Added, 2);
  // ImportTasks adds to the counts it is given and does not reset them. The second import brought
  // Added to 2; this one leaves it there and raises Updated from 0 to 2.
  EXPECT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, Second, &Counts), 2);
  EXPECT_EQ(Counts.Added, 2) << "the third import only updates";
  EXPECT_EQ(Counts.Updated, 2);
  for (const int32_t Each : {First, Second})
    EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where Calendar=%1").arg(Each)), 2) << Each;
  EXPECT_EQ(Number(QStringLiteral("select count(*) from SyncInfo where idLocalRecord in "
                                  "(select idTask from Tasks where Calendar=%1)")
                     .arg(Second)),
            2);
  // The total is also 2, so no record of the first calendar's events is left beside those of the
  // second.
  EXPECT_EQ(Number("select count(*) from SyncInfo"), 2);
}

// A weekly series in Berlin written by python3-icalendar, with two dates left out, one added and
// one moved to 14:00: the vault holds exactly python3-dateutil's occurrences, the moved one
// changed in its series, and a second import changes nothing.
TEST_F(iCalImportTest, ASeriesLeavesOutItsExcludedDatesAddsItsAddedOneAndMovesItsChangedOne)
{
  QProcess Python;
  Python.start(QStringLiteral("/usr/bin/python3"),
               {FixturePath(QStringLiteral("services/ical/fixtures/recurrence_series.py"))});
  ASSERT_TRUE(Python.waitForFinished(60000));
  ASSERT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  // The script prints one JSON object with the calendar text under "ics" and the expected local
  // starts under "starts".
  const QJsonObject Witness = QJsonDocument::fromJson(Python.readAllStandardOutput()).object();
  QStringList Expected;
  for (const QJsonValue& Start : Witness["starts"].toArray())
    Expected << Start.toString();
  // Fixes the size of the expected list, so a script that yields too few starts fails here and
  // cannot make the comparison below pass by accident.
  ASSERT_EQ(Expected.size(), 17);
  TempDir Dir;
  WriteFile(Dir.File(QStringLiteral("series.ics")), Witness["ics"].toString().toUtf8());
  iCalObj::TCalendar Calendar;
  Calendar.Load(Dir.File(QStringLiteral("series.ics")));

  // The second run imports the same document again and must find the same starts: a repeated
  // import may neither bring back an excluded date nor double the added one.
  for (int Run = 0; Run < 2; ++Run)
  {
    SCOPED_TRACE(Run);
    EXPECT_EQ(ImportTasks(DB(), Calendar, nullptr, {}, {}, nullptr, 0), 2) << "the series and its added date";
    TTaskList Loaded(DB());
    Loaded.LoadAccount(1, {}, {});
    QStringList Starts;
    for (int I = 0; I < Loaded.Count(); ++I)
    {
      const TTask& Task = *Loaded.Items(I);
      Starts << Minute(Task.FStartTime);
      if (Starts.last() == u"20250317T1400")
      {
        EXPECT_EQ(Task.GetTitle(), "Weekly, moved");
        EXPECT_EQ(Task.GetRepeating(), 2) << "a changed occurrence of its series";
      }
    }
    Starts.sort();
    EXPECT_EQ(Starts, Expected);
  }
}

// A series keeps the wall clock of its own zone across the daylight-saving changes of that zone
// and of Berlin's: its occurrences here are python3-dateutil's.
TEST_F(iCalImportTest, ASeriesInUTCOrAnotherZoneKeepsItsOwnClockAcrossDaylightSavingChanges)
{
  // The United States changed their clocks on 9 March 2025 and Berlin on 30 March, so the local
  // hour can shift twice. 10:00 in New York is 16:00 in Berlin on 5 March, 15:00 from 12 to 26
  // March and 16:00 again on 2 April. The UTC series moves once, from 16:00 to 17:00, and the
  // Berlin series stays at 10:00 through its 40 days.
  const struct
  {
    const char* Start;
    const char* Zone;
    const char* Rule;
    const char* Line;
  } Cases[] = {
    {"20250320T150000", "UTC", "FREQ=WEEKLY;COUNT=4", "DTSTART:20250320T150000Z"},
    {"20250305T100000", "America/New_York", "FREQ=WEEKLY;COUNT=5", "DTSTART;TZID=America/New_York:20250305T100000"},
    {"20250305T100000", "Europe/Berlin", "FREQ=DAILY;COUNT=40", "DTSTART;TZID=Europe/Berlin:20250305T100000"},
  };
  QStringList Input;
  // One input line per case: the computer's zone, the start, the series' zone and the rule. The
  // script answers in the same order with one line of starts joined by commas.
  for (const auto& Case : Cases)
    Input << QStringLiteral("Europe/Berlin %1 %2 %3").arg(Case.Start, Case.Zone, Case.Rule);
  QProcess Python;
  Python.start(QStringLiteral("/usr/bin/python3"),
               {FixturePath(QStringLiteral("services/ical/fixtures/series_local_starts.py"))});
  Python.write((Input.join(u'\n') + u'\n').toUtf8());
  Python.closeWriteChannel();
  ASSERT_TRUE(Python.waitForFinished(60000));
  ASSERT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  const QStringList Theirs = QString::fromUtf8(Python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(Theirs.size(), 3);
  for (int I = 0; I < 3; ++I)
  {
    SCOPED_TRACE(Cases[I].Line);
    // LoadAccount loads the whole account, so the previous case's series must go first. Each case
    // also has its own UID.
    DB().ExecWriteSQL(1, QStringLiteral("delete from Tasks"), false);
    const auto Calendar =
      Document(Event(QStringLiteral("UID:zone-%1|%2|DURATION:PT1H|SUMMARY:Series|RRULE:%3")
                       .arg(I)
                       .arg(QString::fromLatin1(Cases[I].Line), QString::fromLatin1(Cases[I].Rule))));
    ASSERT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, 0), 1);
    TTaskList Loaded(DB());
    Loaded.LoadAccount(1, {}, {});
    QStringList Mine;
    for (int T = 0; T < Loaded.Count(); ++T)
    {
      const TTask& Task = *Loaded.Items(T);
      Mine << Minute(Task.FStartTime);
      // The difference is in days; the tolerance of 1e-6 is under a tenth of a second and allows
      // for rounding in the fraction.
      EXPECT_NEAR(Task.FEndTime - Task.FStartTime, 1.0 / 24, 1e-6);
    }
    Mine.sort();
    EXPECT_EQ(Mine.join(u','), Theirs[I]);
  }
}

// A rule the repeat engine holds only approximately gives the vault the engine's occurrences,
// and is kept on the series' master to be written back as it came; the series shows it
// read-only, from its master and from an occurrence alike. A rule the engine holds is written
// by the engine, and importing one over a kept rule drops the kept one.
TEST_F(iCalImportTest, ARuleTheRepeatEngineOnlyApproximatesIsKeptAndWrittenBackAsItCame)
{
  // The kept rules say more than the engine can hold: the last working day, two days in a month, a
  // 31st that some months lack, a 29 February that comes only in leap years. In the second case
  // 07:00Z on 30 April is 09:00 in Berlin, the time of an occurrence, so the bound falls exactly
  // on it. The last case has the older vCalendar 1.0 form, which the engine holds as well.
  const struct
  {
    const char* Start;
    const char* Rule;
    bool Kept;
  } Cases[] = {
    {"20260130T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4", true},
    {"20260130T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;UNTIL=20260430T070000Z", true},
    {"20260101T090000", "FREQ=MONTHLY;BYMONTHDAY=1,15;COUNT=4", true},
    {"20260131T090000", "FREQ=MONTHLY;BYMONTHDAY=31;COUNT=4", true},
    {"20280229T090000", "FREQ=YEARLY;COUNT=3", true},
    {"20260105T090000", "FREQ=WEEKLY;BYDAY=MO;COUNT=3", false},
    {"20260105T090000", "W1 MO #3", false},
  };
  // An ASSERT inside a lambda leaves only the lambda, so after a failed import the loop still runs
  // its other checks.
  const auto Import = [&](const char* Start, const char* Rule) {
    const auto Calendar = Document(Event(QStringLiteral("UID:kept@example.com|DTSTART;TZID=Europe/Berlin:%1|"
                                                        "DURATION:PT1H|SUMMARY:Series|RRULE:%2")
                                           .arg(QString::fromLatin1(Start), QString::fromLatin1(Rule))));
    ASSERT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, 0), 1);
  };
  // A master is its own parent. The query names no series, so it needs a vault with just one,
  // which the delete at the start of each round provides.
  const auto Master = [&] { return Number("select idTask from Tasks where idTask=idParent"); };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Rule);
    DB().ExecWriteSQL(1, QStringLiteral("delete from Tasks"), false);
    Import(Case.Start, Case.Rule);
    const QString Stored =
      DB().ReadFieldAsUTF8String(QStringLiteral("select RepeatRule from Tasks where idTask=:P0"), Master());
    EXPECT_EQ(Stored, Case.Kept ? QString::fromLatin1(Case.Rule) : QString());
    EXPECT_EQ(Number("select count(*) from Tasks where RepeatRule is not null"), Case.Kept ? 1 : 0)
      << "occurrences do not carry it";

    TTaskList Serie(DB());
    Serie.LoadSerie(Master());
    ASSERT_GE(Serie.Count(), 2);
    TTaskList Alone(DB());
    // Takes an occurrence other than the master and loads it alone, so the read-only answer cannot
    // come from a master that happens to be in the same list.
    Alone.Load(QString::number(Number("select max(idTask) from Tasks where idTask<>idParent")));
    ASSERT_EQ(Alone.Count(), 1);
    for (TTask* Task : {static_cast<TTask*>(Serie.FindItem(Master())), Alone.Items(0)})
      EXPECT_EQ(Task->RepeatRuleReadOnly(), Case.Kept);

    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    TasksExportiCalToStream(Serie, Stream, nullptr, false, nullptr, false);
    const QString Written = QString::fromUtf8(Stream.data());
    // A held rule is also missing in its original wording, because the engine writes its own order
    // of parts: "FREQ=WEEKLY;BYDAY=MO;COUNT=3" goes out as
    // "FREQ=WEEKLY;COUNT=3;INTERVAL=1;BYDAY=MO". The line breaks around the text rule out a
    // partial match.
    EXPECT_EQ(Written.contains(QStringLiteral("\r\nRRULE:") + QString::fromLatin1(Case.Rule) + QStringLiteral("\r\n")),
              Case.Kept)
      << Written.toStdString();
  }

  // The file changes the rule to one the engine holds: the kept text goes with the old rule.
  DB().ExecWriteSQL(1, QStringLiteral("delete from Tasks"), false);
  Import("20260101T090000", "FREQ=MONTHLY;BYMONTHDAY=1,15;COUNT=4");
  // count(RepeatRule) skips nulls, so it counts the tasks that carry a kept rule: 1 for the master
  // now, 0 after the next import.
  ASSERT_EQ(Number("select count(RepeatRule) from Tasks"), 1);
  Clock.Advance(60000);
  Import("20260101T090000", "FREQ=MONTHLY;BYMONTHDAY=1;COUNT=4");
  EXPECT_EQ(Number("select count(RepeatRule) from Tasks"), 0);
}

TEST_F(iCalImportTest, AFileOfAnotherProgramImportsWithItsPeopleAndReminders)
{
  TempDir Dir;
  const QString Path = Dir.File(QStringLiteral("witness.ics"));
  QProcess Python;
  Python.start(QStringLiteral("/usr/bin/python3"),
               {FixturePath(QStringLiteral("services/ical/fixtures/ical_witness.py")), QStringLiteral("write"), Path});
  ASSERT_TRUE(Python.waitForFinished(60000));
  ASSERT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  iCalObj::TCalendar Calendar;
  Calendar.Load(Path);
  const int32_t idCalendar = NewCalendar(QStringLiteral("Work"));
  // Three imports store the event three times: the organizer keeps one row.
  for (int Run = 0; Run < 3; ++Run)
    ASSERT_EQ(ImportTasks(DB(), Calendar, nullptr, {}, {}, nullptr, idCalendar), 1);
  const int64_t Master = Number("select idTask from Tasks where idTask=idParent");
  // The table has three rows for the master but the loaded list below has two: the organizer is
  // stored as a row of status 4 and is read through the organizer's name and address. A repeated
  // import must not add another such row.
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Participants where idItem=%1").arg(Master)), 3);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Participants where idItem=%1 and status=4").arg(Master)), 1);
  EXPECT_EQ(Number("select count(*) from Tasks"), 4) << "a weekly series of four";
  // Three runs leave one record. Events imported from a file are recorded under idDatabase 1,
  // to-dos under 2.
  EXPECT_EQ(Number("select count(*) from SyncInfo where SyncType=4 and idDevice=1 and idDatabase=1"), 1);

  TTaskList Loaded(DB());
  Loaded.Load(QString::number(Master));
  TTask& Task = *Loaded.Items(0);
  EXPECT_EQ(Task.GetTitle(), QString::fromUtf8("Quarterly review, Caf\xC3\xA9 Nord"));
  EXPECT_EQ(Task.FStartTime, Day(2025, 3, 14, 9, 30)) << "Berlin is also the computer's zone here";
  EXPECT_EQ(Task.FEndTime, Day(2025, 3, 14, 11));
  EXPECT_EQ(Task.GetOrganizerName(), "Bea Boss");
  EXPECT_EQ(Task.GetOrganizerEMail(), "boss@example.com");
  ASSERT_EQ(Task.GetParticipants().Count(), 2);
  // The comma is part of the name; a reader that split the quoted name at it would cut this short.
  EXPECT_EQ(Task.GetParticipants().Items(1)->FName, "Doe, John");
  EXPECT_TRUE(Task.GetParticipants().Items(1)->FOptional);
  EXPECT_EQ(Task.GetParticipants().Items(0)->FStatus, tpsAccepted);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Reminders where idTask=%1").arg(Master)), 1);
  EXPECT_EQ(Number(QStringLiteral("select RepeatType from RepeatInfo where idTask=%1").arg(Master)), rtWeekly);
  EXPECT_EQ(Task.GetCategory().GetName(), "Business Meeting");
}

// A feed differs from a file import in two ways shown here: it finds or makes its own calendar,
// named after the feed, and it deletes events that the latest document no longer contains.
TEST_F(iCalImportTest, AFeedMakesItsCalendarOnceAndDropsWhatItNoLongerHolds)
{
  TThreadParamList Profiles(DB());
  TThreadParam* Feed = Profiles.AddNew();
  Feed->SetSyncType(stiCalFeed);
  Feed->SetName(QStringLiteral("Team feed"));
  Feed->Store(false);
  const QString Weekly = Event("UID:weekly|DTSTART:20250314T083000Z|DTEND:20250314T093000Z|SUMMARY:Weekly|"
                               "RRULE:FREQ=WEEKLY;COUNT=2");
  const QString Once = Event("UID:once|DTSTART:20250315T083000Z|DTEND:20250315T093000Z|SUMMARY:Once");
  const auto Both = Document(Weekly + "|" + Once);
  EXPECT_EQ(ImportTasks(DB(), *Both, Feed, {}, {}, nullptr, 0), 2);
  EXPECT_EQ(ImportTasks(DB(), *Both, Feed, {}, {}, nullptr, 0), 2);
  EXPECT_EQ(Number("select count(*) from Calendars where idAccount=1 and Name='Team feed'"), 1);
  // The calendar's id is remembered in the feed's parameters, which is how the second import finds
  // the calendar again. The feed is loaded afresh below to show that the id was saved and not just
  // set on the object in memory.
  const QString Own = Feed->FParams.Value(QStringLiteral("idCalendar"));
  EXPECT_EQ(Own.toLongLong(), Number("select idCalendar from Calendars where Name='Team feed'"));
  TThreadParamList Stored(DB());
  Stored.Load(Feed->FidThreadParam);
  EXPECT_EQ(Stored.Get(0)->FParams.Value(QStringLiteral("idCalendar")), Own);
  EXPECT_EQ(Number("select count(*) from Tasks"), 3);
  EXPECT_EQ(Number("select count(*) from RepeatInfo"), 1);

  const auto OnceOnly = Document(Once);
  // The weekly series is absent from this document, so its two tasks and its repeat rule go, and 3
  // tasks become 1.
  EXPECT_EQ(ImportTasks(DB(), *OnceOnly, Feed, {}, {}, nullptr, 0), 1);
  EXPECT_EQ(Number("select count(*) from Tasks"), 1);
  EXPECT_EQ(Number("select count(*) from RepeatInfo"), 0);
  // Feed records are kept under sync type 26 with the feed's own id as the device, apart from the
  // type 4 and device 1 of file imports.
  EXPECT_EQ(Number(QStringLiteral("select count(*) from SyncInfo where SyncType=26 and idDevice=%1")
                     .arg(Feed->FidThreadParam)),
            1);
}

// An alarm counted from the end reminds before the end, not before the start.
TEST_F(iCalImportTest, AnAlarmRelatedToTheEndRemindsBeforeTheEnd)
{
  // Both alarms say 15 minutes, and only RELATED=END tells them apart. Counted from the end at
  // 12:00 Berlin time the first falls at 11:45; the second, counted from the start at 10:00, falls
  // at 09:45.
  const auto Calendar =
    Document(Event("UID:r|DTSTART:20250301T090000Z|DTEND:20250301T110000Z|SUMMARY:Long|BEGIN:VALARM|ACTION:DISPLAY|"
                   "TRIGGER;RELATED=END:-PT15M|END:VALARM|BEGIN:VALARM|ACTION:DISPLAY|TRIGGER:-PT15M|END:VALARM"));
  ASSERT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, 0), 1);
  TTaskList Loaded(DB());
  Loaded.LoadAccount(1, {}, {});
  ASSERT_EQ(Loaded.Count(), 1);
  TReminderList& Reminders = Loaded.Items(0)->GetReminders();
  ASSERT_EQ(Reminders.Count(), 2);
  // 09:00 and 11:00 UTC are 10:00 and 12:00 in Berlin.
  std::vector<TDateTime> Times{Reminders.Items(0)->GetTime(), Reminders.Items(1)->GetTime()};
  // Sorted, so that the check does not depend on the order in which the reminders are kept.
  std::sort(Times.begin(), Times.end());
  EXPECT_EQ(Times, (std::vector<TDateTime>{Day(2025, 3, 1, 9, 45), Day(2025, 3, 1, 11, 45)}));
}

TEST_F(iCalImportTest, DateLimitsApplyEachBoundOnlyWhenSet)
{
  const auto Calendar = Document(Event("UID:a|DTSTART:20250301T100000Z|DTEND:20250301T110000Z|SUMMARY:Early") + "|" +
                                 Event("UID:b|DTSTART:20250320T100000Z|DTEND:20250320T110000Z|SUMMARY:Late"));
  // A default TDateTime stands for a bound that is not set. The third case shows that the upper
  // bound takes in its whole day: To is 20 March at 00:00, and "Late" at 11:00 Berlin time that
  // day still comes in. The fourth leaves out both events by one day each.
  const struct
  {
    TDateTime From, To;
    QStringList Titles;
  } Cases[] = {
    {Day(2025, 3, 10), {}, {"Late"}},
    {{}, Day(2025, 3, 10), {"Early"}},
    {Day(2025, 3, 1), Day(2025, 3, 20), {"Early", "Late"}},
    {Day(2025, 3, 2), Day(2025, 3, 19), {}},
  };
  for (const auto& Case : Cases)
  {
    DB().ExecWriteSQL(1, QStringLiteral("delete from Tasks"), false);
    ImportTasks(DB(), *Calendar, nullptr, Case.From, Case.To, nullptr, 0);
    TTaskList Loaded(DB());
    Loaded.LoadAccount(1, {}, {});
    QStringList Titles;
    for (int I = 0; I < Loaded.Count(); ++I)
      Titles << Loaded.Items(I)->GetTitle();
    Titles.sort();
    EXPECT_EQ(Titles, Case.Titles) << Case.From.Value() << " " << Case.To.Value();
  }
}

TEST_F(iCalImportTest, ConflictsWithBusyEventsAreSettledByTheWindowsAnswer)
{
  const int32_t idCalendar = NewCalendar(QStringLiteral("Work"));
  // The imported clashes run from 09:30 to 10:30 in Berlin and so overlap these events, from 9 to
  // 10, by half an hour. The third event falls on a day with nothing busy.
  const int64_t Busy1 = BusyEvent(idCalendar, Day(2025, 3, 14, 9), Day(2025, 3, 14, 10), QStringLiteral("Dentist"));
  const int64_t Busy2 = BusyEvent(idCalendar, Day(2025, 3, 15, 9), Day(2025, 3, 15, 10), QStringLiteral("Gym"));
  const auto Calendar =
    Document(Event("UID:1|DTSTART:20250314T083000Z|DTEND:20250314T093000Z|SUMMARY:Clash one") + "|" +
             Event("UID:2|DTSTART:20250315T083000Z|DTEND:20250315T093000Z|SUMMARY:Clash two") + "|" +
             Event("UID:3|DTSTART:20250316T083000Z|DTEND:20250316T093000Z|SUMMARY:Free"));
  // Skip and import are asked again for each clash, so twice; the "All" answers are asked once and
  // hold for the rest. Skipping stores only the free event. Importing stores all three and takes
  // the busy mark from the events they overlap, so none is left.
  const struct
  {
    int Answer;
    int Stored;
    int Asked;
    int StillBusy;
  } Cases[] = {
    {erSkip, 1, 2, 2},
    {erSkipAll, 1, 1, 2},
    {erImport, 3, 2, 0},
    {erImportAll, 3, 1, 0},
  };
  for (const auto& Case : Cases)
  {
    // Puts the vault back before each answer: an import answer cleared the busy marks, the sync
    // records would make the same UIDs look already imported, and earlier imports left their
    // events.
    DB().ExecWriteSQL(1, QStringLiteral("update Tasks set Exclusive=1"), false);
    DB().ExecWriteSQL(1, QStringLiteral("delete from SyncInfo"), false);
    DB().ExecWriteSQL(
      1, QStringLiteral("delete from Tasks where idTask not in (%1,%2)").arg(Busy1).arg(Busy2), false);
    int Asked = 0;
    // The callback refers to Asked and Case of this round. The next round installs a new one
    // before it imports, and the fixture's destructor clears the last.
    SetExclusivePrompt(
      [&](TTask& Task, const std::vector<TTask*>& Conflicts)
      {
        ++Asked;
        EXPECT_EQ(Conflicts.size(), 1u);
        EXPECT_EQ(Conflicts[0]->GetidItem(), Task.GetTitle() == "Clash one" ? Busy1 : Busy2);
        return Case.Answer;
      });
    EXPECT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, idCalendar), Case.Stored) << Case.Answer;
    EXPECT_EQ(Asked, Case.Asked) << Case.Answer;
    EXPECT_EQ(Number("select count(*) from Tasks where Exclusive>0"), Case.StillBusy) << Case.Answer;
  }
}

// The first event has no clash and is stored before the window appears for the second. Cancel must
// undo it too, so the whole import stands or falls as one transaction, and the result is -1 and
// not a count.
TEST_F(iCalImportTest, CancelInTheConflictWindowKeepsNothingOfTheImport)
{
  const int32_t idCalendar = NewCalendar(QStringLiteral("Work"));
  BusyEvent(idCalendar, Day(2025, 3, 15, 9), Day(2025, 3, 15, 10), QStringLiteral("Gym"));
  const auto Calendar =
    Document(Event("UID:1|DTSTART:20250314T083000Z|DTEND:20250314T093000Z|SUMMARY:Stored first") + "|" +
             Event("UID:2|DTSTART:20250315T083000Z|DTEND:20250315T093000Z|SUMMARY:Clash"));
  SetExclusivePrompt([](TTask&, const std::vector<TTask*>&) { return int(erCancel); });
  EXPECT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, idCalendar), -1);
  EXPECT_FALSE(DB().InTransaction(1));
  const QString File = Vault.FileName();
  // Read by isql after closing, so only committed rows count. The one task left is the busy event
  // from before the import, still marked busy.
  Vault.DB().Close();
  EXPECT_EQ(IsqlValue(File, "select count(*) from Tasks;"), "1");
  EXPECT_EQ(IsqlValue(File, "select count(*) from Tasks where Exclusive>0;"), "1");
  EXPECT_EQ(IsqlValue(File, "select count(*) from SyncInfo;"), "0");
}

TEST_F(iCalImportTest, CancelInTheStatusWindowKeepsNothingOfTheImport)
{
  // Cancel is pressed once the second event is under way.
  class TCancelAtSecond : public IStatusDisplay
  {
  public:
    void NextStep() override {}
    // Sets the flag afresh on each call: position 0 clears it and position 1 or later raises it.
    // One display thus serves both imports below, the events and the to-dos, each cancelled at its
    // second item.
    void Progress(int Position, int) override { FCancel = Position >= 1; }
    bool Cancelled() override { return FCancel; }
    bool FCancel = false;
  } Display;
  // Display is a local object, so it has to be unregistered before the test ends. The checks in
  // between are EXPECTs, because a failing ASSERT would return with the pointer still set.
  SetStatusDisplay(&Display);
  const auto Calendar = Document(Event("UID:1|DTSTART:20250314T083000Z|DTEND:20250314T093000Z|SUMMARY:One") + "|" +
                                 Event("UID:2|DTSTART:20250315T083000Z|DTEND:20250315T093000Z|SUMMARY:Two") + "|" +
                                 "BEGIN:VTODO|UID:3|SUMMARY:Three|END:VTODO|BEGIN:VTODO|UID:4|SUMMARY:Four|END:VTODO");
  EXPECT_EQ(ImportTasks(DB(), *Calendar, nullptr, {}, {}, nullptr, 0), -1);
  EXPECT_EQ(ImportToDos(DB(), *Calendar, nullptr, {}, {}, nullptr, 0), -1);
  SetStatusDisplay(nullptr);
  EXPECT_FALSE(DB().InTransaction(1));
  EXPECT_EQ(Number("select count(*) from Tasks"), 0);
  EXPECT_EQ(Number("select count(*) from ToDos"), 0);
  EXPECT_EQ(Number("select count(*) from SyncInfo"), 0);
}

TEST_F(iCalImportTest, ToDosTakeTheirDueDatePriorityParentAndAttachments)
{
  const auto Calendar = Document(
    "BEGIN:VTODO|UID:parent|SUMMARY:Parent|DUE;VALUE=DATE:20250320|PRIORITY:9|END:VTODO|"
    "BEGIN:VTODO|UID:child|RELATED-TO:parent|SUMMARY:Child|DTSTART:20250314T080000Z|DUE:20250317T154500Z|PRIORITY:1|"
    "PERCENT-COMPLETE:40|ATTACH;FMTTYPE=application/pdf;ENCODING=BASE64;VALUE=BINARY:JVBERi0=|"
    "ATTACH:https://example.com/spec.pdf|BEGIN:VALARM|ACTION:DISPLAY|TRIGGER;VALUE=DATE-TIME:20200101T000000Z|"
    "END:VALARM|BEGIN:VALARM|ACTION:DISPLAY|TRIGGER:-PT15M|DESCRIPTION:Soon|END:VALARM|END:VTODO");
  // Receives attachments that are links. They are handed back as "id=address" lines, while the
  // attachment with inline data is stored in the vault.
  QStringList URLs;
  EXPECT_EQ(ImportToDos(DB(), *Calendar, nullptr, {}, {}, &URLs, 0), 2);
  TToDoList Loaded(DB());
  Loaded.LoadAccount(1);
  ASSERT_EQ(Loaded.Count(), 2);
  // The order of the loaded list is not relied on; the two to-dos are told apart by title.
  TToDo* Parent = Loaded.Items(0)->GetTitle() == "Parent" ? Loaded.Items(0) : Loaded.Items(1);
  TToDo* Child = Parent == Loaded.Items(0) ? Loaded.Items(1) : Loaded.Items(0);
  EXPECT_EQ(Parent->GetDueDate(), Day(2025, 3, 20));
  // iCalendar counts priority from 1, the highest, to 9, the lowest. The vault counts upwards, so
  // 9 becomes -2 and 1 becomes 3.
  EXPECT_EQ(Parent->FPriority, -2);
  EXPECT_EQ(Child->FPriority, 3);
  EXPECT_EQ(Child->FCompletion, 40);
  // 15:45Z is 16:45 in Berlin, still on winter time on 17 March. The parent's due date has no time
  // and stays at local midnight, without any shift.
  EXPECT_EQ(Child->GetDueDate(), Day(2025, 3, 17, 16, 45));
  EXPECT_EQ(Child->GetidParent(), Parent->GetidItem());
  EXPECT_EQ(URLs, QStringList({QString::number(Child->GetidItem()) + "=https://example.com/spec.pdf"}));
  // The attachment came without a file name, so one is made from a number and the extension that
  // fits its type, application/pdf.
  EXPECT_EQ(DB().ReadFieldAsUTF8String(
              QStringLiteral("select FileName from Attachments where idParent=%1").arg(Child->GetidItem())),
            "Attachment0001.pdf");
  // Of the two reminders the one already past is left out.
  ASSERT_EQ(Child->GetReminders().Count(), 1);
  // The offset counts from the to-do's start and not from its due date: 08:00Z is 09:00 in Berlin,
  // less 15 minutes.
  EXPECT_EQ(Child->GetReminders().Items(0)->GetTime(), Day(2025, 3, 14, 8, 45));
  EXPECT_EQ(Child->GetReminders().Items(0)->FMessageText, "Soon");
  EXPECT_EQ(Number("select count(*) from SyncInfo where SyncType=4 and idDevice=1 and idDatabase=2"), 2);
  // Imported again: the same two.
  EXPECT_EQ(ImportToDos(DB(), *Calendar, nullptr, {}, {}, nullptr, 0), 2);
  EXPECT_EQ(Number("select count(*) from ToDos"), 2);
}
}

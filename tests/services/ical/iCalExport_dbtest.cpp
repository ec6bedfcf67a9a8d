/*
 * Stores events and to-dos in a test vault, exports them to iCalendar text in memory and compares
 * the result with literal times. The text is read two ways: by python3-icalendar through
 * ReadByIcalendar, which yields one JSON row per component, and in some tests by
 * iCalObj::TCalendar. The Store helpers return the id of a series' master, which the tests hand to
 * LoadSerie to fetch the occurrences for the export. Expected times rest on the fixture's New York
 * zone, so 10:00 on 2 November 2026 has to appear as 15:00Z.
 */
#include "services/ical/iCalExport.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDoList.h"
#include "services/ical/Calendar.h"

using namespace ZelkTest;

namespace
{
// python3-icalendar's reading of a written document: one object per VEVENT or VTODO.
QList<QJsonObject> ReadByIcalendar(const QByteArray& Text)
{
  QProcess Python;
  Python.start(QStringLiteral("/usr/bin/python3"),
               {FixturePath(QStringLiteral("services/fixtures/ical_exchange.py")), QStringLiteral("read")});
  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value. After a failure the function runs on and returns the rows it has, so callers
  // assert the row count before they index.
  EXPECT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  Python.write(Text);
  // Closing the write channel gives the script its end of input; without it a script that reads to
  // the end would wait until the 60 seconds are over.
  Python.closeWriteChannel();
  Python.waitForFinished(60000);
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString()
                                  << "(python3-icalendar is installed by scripts/install-deps)\n"
                                  << Text.toStdString();
  QList<QJsonObject> Rows;
  for (const QByteArray& Line : Python.readAllStandardOutput().split('\n'))
    if (!Line.isEmpty())
      Rows << QJsonDocument::fromJson(Line).object();
  return Rows;
}

QStringList Strings(const QJsonValue& Value)
{
  QStringList List;
  for (const QJsonValue& Item : Value.toArray())
    List << Item.toString();
  return List;
}

// A vault in New York time: an evening there is the next day in UTC.
class iCalExportTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  static TDateTime At(int Y, int M, int D, int H = 0, int N = 0) { return EncodeDateTime(Y, M, D, H, N, 0, 0); }

  // A weekly series of 4 from Monday 2 November 2026, 10:00-11:00, with two attendees and a
  // reminder; its third occurrence (16 November) moved to 14:00. The master's id.
  int64_t StoreSeries()
  {
    // The master is stored before its rule is touched. The rule and the master are then stored
    // together in transaction 1, with Store(true) inside the open transaction and Store(false)
    // where none is open.
    TTaskList List(DB());
    TTask* Master = List.AddNew();
    Master->SetStartTime(At(2026, 11, 2, 10));
    Master->SetEndTime(At(2026, 11, 2, 11));
    Master->SetTitle("Weekly review");
    TParticipant* Anna = Master->GetParticipants().AddNew();
    Anna->SetEmail("anna@example.com");
    Anna->SetName("Anna");
    Anna->SetStatus(tpsAccepted);
    TParticipant* Bert = Master->GetParticipants().AddNew();
    Bert->SetEmail("bert@example.com");
    Bert->SetOptional(true);
    Bert->SetStatus(tpsTentative);
    Master->SetOrganizerEMail("chair@example.com");
    Master->GetReminders().AddNew()->SetTime(At(2026, 11, 2, 9, 45));
    Master->Store(false);
    TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
    Rule.SetStartDate(Master->FStartTime);
    Rule.SetRepeatType(rtWeekly);
    Rule.SetOccurCount(4);
    DB().StartTransaction(1);
    Rule.Store(true);
    Master->Store(true);
    DB().CommitTransaction(1);

    TTaskList Serie(DB());
    Serie.LoadSerie(Master->GetidItem());
    // Items counts from 0, so 2 is the third occurrence: 2, 9, 16 November. Only title and times
    // change, which makes it the one row that ChangedOccurrence finds.
    TTask* Third = Serie.Items(2);
    Third->SetTitle("Moved review");
    Third->SetStartTime(At(2026, 11, 16, 14));
    Third->SetEndTime(At(2026, 11, 16, 15));
    Third->Store(false);
    return Master->GetidItem();
  }
  // A weekly series of Count from Start, an hour long; the master's id.
  int64_t StoreWeekly(TDateTime Start, int Count)
  {
    TTaskList List(DB());
    TTask* Master = List.AddNew();
    Master->SetStartTime(Start);
    // TDateTime counts in days, so 1.0 / 24 adds one hour.
    Master->SetEndTime(TDateTime(Start.Value() + 1.0 / 24));
    Master->SetTitle("Evening class");
    Master->Store(false);
    TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
    Rule.SetStartDate(Master->FStartTime);
    Rule.SetRepeatType(rtWeekly);
    Rule.SetOccurCount(Count);
    DB().StartTransaction(1);
    Rule.Store(true);
    Master->Store(true);
    DB().CommitTransaction(1);
    return Master->GetidItem();
  }
  // Repeating=2 marks an occurrence changed apart from its series. The query has no order, so it
  // suits a series with one such occurrence, as StoreSeries leaves it.
  int64_t ChangedOccurrence(int64_t idMaster)
  {
    return DB().ReadFieldAsInt64(
      QStringLiteral("select idTask from Tasks where idParent=%1 and Repeating=2").arg(idMaster));
  }
  QByteArray Export(TTaskList& Events, bool AsRequest)
  {
    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    TasksExportiCalToStream(Events, Stream, nullptr, false, nullptr, AsRequest);
    return Stream.data();
  }

  // Members are built in this order and destroyed in reverse, so the zone is set before the vault
  // opens and outlasts it.
  ScopedTimeZone Zone{"America/New_York"};
  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
};

TEST_F(iCalExportTest, ASeriesGoesOutOnceWithItsRuleAndItsChangedOccurrenceUnderItsUID)
{
  const int64_t ID = StoreSeries();
  TTaskList Events(DB());
  Events.LoadSerie(ID);
  ASSERT_EQ(Events.Count(), 4);
  const QList<QJsonObject> Rows = ReadByIcalendar(Export(Events, false));
  // Four tasks go in and two components come out: the master, whose rule also covers the unchanged
  // occurrences, and the moved one.
  ASSERT_EQ(Rows.size(), 2);
  const QString UID = QString::number(ID);
  EXPECT_EQ(Rows[0]["uid"].toString(), UID);
  EXPECT_EQ(Rows[0]["recurrence"].toString(), "");
  EXPECT_EQ(Rows[0]["start"].toString(), "20261102T150000Z");
  EXPECT_EQ(Rows[0]["end"].toString(), "20261102T160000Z");
  EXPECT_EQ(Rows[0]["rrule"].toString(), "FREQ=WEEKLY;COUNT=4;INTERVAL=1;BYDAY=MO");
  EXPECT_EQ(Rows[0]["alarms"].toInt(), 1);
  EXPECT_EQ(Rows[0]["prodid"].toString(), iCalObj::ZELKProdID);
  // The moved occurrence stands for 16 November at the series' 10:00.
  EXPECT_EQ(Rows[1]["uid"].toString(), UID);
  // The recurrence id keeps the slot the rule gives, 10:00 or 15:00Z, while the start is the new
  // time, 14:00 or 19:00Z. A reader needs the old slot to know which occurrence is replaced.
  EXPECT_EQ(Rows[1]["recurrence"].toString(), "20261116T150000Z");
  EXPECT_EQ(Rows[1]["start"].toString(), "20261116T190000Z");
  EXPECT_EQ(Rows[1]["rrule"].toString(), "");
  EXPECT_TRUE(Strings(Rows[0]["attendees"]).isEmpty()) << "attendees go only into invitations";
}

// A date deleted from a series goes out as its EXDATE, in the form of the series' start, and
// the changed occurrence after it still stands for its own day.
TEST_F(iCalExportTest, ADateDeletedFromASeriesGoesOutAsItsExcludedDate)
{
  const int64_t ID = StoreSeries();
  {
    TTaskList Serie(DB());
    Serie.LoadSerie(ID);
    ASSERT_EQ(Serie.Count(), 4);
    // Items(1) is 9 November, and tdtThis deletes that occurrence alone. The surrounding block
    // ends this list before the series is loaded again for the export.
    DeleteTask(Serie.Items(1), tdtThis, false, false);
  }
  TTaskList Events(DB());
  Events.LoadSerie(ID);
  const QByteArray Text = Export(Events, false);
  // The line breaks on both sides make this match a complete line, so a second date or another
  // parameter would fail it.
  EXPECT_TRUE(Text.contains("\r\nEXDATE;TZID=America/New_York:20261109T100000\r\n")) << Text.toStdString();
  const QList<QJsonObject> Rows = ReadByIcalendar(Text);
  ASSERT_EQ(Rows.size(), 2);
  EXPECT_EQ(Strings(Rows[0]["exdates"]), QStringList{"20261109T150000Z"});
  EXPECT_EQ(Rows[1]["recurrence"].toString(), "20261116T150000Z") << "the moved one still stands for its own day";
}

// An evening in New York is the next day in UTC: a rule naming Monday must be read against a
// start in New York time, or every occurrence lands on Sunday evening there. The series also
// keeps its time of day across the end of daylight-saving time (1 November 2026).
TEST_F(iCalExportTest, ARepeatingEveningGoesOutInItsZoneSoItsOccurrencesKeepTheirDay)
{
  struct TCase
  {
    TDateTime Start;
    QStringList Firsts;
  };
  // Both cases start on a Monday at 20:00. The first lies wholly in winter time, so each start is
  // 01:00Z of the next day. The second begins at UTC-4, giving 00:00Z on 27 October, and goes on
  // at UTC-5, giving 01:00Z from 3 November.
  const TCase Cases[] = {
    {At(2026, 11, 2, 20), {"20261103T010000Z", "20261110T010000Z", "20261117T010000Z"}},
    {At(2026, 10, 26, 20), {"20261027T000000Z", "20261103T010000Z", "20261110T010000Z"}},
  };
  for (const TCase& Case : Cases)
  {
    TTaskList Events(DB());
    Events.LoadSerie(StoreWeekly(Case.Start, 3));
    const QByteArray Text = Export(Events, false);
    const QList<QJsonObject> Rows = ReadByIcalendar(Text);
    ASSERT_EQ(Rows.size(), 1) << Text.toStdString();
    EXPECT_EQ(Rows[0]["rrule"].toString(), "FREQ=WEEKLY;COUNT=3;INTERVAL=1;BYDAY=MO");
    EXPECT_EQ(Strings(Rows[0]["firsts"]), Case.Firsts) << Text.toStdString();
    EXPECT_TRUE(Text.contains("DTSTART;TZID=America/New_York:" +
                              Case.Start.ToQDate().toString("yyyyMMdd").toLatin1() + "T200000\r\n"));
    EXPECT_EQ(Text.count("BEGIN:VTIMEZONE"), 1);

    // Our own reader takes the zoned start back as the same local time.
    iCalObj::TCalendar Document;
    // The data is set before the buffer is opened, because QBuffer ignores setData while it is
    // open.
    QBuffer Stream;
    Stream.setData(Text);
    Stream.open(QIODevice::ReadOnly);
    Document.Load(Stream);
    ASSERT_EQ(Document.FEvents.size(), 1u);
    EXPECT_EQ(Document.FEvents[0]->FStartTime, Case.Start);
  }

  // A single event is written in UTC as before.
  TTaskList Single(DB());
  TTask* Event = Single.AddNew();
  Event->SetStartTime(At(2026, 11, 2, 20));
  Event->SetEndTime(At(2026, 11, 2, 21));
  Event->Store(false);
  const QByteArray Text = Export(Single, false);
  EXPECT_TRUE(Text.contains("DTSTART:20261103T010000Z\r\n")) << Text.toStdString();
  EXPECT_FALSE(Text.contains("VTIMEZONE"));
}

TEST_F(iCalExportTest, AnInvitationCarriesTheAttendeesWithTheirRolesAndAnswers)
{
  const int64_t ID = StoreSeries();
  TTaskList Events(DB());
  // Only the master and the changed occurrence are loaded, by a comma-separated list of ids, so
  // the two rows match the two tasks one to one.
  Events.Load(QString::number(ID) + ',' + QString::number(ChangedOccurrence(ID)));
  const QList<QJsonObject> Rows = ReadByIcalendar(Export(Events, true));
  ASSERT_EQ(Rows.size(), 2);
  for (const QJsonObject& Row : Rows)
  {
    EXPECT_EQ(Row["uid"].toString(), QString::number(ID));
    // Bert was marked optional and so becomes OPT-PARTICIPANT; Anna was not and becomes
    // REQ-PARTICIPANT. The moved occurrence was never given attendees of its own here, yet has to
    // carry both.
    EXPECT_EQ(Strings(Row["attendees"]),
              (QStringList{"anna@example.com ACCEPTED REQ-PARTICIPANT", "bert@example.com TENTATIVE OPT-PARTICIPANT"}));
  }
  EXPECT_EQ(Rows[1]["recurrence"].toString(), "20261116T150000Z");
}

TEST_F(iCalExportTest, ToDosGoOutWithTheirDueDatesPrioritiesAndParents)
{
  TToDoList List(DB());
  TToDo* Parent = List.AddNew();
  Parent->SetTitle("Plan");
  Parent->SetDueDate(EncodeDate(2026, 12, 10));
  Parent->SetPriority(3);
  Parent->Store(false);
  TToDo* Child = List.AddNew();
  Child->SetTitle("Book rooms");
  // The parent was stored above, so its id exists by now; the export turns it into the parent UID
  // checked at the end.
  Child->FidParent = Parent->GetidItem();
  Child->SetStartTime(At(2026, 12, 7, 9));
  Child->SetDueDate(At(2026, 12, 8, 17, 30));
  Child->SetCompletion(50);
  Child->Store(false);

  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  ToDosExportiCalToStream(List, Stream, nullptr, nullptr, false);
  const QList<QJsonObject> Rows = ReadByIcalendar(Stream.data());
  ASSERT_EQ(Rows.size(), 2);
  EXPECT_EQ(Rows[0]["kind"].toString(), "VTODO");
  EXPECT_EQ(Rows[0]["uid"].toString(), QString::number(Parent->GetidItem()));
  // A due date at midnight goes out as a plain date. The child's 17:30 has a time of day and goes
  // out in UTC, five hours later.
  EXPECT_EQ(Rows[0]["end"].toString(), "20261210");
  EXPECT_EQ(Rows[1]["uid"].toString(), QString::number(Child->GetidItem()));
  EXPECT_EQ(Rows[1]["start"].toString(), "20261207T140000Z");
  EXPECT_EQ(Rows[1]["end"].toString(), "20261208T223000Z");
  iCalObj::TCalendar Document;
  // Writing left the buffer's position behind the text, so it goes back to the start for the
  // second reader.
  Stream.seek(0);
  Document.Load(Stream);
  ASSERT_EQ(Document.FToDos.size(), 2u);
  // The vault's priority 3 is iCalendar's 1, the highest there; the two scales run in opposite
  // directions.
  EXPECT_EQ(Document.FToDos[0]->FPriority, 1);
  EXPECT_EQ(Document.FToDos[1]->FParentUID, QString::number(Parent->GetidItem()));
  EXPECT_EQ(Document.FToDos[1]->FPercentComplete, 50);
}
}

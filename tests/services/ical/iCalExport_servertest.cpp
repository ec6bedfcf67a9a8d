#include "services/ical/iCalExport.h"

#include <QBuffer>
#include <QProcess>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "RadicaleServer.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/net/DavConnection.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDoList.h"
#include "services/caldav/CDCalendar.h"

using namespace ZelkTest;

namespace
{
TDateTime At(int Y, int M, int D, int H = 0, int N = 0)
{
  return EncodeDateTime(Y, M, D, H, N, 0, 0);
}

// Exports of the vault's events and to-dos are stored on Radicale, which refuses an invalid
// calendar object (a date where a time belongs, a DTEND beside a DURATION …), and read back by
// python3-icalendar. Each case leaves its text in test-artifacts/.
class iCalExportServerTest : public ::testing::Test
{
protected:
  iCalExportServerTest()
  {
    TCDCalendar Maker;
    Maker.SetUserName(QStringLiteral("alice"));
    Maker.SetPassword(QStringLiteral("wonder"));
    Maker.SetBaseURL(FServer.Url());
    FCollection = Maker.CreateCalendar(QStringLiteral("Exports"), 1, clNone)->FURL;
  }
  TDB& DB() { return FVault.DB(); }

  // PUTs the text as another client would; the server's answer (a refusal raises).
  long Put(const QString& Name, const QByteArray& Text)
  {
    WriteFile(ArtifactPath(QStringLiteral("ical-export/") + Name + QStringLiteral(".ics")), Text);
    TDavSettings Settings;
    Settings.UserName = QStringLiteral("alice");
    Settings.Password = QStringLiteral("wonder");
    TDavConnection Dav(Settings);
    return Dav
      .Request("PUT", FCollection + Name + QStringLiteral(".ics"), {"Content-Type: text/calendar; charset=utf-8"}, Text)
      .Status;
  }
  // python3-icalendar's reading: its exit code 0 and one line per VEVENT or VTODO.
  int Components(const QByteArray& Text)
  {
    QProcess Python;
    Python.start(QStringLiteral("/usr/bin/python3"),
                 {FixturePath(QStringLiteral("services/fixtures/ical_exchange.py")), QStringLiteral("read")});
    Python.write(Text);
    Python.closeWriteChannel();
    Python.waitForFinished(60000);
    EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
    return static_cast<int>(Python.readAllStandardOutput().count('\n'));
  }
  QByteArray Export(TTaskList& Events)
  {
    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    TasksExportiCalToStream(Events, Stream, nullptr, false, nullptr, false);
    return Stream.data();
  }
  TTask* NewEvent(TTaskList& List, const QString& Title, TDateTime Start, TDateTime End, bool AllDay)
  {
    TTask* Event = List.AddNew();
    Event->SetAllDay(AllDay);
    Event->SetStartTime(Start);
    Event->SetEndTime(End);
    Event->SetTitle(Title);
    return Event;
  }

  ScopedTimeZone FZone{"America/New_York"};
  TScopedAccessState FAccessState;
  TTestClock FClock;
  TModelTestVault FVault;
  RadicaleServer FServer;
  QString FCollection;
};

TEST_F(iCalExportServerTest, EveryKindOfEventAndToDoIsStoredByTheServerAndReadByIcalendar)
{
  TTaskList List(DB());
  // A timed event at midnight and its reminder at midnight before.
  TTask* Midnight = NewEvent(List, QStringLiteral("Midnight"), At(2026, 3, 1), At(2026, 3, 1, 1), false);
  Midnight->GetReminders().AddNew()->SetTime(At(2026, 2, 28));
  Midnight->Store(false);
  // A whole day with a reminder at the start of the day.
  TTask* Holiday = NewEvent(List, QStringLiteral("Holiday"), At(2026, 3, 2), At(2026, 3, 3), true);
  Holiday->GetReminders().AddNew()->SetTime(At(2026, 3, 2));
  Holiday->Store(false);
  // A weekly series across the change to daylight-saving time with a deleted and a moved date.
  TTask* Master = NewEvent(List, QStringLiteral("Weekly"), At(2026, 3, 2, 10), At(2026, 3, 2, 11), false);
  Master->Store(false);
  TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
  Rule.SetStartDate(Master->FStartTime);
  Rule.SetRepeatType(rtWeekly);
  Rule.SetOccurCount(5);
  DB().StartTransaction(1);
  Rule.Store(true);
  Master->Store(true);
  DB().CommitTransaction(1);
  {
    TTaskList Serie(DB());
    Serie.LoadSerie(Master->GetidItem());
    ASSERT_EQ(Serie.Count(), 5);
    Serie.Items(3)->SetStartTime(At(2026, 3, 23, 15));
    Serie.Items(3)->SetEndTime(At(2026, 3, 23, 16));
    Serie.Items(3)->Store(false);
    DeleteTask(Serie.Items(1), tdtThis, false, false);
  }

  // A series whose rule came from a file and is kept as it came: the last working day of the
  // month, which the repeat engine only approximates.
  TTask* LastDay = NewEvent(List, QStringLiteral("Last working day"), At(2026, 3, 31, 16), At(2026, 3, 31, 17), false);
  LastDay->Store(false);
  TTaskRepeatInfo& Monthly = LastDay->GetRepeatInfo();
  Monthly.SetStartDate(LastDay->FStartTime);
  Monthly.SetRepeatType(rtMonthly1);
  Monthly.SetOccurCount(3);
  LastDay->SetRepeatRuleText(QStringLiteral("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3"));
  DB().StartTransaction(1);
  Monthly.Store(true);
  LastDay->Store(true);
  DB().CommitTransaction(1);

  const struct
  {
    const char* Name;
    QString IDs;
    int64_t Serie;
    int Components;
  } Cases[] = {
    {"midnight", QString::number(Midnight->GetidItem()), 0, 1},
    {"holiday", QString::number(Holiday->GetidItem()), 0, 1},
    {"series", {}, Master->GetidItem(), 2},
    {"kept-rule", {}, LastDay->GetidItem(), 1},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList Events(DB());
    if (Case.IDs.isEmpty())
      Events.LoadSerie(Case.Serie);
    else
      Events.Load(Case.IDs);
    const QByteArray Text = Export(Events);
    EXPECT_EQ(Put(QString::fromLatin1(Case.Name), Text), 201) << Text.toStdString();
    EXPECT_EQ(Components(Text), Case.Components);
  }
  {
    TTaskList Events(DB());
    Events.LoadSerie(LastDay->GetidItem());
    EXPECT_TRUE(Export(Events).contains("\r\nRRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3\r\n"));
  }

  TToDoList ToDos(DB());
  TToDo* Due = ToDos.AddNew();
  Due->SetTitle("Due at midnight");
  Due->SetStartTime(At(2026, 3, 4, 9));
  Due->SetDueDate(At(2026, 3, 5));
  Due->Store(false);
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  ToDosExportiCalToStream(ToDos, Stream, nullptr, nullptr, false);
  EXPECT_EQ(Put(QStringLiteral("todo"), Stream.data()), 201) << Stream.data().toStdString();
  EXPECT_EQ(Components(Stream.data()), 1);
}
}

#include "CalendarEditorFixture.h"
#include "PlannerOccurrences.h"
#include "RadicaleServer.h"
#include "ScopedTimeZone.h"
#include "TestSupport.h"
#include "app/calendar/CalendarExchange.h"
#include "app/calendar/TasksForm.h"
#include "app/calendar/TasksSubForm.h"
#include "foundation/ui/NodeTree.h"
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/PlanItem.h"
#include "controls/planner/PlannerSource.h"
#include "controls/planner/WeekPlanner.h"
#include "model/items/SyncInfo.h"
#include "model/types/TaskOperations.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/CloudMerge.h"
#include "sync/cloud/EventsSync.h"

#include <QProcess>
#include <QRegularExpression>

// A CalDAV collection on radicale that another client (python3-caldav) fills, merged into the
// vault by the cloud profile's event run: the series with a left-out date and a moved occurrence
// and an event given by its duration show in the month and in the agenda at python3-recurring-
// ical-events' times with their ends; an event dragged in the planner and one deleted there reach the server at the
// next run.
namespace
{
class CalendarServerTest : public CalendarEditorTest
{
protected:
  explicit CalendarServerTest(const char* Zone = "Europe/Berlin") : FZone(Zone) {}
  void SetUp() override
  {
    SetUpSettings();
    TaskDate = TDateTime();
    OpenVault("server.zelk");
    TCDCalendar Root;
    Login(Root, Server.Url());
    FURL = CloudCollections::OpenSingleCollection(Root).URL;
    ASSERT_FALSE(FURL.isEmpty());
  }
  void TearDown() override
  {
    FForm.reset();
    TaskDate = TDateTime();
  }
  static void Login(TCDCalendar& Client, const QString& URL)
  {
    Client.SetUserName(QStringLiteral("alice"));
    Client.SetPassword(QStringLiteral("wonder"));
    Client.SetBaseURL(URL);
  }
  // The other client's command on the collection; its output lines.
  QStringList Peer(const QString& Command, const QString& Argument = {})
  {
    QProcess Process;
    QStringList Arguments{FixturePath("app/calendar/fixtures/caldav_planner.py"), FURL, "alice", "wonder", Command};
    if (!Argument.isEmpty())
      Arguments << Argument;
    Process.start(QStringLiteral("/usr/bin/python3"), Arguments);
    EXPECT_TRUE(Process.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
    EXPECT_TRUE(Process.waitForFinished(60000));
    EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString()
                                     << "(python3-caldav and python3-recurring-ical-events: scripts/install-deps)";
    return QString::fromUtf8(Process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  }
  // One run of the vault's events against the collection, deletions carried over.
  void Run()
  {
    TCDCalendar Client;
    Login(Client, FURL);
    TSyncInfoList Records(DB(), stOwnCloud);
    Records.Load(1, CloudEvents::SyncInfoDatabase);
    TCloudMergeSettings Settings;
    Settings.DeleteItems = true;
    Settings.ConfirmDeletions = [](const QString&, int, int) { return true; };
    FClock.Advance(2000);
    CloudEvents::TEventsSyncOptions Options;
    ASSERT_TRUE(CloudEvents::SyncEvents(DB(), Client, Records, {}, Options, Settings));
    FClock.Advance(2000);
    if (FView)
    {
      FView->UpdateData();
      Settle();
    }
  }
  // The month of March 2026 as the view shows it: "start end title" in UTC.
  QStringList March()
  {
    FForm->SetViewMode(Params::mCalendar);
    FView = qobject_cast<TTasksForm*>(FForm->ActiveForm());
    EXPECT_NE(FView, nullptr);
    FView->SetLayout(TTasksForm::lyMonth);
    FView->ShowDate(At(3, 1, 0, 0));
    Settle();
    QStringList Twice;
    QStringList Shown = PlannerOccurrences(*FView->MonthViewMP, At(3, 1, 0, 0), At(4, 1, 0, 0), Twice, true);
    EXPECT_TRUE(Twice.isEmpty()) << Twice.join(',').toStdString();
    Shown.sort();
    return Shown;
  }
  // The agenda of the week of Day: "start end title" in UTC, and the witness's occurrences in
  // the days it reads.
  QStringList Agenda(TDateTime Day, const QStringList& Witness, QStringList& Expected)
  {
    TTasksSubForm Agenda(*FForm);
    Agenda.resize(320, 700);
    Agenda.SetSideBarDate(Day);
    Agenda.UpdateData();
    Settle();
    QStringList Shown;
    Agenda.Tree()->Model().ForEachNode([&](TTreeNode& Node) {
      if (TBaseTask* Task = Agenda.TaskOf(&Node))
        Shown << UTCText(Task->FStartTime) + " " + UTCText(Task->FEndTime) + " " + Task->GetTitle();
    });
    Shown.sort();
    for (const QString& Occurrence : Witness)
      if (Occurrence.left(16) >= UTCText(Agenda.LoadStart()) && Occurrence.left(16) < UTCText(Agenda.LoadEnd()))
        Expected << Occurrence;
    return Shown;
  }
  // A local time as the witness writes it, in UTC.
  static QString UTCText(TDateTime Value)
  {
    const TDateTime At = LocalDateTimeToUTC(Value);
    return QDateTime(At.ToQDate(), At.ToQTime()).toString("yyyyMMdd'T'HHmmss'Z'");
  }
  // The other client's events put and expanded (the witness), one run, then the month and the
  // agenda of the weeks of AgendaDays compared with the witness.
  void PutRunAndCompare(std::initializer_list<int> AgendaDays, QStringList& Witness)
  {
    Peer("put");
    Witness = Peer("expand");
    ASSERT_EQ(Witness.size(), 6) << Witness.join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(Run());
    EXPECT_EQ(March(), InMarch(Witness));
    for (const int Day : AgendaDays)
    {
      QStringList Expected;
      const QStringList Shown = Agenda(At(3, Day, 0, 0), Witness, Expected);
      EXPECT_FALSE(Expected.isEmpty()) << Day;
      EXPECT_EQ(Shown, Expected) << Day;
    }
  }
  // The item of Title shown on Day of March dragged to Start–End in the planner; an occurrence
  // of a series moves alone.
  void Drag(const QString& Title, int Day, TDateTime Start, TDateTime End)
  {
    TSPPlanItem* Item = ShownItem(Title, Day);
    ASSERT_NE(Item, nullptr);
    FPrompt.ChoiceAnswers = {0};
    Item->SetStartTime(Start);
    Item->SetEndTime(End);
    Item->Save();
    Settle();
  }
  TSPPlanItem* ShownItem(const QString& Title, int Day)
  {
    for (int I = 0; I < FView->Source().Count(); ++I)
      if (TSPPlanItem* Item = FView->Source().Items(I);
          Item->Title() == Title && Item->StartTime().ToQDate().day() == Day)
        return Item;
    ADD_FAILURE() << "no " << Title.toStdString() << " on " << Day;
    return nullptr;
  }
  static QStringList InMarch(const QStringList& Occurrences)
  {
    QStringList Result;
    for (const QString& Occurrence : Occurrences)
      if (Occurrence.startsWith("202603"))
        Result << Occurrence;
    return Result;
  }

  // The computer's zone; the peer's events are Berlin's.
  ScopedTimeZone FZone;
  RadicaleServer Server;
  QString FURL;
  QPointer<TTasksForm> FView;
};

TEST_F(CalendarServerTest, AnotherClientsEventsShowAtTheirTimesAndDragsAndDeletionsReachTheServer)
{
  QStringList Witness;
  ASSERT_NO_FATAL_FAILURE(PutRunAndCompare({9, 23}, Witness));

  // Lunch dragged a day on in the planner, an hour later, and the series' 9 March occurrence
  // dragged alone to 11:00 (Berlin, as the times the test gives).
  ASSERT_NO_FATAL_FAILURE(Drag("Lunch", 12, At(3, 13, 16, 0), At(3, 13, 17, 30)));
  ASSERT_NO_FATAL_FAILURE(Drag("Standup", 9, At(3, 9, 11, 0), At(3, 9, 11, 30)));
  ASSERT_NO_FATAL_FAILURE(Run());
  const QStringList Moved = Peer("expand");
  EXPECT_TRUE(Moved.contains("20260313T150000Z 20260313T163000Z Lunch")) << Moved.join('\n').toStdString();
  EXPECT_TRUE(Moved.contains("20260309T100000Z 20260309T103000Z Standup")) << Moved.join('\n').toStdString();
  EXPECT_EQ(March(), InMarch(Moved));

  // Lunch deleted in the calendar is gone from the server after the next run.
  TSPPlanItem* Shown = ShownItem("Lunch", 13);
  ASSERT_NE(Shown, nullptr);
  FView->MonthViewMP->AddToSelected(Shown);
  FPrompt.MessageAnswers = {IDYES};
  FView->DeleteSelected();
  Settle();
  ASSERT_NO_FATAL_FAILURE(Run());
  const QStringList Left = Peer("expand");
  EXPECT_FALSE(Left.join('\n').contains("Lunch")) << Left.join('\n').toStdString();
  EXPECT_EQ(Left.size(), 5);
}

// A computer in another zone than the series' (Berlin's): each occurrence shows at the time
// Berlin's clock gives it, across both zones' daylight-saving changes (New York's on 8 March,
// Berlin's on 29 March), and when the series goes up again none of those occurrences is written
// back as a changed one.
class CalendarServerZoneTest : public CalendarServerTest, public ::testing::WithParamInterface<const char*>
{
protected:
  CalendarServerZoneTest() : CalendarServerTest(GetParam()) {}
};

TEST_P(CalendarServerZoneTest, ASeriesOfAnotherZoneKeepsItsOwnClockThereAndBack)
{
  QStringList Witness;
  ASSERT_NO_FATAL_FAILURE(PutRunAndCompare({9, 30}, Witness));

  // The 9 March occurrence moved an hour on alone: the series goes up with that change only.
  TSPPlanItem* Standup = ShownItem("Standup", 9);
  ASSERT_NE(Standup, nullptr);
  const TDateTime Start = Standup->StartTime() + 1.0 / 24;
  const TDateTime End = Standup->EndTime() + 1.0 / 24;
  ASSERT_NO_FATAL_FAILURE(Drag("Standup", 9, Start, End));
  ASSERT_NO_FATAL_FAILURE(Run());
  EXPECT_EQ(Peer("components"), QStringList({"lunch@example.org 1", "standup@example.org 3"}));
  QStringList Expected = Witness;
  Expected.replaceInStrings(QRegularExpression("^20260309T.* Standup$"),
                            UTCText(Start) + " " + UTCText(End) + " Standup");
  Expected.sort();
  EXPECT_EQ(Peer("expand"), Expected);
  EXPECT_EQ(March(), InMarch(Expected));
}

INSTANTIATE_TEST_SUITE_P(ComputerZones, CalendarServerZoneTest, ::testing::Values("UTC", "America/New_York"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                           return std::string(Info.param).substr(0, std::string(Info.param).find('/'));
                         });

// The events File > Export writes are each taken by the server as a resource of their own.
TEST_F(CalendarServerTest, TheServerTakesEachExportedEventAsItIs)
{
  Peer("put");
  ASSERT_NO_FATAL_FAILURE(Run());
  March();
  auto* Commands = FForm->findChild<TCalendarExchangeCommands*>("CalendarExchangeCommands");
  ASSERT_NE(Commands, nullptr);
  TempDir Dir;
  const QString File = Dir.File("march.ics");
  Commands->OnChooseFile = [&File](bool, const QString&, const QString&) { return File; };
  Commands->UpdateActions();
  Commands->FileExpTasksiCalMI->trigger();
  const QStringList Answers = Peer("raw", File);
  ASSERT_EQ(Answers.size(), 2) << "the series once, and Lunch";
  for (const QString& Status : Answers)
    EXPECT_TRUE(Status.startsWith('2')) << Status.toStdString();
}
}  // namespace

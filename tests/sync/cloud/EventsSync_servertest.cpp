#include <gtest/gtest.h>

#include <QProcess>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <utility>
#include <thread>

#include "DamageCases.h"
#include "DavAsked.h"
#include "DavRun.h"
#include "EventSeries.h"
#include "LoopbackRequestServer.h"
#include "ModelTestVault.h"
#include "RadicaleServer.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/ManualResetEvent.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/SyncInfo.h"
#include "model/types/Reminder.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/EventsSync.h"

using namespace ZelkTest;
using namespace CloudEvents;

// Vaults that share one CalDAV collection of a Radicale server the test starts, with another
// client changing it between and during their runs.
namespace
{
constexpr int32_t Profile = 11;

TDateTime Day(int Y, int M, int D, int H = 0, int Min = 0)
{
  return EncodeDateTime(Y, M, D, H, Min, 0, 0);
}

using TRun = TDavRun;

using TEventsRunRequests = TDavRunRequests;

class EventsSyncTest : public ::testing::Test
{
protected:
  EventsSyncTest() : Clock(QDateTime(QDate(2021, 6, 15), QTime(9, 41)))
  {
    TCDCalendar Root;
    Login(Root);
    URL = CloudCollections::OpenSingleCollection(Root).URL;
  }

  void Login(TCDCalendar& Client, const QString& At = {})
  {
    Client.SetUserName(QStringLiteral("alice"));
    Client.SetPassword(QStringLiteral("wonder"));
    Client.SetBaseURL(At.isEmpty() ? Server.Url() : At);
  }

  // One run of the vault against the collection.
  TRun Run(TModelTestVault& Vault, bool DeleteItems = true, bool Confirm = true,
           std::function<void(const QString&)> OnLog = {}, bool NewCollection = false)
  {
    TRun Result;
    TCDCalendar Client;
    // Through the relay when there is one: the server's answers as it hands them on.
    Login(Client, Via ? Via->Url(QUrl(URL).path()) : URL);
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, SyncInfoDatabase);
    TCloudMergeSettings Settings = Result.Settings(DeleteItems, Confirm, std::move(OnLog));
    Settings.Cancelled = [this] { return Cancel.IsSet(); };
    // Clock moves on so that every run's edits are later than the last run's records.
    Clock.Advance(2000);
    TEventsSyncOptions Options{1, NewCollection, &Cancel};
    Options.DaysBefore = Options.DaysAfter = WindowDays;
    QString NewToken;
    if (UseTokens)
    {
      Options.SyncToken = Tokens[&Vault];
      Options.NewSyncToken = &NewToken;
    }
    Result.Take([&] { return SyncEvents(Vault.DB(), Client, Records, {}, Options, Settings); });
    // Kept as the profile keeps it: only after a run that passed.
    if (UseTokens && Result.Ended)
      Tokens[&Vault] = NewToken;
    return Result;
  }

  // One run of the vault through a relay, and what it asked of the server.
  std::pair<TRun, TEventsRunRequests> RunSeen(TModelTestVault& Vault)
  {
    Via = std::make_unique<LoopbackRequestServer>(Server.Port());
    TRun Result = Run(Vault);
    TEventsRunRequests Asked(*Via);
    Via.reset();
    return {std::move(Result), std::move(Asked)};
  }

  TTask* Add(TModelTestVault& Vault, const QString& Title, int Hour = 10)
  {
    Lists.push_back(std::make_unique<TTaskList>(Vault.DB()));
    TTask* Task = Lists.back()->AddNew();
    Task->SetStartTime(Day(2021, 6, 21, Hour));
    Task->SetEndTime(Day(2021, 6, 21, Hour + 1));
    Task->SetTitle(Title);
    Task->Store(false);
    Clock.Advance(1000);
    return Task;
  }
  struct TShown
  {
    TDateTime FStartTime;
    QString FLocation;
    QString FText;
  };
  // The live events of the vault by title.
  static std::map<QString, TShown> Events(TModelTestVault& Vault)
  {
    TTaskList List(Vault.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    std::map<QString, TShown> Result;
    for (int I = 0; I < List.Count(); ++I)
    {
      const TTask& Task = *List.Items(I);
      Result[Task.GetTitle()] = {Task.FStartTime, Task.FLocation, Task.FText};
    }
    return Result;
  }
  // Edits the stored event of that title.
  void Edit(TModelTestVault& Vault, const QString& Title, const std::function<void(TTask&)>& Change)
  {
    TTaskList List(Vault.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == Title)
      {
        Clock.Advance(1000);
        Change(*List.Items(I));
        List.Items(I)->Store(false);
        return;
      }
    ADD_FAILURE() << "no event " << Title.toStdString();
  }
  // Moves the event of that title to the trash.
  void Trash(TModelTestVault& Vault, const QString& Title)
  {
    TTaskList List(Vault.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == Title)
        List.MoveToTrash(List.Items(I), false);
    Clock.Advance(1000);
  }
  // A run during which, once its listing is merged and before its stores, another client sets
  // the description of the resource of that title.
  TRun RunRacedAtStore(TModelTestVault& Vault, const QString& Title, const QString& Description, bool& Raced)
  {
    Raced = false;
    return Run(Vault, true, true, [&](const QString& Line) {
      if (Raced || !Line.startsWith(QStringLiteral("StoreWDEvents")))
        return;
      Raced = true;
      Peer([&](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
        Events.at(Title)->SetDescription(Description);
        Events.at(Title)->Store(false);
      });
    });
  }
  // Another client's view of the collection: its events by title.
  void Peer(const std::function<void(TCDCalendar&, std::map<QString, TCDEvent*>&)>& Work)
  {
    TCDCalendar Client;
    Login(Client, URL);
    Client.LoadEvents(TDateTime(), 1, 50);
    std::map<QString, TCDEvent*> ByTitle;
    for (const auto& Item : Client.Events())
      ByTitle[Item->FTitle] = static_cast<TCDEvent*>(Item.get());
    Work(Client, ByTitle);
  }

  // Another client's command on the collection (fixtures/caldav_peer.py); its output lines.
  QStringList Python(const QStringList& Command)
  {
    QProcess Process;
    Process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{FixturePath("sync/cloud/fixtures/caldav_peer.py"), URL, "alice", "wonder"} + Command);
    EXPECT_TRUE(Process.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
    EXPECT_TRUE(Process.waitForFinished(60000));
    EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
    return QString::fromUtf8(Process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  }

  // The run's records of a vault, as text: what a run that stores nothing leaves as it was.
  static QStringList RecordsOf(TModelTestVault& Vault)
  {
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, SyncInfoDatabase);
    QStringList Result;
    for (int I = 0; I < Records.Count(); ++I)
      Result << QStringLiteral("%1 %2 %3 %4")
                  .arg(Records.Get(I)->FidRecord)
                  .arg(Records.Get(I)->FidLocalRecord)
                  .arg(Records.Get(I)->FHash)
                  .arg(Records.Get(I)->FIDStr);
    Result.sort();
    return Result;
  }

  RadicaleServer Server;
  // Runs go through it while it is set.
  std::unique_ptr<LoopbackRequestServer> Via;
  TManualResetEvent Cancel;
  int32_t WindowDays = DefaultWindowDays;
  // Runs ask the collection what changed since each vault's last run.
  bool UseTokens = false;
  std::map<TModelTestVault*, QString> Tokens;
  TScopedAccessState AccessState;
  TTestClock Clock;
  QString URL;
  TModelTestVault A, B;
  std::vector<std::unique_ptr<TTaskList>> Lists;
};

TEST_F(EventsSyncTest, EventsTravelBothWaysAndEditsOfDifferentValuesAreBothKept)
{
  Add(A, QStringLiteral("Dentist"), 9);
  Add(A, QStringLiteral("Lunch"), 12);
  Add(B, QStringLiteral("Gym"), 18);
  ASSERT_TRUE(Run(A).Ended);
  const TRun FirstB = Run(B);
  ASSERT_TRUE(FirstB.Ended) << FirstB.Error.toStdString();
  ASSERT_TRUE(Run(A).Ended);
  for (TModelTestVault* Vault : {&A, &B})
  {
    const auto Shown = Events(*Vault);
    EXPECT_EQ(Shown.size(), 3u);
    ASSERT_TRUE(Shown.count(QStringLiteral("Gym")));
    EXPECT_EQ(Shown.at(QStringLiteral("Gym")).FStartTime, Day(2021, 6, 21, 18));
  }

  Edit(A, QStringLiteral("Lunch"), [](TTask& T) { T.SetLocation(QStringLiteral("Canteen")); });
  Edit(B, QStringLiteral("Lunch"), [](TTask& T) { T.SetText(QStringLiteral("bring the slides")); });
  ASSERT_TRUE(Run(A).Ended);
  const TRun Both = Run(B);
  ASSERT_TRUE(Both.Ended) << Both.Error.toStdString();
  EXPECT_EQ(Both.Count(TCloudChange::Conflict), 0);
  ASSERT_TRUE(Run(A).Ended);
  for (TModelTestVault* Vault : {&A, &B})
  {
    const auto Shown = Events(*Vault);
    ASSERT_TRUE(Shown.count(QStringLiteral("Lunch")));
    EXPECT_EQ(Shown.at(QStringLiteral("Lunch")).FLocation, QStringLiteral("Canteen"));
    EXPECT_EQ(Shown.at(QStringLiteral("Lunch")).FText, QStringLiteral("bring the slides"));
  }

  // The same value on both sides: one is kept and the conflict is listed.
  Edit(A, QStringLiteral("Dentist"), [](TTask& T) { T.SetLocation(QStringLiteral("Main street")); });
  Edit(B, QStringLiteral("Dentist"), [](TTask& T) { T.SetLocation(QStringLiteral("Station road")); });
  ASSERT_TRUE(Run(A).Ended);
  const TRun Clash = Run(B);
  ASSERT_TRUE(Clash.Ended);
  EXPECT_EQ(Clash.Count(TCloudChange::Conflict), 1);
  ASSERT_TRUE(Run(A).Ended);
  EXPECT_EQ(Events(A).at(QStringLiteral("Dentist")).FLocation, Events(B).at(QStringLiteral("Dentist")).FLocation);
}

// One value changed in both vaults: the later edit wins in both, and the losing one stays in
// the history of the event of the vault whose run found the conflict, whichever side lost there.
TEST_F(EventsSyncTest, TheLosingVersionOfAConflictStaysInTheEventsHistory)
{
  struct TCase
  {
    const char* Name;
    bool CloudLater;  // the other vault's version reached the cloud after this vault's edit
    int Hour;
  };
  for (const TCase& Case : {TCase{"this vault's edit later", false, 9}, TCase{"the cloud's edit later", true, 11}})
  {
    SCOPED_TRACE(Case.Name);
    TModelTestVault First, Second;
    const QString Title = QString::fromUtf8(Case.Name);
    Add(First, Title, Case.Hour);
    ASSERT_TRUE(Run(First).Ended);
    ASSERT_TRUE(Run(Second).Ended);
    const QString Cloud = QStringLiteral("Main street"), Here = QStringLiteral("Station road");
    const auto EditFirst = [&] { Edit(First, Title, [&](TTask& T) { T.SetLocation(Cloud); }); };
    const auto EditSecond = [&] { Edit(Second, Title, [&](TTask& T) { T.SetLocation(Here); }); };
    // The cloud's version is as late as the run that stored it.
    if (Case.CloudLater)
    {
      EditSecond();
      EditFirst();
      ASSERT_TRUE(Run(First).Ended);
    }
    else
    {
      EditFirst();
      ASSERT_TRUE(Run(First).Ended);
      EditSecond();
    }
    const TRun Clash = Run(Second);
    ASSERT_TRUE(Clash.Ended) << Clash.Error.toStdString();
    EXPECT_EQ(Clash.Count(TCloudChange::Conflict), 1);
    const QString Winner = Case.CloudLater ? Cloud : Here, Loser = Case.CloudLater ? Here : Cloud;
    ASSERT_TRUE(Run(First).Ended);
    EXPECT_EQ(Events(First).at(Title).FLocation, Winner);
    TTaskList List(Second.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    int64_t id = 0;
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == Title)
        id = List.Items(I)->FidItem;
    EXPECT_EQ(Second.DB().ReadFieldAsInteger(
                "select count(*) from HistTaskView where idTask=:P0 and Location='" + Loser + "'", id),
              1)
      << "the losing version is kept";
    EXPECT_EQ(Second.DB().ReadFieldAsInteger(
                "select count(*) from HistTaskView where idTask=:P0 and Location='" + Winner + "'", id),
              0)
      << "the version shown is no earlier version";
    EXPECT_EQ(Events(Second).at(Title).FLocation, Winner);
  }
}

TEST_F(EventsSyncTest, AnotherClientsEditKeepsItsOwnLinesAndItsDeletionSendsTheEventToTheTrash)
{
  Add(A, QStringLiteral("Standup"));
  const int64_t Doomed = Add(A, QStringLiteral("Retro"), 15)->FidItem;
  ASSERT_TRUE(Run(A).Ended);
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    TCDEvent* Standup = Events.at(QStringLiteral("Standup"));
    Standup->CustomFields() << QStringLiteral("X-OTHER:theirs");
    Standup->SetLocation(QStringLiteral("Room 2"));
    Standup->Store(false);
    Events.at(QStringLiteral("Retro"))->Delete(false);
  });
  const TRun After = Run(A);
  ASSERT_TRUE(After.Ended) << After.Error.toStdString();
  EXPECT_EQ(Events(A).at(QStringLiteral("Standup")).FLocation, QStringLiteral("Room 2"));
  EXPECT_EQ(Events(A).count(QStringLiteral("Retro")), 0u);
  EXPECT_NE(A.DB().ReadFieldAsInteger("select Status from Tasks where idTask=:P0", Doomed), 0) << "in the trash";

  Edit(A, QStringLiteral("Standup"), [](TTask& T) { T.SetTitle(QStringLiteral("Standup, short")); });
  ASSERT_TRUE(Run(A).Ended);
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    ASSERT_TRUE(Events.count(QStringLiteral("Standup, short")));
    EXPECT_TRUE(Events.at(QStringLiteral("Standup, short"))->CustomFields().contains(QStringLiteral("X-OTHER:theirs")));
  });
}

TEST_F(EventsSyncTest, AnEmptiedCollectionDeletesNothingAndManyDeletionsAreAskedFirst)
{
  for (int I = 0; I < 30; ++I)
    Add(A, QStringLiteral("Event %1").arg(I), I % 12 + 8);
  ASSERT_TRUE(Run(A).Ended);
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    for (auto& [Title, Event] : Events)
      Event->Delete(false);
  });
  const TRun Emptied = Run(A);
  EXPECT_FALSE(Emptied.Ended);
  EXPECT_EQ(Events(A).size(), 30u) << "an empty collection is no evidence";

  // Not all gone: 29 go only once the user agrees.
  Run(B);
  Add(B, QStringLiteral("Kept"));
  ASSERT_TRUE(Run(B).Ended);
  const TRun No = Run(A, true, false);
  EXPECT_EQ(No.Asked, 30) << No.Error.toStdString();
  EXPECT_EQ(Events(A).size(), 30u);
  const TRun Yes = Run(A, true, true);
  EXPECT_TRUE(Yes.Ended) << Yes.Error.toStdString();
  EXPECT_EQ(Events(A).size(), 1u);
  EXPECT_EQ(A.DB().ReadFieldAsInteger("select count(*) from Tasks where Status<>0"), 30) << "in the trash";
}

TEST_F(EventsSyncTest, AStoreRefusedAsStaleIsMergedWithTheNewVersionAndSentAgain)
{
  Add(A, QStringLiteral("Review"));
  ASSERT_TRUE(Run(A).Ended);
  Edit(A, QStringLiteral("Review"), [](TTask& T) { T.SetLocation(QStringLiteral("Here")); });
  // Between our listing and our store another client changes the same resource.
  bool Raced = false;
  const TRun Racing = RunRacedAtStore(A, QStringLiteral("Review"), QStringLiteral("agenda attached"), Raced);
  ASSERT_TRUE(Racing.Ended) << Racing.Error.toStdString();
  EXPECT_TRUE(Raced);
  EXPECT_TRUE(Racing.Log.filter(QStringLiteral("StaleEvents 1")).size() == 1) << Racing.Log.join('|').toStdString();
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    EXPECT_EQ(Events.at(QStringLiteral("Review"))->FLocation, QStringLiteral("Here"));
    EXPECT_EQ(Events.at(QStringLiteral("Review"))->FDescription, QStringLiteral("agenda attached"));
  });
  EXPECT_EQ(Events(A).at(QStringLiteral("Review")).FText, QStringLiteral("agenda attached"));
}

TEST_F(EventsSyncTest, ADeletionRacedByAnotherClientsEditKeepsTheEditedEventOnBothSides)
{
  Add(A, QStringLiteral("Review"));
  Add(A, QStringLiteral("Planning"), 14);
  ASSERT_TRUE(Run(A).Ended);
  Trash(A, QStringLiteral("Review"));
  // Between our listing and our DELETE another client edits the resource: its edit wins.
  bool Raced = false;
  const TRun Racing = RunRacedAtStore(A, QStringLiteral("Review"), QStringLiteral("moved to Friday"), Raced);
  ASSERT_TRUE(Racing.Ended) << Racing.Error.toStdString();
  ASSERT_TRUE(Raced);
  EXPECT_EQ(Racing.Count(TCloudChange::Conflict), 1) << Racing.Log.join('|').toStdString();
  for (const TCloudChange& Change : Racing.Changes)
  {
    if (Change.What != TCloudChange::Added)
    {
      EXPECT_EQ(Change.Title, QStringLiteral("Review")) << "a report names the event";
    }
  }
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    ASSERT_EQ(Events.count(QStringLiteral("Review")), 1u) << "another client's change is never deleted";
    EXPECT_EQ(Events.at(QStringLiteral("Review"))->FDescription, QStringLiteral("moved to Friday"));
    EXPECT_EQ(Events.count(QStringLiteral("Planning")), 1u);
  });
  const auto Shown = Events(A);
  ASSERT_EQ(Shown.count(QStringLiteral("Review")), 1u) << "downloaded again with the change";
  EXPECT_EQ(Shown.at(QStringLiteral("Review")).FText, QStringLiteral("moved to Friday"));

  // Settled: the next runs neither delete it nor copy it again.
  ASSERT_TRUE(Run(A).Ended);
  EXPECT_EQ(Events(A).size(), 2u);
  ASSERT_TRUE(Run(B).Ended);
  EXPECT_EQ(Events(B).count(QStringLiteral("Review")), 1u);

  // Unraced, the same deletion leaves the cloud.
  Trash(A, QStringLiteral("Review"));
  const TRun Quiet = Run(A);
  ASSERT_TRUE(Quiet.Ended) << Quiet.Error.toStdString();
  EXPECT_EQ(Quiet.Count(TCloudChange::Conflict), 0);
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) { EXPECT_EQ(Events.count(QStringLiteral("Review")), 0u); });
}

TEST_F(EventsSyncTest, ASeriesTravelsWithItsExceptionsAndTakesAnotherClientsRemoval)
{
  TTaskList List(A.DB());
  const int64_t Master = StoreWeeklySeries(A.DB(), List, QStringLiteral("Weekly"));
  Clock.Advance(1000);
  const QStringList Sent = SeriesLines(A.DB(), Master);
  ASSERT_TRUE(Run(A).Ended);
  const TRun Down = Run(B);
  ASSERT_TRUE(Down.Ended) << Down.Error.toStdString();
  TTaskList Arrived(B.DB());
  Arrived.LoadAccount(1, TDateTime(), TDateTime());
  ASSERT_GT(Arrived.Count(), 0);
  EXPECT_EQ(SeriesLines(B.DB(), Arrived.Items(0)->FidParent), Sent);
  EXPECT_EQ(Arrived.Count(), Sent.size()) << "one row per occurrence, nothing twice";

  // Another client drops the third occurrence.
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    TCDEvent* Series = Events.at(QStringLiteral("Weekly"));
    Series->AddRemovalException(EncodeDate(2021, 7, 19));
    Series->Store(false);
  });
  const TRun Removal = Run(A);
  ASSERT_TRUE(Removal.Ended) << Removal.Error.toStdString();
  QStringList Expected = Sent;
  Expected.removeAll(QStringLiteral("2021-07-19 10:00 Weekly"));
  ASSERT_EQ(Expected.size(), Sent.size() - 1);
  EXPECT_EQ(SeriesLines(A.DB(), Master), Expected);
  ASSERT_TRUE(Run(B).Ended);
  EXPECT_EQ(SeriesLines(B.DB(), Arrived.Items(0)->FidParent), Expected);
}

TEST_F(EventsSyncTest, SeriesThatCameDownAreNotSentBackUnlessAnOccurrenceChangesHere)
{
  Python({"add", "peer-1", "Yoga"});
  Python({"add", "peer-2", "Pilates"});
  // The clock runs on its own during the run, as a real one does: the rows a store writes one
  // after the other carry different times.
  TRun Down;
  {
    std::atomic<bool> Done{false};
    std::thread Ticking([&] {
      while (!Done)
      {
        Clock.Advance(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
    Down = Run(A);
    Done = true;
    Ticking.join();
  }
  ASSERT_TRUE(Down.Ended) << Down.Error.toStdString();
  ASSERT_EQ(Down.Count(TCloudChange::Added), 2);
  const TRun Quiet = Run(A);
  ASSERT_TRUE(Quiet.Ended) << Quiet.Error.toStdString();
  EXPECT_EQ(Quiet.Count(TCloudChange::Changed), 0) << "nothing changed on either side";

  // An occurrence moved here on its own is still a change of its series.
  {
    TTaskList List(A.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    TTask* Occurrence = nullptr;
    for (int I = 0; I < List.Count() && !Occurrence; ++I)
      if (TTask* Task = List.Items(I); Task->GetTitle() == u"Yoga" && Task->FidParent != Task->FidItem)
        Occurrence = Task;
    ASSERT_NE(Occurrence, nullptr);
    Occurrence->SetLocation(QStringLiteral("Park"));
    Occurrence->Store(false);
  }
  Clock.Advance(1000);
  const TRun Moved = Run(A);
  ASSERT_TRUE(Moved.Ended) << Moved.Error.toStdString();
  ASSERT_EQ(Moved.Count(TCloudChange::Changed), 1);
  EXPECT_EQ(Moved.Changes.front().Title, QStringLiteral("Yoga"));
  EXPECT_TRUE(Moved.Changes.front().InCloud);
}

TEST_F(EventsSyncTest, ACollectionMadeAnewIsNoEvidenceAndItsEventsArePairedAgainBySpanAndTitle)
{
  Add(A, QStringLiteral("Dentist"), 9);
  Add(A, QStringLiteral("Lunch"), 12);
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_TRUE(Run(B).Ended);
  // Another client deletes the collection; the next run makes it again, empty.
  {
    TCDCalendar Client;
    Login(Client, URL);
    Client.DeleteCalendar();
    TCDCalendar Root;
    Login(Root);
    const CloudCollections::TOpenedCollection Again = CloudCollections::OpenSingleCollection(Root);
    ASSERT_TRUE(Again.Created);
    URL = Again.URL;
  }
  const TRun Anew = Run(A, true, true, {}, true);
  ASSERT_TRUE(Anew.Ended) << Anew.Error.toStdString();
  EXPECT_EQ(Anew.Count(TCloudChange::Deleted), 0);
  EXPECT_EQ(Events(A).size(), 2u);
  const TRun Other = Run(B, true, true, {}, true);
  ASSERT_TRUE(Other.Ended) << Other.Error.toStdString();
  EXPECT_EQ(Events(B).size(), 2u) << "paired with A's, not fetched a second time";
  Peer([](TCDCalendar& Client, std::map<QString, TCDEvent*>& Events) {
    EXPECT_EQ(Client.Events().size(), 2u);
    EXPECT_EQ(Events.size(), 2u);
  });
}

TEST_F(EventsSyncTest, AnotherClientsSeriesKeepsItsLinesAndOccurrencesWhenRetitledHere)
{
  Python({"add", "peer-1", "Yoga"});
  const QStringList Before = Python({"show", "Yoga"});
  ASSERT_TRUE(Before.contains("occurrences 8")) << Before.join('|').toStdString();
  ASSERT_TRUE(Run(A).Ended);
  TTaskList Series(A.DB());
  Series.LoadAccount(1, TDateTime(), TDateTime());
  EXPECT_EQ(Series.Count(), 8) << "ten days less two";

  // Right after it came: another value changed on each side merges without a conflict.
  Python({"retitle", "Yoga", "Yoga, inside"});
  Edit(A, QStringLiteral("Yoga"), [](TTask& T) { T.SetLocation(QStringLiteral("Park")); });
  const TRun Merged = Run(A);
  ASSERT_TRUE(Merged.Ended) << Merged.Error.toStdString();
  EXPECT_EQ(Merged.Count(TCloudChange::Conflict), 0);
  ASSERT_EQ(Events(A).count(QStringLiteral("Yoga, inside")), 1u);
  EXPECT_EQ(Events(A).at(QStringLiteral("Yoga, inside")).FLocation, QStringLiteral("Park"));

  Edit(A, QStringLiteral("Yoga, inside"), [](TTask& T) { T.SetTitle(QStringLiteral("Yoga, outside")); });
  const TRun Retitled = Run(A);
  ASSERT_TRUE(Retitled.Ended) << Retitled.Error.toStdString();
  const QStringList After = Python({"show", "Yoga, outside"});
  for (const char* Line : {"attendee True", "geo True", "x-other True", "occurrences 8"})
    EXPECT_TRUE(After.contains(QLatin1String(Line))) << Line << ": " << After.join('|').toStdString();
}

TEST_F(EventsSyncTest, AnotherClientsEditsDeletionsAndNewEventsBetweenRunsArriveAndTheVaultsOwnValuesReadThere)
{
  Add(A, QStringLiteral("Dentist"), 9);
  Add(A, QStringLiteral("Lunch"), 12);
  Edit(A, QStringLiteral("Dentist"), [](TTask& T) {
    T.SetPriority(2);
    T.SetTags(QStringLiteral("health"));
    T.SetExclusive(true);
  });
  ASSERT_TRUE(Run(A).Ended);
  const QStringList Read = Python({"show", "Dentist"});
  for (const char* Line : {"X-ZELK-PRIORITY 2", "X-ZELK-TAGS health", "X-ZELK-EXCLUSIVE 1"})
    EXPECT_TRUE(Read.contains(QLatin1String(Line))) << Line << ": " << Read.join('|').toStdString();

  Python({"retitle", "Dentist", "Dentist, moved"});
  Python({"delete", "Lunch"});
  Python({"add", "peer-2", "Yoga"});
  const TRun After = Run(A);
  ASSERT_TRUE(After.Ended) << After.Error.toStdString();
  const auto Shown = Events(A);
  EXPECT_EQ(Shown.count(QStringLiteral("Dentist, moved")), 1u);
  EXPECT_EQ(Shown.count(QStringLiteral("Dentist")), 0u);
  EXPECT_EQ(Shown.count(QStringLiteral("Lunch")), 0u);
  EXPECT_EQ(Shown.count(QStringLiteral("Yoga")), 1u);
  EXPECT_EQ(A.DB().ReadFieldAsInteger("select count(*) from Tasks where Status<>0"), 1) << "Lunch in the trash";
}

TEST_F(EventsSyncTest, AHostileResourceWithThousandsOfAlarmsArrivesWithABoundedNumber)
{
  Peer([](TCDCalendar& Client, std::map<QString, TCDEvent*>&) {
    TCDEvent* Event = Client.NewEvent();
    Event->SetTitle(QStringLiteral("Noisy"));
    Event->SetStartTime(Day(2021, 6, 22, 9));
    Event->SetEndTime(Day(2021, 6, 22, 10));
    for (int I = 0; I < 3000; ++I)
    {
      TCDReminder Alarm;
      Alarm.FPeriodsCount = -(I + 1);
      Event->AddReminder(Alarm);
    }
    Event->Store(false);
  });
  const TRun Down = Run(A);
  ASSERT_TRUE(Down.Ended) << Down.Error.toStdString();
  TTaskList List(A.DB());
  List.LoadAccount(1, TDateTime(), TDateTime());
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Items(0)->GetReminders().Count(), MaxReminders);
}


// Another client changed the event's text and this vault its location; the resource then
// arrives damaged (in the server's answer, or damaged in the server's own store, which makes
// the server fail the listing). The run reports it, deletes nothing, overwrites nothing on
// either side; once mended, both changes meet.
TEST_F(EventsSyncTest, ADamagedResourceIsReportedAndNothingIsDeletedOrOverwritten)
{
  const TTestLanguage Language({}, {{4364, "T4364 %s"}});
  for (const TDamageCase& Case : DamageCases("END:VEVENT"))
  {
    SCOPED_TRACE(Case.Name);
    const QString Title = QStringLiteral("Dentist ") + QString::fromUtf8(Case.Name);
    TModelTestVault Vault;
    Add(Vault, Title);
    Add(Vault, QStringLiteral("Lunch ") + QString::fromUtf8(Case.Name), 12);
    ASSERT_TRUE(Run(Vault).Ended);
    const auto Before = Events(Vault);
    QString File;
    Peer([&](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
      Events.at(Title)->SetDescription(QStringLiteral("bring the x-rays"));
      Events.at(Title)->Store(false);
      File = Events.at(Title)->FHRef.section(u'/', -1);
    });
    Edit(Vault, Title, [](TTask& T) { T.SetLocation(QStringLiteral("Main street")); });
    const QStringList Records = RecordsOf(Vault);

    const QString Stored = Server.StorageFolder(QUrl(URL).path()) + File;
    const QByteArray Whole = ReadFile(Stored);
    if (Case.InStore)
      WriteFile(Stored, Case.Damage(Whole));
    else
    {
      Via = std::make_unique<LoopbackRequestServer>(Server.Port());
      Via->SetRelayRewrite([&](const TLoopbackRequest& Request, const QByteArray& Body) {
        return Request.Method == "REPORT" ? DamageResource(Body, Title, Case.Damage) : Body;
      });
    }
    const TRun Damaged = Run(Vault);
    Via.reset();
    EXPECT_TRUE(Damaged.Raised || Damaged.Count(TCloudChange::Failed) == 1)
      << "reported: " << Damaged.Log.join('|').toStdString();
    if (!Damaged.Raised)
    {
      EXPECT_EQ(Damaged.Changes.front().Title, Title);
      EXPECT_TRUE(Damaged.Changes.front().Detail.startsWith(QStringLiteral("T4364 ")));
      EXPECT_TRUE(Damaged.Changes.front().Detail.contains(File)) << Damaged.Changes.front().Detail.toStdString();
    }
    EXPECT_EQ(Damaged.Count(TCloudChange::Deleted), 0);
    const auto After = Events(Vault);
    ASSERT_EQ(After.size(), Before.size()) << "nothing deleted";
    EXPECT_EQ(After.at(Title).FLocation, QStringLiteral("Main street"));
    EXPECT_EQ(After.at(Title).FText, QString()) << "nothing of the damaged text taken";
    EXPECT_EQ(After.at(Title).FStartTime, Before.at(Title).FStartTime);
    EXPECT_EQ(RecordsOf(Vault), Records) << "the records wait for the mend";
    if (Case.InStore)
      WriteFile(Stored, Whole);
    Peer([&](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
      ASSERT_EQ(Events.count(Title), 1u);
      EXPECT_EQ(Events.at(Title)->FDescription, QStringLiteral("bring the x-rays")) << "not overwritten";
      EXPECT_EQ(Events.at(Title)->FLocation, QString());
    });

    // Mended: both changes meet, on both sides.
    const TRun Mended = Run(Vault);
    ASSERT_TRUE(Mended.Ended) << Mended.Error.toStdString();
    EXPECT_EQ(Mended.Count(TCloudChange::Failed), 0);
    EXPECT_EQ(Events(Vault).at(Title).FText, QStringLiteral("bring the x-rays"));
    EXPECT_EQ(Events(Vault).at(Title).FLocation, QStringLiteral("Main street"));
    Peer([&](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
      EXPECT_EQ(Events.at(Title)->FLocation, QStringLiteral("Main street"));
    });
  }
}

// A store the server answers with an error of its own: the edit stays here and unsent, the run
// says so, and the next run sends it; a vault that joined meanwhile takes it from there.
TEST_F(EventsSyncTest, AnEditTheServerRefusesToStoreStaysAndGoesUpWithTheNextRun)
{
  Add(A, QStringLiteral("Review"));
  Add(A, QStringLiteral("Planning"), 14);
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_TRUE(Run(B).Ended);
  Edit(A, QStringLiteral("Review"), [](TTask& T) { T.SetLocation(QStringLiteral("Room 5")); });
  Add(A, QStringLiteral("Retro"), 16);
  Via = std::make_unique<LoopbackRequestServer>(Server.Port());
  Via->SetRelayAnswer([](const TLoopbackRequest& Request) {
    return Request.Method == "PUT" && !Request.Body.contains("SUMMARY:Retro")
             ? LoopbackRequestServer::Response("500 Internal Server Error", "disk full")
             : QByteArray();
  });
  const TRun Refused = Run(A);
  Via.reset();
  ASSERT_TRUE(Refused.Ended) << Refused.Error.toStdString();
  ASSERT_EQ(Refused.Count(TCloudChange::Failed), 1) << Refused.Log.join('|').toStdString();
  EXPECT_TRUE(Refused.Changes.back().Detail.contains(QStringLiteral("500")));
  EXPECT_EQ(Events(A).at(QStringLiteral("Review")).FLocation, QStringLiteral("Room 5")) << "the edit stays";

  TModelTestVault H;
  ASSERT_TRUE(Run(H).Ended);
  EXPECT_EQ(Events(H).count(QStringLiteral("Retro")), 1u) << "the stores that went through count";
  const TRun Again = Run(A);
  ASSERT_TRUE(Again.Ended) << Again.Error.toStdString();
  EXPECT_EQ(Again.Count(TCloudChange::Failed), 0);
  for (TModelTestVault* Vault : {&B, &H, &A})
  {
    ASSERT_TRUE(Run(*Vault).Ended);
    const auto Shown = Events(*Vault);
    EXPECT_EQ(Shown.size(), 3u);
    EXPECT_EQ(Shown.at(QStringLiteral("Review")).FLocation, QStringLiteral("Room 5"));
  }
}

// A cancel while the server holds its answer (the download of another client's change, or the
// store of this vault's edit) ends the run at once, before the answer came, and commits
// nothing; the next run carries both changes.
TEST_F(EventsSyncTest, ACancelDuringASlowAnswerEndsTheRunAtOnceAndStoresNothing)
{
  for (const char* Name : {"REPORT", "PUT"})
  {
    SCOPED_TRACE(Name);
    const QByteArray Method(Name);
    TModelTestVault Vault;
    const QString Title = QStringLiteral("Review ") + QString::fromLatin1(Method);
    Add(Vault, Title);
    Add(Vault, QStringLiteral("Planning ") + QString::fromLatin1(Method), 14);
    ASSERT_TRUE(Run(Vault).Ended);
    Peer([&](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
      Events.at(Title)->SetDescription(QStringLiteral("agenda attached"));
      Events.at(Title)->Store(false);
    });
    Edit(Vault, QStringLiteral("Planning ") + QString::fromLatin1(Method),
         [](TTask& T) { T.SetLocation(QStringLiteral("Room 5")); });
    const QStringList Records = RecordsOf(Vault);
    const auto Before = Events(Vault);

    // The server answers only after the run is over (or the relay ends).
    std::atomic<bool> Answered{false};
    Via = std::make_unique<LoopbackRequestServer>(Server.Port(),
                                                  [&](const TLoopbackRequest& Request, const std::atomic<bool>& Stop) {
                                                    if (Request.Method != Method)
                                                      return;
                                                    Cancel.Set();
                                                    for (int Waited = 0; !Stop && Waited < 600; ++Waited)
                                                      std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                                    Answered = true;
                                                  });
    const TRun Cancelled = Run(Vault);
    EXPECT_FALSE(Answered) << "the run did not wait for the answer";
    Via.reset();
    Cancel.Reset();
    EXPECT_FALSE(Cancelled.Ended);
    EXPECT_FALSE(Cancelled.Raised) << Cancelled.Error.toStdString();
    EXPECT_EQ(RecordsOf(Vault), Records);
    const auto After = Events(Vault);
    ASSERT_EQ(After.size(), Before.size());
    EXPECT_EQ(After.at(Title).FText, QString()) << "the download is not half taken";

    const TRun Next = Run(Vault);
    ASSERT_TRUE(Next.Ended) << Next.Error.toStdString();
    EXPECT_EQ(Events(Vault).at(Title).FText, QStringLiteral("agenda attached"));
    Peer([&](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
      EXPECT_EQ(Events.at(QStringLiteral("Planning ") + QString::fromLatin1(Method))->FLocation,
                QStringLiteral("Room 5"));
    });
  }
}

// With a window of 30 days around today (2021-06-15), events outside it that were never synced
// stay where they are; a synced event another client moves far away carries its move and stays.
TEST_F(EventsSyncTest, OnlyEventsInTheDateWindowStartToSyncAndOneMovedOutOfItStays)
{
  WindowDays = 30;
  Add(A, QStringLiteral("Inside"));
  TTaskList List(A.DB());
  TTask* Old = List.AddNew();
  Old->SetStartTime(Day(2020, 1, 10, 9));
  Old->SetEndTime(Day(2020, 1, 10, 10));
  Old->SetTitle(QStringLiteral("Last year"));
  Old->Store(false);
  Peer([](TCDCalendar& Client, std::map<QString, TCDEvent*>&) {
    for (const auto& [Title, Start] :
         {std::pair{"Far ahead", Day(2030, 1, 1, 9)}, std::pair{"Soon", Day(2021, 7, 1, 9)}})
    {
      TCDEvent* Event = Client.NewEvent();
      Event->SetTitle(QString::fromUtf8(Title));
      Event->SetStartTime(Start);
      Event->SetEndTime(Start + 1.0 / 24);
      Event->Store(false);
    }
  });
  const TRun First = Run(A);
  ASSERT_TRUE(First.Ended) << First.Error.toStdString();
  const auto Shown = Events(A);
  EXPECT_EQ(Shown.count(QStringLiteral("Soon")), 1u);
  EXPECT_EQ(Shown.count(QStringLiteral("Far ahead")), 0u) << "outside the window";
  EXPECT_EQ(Shown.count(QStringLiteral("Last year")), 1u) << "stays here";
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    EXPECT_EQ(Events.count(QStringLiteral("Inside")), 1u);
    EXPECT_EQ(Events.count(QStringLiteral("Last year")), 0u) << "not sent";
    EXPECT_EQ(Events.count(QStringLiteral("Far ahead")), 1u) << "not deleted";
  });

  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    Events.at(QStringLiteral("Inside"))->SetStartTime(Day(2031, 1, 1, 9));
    Events.at(QStringLiteral("Inside"))->SetEndTime(Day(2031, 1, 1, 10));
    Events.at(QStringLiteral("Inside"))->Store(false);
  });
  const TRun Moved = Run(A);
  ASSERT_TRUE(Moved.Ended) << Moved.Error.toStdString();
  EXPECT_EQ(Moved.Count(TCloudChange::Deleted), 0);
  ASSERT_EQ(Events(A).count(QStringLiteral("Inside")), 1u) << "moved out of the window, not deleted";
  EXPECT_EQ(Events(A).at(QStringLiteral("Inside")).FStartTime, Day(2031, 1, 1, 9));
  const TRun Again = Run(A);
  ASSERT_TRUE(Again.Ended) << Again.Error.toStdString();
  EXPECT_EQ(Events(A).count(QStringLiteral("Inside")), 1u);
  Peer(
    [](TCDCalendar&, std::map<QString, TCDEvent*>& Events) { EXPECT_EQ(Events.count(QStringLiteral("Inside")), 1u); });
}

// Another client moves the resource to a new name in the collection (WebDAV MOVE): the event
// stays the same event, neither deleted nor made anew, and its next edit goes to the new name.
TEST_F(EventsSyncTest, AnEventAnotherClientMovesToANewNameStaysTheSameEvent)
{
  const int64_t id = Add(A, QStringLiteral("Dentist"))->FidItem;
  Add(A, QStringLiteral("Lunch"), 12);
  ASSERT_TRUE(Run(A).Ended);
  Peer([&](TCDCalendar& Client, std::map<QString, TCDEvent*>& Events) {
    const QString From = Events.at(QStringLiteral("Dentist"))->FHRef.section(u'/', -1);
    Client.Connection().Request("MOVE", URL + From, {"Destination: " + (URL + "moved-away.ics").toUtf8()});
  });
  const TRun Moved = Run(A);
  ASSERT_TRUE(Moved.Ended) << Moved.Error.toStdString();
  EXPECT_EQ(Moved.Count(TCloudChange::Deleted), 0) << Moved.Log.join('|').toStdString();
  EXPECT_EQ(Moved.Count(TCloudChange::Added), 0);
  EXPECT_EQ(A.DB().ReadFieldAsInteger("select count(*) from Tasks where Status<>0"), 0) << "nothing in the trash";
  EXPECT_EQ(A.DB().ReadFieldAsInteger("select count(*) from Tasks where Status=0 and idTask=:P0", id), 1);
  EXPECT_EQ(Events(A).size(), 2u);

  Edit(A, QStringLiteral("Dentist"), [](TTask& T) { T.SetLocation(QStringLiteral("Main street")); });
  ASSERT_TRUE(Run(A).Ended);
  Peer([](TCDCalendar& Client, std::map<QString, TCDEvent*>& Events) {
    EXPECT_EQ(Client.Events().size(), 2u);
    ASSERT_EQ(Events.count(QStringLiteral("Dentist")), 1u);
    EXPECT_EQ(Events.at(QStringLiteral("Dentist"))->FLocation, QStringLiteral("Main street"));
    EXPECT_TRUE(Events.at(QStringLiteral("Dentist"))->FHRef.endsWith(QStringLiteral("moved-away.ics")));
  });
}

// The collection's listing arrives cut short (a proxy or a server that stops mid-answer): the
// resources it no longer names are no evidence, nothing is deleted, and the next whole listing
// finds everything as it was.
TEST_F(EventsSyncTest, AListingCutOnTheWayDeletesNothing)
{
  for (int I = 0; I < 6; ++I)
    Add(A, QStringLiteral("Event %1").arg(I), I + 8);
  ASSERT_TRUE(Run(A).Ended);
  Via = std::make_unique<LoopbackRequestServer>(Server.Port());
  Via->SetRelayRewrite([](const TLoopbackRequest& Request, const QByteArray& Body) {
    const bool Listing = Request.Method == "PROPFIND" || Request.Body.contains("sync-collection");
    return Listing && Body.count("<response") > 3 ? Body.left(Body.size() / 2) : Body;
  });
  const TRun Cut = Run(A);
  Via.reset();
  EXPECT_TRUE(Cut.Raised) << "reported: " << Cut.Log.join('|').toStdString();
  EXPECT_EQ(Cut.Count(TCloudChange::Deleted), 0);
  EXPECT_EQ(Events(A).size(), 6u) << "nothing deleted";
  EXPECT_EQ(A.DB().ReadFieldAsInteger("select count(*) from Tasks where Status<>0"), 0);
  const TRun Whole = Run(A);
  ASSERT_TRUE(Whole.Ended) << Whole.Error.toStdString();
  EXPECT_EQ(Events(A).size(), 6u);
  Peer([](TCDCalendar& Client, std::map<QString, TCDEvent*>&) { EXPECT_EQ(Client.Events().size(), 6u); });
}
}


// After a run, the next asks the collection only what changed since: another client's edit,
// deletion and new series arrive, an event edited here that the answer does not name goes up in
// place, and the events nobody changed are neither listed nor read. The other vault, told the
// same way, ends with every change.
TEST_F(EventsSyncTest, ARunAsksOnlyWhatChangedSinceTheLastAndTheRecordsStandForTheRest)
{
  UseTokens = true;
  for (const char* Title : {"Dentist", "Gym", "Yoga", "Swim"})
    Add(A, QString::fromLatin1(Title), 8 + static_cast<int>(Events(A).size()));
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_TRUE(Run(B).Ended);
  ASSERT_FALSE(Tokens[&A].isEmpty()) << "Radicale keeps sync tokens";
  QString Swim;
  Peer([&](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    Swim = Events.at(QStringLiteral("Swim"))->FHRef.section(u'/', -1);
    Events.at(QStringLiteral("Gym"))->SetLocation(QStringLiteral("Hall 2"));
    Events.at(QStringLiteral("Gym"))->Store(false);
    Events.at(QStringLiteral("Yoga"))->Delete(false);
  });
  Python({"add", "peer-1", "Chess"});
  Edit(A, QStringLiteral("Dentist"), [](TTask& Task) { Task.SetLocation(QStringLiteral("Room 5")); });
  const QStringList Before = RecordsOf(A);

  const auto [Told, Asked] = RunSeen(A);
  ASSERT_TRUE(Told.Ended) << Told.Error.toStdString();
  EXPECT_EQ(Asked.Reports, 1);
  EXPECT_EQ(Asked.Listings, 0) << "the collection is not listed";
  EXPECT_FALSE(Asked.Read.contains(Swim)) << "an event nobody changed is not read";
  const auto Shown = Events(A);
  EXPECT_EQ(Shown.at(QStringLiteral("Gym")).FLocation, QStringLiteral("Hall 2"));
  EXPECT_EQ(Shown.count(QStringLiteral("Yoga")), 0u);
  EXPECT_EQ(Shown.count(QStringLiteral("Chess")), 1u);
  EXPECT_EQ(Shown.at(QStringLiteral("Dentist")).FLocation, QStringLiteral("Room 5"));
  EXPECT_EQ(A.DB().ReadFieldAsInteger("select count(*) from Tasks where Status<>0 and Title='Yoga'"), 1) << "in the trash";
  EXPECT_EQ(RecordsOf(A).filter(Swim.section(u'.', 0, 0)), Before.filter(Swim.section(u'.', 0, 0)));
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    EXPECT_EQ(Events.at(QStringLiteral("Dentist"))->FLocation, QStringLiteral("Room 5"));
  });

  ASSERT_TRUE(Run(B).Ended);
  const auto Other = Events(B);
  EXPECT_EQ(Other.at(QStringLiteral("Dentist")).FLocation, QStringLiteral("Room 5"));
  EXPECT_EQ(Other.at(QStringLiteral("Gym")).FLocation, QStringLiteral("Hall 2"));
  EXPECT_EQ(Other.count(QStringLiteral("Yoga")), 0u);
  EXPECT_EQ(Other.count(QStringLiteral("Chess")), 1u);
  EXPECT_EQ(Other.count(QStringLiteral("Swim")), 1u);
}

// When the changes cannot be asked for, the collection is listed whole, as before, and nothing
// is taken for deleted: a token the server does not know (another server's, or one it dropped),
// and a record of an older version that does not keep its resource's address.
TEST_F(EventsSyncTest, WithoutAUsableTokenOrAddressesTheCollectionIsListedWholeAndNothingIsLost)
{
  UseTokens = true;
  const std::pair<const char*, std::function<void()>> Cases[] = {
    {"unknown token", [&] { Tokens[&A] = QStringLiteral("http://radicale.org/ns/sync/0123456789abcdef"); }},
    {"record without address",
     [&] {
       TSyncInfoList Records(A.DB(), stOwnCloud);
       Records.Load(Profile, SyncInfoDatabase);
       Records.Get(0)->SetID2Str(QString());
       Records.Get(0)->SetLastChanged(Records.Get(0)->FLastChanged);
       Records.Store(false, false);
     }},
  };
  for (int I = 0; I < 3; ++I)
    Add(A, QStringLiteral("Event %1").arg(I), I + 8);
  ASSERT_TRUE(Run(A).Ended);
  int Round = 0;
  for (const auto& [Name, Spoil] : Cases)
  {
    SCOPED_TRACE(Name);
    Spoil();
    const QString Place = QStringLiteral("Hall %1").arg(++Round);
    Peer([&](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
      Events.at(QStringLiteral("Event 1"))->SetLocation(Place);
      Events.at(QStringLiteral("Event 1"))->Store(false);
    });
    const auto [Whole, Asked] = RunSeen(A);
    ASSERT_TRUE(Whole.Ended) << Whole.Error.toStdString();
    EXPECT_EQ(Asked.Listings, 1);
    EXPECT_EQ(Whole.Count(TCloudChange::Deleted), 0);
    EXPECT_EQ(Events(A).size(), 3u);
    EXPECT_EQ(Events(A).at(QStringLiteral("Event 1")).FLocation, Place);
    // The next run is told again.
    const auto [Told, Again] = RunSeen(A);
    ASSERT_TRUE(Told.Ended);
    EXPECT_EQ(Again.Listings, 0);
  }
}

// The token a run keeps is the one its report answered with, before its own stores: another
// client's edit made while the run stores is told by the next run's report, not lost between
// the two.
TEST_F(EventsSyncTest, AnotherClientsEditMadeWhileARunStoresIsToldToTheNextRun)
{
  UseTokens = true;
  Add(A, QStringLiteral("Review"));
  Add(A, QStringLiteral("Planning"), 14);
  ASSERT_TRUE(Run(A).Ended);
  Edit(A, QStringLiteral("Planning"), [](TTask& Task) { Task.SetLocation(QStringLiteral("Room 2")); });
  bool Raced = false;
  const TRun Racing = RunRacedAtStore(A, QStringLiteral("Review"), QStringLiteral("agenda attached"), Raced);
  ASSERT_TRUE(Racing.Ended) << Racing.Error.toStdString();
  ASSERT_TRUE(Raced);
  EXPECT_EQ(Events(A).at(QStringLiteral("Review")).FText, QString());

  const auto [Next, Asked] = RunSeen(A);
  ASSERT_TRUE(Next.Ended) << Next.Error.toStdString();
  EXPECT_EQ(Asked.Listings, 0);
  EXPECT_EQ(Events(A).at(QStringLiteral("Review")).FText, QStringLiteral("agenda attached"));
  EXPECT_EQ(Events(A).at(QStringLiteral("Planning")).FLocation, QStringLiteral("Room 2"));
}

// A resource that the collection names as changed and that arrives damaged is asked for again
// by the next run, until it comes whole: another client's edit of it is not left behind a newer
// token.
TEST_F(EventsSyncTest, AChangedResourceThatArrivesDamagedIsAskedForAgainByTheNextRun)
{
  UseTokens = true;
  const TTestLanguage Language({}, {{4364, "T4364 %s"}});
  Add(A, QStringLiteral("Dentist"));
  Add(A, QStringLiteral("Lunch"), 12);
  ASSERT_TRUE(Run(A).Ended);
  Peer([](TCDCalendar&, std::map<QString, TCDEvent*>& Events) {
    Events.at(QStringLiteral("Dentist"))->SetDescription(QStringLiteral("bring the x-rays"));
    Events.at(QStringLiteral("Dentist"))->Store(false);
  });
  Via = std::make_unique<LoopbackRequestServer>(Server.Port());
  Via->SetRelayRewrite([](const TLoopbackRequest& Request, const QByteArray& Body) {
    return Request.Method == "REPORT" ? DamageResource(Body, QStringLiteral("Dentist"), DamageCases("END:VEVENT")[0].Damage)
                                      : Body;
  });
  for (int Damaged = 0; Damaged < 2; ++Damaged)
  {
    const TRun Cut = Run(A);
    EXPECT_EQ(Cut.Count(TCloudChange::Failed), 1) << "reported at every run: " << Cut.Log.join('|').toStdString();
  }
  Via.reset();
  const TRun Whole = Run(A);
  ASSERT_TRUE(Whole.Ended) << Whole.Error.toStdString();
  EXPECT_EQ(Whole.Count(TCloudChange::Failed), 0);
  EXPECT_EQ(Events(A).at(QStringLiteral("Dentist")).FText, QStringLiteral("bring the x-rays"));
}

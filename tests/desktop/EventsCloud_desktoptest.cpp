#include "FirebirdTools.h"
#include "VaultDesktop.h"

#include <QProcess>

#include "CloudServer.h"

// Calendar events carried by the cloud service, as a user meets them, with apache2 and Radicale
// on loopback standing in for the service: a new account's wizard has Calendar ticked and its
// run makes the collection; another CalDAV client adds a series there and Sync now brings it,
// its counts shown in the status bar;
// the place of that event changed on both sides opens the list of the run's conflicts as the
// program starts, which the keyboard closes, and this vault's losing place stays in the history.
namespace
{
class EventsCloudOnDesktop : public TVaultDesktop
{
protected:
  // The service's calendar path of the account's collection, once the wizard's run made it.
  QString Collection() const
  {
    const QString Path = Server.CollectionPath(ZelkTest::TApacheDavServer::TypistUser(), "Brackenfold");
    return Path.isEmpty() ? QString() : Server.Url("/zelk/remote.php/caldav" + Path);
  }
  // Another CalDAV client's command on the collection (tests/sync/cloud/fixtures/caldav_peer.py);
  // what it printed.
  QString Peer(const QStringList& Command) const { return PeerAt(Collection(), Command); }
  QString PeerAt(const QString& URL, const QStringList& Command) const { return CalDavPeer(URL, Command); }
  // How many calendar downloads (REPORT) the service answered.
  int Reports()
  {
    int Count = 0;
    for (const auto& Line : Server.Files().AccessLog())
      Count += Line.Method == "REPORT" && Line.Path.startsWith("/zelk/remote.php/caldav/") && Line.Status == 207;
    return Count;
  }
  // How many times the service listed the account's calendars.
  int Listings()
  {
    int Count = 0;
    for (const auto& Line : Server.Files().AccessLog())
      Count += Line.Method == "PROPFIND" && Line.Path.startsWith("/zelk/remote.php/caldav/") && Line.Status == 207;
    return Count;
  }
  std::string Requested()
  {
    QString Lines;
    for (const auto& Line : Server.Files().AccessLog())
      Lines += QString::fromLatin1(Line.Method) + ' ' + Line.Path + ' ' + QString::number(Line.Status) + '\n';
    return Lines.toStdString();
  }
  // File > ZELK Cloud > Sync now: the item after Sign out.
  void SyncNow()
  {
    Keys("alt+f Down Right");
    Pause(500);
    Keys("Down Return");
  }
  QString Vault() const { return DataFolder() + "test.zelk"; }

  // A member, so that the run at the program's end still finds it when a step failed.
  ZelkTest::TCloudServer Server;
};
}  // namespace

TEST_F(EventsCloudOnDesktop, CalendarTickedInTheWizardSyncsEventsAndAConflictOpensTheList)
{
  // Passwords (6) and the calendar (1), the cloud service on Server.
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  ASSERT_NO_FATAL_FAILURE(SetSetting("Options", "EnabledModules", "16"));
  ASSERT_NO_FATAL_FAILURE(SetSetting("Backup", "ZCServer", Server.Url("/")));
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());

  // File > ZELK Cloud..., Create an account: the wizard, its kinds on the second page.
  const QStringList NoRuns = CloudRuns();
  ASSERT_NO_FATAL_FAILURE(
    OpenCloudWizard(ZelkTest::TApacheDavServer::TypistUser(), ZelkTest::TApacheDavServer::TypistPassword()));
  // The kinds this build offers are all ticked and the first, Calendar, has the keyboard: it is
  // unticked and ticked again, and Passwords is left out.
  Keys("space");
  Pause(300);
  Shot("calendar-unticked");
  Keys("space Tab space");
  Pause(300);
  Shot("calendar-ticked");
  Keys("Return");
  Pause(500);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";
  // The wizard's own run makes the collection.
  ASSERT_TRUE(WaitWhileWorking([&] { return !Collection().isEmpty(); })) << "the wizard's run made no collection";
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(NoRuns, "the wizard's run"));

  // Another client adds a series; Sync now brings it.
  Peer({"add", "peer-1", "Yoga"});
  const int Before = Reports();
  const QStringList RunsBefore = CloudRuns();
  SyncNow();
  ASSERT_TRUE(WaitWhileWorking([&] { return Reports() > Before; })) << "Sync now fetched nothing";
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(RunsBefore, "Sync now"));
  // The status bar keeps the run's counts for a while after it ended.
  Shot("synced-counts");
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlValue(Vault(), "select count(*) from Tasks where Title='Yoga' and Status=0;"), "8")
    << "ten days less two";

  // The place set here while the program was closed, and by the other client.
  const auto Local = ZelkTest::Isql(Vault(), "update Tasks set Location='Room 5', LastChanged=current_timestamp "
                                             "where Title='Yoga' and idTask=idParent; commit;");
  ASSERT_EQ(Local.ExitCode, 0) << Local.Output.toStdString();
  Peer({"locate", "Yoga", "Hall 2"});
  // The profile runs as the program starts: its list of conflicts opens over the main window.
  const QStringList RunsBeforeStart = CloudRuns();
  ASSERT_NO_FATAL_FAILURE(StartVault());
  const TWindow Conflicts = WaitForActiveWindowNamed("Conflicts of");
  if (Conflicts.isEmpty())
  {
    EndVault();
    FAIL() << "no list of conflicts; " << Requested();
  }
  Pause(800);
  Shot("conflicts");
  ASSERT_NO_FATAL_FAILURE(ShrinkThenMaximise(Conflicts));
  Keys("Tab Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() != Conflicts; })) << "the list stays open";
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(RunsBeforeStart, "the start's run"));
  Shot("after-conflicts");
  ASSERT_TRUE(EndVault());
  // The other client's place is the later one; this vault's stays in the event's history.
  EXPECT_EQ(ZelkTest::IsqlValue(Vault(), "select Location from Tasks where Title='Yoga' and idTask=idParent;"),
            "Hall 2");
  EXPECT_EQ(ZelkTest::IsqlValue(Vault(), "select count(*) from HistTasks where Location='Room 5';"), "1");
}

TEST_F(EventsCloudOnDesktop, WithoutTheProgramsOwnAccountEachCalendarIsACollectionOfItsOwn)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  ASSERT_NO_FATAL_FAILURE(SetSetting("Options", "EnabledModules", "16"));
  ASSERT_NO_FATAL_FAILURE(SetSetting("Backup", "ZCServer", Server.Url("/")));
  // The account already holds a calendar another client made, with a series in it.
  const QString Work = PeerAt(Server.Url("/zelk/remote.php/caldav/"), {"makecalendar", "Work"});
  ASSERT_FALSE(Work.isEmpty());
  PeerAt(Work, {"add", "peer-1", "Standup"});
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());

  // The wizard's kinds: Calendar kept, Passwords and the program's own calendar account left out.
  const QStringList NoRuns = CloudRuns();
  ASSERT_NO_FATAL_FAILURE(FinishCloudWizardWithoutOwnAccount());
  const auto Synced = [&](const QString& Name) {
    return ZelkTest::IsqlValue(Vault(), "select count(*) from Calendars where Name='" + Name + "' and idAccount<>1;") ==
           "1";
  };
  ASSERT_TRUE(WaitWhileWorking([&] { return Reports() > 0; })) << "the wizard's run fetched nothing";
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(NoRuns, "the wizard's run"));
  // The calendar module's side panel lists the cloud's calendar.
  Keys("ctrl+1");
  Pause(1500);
  Shot("calendar-of-the-cloud");

  // Renamed by the other client: Sync now renames it here, and the side panel shows it.
  PeerAt(Work, {"rename", "Office"});
  const int Before = Listings();
  // Sync now from the passwords view's File menu.
  Keys("ctrl+6");
  Pause(1000);
  const QStringList RunsBefore = CloudRuns();
  SyncNow();
  ASSERT_TRUE(WaitWhileWorking([&] { return Listings() > Before; })) << "Sync now listed no calendars";
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(RunsBefore, "Sync now"));
  Keys("ctrl+1");
  Pause(1500);
  Shot("renamed");
  ASSERT_TRUE(EndVault());
  EXPECT_TRUE(Synced("Office")) << Requested();
  EXPECT_EQ(ZelkTest::IsqlValue(Vault(), "select count(*) from Tasks T join Calendars C on C.idCalendar=T.Calendar "
                                         "where C.Name='Office' and T.Title='Standup' and T.Status=0;"),
            "8")
    << "ten days less two";
  EXPECT_TRUE(Server.CollectionPath(ZelkTest::TApacheDavServer::TypistUser(), "Brackenfold").isEmpty())
    << "no single collection is made";
}

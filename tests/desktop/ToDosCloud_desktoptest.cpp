#include "FirebirdTools.h"
#include "VaultDesktop.h"

#include "CloudServer.h"

#include <QUrl>

// A sub-to-do carried by the cloud service from one computer to another, both used as a user
// uses them, with apache2 and Radicale on loopback standing in for the service: in the first a
// to-do and a sub-to-do are typed in the to-do module, a new account's wizard has To-dos ticked
// and Sync now sends them; the second signs in to the same account and shows the sub-to-do under
// its parent in its to-do module.
namespace
{
class ToDosCloudOnDesktop : public TVaultDesktop
{
protected:
  // The test vault with to-dos (2) and passwords (6) offered, its cloud service on Server, the
  // to-do module shown.
  void StartOnToDos() { StartOnCloudModule("26", 2, Server.Url("/")); }
  // The requests to the service's calendars that ended so: "METHOD path status".
  QStringList CalendarRequests(const QString& Method)
  {
    QStringList Lines;
    for (const auto& Line : Server.Files().AccessLog())
      if (Line.Path.startsWith("/zelk/remote.php/caldav") && QString::fromLatin1(Line.Method) == Method)
        Lines << QString::fromLatin1(Line.Method) + ' ' + Line.Path + ' ' + QString::number(Line.Status);
    return Lines;
  }
  std::string Requested()
  {
    QString Lines;
    for (const auto& Line : Server.Files().AccessLog())
      Lines += QString::fromLatin1(Line.Method) + ' ' + Line.Path + ' ' + QString::number(Line.Status) + '\n';
    return Lines.toStdString();
  }
  // A new to-do typed into its editor from the module (Insert); with a parent, the editor's
  // parent picker takes the first to-do it lists.
  void TypeToDo(const QString& Title, bool UnderFirst)
  {
    Keys("Insert");
    const TWindow Editor = WaitForActiveWindowOtherThan(MainWindow());
    ASSERT_FALSE(Editor.isEmpty()) << "no to-do editor; " << VaultState().toStdString();
    Pause(800);
    Type(Title);
    if (UnderFirst)
    {
      // More options by its key gives the list the focus; Tab goes on to the parent button.
      Keys("alt+m");
      Pause(300);
      Keys("Tab space");
      const TWindow Picker = WaitForActiveWindowOtherThan(Editor);
      ASSERT_FALSE(Picker.isEmpty()) << "no parent picker; " << VaultState().toStdString();
      Pause(500);
      Shot("a-parent-picker");
      Keys("Down Return");
      ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Editor; })) << "the parent picker stays open";
      Pause(300);
    }
    Keys("ctrl+Return");
    ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the editor stays open";
    Pause(800);
  }
  QString Vault() const { return DataFolder() + "test.zelk"; }

  // A member, so that the run at the program's end still finds it when a step failed.
  ZelkTest::TCloudServer Server;
};
}  // namespace

TEST_F(ToDosCloudOnDesktop, ASubToDoTypedInOneVaultIsShownUnderItsParentInTheOthersToDoModule)
{
  // The first computer: a to-do and a sub-to-do under it, typed from the to-do module.
  ASSERT_NO_FATAL_FAILURE(StartOnToDos());
  // The keyboard starts in the main window's find box; Tab takes it on into the module, whose
  // keys (Insert: a new to-do) act wherever in it the focus is.
  Keys("Tab Tab Tab Tab");
  Pause(300);
  ASSERT_NO_FATAL_FAILURE(TypeToDo("Move house", false));
  ASSERT_NO_FATAL_FAILURE(TypeToDo("Pack boxes", true));
  Shot("a-sub-to-do-typed");

  // File > ZELK Cloud..., Create an account: the wizard, its kinds on the second page. The kinds
  // this build offers are ticked and the first, To-dos, has the keyboard: it is unticked and
  // ticked again, and Passwords is left out.
  const QStringList NoRuns = CloudRuns();
  ASSERT_NO_FATAL_FAILURE(
    OpenCloudWizard(ZelkTest::TApacheDavServer::TypistUser(), ZelkTest::TApacheDavServer::TypistPassword()));
  Keys("space");
  Pause(300);
  Shot("a-to-dos-unticked");
  Keys("space Tab space");
  Pause(300);
  Shot("a-to-dos-ticked");
  Keys("Return");
  Pause(500);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";
  // The wizard's own run sends both to-dos.
  ASSERT_TRUE(WaitWhileWorking([&] { return CalendarRequests("PUT").filter(".ics").size() >= 2; }))
    << "the wizard's run sent no to-dos; " << Requested();
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(NoRuns, "the wizard's run"));

  // File > ZELK Cloud > Sync now: the item after Sign out. Nothing changed: nothing is stored.
  const QStringList RunsBefore = CloudRuns();
  const qsizetype Asked = Server.Files().AccessLog().size();
  Keys("alt+f Down Right");
  Pause(500);
  Shot("a-cloud-menu");
  Keys("Down Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return Server.Files().AccessLog().size() > Asked; }))
    << "Sync now started no run";
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(RunsBefore, "Sync now"));
  Shot("a-synced");
  EXPECT_EQ(CalendarRequests("PUT").filter(".ics").size(), 2) << "each to-do stored once: " << Requested();

  // The second computer: its own vault signs in to the same account with the to-do module shown.
  UseAnotherHome();
  ASSERT_NO_FATAL_FAILURE(StartOnToDos());
  const QImage Empty = Shot("b-to-dos-empty");
  const QStringList RunsOfB = CloudRuns();
  const qsizetype Before = CalendarRequests("REPORT").size();
  Keys("alt+f Down Return");
  const TWindow SignIn = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(SignIn.isEmpty()) << "File > ZELK Cloud opened nothing";
  Pause(700);
  Type(ZelkTest::TApacheDavServer::TypistUser());
  Keys("Tab");
  Type(ZelkTest::TApacheDavServer::TypistPassword());
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the sign-in stayed";
  ASSERT_TRUE(WaitWhileWorking([&] { return CalendarRequests("REPORT").size() > Before; }))
    << "the to-dos were not fetched; " << Requested();
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(RunsOfB, "the sign-in's run"));
  // The to-dos' rows right of the lists: empty before, the two rows once the module has taken
  // what the run stored and painted it.
  const QRect Area = Client(MainWindow());
  const QRect Rows(Area.left() + Area.width() / 3, Area.top() + Area.height() / 8, Area.width() / 2,
                   Area.height() / 4);
  const QImage Shown =
    ShotOnceShown("b-sub-to-do-shown", [&](const QImage& Screen) { return Screen.copy(Rows) != Empty.copy(Rows); });
  EXPECT_NE(Shown.copy(Rows), Empty.copy(Rows)) << "the open module does not show the to-dos";
  ASSERT_NO_FATAL_FAILURE(ShrinkThenMaximise(MainWindow()));
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlValue(Vault(), "select count(*) from ToDos c join ToDos p on c.idParent=p.idToDo where "
                                         "c.Status=0 and c.Title containing 'Pack boxes' and p.Title containing 'Move house';"),
            "1")
    << "the sub-to-do stands under its parent";
}

// Without the program's own calendar account each to-do list is a collection of its own: a list
// another client made arrives with its to-do, and its rename there follows at Sync now.
TEST_F(ToDosCloudOnDesktop, WithoutTheProgramsOwnAccountEachListIsACollectionOfItsOwn)
{
  const QString Errands = CalDavPeer(Server.Url("/zelk/remote.php/caldav/"), {"makelist", "Errands"});
  ASSERT_FALSE(Errands.isEmpty());
  CalDavPeer(Errands, {"addtodo", "peer-todo-1", "Buy milk"});
  ASSERT_NO_FATAL_FAILURE(StartOnToDos());

  // The wizard's kinds: To-dos kept, Passwords and the program's own calendar account left out.
  const QStringList NoRuns = CloudRuns();
  ASSERT_NO_FATAL_FAILURE(FinishCloudWizardWithoutOwnAccount());
  const QString ListPath = QUrl(Errands).path();
  const auto Fetched = [&] { return CalendarRequests("REPORT").filter(ListPath).size(); };
  ASSERT_TRUE(WaitWhileWorking([&] { return Fetched() > 0; })) << "the wizard's run fetched nothing; " << Requested();
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(NoRuns, "the wizard's run"));
  Shot("list-of-the-cloud");

  // Renamed by the other client: Sync now renames it here.
  CalDavPeer(Errands, {"rename", "Shopping"});
  const QStringList RunsBefore = CloudRuns();
  const qsizetype Listings = CalendarRequests("PROPFIND").size();
  Keys("alt+f Down Right");
  Pause(500);
  Keys("Down Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return CalendarRequests("PROPFIND").size() > Listings; }))
    << "Sync now started no run";
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(RunsBefore, "Sync now"));
  Shot("renamed");
  ASSERT_NO_FATAL_FAILURE(ShrinkThenMaximise(MainWindow()));
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlValue(Vault(), "select count(*) from ToDos T join ToDoLists L on L.idToDoList=T.idList "
                                         "where L.Name='Shopping' and L.idAccount<>1 and T.Title containing 'Buy milk' "
                                         "and T.Status=0;"),
            "1")
    << Requested();
  EXPECT_TRUE(Server.CollectionPath(ZelkTest::TApacheDavServer::TypistUser(), "Brackenfold").isEmpty())
    << "no single collection is made";
}

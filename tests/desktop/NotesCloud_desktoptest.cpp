#include "VaultDesktop.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "ApacheDavServer.h"

// A note carried by the cloud service from one computer to another, both used as a user uses
// them, with apache2's mod_dav on loopback standing in for the service: in the first a note is
// typed in the notes view, a new account's wizard has Notes ticked and Sync now sends it; the
// second signs in to the same account and shows the note in its open notes view.
namespace
{
class NotesCloudOnDesktop : public TVaultDesktop
{
protected:
  // The test vault with the notes switched on, its cloud service on Server, the notes shown.
  void StartOnNotes(const ZelkTest::TApacheDavServer& Server) { StartOnCloudModule("36", 3, Server.Url("/")); }
  // How many requests the service had: a run that starts asks at least for its folder.
  static qsizetype Requests(const ZelkTest::TApacheDavServer& Server) { return Server.AccessLog().size(); }
  static std::string Requested(const ZelkTest::TApacheDavServer& Server)
  {
    QString lines;
    for (const auto& line : Server.AccessLog())
      lines += QString::fromLatin1(line.Method) + ' ' + line.Path + ' ' + QString::number(line.Status) + '\n';
    return lines.toStdString();
  }
  // How many times a file whose path ends so was written to the cloud.
  static int Written(const ZelkTest::TApacheDavServer& Server, const QString& End)
  {
    int written = 0;
    for (const auto& line : Server.AccessLog())
      written += line.Method == "PUT" && line.Path.endsWith(End);
    return written;
  }
  // The cloud's copies of the note bodies, read from the server's folder.
  static QString Bodies(const ZelkTest::TApacheDavServer& Server)
  {
    QString text;
    QDirIterator files(Server.Root(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
    {
      const QString name = files.next();
      if (name.contains("/Notes/"))
      {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
          text += QString::fromUtf8(file.readAll());
      }
    }
    return text;
  }
  // Whether a file whose path holds Part was read from the cloud.
  static bool Read(const ZelkTest::TApacheDavServer& Server, const QString& Part)
  {
    for (const auto& line : Server.AccessLog())
      if (line.Method == "GET" && line.Path.contains(Part) && line.Status == 200)
        return true;
    return false;
  }
  // A member, so that the run at the program's end still finds it when a step failed.
  ZelkTest::TApacheDavServer Server;

};
}  // namespace

TEST_F(NotesCloudOnDesktop, ANoteTypedInOneVaultIsShownInTheOtherAfterBothSync)
{

  // The first computer: a note typed without the mouse.
  ASSERT_NO_FATAL_FAILURE(StartOnNotes(Server));
  Keys("Insert");
  Pause(800);
  Type("Shopping");
  Keys("Return");
  Pause(500);
  Type("Milk");
  Keys("Return");
  Type("Eggs");
  Pause(500);
  Shot("a-note-typed");

  // File > ZELK Cloud..., Create an account: the wizard, its kinds on the second page.
  const QStringList noRuns = CloudRuns();
  ASSERT_NO_FATAL_FAILURE(
    OpenCloudWizard(ZelkTest::TApacheDavServer::TypistUser(), ZelkTest::TApacheDavServer::TypistPassword()));
  // The kinds this build offers are all ticked, the first, Notes, has the keyboard: it is
  // unticked and ticked again, and Passwords is left out.
  Keys("space");
  Pause(300);
  Shot("a-notes-unticked");
  Keys("space Tab space");
  Pause(300);
  Shot("a-notes-ticked");
  Keys("Return");
  Pause(500);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";
  // The wizard's own run sends the note.
  ASSERT_TRUE(WaitWhileWorking([&] { return Written(Server, "/NoteTabs.csv") >= 1; }))
    << "the wizard's run sent no notes";
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(noRuns, "the wizard's run"));

  // File > ZELK Cloud > Sync now: the item after Sign out. The page typed goes with it.
  const QStringList runsBefore = CloudRuns();
  const qsizetype asked = Requests(Server);
  Keys("alt+f Down Right");
  Pause(500);
  Shot("a-cloud-menu");
  Keys("Down Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return Requests(Server) > asked; })) << "Sync now started no run";
  ASSERT_TRUE(WaitWhileWorking([&] { return Bodies(Server).contains("Eggs"); }))
    << "the note's page did not reach the cloud: " << Bodies(Server).toStdString() << Requested(Server);
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(runsBefore, "Sync now"));
  Shot("a-synced");
  EXPECT_EQ(Written(Server, "/PassEntries.csv"), 0) << "the unticked passwords went too";

  // The second computer: its own vault signs in to the same account with the notes shown.
  UseAnotherHome();
  ASSERT_NO_FATAL_FAILURE(StartOnNotes(Server));
  Shot("b-notes-empty");
  const QStringList runsOfB = CloudRuns();
  const qsizetype before = Requests(Server);
  Keys("alt+f Down Return");
  const TWindow signInB = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(signInB.isEmpty()) << "File > ZELK Cloud opened nothing";
  Pause(700);
  Type(ZelkTest::TApacheDavServer::TypistUser());
  Keys("Tab");
  Type(ZelkTest::TApacheDavServer::TypistPassword());
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the sign-in stayed";
  ASSERT_TRUE(WaitWhileWorking([&] { return Requests(Server) > before; })) << "no cloud run after the sign-in";
  ASSERT_TRUE(WaitWhileWorking([&] { return Read(Server, "/Notes/"); })) << Requested(Server);
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(runsOfB, "the sign-in's run"));
  Shot("b-synced");
  // The open view takes what the run stored a moment later: its page is read again meanwhile.
  QString page;
  WaitWhileWorking([&] { return (page = NotePageText()) == "Milk\nEggs"; });
  // A page left empty while the note is listed: the screenshot shows the tree, the state whether
  // the window was kept busy meanwhile.
  EXPECT_EQ(page, "Milk\nEggs") << VaultState().toStdString();
  Shot("b-note-shown");
  EXPECT_TRUE(EndVault());
}

#include "FirebirdTools.h"
#include "VaultDesktop.h"

#include "CloudServer.h"

#include <QProcess>

// A contact carried by the cloud service from one computer to another, both used as a user uses
// them, with apache2 and Radicale on loopback standing in for the service: in the first a
// contact is typed from the contacts view, a new account's wizard has Contacts ticked and Sync
// now sends it; the second signs in to the same account and shows the contact in its open
// contacts view, without a keystroke there. Then another program stores a card straight into the
// address book, and the second computer's Sync now brings it into its open view.
namespace
{
class ContactsCloudOnDesktop : public TVaultDesktop
{
protected:
  // The test vault with the contacts offered, its cloud service on Server, the contacts shown.
  void StartOnContacts() { StartOnCloudModule("46", 4, Server.Url("/")); }
  // The requests to the service's address books that ended so: "METHOD path status".
  QStringList CardRequests(const QString& Method)
  {
    QStringList Lines;
    for (const auto& Line : Server.Files().AccessLog())
      if (Line.Path.startsWith("/zelk/") && !Line.Path.startsWith("/zelk/remote.php/") &&
          QString::fromLatin1(Line.Method) == Method)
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
  QString Vault() const { return DataFolder() + "test.zelk"; }

  // A member, so that the run at the program's end still finds it when a step failed.
  ZelkTest::TCloudServer Server;
};
}  // namespace

TEST_F(ContactsCloudOnDesktop, AContactTypedInOneVaultIsShownInTheOthersContactsViewAfterBothSync)
{
  // The first computer: a contact typed from the contacts view, saved with Ctrl+Enter.
  ASSERT_NO_FATAL_FAILURE(StartOnContacts());
  Keys("alt+f n c");
  const TWindow Editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  Pause(800);
  Type("Ada");
  Keys("Tab");
  Type("Lovelace");
  Keys("Tab Tab Tab");
  Type("+44 20 7946 0000");
  Pause(300);
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the editor stays open";
  Pause(800);
  Shot("a-contact-typed");

  // File > ZELK Cloud..., Create an account: the wizard, its kinds on the second page. The kinds
  // this build offers are all ticked and the first, Contacts, has the keyboard: it is unticked
  // and ticked again, and Passwords is left out.
  const QStringList NoRuns = CloudRuns();
  ASSERT_NO_FATAL_FAILURE(
    OpenCloudWizard(ZelkTest::TApacheDavServer::TypistUser(), ZelkTest::TApacheDavServer::TypistPassword()));
  Keys("space");
  Pause(300);
  Shot("a-contacts-unticked");
  Keys("space Tab space");
  Pause(300);
  Shot("a-contacts-ticked");
  Keys("Return");
  Pause(500);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";
  // The wizard's own run sends the card to the service's address book.
  ASSERT_TRUE(WaitWhileWorking([&] { return !CardRequests("PUT").filter(".vcf").isEmpty(); }))
    << "the wizard's run sent no card; " << Requested();
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(NoRuns, "the wizard's run"));

  // File > ZELK Cloud > Sync now: the item after Sign out.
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
  EXPECT_EQ(CardRequests("PUT").filter(".vcf").size(), 1) << "one card, stored once: " << Requested();

  // The second computer: its own vault signs in to the same account with the contacts shown.
  UseAnotherHome();
  ASSERT_NO_FATAL_FAILURE(StartOnContacts());
  const QImage Empty = Shot("b-contacts-empty");
  const QStringList RunsOfB = CloudRuns();
  const qsizetype Before = CardRequests("REPORT").size();
  Keys("alt+f Down Return");
  const TWindow SignIn = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(SignIn.isEmpty()) << "File > ZELK Cloud opened nothing";
  Pause(700);
  Type(ZelkTest::TApacheDavServer::TypistUser());
  Keys("Tab");
  Type(ZelkTest::TApacheDavServer::TypistPassword());
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the sign-in stayed";
  ASSERT_TRUE(WaitWhileWorking([&] { return CardRequests("REPORT").size() > Before; }))
    << "the card was not fetched; " << Requested();
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(RunsOfB, "the sign-in's run"));
  // The list's rows below the new-contact row: empty before, the contact's row once the view
  // has taken what the run stored and painted it.
  const QRect Area = Client(MainWindow());
  const QRect Rows(Area.left() + Area.width() / 5, Area.top() + Area.height() / 10, Area.width() * 2 / 5,
                   Area.height() * 3 / 10);
  const QImage Shown =
    ShotOnceShown("b-contact-shown", [&](const QImage& Screen) { return Screen.copy(Rows) != Empty.copy(Rows); });
  EXPECT_NE(Shown.copy(Rows), Empty.copy(Rows)) << "the open view does not show the contact";

  // curl stores a card beside the first one, in the same address book.
  const QStringList Stored = CardRequests("PUT").filter(".vcf");
  ASSERT_FALSE(Stored.isEmpty());
  const QString CardPath = Stored.first().section(' ', 1, 1);
  const QString Book = CardPath.left(CardPath.lastIndexOf('/') + 1);
  QProcess Curl;
  Curl.start("curl", {"-sS", "-o", "/dev/null", "-w", "%{http_code}", "-u",
                      ZelkTest::TApacheDavServer::TypistUser() + ':' + ZelkTest::TApacheDavServer::TypistPassword(),
                      "-H", "Content-Type: text/vcard; charset=utf-8", "--data-binary", "@-",
                      "-X", "PUT", Server.Url(Book + "grace-hopper.vcf")});
  Curl.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:grace-hopper\r\nN:Hopper;Grace;;;\r\nFN:Grace Hopper\r\n"
             "TEL;TYPE=WORK:+1 202 555 0100\r\nEND:VCARD\r\n");
  Curl.closeWriteChannel();
  ASSERT_TRUE(Curl.waitForFinished(20000));
  EXPECT_EQ(QString::fromLatin1(Curl.readAllStandardOutput()), "201")
    << Curl.readAllStandardError().toStdString() << Requested();

  // File > ZELK Cloud > Sync now, as on the first computer.
  const QStringList RunsAgain = CloudRuns();
  const qsizetype AskedAgain = Server.Files().AccessLog().size();
  Keys("alt+f Down Right");
  Pause(500);
  Shot("b-cloud-menu");
  Keys("Down Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return Server.Files().AccessLog().size() > AskedAgain; }))
    << "Sync now started no run";
  ASSERT_NO_FATAL_FAILURE(CloudRunEndsWell(RunsAgain, "Sync now"));
  const QImage Arrived =
    ShotOnceShown("b-card-arrived", [&](const QImage& Screen) { return Screen.copy(Rows) != Shown.copy(Rows); });
  EXPECT_NE(Arrived.copy(Rows), Shown.copy(Rows)) << "the open view does not show the card curl stored";
  ASSERT_NO_FATAL_FAILURE(ShrinkThenMaximise(MainWindow()));
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(
    ZelkTest::IsqlValue(Vault(), "select count(*) from Contacts where Status=0 and Subject containing 'Lovelace';"),
    "1");
  EXPECT_EQ(ZelkTest::IsqlValue(Vault(), "select count(*) from Contacts where Status=0 and Subject containing 'Hopper';"),
            "1");
}

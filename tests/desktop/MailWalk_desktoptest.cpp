// Mail from end to end, against real servers on loopback: dovecot (IMAP) with postfix in front
// of it for sending, nginx holding a remote picture. The account is set up by typing in the
// wizard; the Inbox's twenty messages arrive; the find box narrows them to the invoices; one is
// opened (its remote picture stays unfetched) and answered; the answer reaches its recipient's
// mailbox through postfix; a row is dragged with the X pointer onto the "Work" folder; one is
// deleted; two are filed as spam, and a similar message delivered next lands in Junk. The server
// is asked after each step.
#include "DesktopMailWizard.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>

#include "DnsmasqServer.h"
#include "DovecotServer.h"
#include "LoopbackHttpServer.h"
#include "MachineLock.h"
#include "NginxServer.h"
#include "DesktopMailAccount.h"
#include "PostfixServer.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

namespace
{
constexpr const char* WalkAddress = "tester@example.test";
constexpr const char* WalkSender = "sam@example.test";

// The servers of the walk and what a test asks them: the account's mail is a dovecot user's,
// postfix takes mail for the account and for the invoices' sender, nginx serves the picture an
// invoice links to, and detection finds the servers through a name server and the
// autoconfiguration database on loopback.
struct TWalkServers
{
  TWalkServers()
    : Autoconfig(ExampleAutoconfig([this] { return Document(); }))
  {
    Web.AddFile("logo.png", QByteArray(64, 'x'));
  }
  QByteArray Document() const
  {
    return QStringLiteral("<?xml version=\"1.0\"?><clientConfig version=\"1.1\"><emailProvider id=\"example.test\">"
                          "<incomingServer type=\"imap\"><hostname>127.0.0.1</hostname><port>%1</port>"
                          "<socketType>SSL</socketType><username>%EMAILADDRESS%</username></incomingServer>"
                          "<outgoingServer type=\"smtp\"><hostname>127.0.0.1</hostname><port>%2</port>"
                          "<socketType>STARTTLS</socketType><username>%EMAILADDRESS%</username></outgoingServer>"
                          "</emailProvider></clientConfig>")
      .arg(Dovecot.Ports().Imaps)
      .arg(Postfix.Port())
      .toUtf8();
  }
  // doveadm on the server's configuration; its standard output, with a failure noted when it
  // does not end well.
  QString Doveadm(const QStringList& Arguments, const QByteArray& Input = {}) const
  {
    QProcess Process;
    Process.start("/usr/bin/doveadm", QStringList{"-c", Dovecot.ConfigFile()} + Arguments);
    if (!Process.waitForStarted(10000))
      return {};
    Process.write(Input);
    Process.closeWriteChannel();
    Process.waitForFinished(30000);
    EXPECT_EQ(Process.exitCode(), 0) << Arguments.join(' ').toStdString() << ": "
                                     << Process.readAllStandardError().toStdString();
    return QString::fromUtf8(Process.readAllStandardOutput());
  }
  // The subjects of a user's mailbox, sorted.
  QStringList Subjects(const QString& User, const QString& Mailbox) const
  {
    QStringList Result;
    for (const QString& Line :
         Doveadm({"fetch", "-u", User, "hdr.subject", "mailbox", Mailbox}).split('\n', Qt::SkipEmptyParts))
      if (Line.startsWith("hdr.subject:"))
        Result << Line.mid(12).trimmed();
    Result.sort();
    return Result;
  }
  // A message for the account delivered by postfix, as mail from outside arrives (curl speaks
  // SMTP).
  void Deliver(const QString& Sender, const QByteArray& Message) const
  {
    QProcess Process;
    Process.start("/usr/bin/curl", {"-sS", "--max-time", "30", QStringLiteral("smtp://127.0.0.1:%1").arg(Postfix.Port()),
                                    "--mail-from", Sender, "--mail-rcpt", WalkAddress, "-T", "-"});
    ASSERT_TRUE(Process.waitForStarted(10000));
    Process.write(Message);
    Process.closeWriteChannel();
    ASSERT_TRUE(Process.waitForFinished(40000));
    ASSERT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString() << Postfix.Log().toStdString();
  }
  QByteArray AccessLog() const
  {
    QFile File(LogDir.File("access.log"));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  ZelkTest::TDovecotServer Dovecot{"server",
                                   {},
                                   ZelkTest::ddLmtp,
                                   {{"Sent", "\\Sent"}, {"Drafts", "\\Drafts"}, {"Trash", "\\Trash"}, {"Junk", "\\Junk"}}};
  ZelkTest::TPostfixServer Postfix{Dovecot, {WalkAddress, WalkSender}};
  ZelkTest::TMachineLock Lock{QStringLiteral("name-server-ports")};
  ZelkTest::TDnsmasqServer Dns{"127.0.53.31", {"--mx-host=example.test,mx.example.test,10"}};
  ZelkTest::LoopbackHttpServer Autoconfig;
  ZelkTest::TempDir LogDir;
  ZelkTest::TNginxServer Web{"access_log " + LogDir.File("access.log").toUtf8() + ";\n"};
};

// A spam message of the walk, sent at the minute given.
QByteArray WalkOffer(int Minute, const QString& Subject)
{
  return QStringLiteral("From: Best Offers <promo@offers.example>\r\nTo: %1\r\nSubject: %2\r\n"
                        "Date: Tue, 15 Dec 2026 08:%3:00 +0000\r\nMessage-ID: <offer%3@offers.example>\r\n\r\n"
                        "Cheapest replica watches, casino bonus, lottery winnings, pharmacy discount pills.\r\n"
                        "Unsubscribe never. Exclusive viagra casino jackpot bonanza offer.\r\n")
    .arg(WalkAddress, Subject)
    .arg(Minute, 2, 10, QChar('0'))
    .toUtf8();
}

class MailWalkOnDesktop : public TMailWizardDesktop
{
protected:
  // The twenty messages of the Inbox, delivered oldest first: three invoices from the sender (the
  // last with HTML linking a picture on the web server), two offers, the rest notes.
  void SeedInbox(const TWalkServers& Servers)
  {
    int Invoice = 0, Note = 0, Offer = 0;
    for (int I = 0; I < 20; ++I)
    {
      QByteArray Message;
      QString Sender = QStringLiteral("nina@example.test");
      if (I == 5 || I == 12)
      {
        ++Offer;
        Message = WalkOffer(I, QStringLiteral("Exclusive casino bonus %1").arg(Offer));
        Sender = QStringLiteral("promo@offers.example");
      }
      else if (I % 7 == 3)
      {
        ++Invoice;
        Sender = WalkSender;
        const QString Body =
          Invoice == 3 ? QStringLiteral("Content-Type: text/html; charset=utf-8\r\n\r\n<p>Invoice 3 is due.</p>"
                                        "<img src=\"%1\">\r\n")
                           .arg(Servers.Web.Url("/logo.png"))
                       : QStringLiteral("\r\nInvoice %1 is due.\r\n").arg(Invoice);
        Message = QStringLiteral("From: Sam Sender <%1>\r\nTo: %2\r\nSubject: Invoice %3\r\n"
                                 "Date: Tue, 15 Dec 2026 08:%4:00 +0000\r\nMessage-ID: <m%4@example.test>\r\n"
                                 "MIME-Version: 1.0\r\n%5")
                    .arg(WalkSender, WalkAddress)
                    .arg(Invoice)
                    .arg(I, 2, 10, QChar('0'))
                    .arg(Body)
                    .toUtf8();
      }
      else
        Message = QStringLiteral("From: Nina Notes <nina@example.test>\r\nTo: %1\r\nSubject: Note %2\r\n"
                                 "Date: Tue, 15 Dec 2026 08:%3:00 +0000\r\nMessage-ID: <m%3@example.test>\r\n\r\n"
                                 "Meeting minutes and the plan for the garden.\r\n")
                    .arg(WalkAddress)
                    .arg(++Note)
                    .arg(I, 2, 10, QChar('0'))
                    .toUtf8();
      ASSERT_NO_FATAL_FAILURE(Servers.Deliver(Sender, Message));
    }
    Servers.Doveadm({"mailbox", "create", "-u", WalkAddress, "Work"});
    ASSERT_TRUE(WaitUntil([&] { return Servers.Subjects(WalkAddress, "INBOX").size() == 20; }, 30000))
      << Servers.Postfix.Log().toStdString();
  }
  // Tools > Add account..., the address typed, IMAP as detected, the password typed, both
  // certificates trusted, and Finish, whose first check fetches the Inbox.
  void AddAccountByKeys(const TWalkServers& Servers)
  {
    Keys("alt+t");
    Pause(500);
    Keys("a");
    const TWindow Dialog = WaitForActiveWindowOtherThan(MainWindow());
    ASSERT_FALSE(Dialog.isEmpty()) << "Tools > Add account... opened nothing\n" << VaultState().toStdString();
    Pause(500);
    Keys("Return");
    const TWindow Wizard = WaitForActiveWindowOtherThan(Dialog);
    ASSERT_FALSE(Wizard.isEmpty()) << "Continue opened no wizard";
    Pause(500);
    Type("Tess Tester");
    Keys("Tab");
    Type(WalkAddress);
    Keys("Return");
    ASSERT_TRUE(WaitUntil([&] { return Servers.Autoconfig.Requests() > 0; }, 40000)) << WizardLog().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return WizardLog().contains("Detection of example.test"); }, 60000))
      << WizardLog().toStdString();
    Pause(500);
    Shot("wizard-incoming");
    // IMAP is the protocol detected; on to the password.
    Keys("Tab Tab Tab Tab Tab");
    Type(ZelkTest::TDovecotServer::Password);
    Keys("Return");
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(Wizard, "certificate-question", false));
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(Wizard, "smtp-certificate-question"));
    ASSERT_TRUE(WaitUntil([&] { return WizardLog().contains("signed in 1, sent 1"); }, 30000))
      << WizardLog().toStdString();
    Pause(500);
    Shot("wizard-finish");
    Keys("Return");
    EXPECT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(Wizard); })) << "Finish kept the wizard";
  }
  double Scale() const { return qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble(); }
  int Px(int Pixels) const { return int(std::lround(Pixels * Scale())); }
  // Sized for the scale, within the screen (the tray below stays in view).
  void Resize(const TWindow& Window, int Width, int Height)
  {
    Xdotool({"windowsize", "--sync", Window, QString::number(std::min(Px(Width), Screen().width())),
             QString::number(std::min(Px(Height), Screen().height() - Px(60)))});
    Pause(800);
  }
  // Rows of the screen within Area most of whose pixels are the selection's colour (text on it
  // is not): the middle of each run of such rows.
  static QList<int> SelectedRows(const QImage& Shot, const QRect& Area)
  {
    const auto Selected = [&](int Y) {
      int Count = 0;
      for (int X = Area.left(); X <= Area.right(); ++X)
      {
        const QRgb P = Shot.pixel(X, Y);
        Count += qBlue(P) > 140 && qRed(P) < 120 && qBlue(P) - qRed(P) > 60;
      }
      return Count * 2 > Area.width();
    };
    QList<int> Rows;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
    {
      int End = Y;
      while (End <= Area.bottom() && Selected(End))
        ++End;
      if (End - Y >= 6)
        Rows << (Y + End) / 2;
      Y = End;
    }
    return Rows;
  }
  // A point of the count the tray icon shows (its red disc) within Area; a null point when none.
  static QPoint CountPoint(const QImage& Shot, const QRect& Area)
  {
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
      for (int X = Area.left(); X <= Area.right(); ++X)
      {
        const QRgb P = Shot.pixel(X, Y);
        if (qRed(P) > 170 && qGreen(P) < 70 && qBlue(P) < 70)
          return {X, Y};
      }
    return {};
  }
  // The last row of text (dark pixels) in Area: the middle of its ink; 0 when there is none.
  static int LastTextRow(const QImage& Shot, const QRect& Area)
  {
    const auto Inked = [&](int Y) {
      for (int X = Area.left(); X <= Area.right(); ++X)
        if (qGray(Shot.pixel(X, Y)) < 100)
          return true;
      return false;
    };
    for (int Y = Area.bottom(); Y >= Area.top(); --Y)
      if (Inked(Y))
      {
        int Top = Y;
        while (Top > Area.top() && Inked(Top - 1))
          --Top;
        return (Top + Y) / 2;
      }
    return 0;
  }
  // A drag with the X pointer from one point to another in small steps.
  void Drag(QPoint From, QPoint To) const
  {
    const auto MoveTo = [&](QPoint At, const QStringList& Then) {
      Xdotool(QStringList{"mousemove", "--sync", QString::number(At.x()), QString::number(At.y())} + Then);
    };
    MoveTo(From, {"mousedown", "1"});
    for (int Step = 1; Step <= 10; ++Step)
    {
      MoveTo(From + (To - From) * Step / 10, {});
      Pause(60);
    }
    Pause(300);
    MoveTo(To, {"mouseup", "1"});
    Pause(800);
  }
};
}  // namespace

TEST_F(MailWalkOnDesktop, AnIMAPAccountTypedInReadsAnswersDragsDeletesAndFilesSpamOnTheServer)
{
  TWalkServers Servers;
  ASSERT_NO_FATAL_FAILURE(SeedInbox(Servers));
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  SetSetting("Mail", "DnsPrimary", Servers.Dns.Address());
  SetSetting("Mail", "DnsSecondary", Servers.Dns.Address());
  SetSetting("Mail", "AutoConfigDatabase", Servers.Autoconfig.Url({}));
  SetSetting("Mail", "Office365Autodiscover", "");
  SetSetting("Options", "EnabledModules", "56");
  // The tests run as root in CI, where the browser engine's sandbox refuses to start, and on a
  // virtual screen without a graphics processor; the program keeps its sandbox for its users.
  SetEnvironment("QTWEBENGINE_DISABLE_SANDBOX", "1");
  SetEnvironment("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  // A system tray on the screen's bottom edge, as a desktop panel has one, there before the
  // program starts.
  QProcess Tray;
  Tray.setProcessEnvironment(Environment());
  Tray.start("/usr/bin/trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                                 QString::number(Px(120)), "--heighttype", "pixel", "--height",
                                 QString::number(Px(32)), "--SetDockType", "true", "--transparent", "false"});
  ASSERT_TRUE(Tray.waitForStarted(10000)) << "trayer did not start";
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());

  ASSERT_NO_FATAL_FAILURE(AddAccountByKeys(Servers));
  const QString File = DataFolder() + "test.zelk";
  // The first check fetches the Inbox; the mail threads window shows it and goes.
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(800);
  Keys("ctrl+5");
  Pause(1500);
  EXPECT_TRUE(WaitUntil(
    [&] {
      Shot("inbox-arriving");
      return VaultWindows() == QStringList{MainWindow()};
    },
    60000))
    << "the mail threads window stayed\n" << VaultState().toStdString();
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Resize(MainWindow(), 1100, 700);
  Shot("inbox");

  // "invoice" leaves the three invoices; Down and Enter open the newest, whose picture on the
  // web server is not fetched.
  Keys("ctrl+f");
  Pause(300);
  Type("invoice");
  Pause(800);
  Shot("found");
  Keys("Down");
  Pause(300);
  Keys("Return");
  const TWindow Message = WaitForActiveWindowNamed("Invoice 3");
  ASSERT_FALSE(Message.isEmpty()) << "no message window; " << VaultState().toStdString();
  Pause(2500);
  Shot("message");
  EXPECT_FALSE(Servers.AccessLog().contains("logo.png")) << Servers.AccessLog().toStdString();

  // Ctrl+R answers it; the text typed, Send, and postfix delivers the answer to the sender. (The
  // test's dovecot keeps one store for every user, so the answer shows in the account's Inbox
  // too.)
  Keys("ctrl+r");
  // The message window goes before the compose window comes: the main window may have the
  // keyboard in between.
  const TWindow Compose = WaitForActiveWindowOtherThan(QStringList{Message, MainWindow()});
  ASSERT_FALSE(Compose.isEmpty()) << "no compose window; " << VaultState().toStdString();
  Pause(2000);
  Type("Paid today.");
  Pause(300);
  Shot("reply");
  Keys("alt+s");
  EXPECT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(Compose); }))
    << "the compose window stays open\n" << VaultState().toStdString();
  EXPECT_TRUE(
    WaitUntil([&] { return Servers.Subjects(WalkSender, "INBOX").contains("Re: Invoice 3"); }, 60000))
    << Servers.Postfix.Log().toStdString();
  // (doveadm prints the mailbox's id and the message's number for each message found.)
  EXPECT_FALSE(
    Servers.Doveadm({"search", "-u", WalkSender, "mailbox", "INBOX", "body", "Paid today"}).trimmed().isEmpty());

  // Back in the view: "Note 15" found by its title and dragged with the pointer onto "Work",
  // the tree's last folder.
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(500);
  Keys("ctrl+f");
  Keys("ctrl+a");
  Type("Note 15");
  Pause(800);
  Keys("Down");
  Pause(500);
  const QRect Main = Client(MainWindow());
  const QImage Listed = Shot("note-selected");
  const QRect ListArea(Main.left() + Main.width() / 3, Main.top() + Px(60), Main.width() / 3, Main.height() / 2);
  const QList<int> ListRows = SelectedRows(Listed, ListArea);
  ASSERT_EQ(ListRows.size(), 1) << "no single selected row in the list";
  const QRect TreeArea(Main.left() + Px(30), Main.top() + Px(60), Main.width() / 6, Main.height() / 2);
  const int WorkRow = LastTextRow(Listed, TreeArea);
  ASSERT_GT(WorkRow, 0) << "no folder in the tree";
  Drag(QPoint(ListArea.center().x(), ListRows[0]), QPoint(TreeArea.left() + Px(20), WorkRow));
  Shot("dragged");
  EXPECT_TRUE(WaitUntil([&] { return Servers.Subjects(WalkAddress, "Work") == QStringList{"Note 15"}; }, 30000))
    << Servers.Subjects(WalkAddress, "Work").join(", ").toStdString();
  EXPECT_FALSE(Servers.Subjects(WalkAddress, "INBOX").contains("Note 15"));

  // "Note 14" found and deleted: in Deleted Items here and in Trash on the server.
  Keys("ctrl+f");
  Keys("ctrl+a");
  Type("Note 14");
  Pause(800);
  Keys("Down");
  Pause(300);
  Keys("Delete");
  EXPECT_TRUE(WaitUntil([&] { return Servers.Subjects(WalkAddress, "Trash") == QStringList{"Note 14"}; }, 30000))
    << Servers.Subjects(WalkAddress, "Trash").join(", ").toStdString();
  Shot("deleted");

  // The two offers, found by a word and both selected, filed as spam: Junk on the server.
  Keys("ctrl+f");
  Keys("ctrl+a");
  Type("casino");
  Pause(800);
  Keys("Down shift+Down");
  Pause(300);
  Shot("offers-selected");
  Keys("ctrl+j");
  EXPECT_TRUE(WaitUntil([&] { return Servers.Subjects(WalkAddress, "Junk").size() == 2; }, 30000))
    << Servers.Subjects(WalkAddress, "Junk").join(", ").toStdString();
  Shot("spam");

  // A similar offer delivered by postfix, and F9: the check files it in Junk on both sides.
  ASSERT_NO_FATAL_FAILURE(Servers.Deliver("promo@offers.example", WalkOffer(30, "Exclusive casino bonus 3")));
  EXPECT_TRUE(WaitUntil([&] { return Servers.Subjects(WalkAddress, "INBOX").contains("Exclusive casino bonus 3"); },
                        30000));
  Keys("F9");
  EXPECT_TRUE(WaitUntil([&] { return Servers.Subjects(WalkAddress, "Junk").size() == 3; }, 60000))
    << Servers.Subjects(WalkAddress, "Junk").join(", ").toStdString() << VaultLog().toStdString();
  EXPECT_FALSE(Servers.Subjects(WalkAddress, "INBOX").contains("Exclusive casino bonus 3"));
  Pause(1000);
  Shot("after-check");
  Resize(MainWindow(), 640, 460);
  Shot("narrow");
  Resize(MainWindow(), 1100, 700);
  Keys("ctrl+f");
  Keys("ctrl+a BackSpace");
  Pause(500);

  // New mail while the passwords are on screen: the tray shows its count on the icon, and a click
  // on it with the pointer brings the mail view back, on the Inbox, which takes the count away.
  Keys("ctrl+6");
  Pause(800);
  const QRect TrayStrip(Screen().left(), Screen().bottom() - Px(40), Screen().width(), Px(41));
  EXPECT_TRUE(CountPoint(Shot("no-new-mail"), TrayStrip).isNull()) << "a count in the tray before new mail";
  ASSERT_NO_FATAL_FAILURE(Servers.Deliver("nina@example.test",
                                          "From: Nina Notes <nina@example.test>\r\nTo: tester@example.test\r\n"
                                          "Subject: Note 16\r\nMessage-ID: <m16@example.test>\r\n\r\nThe garden.\r\n"));
  QPoint Count;
  EXPECT_TRUE(WaitUntil(
    [&] {
      Count = CountPoint(Shot("new-mail"), TrayStrip);
      return !Count.isNull();
    },
    60000))
    << "no count in the tray";
  if (!Count.isNull())
  {
    Click(Count);
    EXPECT_TRUE(WaitUntil([&] { return CountPoint(Shot("tray-clicked"), TrayStrip).isNull(); }, 20000))
      << "the count stayed in the tray";
    EXPECT_EQ(ActiveWindow(), MainWindow());
  }
  Tray.terminate();
  Tray.waitForFinished(5000);

  ASSERT_TRUE(EndVault());
  // The vault agrees with the server: Work, Deleted Items and Spam hold what was put there.
  TDatabase DB;
  ZelkTest::OpenVault(DB, File);
  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  Accounts.LoadFolders();
  ASSERT_GT(Accounts.Count(), 0);
  TMailAccount* Account = Accounts.Get(Accounts.Count() - 1);
  int32_t Work = 0;
  for (int I = 0; I < Account->GetFolders().Count(); ++I)
    if (Account->GetFolders().Get(I)->GetName() == "Work")
      Work = int32_t(Account->GetFolders().Get(I)->GetidItem());
  EXPECT_EQ(FolderSubjects(DB, Work), QStringList{"Note 15"});
  EXPECT_EQ(FolderSubjects(DB, Account->GetSpecialFolders(mftDeletedItems)), QStringList{"Note 14"});
  EXPECT_EQ(FolderSubjects(DB, Account->GetSpecialFolders(mftSpam)),
            (QStringList{"Exclusive casino bonus 1", "Exclusive casino bonus 2", "Exclusive casino bonus 3"}));
}

// A mail account set up in the program as a user does it, by keys alone: Tools > Add account...,
// the mail account, the name and address typed, detection filling the incoming page from the
// name server and the autoconfiguration database (both on loopback), POP3 chosen, a wrong
// password refused and the right one taken after the certificate question, and Finish with
// "Check mail now", whose run fetches the three messages of the POP3 server.
#include "DesktopMailWizard.h"

#include <QProcess>

#include "DnsmasqServer.h"
#include "DovecotServer.h"
#include "FirebirdTools.h"
#include "LoopbackHttpServer.h"
#include "MachineLock.h"
#include "PostfixServer.h"

namespace
{
constexpr const char* Address = "tester@example.test";

// The servers of the account: dovecot (POP3 over SSL/TLS, delivering nothing but what the test
// saves) with postfix in front for sending, a name server with example.test's MX record, and
// the autoconfiguration database naming the two servers on loopback.
struct TAccountServers
{
  TAccountServers()
    : Autoconfig(ExampleAutoconfig([this] { return Document(); }))
  {
  }
  QByteArray Document() const
  {
    const auto Server = [](const char* Element, const char* Type, int Port, const char* Socket) {
      return QStringLiteral("<%1 type=\"%2\"><hostname>127.0.0.1</hostname><port>%3</port>"
                            "<socketType>%4</socketType><username>%EMAILADDRESS%</username></%1>")
        .arg(Element, Type)
        .arg(Port)
        .arg(Socket)
        .toUtf8();
    };
    return "<?xml version=\"1.0\"?><clientConfig version=\"1.1\"><emailProvider id=\"example.test\">" +
           Server("incomingServer", "imap", Dovecot.Ports().Imaps, "SSL") +
           Server("incomingServer", "pop3", Dovecot.Ports().Pop3s, "SSL") +
           Server("outgoingServer", "smtp", Postfix.Port(), "STARTTLS") + "</emailProvider></clientConfig>";
  }
  // A message saved straight into the user's inbox.
  void Save(const QString& Subject) const
  {
    QProcess Process;
    Process.start("/usr/bin/doveadm", {"-c", Dovecot.ConfigFile(), "save", "-u", Address, "-m", "INBOX"});
    ASSERT_TRUE(Process.waitForStarted(10000));
    Process.write(QStringLiteral("From: Sam Sender <sam@example.test>\r\nTo: %1\r\nSubject: %2\r\n"
                                 "Date: Tue, 15 Dec 2026 08:00:00 +0000\r\nMessage-ID: <%2@example.test>\r\n\r\n"
                                 "Hello.\r\n")
                    .arg(Address, Subject)
                    .toUtf8());
    Process.closeWriteChannel();
    ASSERT_TRUE(Process.waitForFinished(30000));
    ASSERT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
  }

  ZelkTest::TDovecotServer Dovecot{"server", {}, ZelkTest::ddLmtp};
  ZelkTest::TPostfixServer Postfix{Dovecot, {Address}};
  ZelkTest::TMachineLock Lock{QStringLiteral("name-server-ports")};
  ZelkTest::TDnsmasqServer Dns{"127.0.53.31", {"--mx-host=example.test,mx.example.test,10"}};
  ZelkTest::LoopbackHttpServer Autoconfig;
};

class AccountWizardOnDesktop : public TMailWizardDesktop
{
};
}  // namespace

TEST_F(AccountWizardOnDesktop, TheKeyboardSetsUpAPOP3AccountWhoseFirstCheckFetchesItsMail)
{
  TAccountServers Servers;
  for (const char* Subject : {"First", "Second", "Third"})
    ASSERT_NO_FATAL_FAILURE(Servers.Save(Subject));
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  // Detection asks the test's name server and autoconfiguration database, and no Office 365.
  SetSetting("Mail", "DnsPrimary", Servers.Dns.Address());
  SetSetting("Mail", "DnsSecondary", Servers.Dns.Address());
  SetSetting("Mail", "AutoConfigDatabase", Servers.Autoconfig.Url({}));
  SetSetting("Mail", "Office365Autodiscover", "");
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());

  // Tools > Add account...: the mail account is the first entry, selected, and Enter continues.
  Keys("alt+t");
  Pause(500);
  Shot("tools-menu");
  Keys("a");
  const TWindow Dialog = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Dialog.isEmpty()) << "Tools > Add account... opened nothing\n" << VaultState().toStdString();
  Pause(500);
  EXPECT_TRUE(Screen().contains(Frame(Dialog)));
  Shot("add-accounts");
  // Narrower: a cell a row, the grid scrolls.
  Xdotool({"windowsize", "--sync", Dialog, "360", "400"});
  Pause(500);
  Shot("add-accounts-narrow");
  Keys("Return");
  const TWindow Wizard = WaitForActiveWindowOtherThan(Dialog);
  ASSERT_FALSE(Wizard.isEmpty()) << "Continue opened no wizard";
  Pause(500);
  Shot("wizard-address");

  // The name, Tab, the address, Enter: detection fills the incoming page.
  Type("Tess Tester");
  Keys("Tab");
  Type(Address);
  Keys("Return");
  ASSERT_TRUE(WaitUntil([&] { return Servers.Autoconfig.Requests() > 0; }, 40000))
    << "detection never asked the autoconfiguration database\n" << WizardLog().toStdString();
  // Detection ends after probing what the document left out.
  ASSERT_TRUE(WaitUntil([&] { return WizardLog().contains("Detection of example.test"); }, 60000))
    << WizardLog().toStdString();
  Pause(500);
  Shot("wizard-incoming");
  // POP3 (the second item of the protocol box, which has the keyboard), then the password field.
  Keys("Down");
  Pause(300);
  Keys("Tab Tab Tab Tab Tab");
  Type("wrong-password");
  Shot("wizard-pop3");
  Keys("Return");
  // The test certificate is no authority's: the question names its fingerprint, and Enter
  // trusts it.
  ASSERT_NO_FATAL_FAILURE(AnswerPrompt(Wizard, "certificate-question"));
  // The wrong password: the error, Enter closes it, and the password field has the keyboard
  // with its text selected.
  ASSERT_NO_FATAL_FAILURE(AnswerPrompt(Wizard, "wrong-password"));
  Type(ZelkTest::TDovecotServer::Password);
  Keys("Return");
  // Signed in; the outgoing server's certificate is asked about too, then the finish page.
  ASSERT_NO_FATAL_FAILURE(AnswerPrompt(Wizard, "smtp-certificate-question"));
  ASSERT_TRUE(WaitUntil([&] { return WizardLog().contains("signed in 1, sent 1"); }, 30000))
    << WizardLog().toStdString();
  Pause(500);
  Shot("wizard-finish");
  // Narrower and back.
  Xdotool({"windowsize", "--sync", Wizard, "520", "420"});
  Pause(500);
  Shot("wizard-narrow");
  Keys("Return");
  // The mail threads window shows the run and closes itself once it is done.
  const auto ThreadsWindow = [&] {
    for (const TWindow& Window : VaultWindows())
      if (WindowName(Window).startsWith("Mail threads"))
        return Window;
    return TWindow();
  };
  EXPECT_TRUE(WaitWhileWorking([&] { return !ThreadsWindow().isEmpty(); })) << "no mail threads window";
  Shot("mail-threads");
  EXPECT_FALSE(VaultWindows().contains(Wizard)) << "Finish kept the wizard";
  EXPECT_TRUE(WaitWhileWorking([&] { return ThreadsWindow().isEmpty(); })) << "the mail threads window stayed";
  EXPECT_EQ(VaultWindows(), QStringList{MainWindow()});
  Shot("after");
  // The wizard's log as the running program wrote it (a closed log is zipped).
  const QString Log = WizardLog();
  ASSERT_TRUE(EndVault());

  const QString File = DataFolder() + "test.zelk";
  EXPECT_EQ(ZelkTest::IsqlRows(File, "select count(*) from MailAccounts;"), QStringList{"1"});
  EXPECT_EQ(ZelkTest::IsqlValue(File, "select InProtocol from MailAccounts;"), "0");
  EXPECT_EQ(ZelkTest::IsqlValue(File, "select InPort from MailAccounts;"), QString::number(Servers.Dovecot.Ports().Pop3s));
  EXPECT_EQ(ZelkTest::IsqlRows(File, "select count(*) from Messages;"), QStringList{"3"});
  // Neither password typed is in the program's output or the wizard's log, which was written.
  EXPECT_TRUE(Log.contains("Account stored")) << Log.toStdString();
  for (const QString& Password : {ZelkTest::TDovecotServer::Password, QStringLiteral("wrong-password")})
  {
    EXPECT_FALSE(VaultLog().contains(Password));
    EXPECT_FALSE(Log.contains(Password));
  }
}

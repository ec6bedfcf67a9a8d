#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include "ModelTestVault.h"
#include "ScriptedProvider.h"
#include "ShellOpenRecorder.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "mail/ui/AccountWizardDialog.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailSMTPServer.h"
#include "services/oauth/LoopbackCatcher.h"
#include "services/oauth/OAuthText.h"
#include "services/oauth/SchemeRedirect.h"

using namespace ZelkTest;

// The OAuth sign-in of the account wizard's incoming page against a scripted provider on
// loopback: the system browser's redirect caught by the wizard's loopback catcher (the test
// plays the browser, hostile requests included), the embedded window's code, a pasted code, and
// the address the provider reports checked against the one typed.
namespace
{
const QByteArray Tokens = R"({"access_token":"A1","refresh_token":"R1-refresh"})";

class AccountWizardSignInTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    TAccountWizardDialog::LoopbackPort = 0;
    TAccountWizardDialog::QueryCode = nullptr;
    // The desktop's scheme registration is the user's: the tests keep a list instead.
    TAccountWizardDialog::RegisterScheme = [this](const QString& Scheme) {
      Schemes << "+" + Scheme;
      return SchemeRegistrable;
    };
    TAccountWizardDialog::UnregisterScheme = [this](const QString& Scheme) { Schemes << "-" + Scheme; };
    Wizard = std::make_unique<TAccountWizardDialog>(Accounts);
    Wizard->Providers = Provider.Providers();
    Wizard->show();
  }
  void TearDown() override
  {
    Wizard.reset();
    TAccountWizardDialog::QueryCode = nullptr;
    TAccountWizardDialog::RegisterScheme = nullptr;
    TAccountWizardDialog::UnregisterScheme = nullptr;
  }

  void Next() { QTest::mouseClick(Wizard->NextBtn, Qt::LeftButton); }
  bool WaitIdle()
  {
    return QTest::qWaitFor([this] { return !Wizard->BusyBar->isVisible(); }, 10000);
  }
  // The address typed and the protocol item chosen: the incoming page in OAuth mode.
  void ToSignIn(const QString& Address, int Item = 0)
  {
    Wizard->EmailEd->setFocus();
    QTest::keyClicks(Wizard->EmailEd, Address);
    Next();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Wizard->PageIndex(), 1);
    Wizard->ProtocolCB->setCurrentIndex(Item);
    emit Wizard->ProtocolCB->activated(Item);
  }
  // The query of the authorize address the wizard handed to the system browser.
  QUrlQuery Opened() const
  {
    return Shell.Names.isEmpty() ? QUrlQuery() : QUrlQuery(QUrl(Shell.Names.last()));
  }
  // Sends a request to the wizard's catcher as a browser would; the answer's status line.
  QByteArray Browser(const QByteArray& Request)
  {
    QTcpSocket Socket;
    Socket.connectToHost(QHostAddress::LocalHost, Wizard->Catcher()->Port());
    QByteArray Answer;
    bool Sent = false;
    const QDeadlineTimer Deadline(5000);
    while (!Deadline.hasExpired())
    {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (!Sent && Socket.state() == QAbstractSocket::ConnectedState)
      {
        Socket.write(Request);
        Sent = true;
      }
      Answer += Socket.readAll();
      if (Sent && Socket.state() == QAbstractSocket::UnconnectedState)
        break;
      Socket.waitForReadyRead(10);
    }
    QCoreApplication::processEvents();
    return Answer.left(Answer.indexOf('\r'));
  }
  QByteArray Redirect(const QString& Path, const QString& Code, const QString& State)
  {
    return "GET " + Path.toLatin1() + "?code=" + Code.toLatin1() + "&state=" + State.toLatin1() +
           " HTTP/1.1\r\nHost: localhost\r\n\r\n";
  }

  TTestLanguage Language{{4612, 4510, 4660, 11, 80, 81, 4270, 4277, 4278, 4293, 4320, 6457, 6516},
                        {{6434, "None|STARTTLS|SSL/TLS"}, {6442, "OAuth"}, {4290, "T4290 %s %s"}}};
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TScriptedProvider Provider;
  TShellOpenRecorder Shell;
  QStringList Schemes;
  bool SchemeRegistrable = true;
  std::unique_ptr<TAccountWizardDialog> Wizard;
};
}  // namespace

TEST_F(AccountWizardSignInTest, TheBrowsersRedirectSignsInAndExchangeStoresTheGraphAccount)
{
  TTestPrompt Prompt;
  ToSignIn("ann@outlook.com", 2);
  ASSERT_EQ(Wizard->ProtocolCB->currentText(), "Exchange");
  EXPECT_TRUE(Wizard->GooglePan->isVisible());
  EXPECT_FALSE(Wizard->InPassEd->isEnabled());
  // Next signs in: the authorize address goes to the system browser.
  ASSERT_TRUE(Wizard->NextBtn->isEnabled());
  Next();
  ASSERT_EQ(Shell.Names.size(), 1);
  const QString State = Opened().queryItemValue("state", QUrl::FullyDecoded);
  ASSERT_FALSE(State.isEmpty());
  EXPECT_EQ(Opened().queryItemValue("login_hint", QUrl::FullyDecoded), "ann@outlook.com");

  // Whatever else reaches the port leaves the wizard waiting and the provider unasked.
  const QByteArray Hostile[] = {
    Redirect("/msauth", "C1", "wrong-state"),
    "GET /msauth?state=" + State.toLatin1() + " HTTP/1.1\r\n\r\n",
    Redirect("/other", "C1", State),
    Redirect("/msauth", "C1", State).replace("\r\n\r\n", "\r\nX-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n"),
  };
  for (const QByteArray& Request : Hostile)
  {
    EXPECT_EQ(Browser(Request), "HTTP/1.1 404 Not Found") << Request.left(60).toStdString();
    EXPECT_EQ(Wizard->PageIndex(), 1);
    EXPECT_FALSE(Wizard->BusyBar->isVisible());
  }
  EXPECT_TRUE(Provider.Requests().isEmpty());

  // The provider reports the address in other letter case: the same account.
  Provider.Json(Tokens);
  Provider.Json(R"({"userPrincipalName":"Ann@Outlook.com"})");
  EXPECT_EQ(Browser(Redirect("/msauth", "C1", State)), "HTTP/1.1 200 OK");
  ASSERT_TRUE(QTest::qWaitFor([this] { return Wizard->PageIndex() == 3; }, 10000));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TScriptedProvider::FormValue(Provider.Requests().first(), "code"), "C1");
  // A second redirect after the sign-in reaches nobody.
  EXPECT_EQ(Browser(Redirect("/msauth", "C2", State)), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(Provider.Requests().size(), 2);
  EXPECT_EQ(Wizard->InLoginEd->text(), "XOAUTH2");
  EXPECT_EQ(Wizard->InPassEd->text(), "R1-refresh");
  EXPECT_TRUE(Prompt.Messages.isEmpty()) << Prompt.Messages.join("\n").toStdString();

  // Prev goes back past the outgoing page the sign-in skipped, and Next signs in anew.
  QTest::mouseClick(Wizard->PrevBtn, Qt::LeftButton);
  EXPECT_EQ(Wizard->PageIndex(), 1);
  Provider.Json(Tokens);
  Provider.Json(R"({"userPrincipalName":"ann@outlook.com"})");
  Next();
  ASSERT_EQ(Shell.Names.size(), 2);
  const QString State2 = Opened().queryItemValue("state", QUrl::FullyDecoded);
  EXPECT_NE(State2, State);
  EXPECT_EQ(Browser(Redirect("/msauth", "C3", State)), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(Browser(Redirect("/msauth", "C3", State2)), "HTTP/1.1 200 OK");
  ASSERT_TRUE(QTest::qWaitFor([this] { return Wizard->PageIndex() == 3; }, 10000));
  ASSERT_TRUE(WaitIdle());

  Next();
  TMailAccount* Stored = Wizard->StoredAccount();
  ASSERT_TRUE(Stored);
  EXPECT_EQ(Stored->GetInProtocol(), 2);
  ASSERT_TRUE(Stored->GetOutServer());
  EXPECT_EQ(Stored->GetOutServer()->GetPort(), 587);
  EXPECT_EQ(Stored->GetOutServer()->GetSSL(), 1);
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from MailAccounts"), 1);
}

TEST_F(AccountWizardSignInTest, AnotherAccountsAddressOrARefusedExchangeStaysOnThePage)
{
  const struct
  {
    const char* Name;
    QByteArray Status, TokenAnswer, Me;
    QString Shown;
  } Cases[] = {
    {"another address", "200 OK", Tokens, R"({"userPrincipalName":"bob@outlook.com"})",
     "T4290 bob@outlook.com ann@outlook.com"},
    {"token refused", "400 Bad Request",
     R"({"error":"invalid_grant","error_description":"AADSTS70008: The code has expired."})", {},
     "AADSTS70008: The code has expired."},
  };
  for (const auto& Case : Cases)
  {
    SetUp();
    TTestPrompt Prompt;
    ToSignIn("ann@outlook.com");
    // The embedded window caught the code.
    QString Asked;
    TAccountWizardDialog::QueryCode = [&Asked](const QString& URL) {
      Asked = URL;
      return QStringLiteral("E1");
    };
    Provider.Answer(Case.Status, Case.TokenAnswer);
    if (!Case.Me.isEmpty())
      Provider.Json(Case.Me);
    Next();
    ASSERT_TRUE(WaitIdle()) << Case.Name;
    EXPECT_TRUE(Asked.contains("login_hint=ann%40outlook.com")) << Asked.toStdString();
    EXPECT_TRUE(Shell.Names.isEmpty()) << Case.Name;
    EXPECT_EQ(Prompt.Messages, QStringList{Case.Shown}) << Case.Name;
    EXPECT_EQ(Wizard->PageIndex(), 1) << Case.Name;
    EXPECT_TRUE(Wizard->InPassEd->text().isEmpty()) << Case.Name;
    Wizard.reset();
    EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from MailAccounts"), 0) << Case.Name;
  }
}

TEST_F(AccountWizardSignInTest, YahooWithoutTheEmbeddedWindowTakesAPastedCode)
{
  TTestPrompt Prompt;
  ToSignIn("ann@yahoo.com");
  EXPECT_TRUE(Wizard->YahooPassLab->isVisible());
  Next();
  ASSERT_EQ(Shell.Names.size(), 1);
  // Yahoo shows the code on its own page: the field for it, and Next only once it is there.
  EXPECT_TRUE(Wizard->GoogleCodeEd->isVisible());
  EXPECT_FALSE(Wizard->NextBtn->isEnabled());
  const QString Challenge = Opened().queryItemValue("code_challenge", QUrl::FullyDecoded);
  Provider.Json(Tokens);
  Provider.Json(R"({"email":"ANN@yahoo.com"})");
  QTest::keyClicks(Wizard->GoogleCodeEd, "Y1");
  ASSERT_TRUE(Wizard->NextBtn->isEnabled());
  Next();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Wizard->PageIndex(), 3);
  ASSERT_FALSE(Provider.Requests().isEmpty());
  const auto Token = Provider.Requests().first();
  EXPECT_EQ(TScriptedProvider::FormValue(Token, "code"), "Y1");
  // The verifier sent is the one whose challenge the authorize address carried.
  EXPECT_EQ(PkceChallenge(TScriptedProvider::FormValue(Token, "code_verifier")), Challenge);
  EXPECT_TRUE(Prompt.Messages.isEmpty());
}

TEST_F(AccountWizardSignInTest, GoogleNeedsTheMailboxAndTheAddressGranted)
{
  const TOAuthProviders Given = Provider.Providers();
  const QString Mailbox = Given.GoogleMailBase + u'/';
  const QString Address = Given.GoogleAPIBase + QStringLiteral("/auth/userinfo.email");
  const struct
  {
    const char* Name;
    QString Granted;  // the answer's scope member; null: the answer has none
    bool SignedIn;
  } Cases[] = {
    {"both granted, among others", "openid " + Address + ' ' + Mailbox, true},
    {"the answer names no scopes", QString(), true},
    {"the mailbox unticked", Address, false},
    {"the address unticked", Mailbox, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    SetUp();
    Shell.Names.clear();
    TTestPrompt Prompt;
    ToSignIn("ann@gmail.com");
    Next();
    ASSERT_EQ(Shell.Names.size(), 1);
    const QString State = Opened().queryItemValue("state", QUrl::FullyDecoded);
    const qsizetype Before = Provider.Requests().size();
    Provider.Json(Case.Granted.isNull()
                    ? Tokens
                    : R"({"access_token":"A1","refresh_token":"R1-refresh","scope":")" + Case.Granted.toUtf8() + QByteArray(R"("})"));
    if (Case.SignedIn)
      Provider.Json(R"({"email":"ann@gmail.com"})");
    // The desktop starts the program with the redirect, which the running one is handed.
    EXPECT_TRUE(SchemeRedirect::Deliver("test.app:/auth?state=" + State + "&code=G1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Provider.Requests().size() > Before; }, 10000));
    ASSERT_TRUE(WaitIdle());
    if (Case.SignedIn)
    {
      ASSERT_TRUE(QTest::qWaitFor([this] { return Wizard->PageIndex() == 3; }, 10000));
      EXPECT_EQ(Wizard->InPassEd->text(), "R1-refresh");
      EXPECT_TRUE(Prompt.Messages.isEmpty()) << Prompt.Messages.join("\n").toStdString();
    }
    else
    {
      // Told why, on the sign-in page, without asking for the address with a token that cannot read mail.
      QTest::qWait(100);
      EXPECT_EQ(Prompt.Messages, QStringList{"T4320"});
      EXPECT_EQ(Wizard->PageIndex(), 1);
      EXPECT_TRUE(Wizard->InPassEd->text().isEmpty());
      EXPECT_EQ(Provider.Requests().size(), Before + 1);
    }
    Wizard.reset();
  }
}

TEST_F(AccountWizardSignInTest, GooglesRedirectComesBackThroughTheProgramsSchemeOnce)
{
  TTestPrompt Prompt;
  ToSignIn("ann@gmail.com");
  Next();
  ASSERT_EQ(Shell.Names.size(), 1);
  EXPECT_EQ(Schemes, QStringList{"+test.app"});
  EXPECT_FALSE(Wizard->GoogleCodeEd->isEnabled()) << "waiting for the browser";
  const QString State = Opened().queryItemValue("state", QUrl::FullyDecoded);
  // Any program of the user can start this one with an address: only this sign-in's is taken.
  const QString Hostile[] = {
    "test.app:/auth?state=wrong&code=G1",
    "test.app:/auth?state=" + State,
    "other.app:/auth?state=" + State + "&code=G1",
    "/jumplist",
  };
  for (const QString& Text : Hostile)
    EXPECT_FALSE(SchemeRedirect::Deliver(Text)) << Text.toStdString();
  EXPECT_TRUE(Provider.Requests().isEmpty());
  EXPECT_EQ(Wizard->PageIndex(), 1);

  Provider.Json(Tokens);
  Provider.Json(R"({"email":"ann@gmail.com"})");
  EXPECT_TRUE(SchemeRedirect::Deliver("TEST.APP:/auth?state=" + State + "&code=G%2F1"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Wizard->PageIndex() == 3; }, 10000));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TScriptedProvider::FormValue(Provider.Requests().first(), "code"), "G/1");
  EXPECT_FALSE(SchemeRedirect::Deliver("test.app:/auth?state=" + State + "&code=G2")) << "one redirect per sign-in";
  EXPECT_EQ(Provider.Requests().size(), 2);
  Wizard.reset();
  EXPECT_EQ(Schemes, (QStringList{"+test.app", "-test.app"})) << "the scheme goes with the wizard";
  EXPECT_FALSE(SchemeRedirect::Deliver("test.app:/auth?state=" + State + "&code=G3"));
  EXPECT_TRUE(Prompt.Messages.isEmpty()) << Prompt.Messages.join("\n").toStdString();
}

TEST_F(AccountWizardSignInTest, WithoutTheSchemeTheCodeIsPasted)
{
  SchemeRegistrable = false;
  ToSignIn("ann@gmail.com");
  Next();
  ASSERT_EQ(Shell.Names.size(), 1);
  EXPECT_TRUE(Wizard->GoogleCodeEd->isVisible());
  EXPECT_TRUE(Wizard->GoogleCodeEd->isEnabled());
  Wizard.reset();
  EXPECT_EQ(Schemes, QStringList{"+test.app"}) << "nothing to remove";
}

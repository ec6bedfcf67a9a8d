/*
 * Drives the account wizard with typed keys and clicks and checks its pages, its waiting and what
 * it stores in a test vault. SetUp opens a wizard whose detection steps and server checks Script()
 * has replaced, so every outcome follows from the host, login and password typed. The helpers act
 * on Driven, which a test may point at another dialog. Detection and checks run in the background,
 * so WaitIdle() has to follow Next() before a page is read. The last test opens the wizard through
 * the hooks of two other windows.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/Prompt.h"
#include "controls/RemAdvDialog.h"
#include "mail/ui/AccountWizardDialog.h"
#include "mail/ui/MessageEditForm.h"
#include "model/mail/MailAccount.h"

using namespace ZelkTest;

// The account wizard's pages driven by typed keys, with detection and the server checks
// scripted: what each page shows, when the wizard waits, and what Finish stores.
namespace
{
// The order of the members matters: they are destroyed from the last to the first, so the wizard
// goes before the account list and the vault it works on.
class AccountWizardDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The wizard's sign-in catcher takes a free port, never the program's.
    TAccountWizardDialog::LoopbackPort = 0;
    // Some tests call SetUp again to start afresh. The assignment then destroys the previous
    // wizard, while the vault, the counter and the hold flag stay as they are.
    Wizard = std::make_unique<TAccountWizardDialog>(Accounts);
    Script(*Wizard);
    Driven = Wizard.get();
    Wizard->show();
  }
  // Detection and the credential checks answer from the script, never from the network.
  void Script(TAccountWizardDialog& Dialog)
  {
    // Detection finds POP3 over SSL/TLS and SMTP on 465 for example.test.
    Dialog.DetectionSteps.CheckMX = [this](const QString&, QString& MXHost) {
      // Keeps detection running for as long as a test holds the flag. The step runs off the main
      // thread, which goes on clicking meanwhile, so the flag is atomic.
      while (HoldDetection->load())
        QThread::msleep(5);
      MXHost = "mx.example.test";
      return DetectedKind;
    };
    // Empty downloads and cleared hosts leave detection with the mail exchanger and the port
    // probes below.
    Dialog.DetectionSteps.Download = [](const QString&) { return QByteArray(); };
    Dialog.DetectionSteps.DownloadAutodiscover = [](const QString&) { return QByteArray(); };
    Dialog.DetectionSteps.ISPDB.clear();
    Dialog.DetectionSteps.Office365MailHost.clear();
    Dialog.DetectionSteps.Probe = [](TMailServerType Kind, const QString& Host, int Port, int SSL) {
      // Two combinations answer, and none of them is IMAP; that is why the incoming page opens
      // with a guessed host. SSL 2 is the third of the choices None, STARTTLS and SSL/TLS.
      return (Kind == mstPOP3 && Host == "pop.example.test" && Port == 995 && SSL == 2) ||
             (Kind == mstSMTP && Host == "smtp.example.test" && Port == 465 && SSL == 2);
    };
    // The lambda holds its own copy of the shared pointer, so the counter lives as long as any
    // check that may still use it.
    auto Accept = [Checks = Checks](const QString& Host, int, int, const QString& Login, const QString& Password) {
      ++*Checks;
      // A probe signs in with nothing; every host answers.
      if (Login.isEmpty() && Password.isEmpty())
        return !Host.isEmpty();
      // The local part signs in and the whole address does not, so the wizard's first try with the
      // address fails and its second one succeeds.
      return Login == "tester" && Password == "secret";
    };
    Dialog.CheckTests = {Accept, Accept, Accept};
  }

  void Type(QWidget* Field, const QString& Text)
  {
    // Key clicks raise textEdited, which setText does not, so the wizard reacts as it does to a
    // user.
    Field->setFocus();
    QTest::keyClicks(Field, Text);
  }
  void Next() { QTest::mouseClick(Driven->NextBtn, Qt::LeftButton); }
  bool WaitIdle()
  {
    // The bar is already up when Next() returns, so this does not mistake the time before the
    // click for the end of the work. Events are served meanwhile, which lets the result reach the
    // wizard; after 10 seconds it gives false.
    return QTest::qWaitFor([this] { return !Driven->BusyBar->isVisible(); }, 10000);
  }
  // Name and address typed, detection run: the incoming page.
  void ToIncomingPage()
  {
    Type(Driven->NameEd, "Tess Tester");
    Type(Driven->EmailEd, "tester@example.test");
    Next();
    // A failed ASSERT leaves this helper alone; the test that called it runs on.
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Driven->PageIndex(), 1);
  }
  int64_t Count(const char* Table)
  {
    // Table is put into the query as it stands, so it may carry a condition, as in "MAILACCOUNTS
    // where idAccount=5".
    return Vault.DB().ReadFieldAsInt64(QString("select count(*) from %1").arg(Table));
  }

  // Text 6434 supplies the encryption choices, so index 0 is None, 1 is STARTTLS and 2 is SSL/TLS
  // throughout these tests.
  TTestLanguage Language{{4612, 4510, 4660, 11, 81, 6645, 6647, 6649},
                        {{6434, "None|STARTTLS|SSL/TLS"}, {6442, "OAuth"}, {6646, "T6646 %s"}, {6667, "T6667 %s"}}};
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TCheckResultType DetectedKind = crtNone;
  std::shared_ptr<std::atomic_bool> HoldDetection = std::make_shared<std::atomic_bool>(false);
  std::shared_ptr<int> Checks = std::make_shared<int>(0);
  std::unique_ptr<TAccountWizardDialog> Wizard;
  // The wizard the helpers type into and page through.
  TAccountWizardDialog* Driven = nullptr;
};

// The button follows every key. The address needs something before the at sign, a dot in the
// domain with text after it, and no space.
TEST_F(AccountWizardDialogTest, NextNeedsAnAddress)
{
  const struct
  {
    const char* Typed;
    bool Next;
  } Cases[] = {
    {"", false}, {"tester", false}, {"tester@example", false}, {"tester@example.", false},
    {"a b@example.test", false}, {"tester@example.test", true},
  };
  for (const auto& Case : Cases)
  {
    Wizard->EmailEd->clear();
    Type(Wizard->EmailEd, Case.Typed);
    EXPECT_EQ(Wizard->NextBtn->isEnabled(), Case.Next) << Case.Typed;
  }
}

TEST_F(AccountWizardDialogTest, DetectionFillsTheIncomingPageAndFinishStoresThePOP3Account)
{
  ToIncomingPage();
  // Detection found no IMAP server: the guessed host; POP3 chosen takes the found one.
  EXPECT_EQ(Wizard->ProtocolCB->currentText(), "IMAP4");
  // The guess is "mail." before the domain of the address.
  EXPECT_EQ(Wizard->InServEd->text(), "mail.example.test");
  EXPECT_EQ(Wizard->InSSLCB->currentIndex(), 2);
  Wizard->ProtocolCB->setFocus();
  QTest::keyClick(Wizard->ProtocolCB, Qt::Key_Down);
  ASSERT_EQ(Wizard->ProtocolCB->currentText(), "POP3");
  EXPECT_EQ(Wizard->InServEd->text(), "pop.example.test");
  EXPECT_EQ(Wizard->InPortEd->text(), "995");
  EXPECT_EQ(Wizard->InSSLCB->currentIndex(), 2);
  EXPECT_EQ(Wizard->OutServCB->currentText(), "smtp.example.test");
  EXPECT_EQ(Wizard->OutPortEd->text(), "465");

  // The whole address fails, its local part signs in: the login field takes it.
  Type(Wizard->InPassEd, "secret");
  Next();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Wizard->InLoginEd->text(), "tester");
  // The step goes from page 1 to page 3: the check of the incoming page also covers the outgoing
  // server, and as both accept the login, page 2 is left out.
  ASSERT_EQ(Wizard->PageIndex(), 3);
  EXPECT_FALSE(Wizard->UseGlobalFoldCB->isHidden());
  EXPECT_EQ(Wizard->AccNameEd->text(), "tester@example.test");
  EXPECT_TRUE(Wizard->CheckMailNowCB->isChecked());

  // On the last page the same button finishes the wizard.
  Next();
  ASSERT_NE(Wizard->StoredAccount(), nullptr);
  EXPECT_EQ(Wizard->result(), QDialog::Accepted);
  EXPECT_EQ(Count("MAILACCOUNTS where idAccount>2"), 1);
  EXPECT_EQ(Count("MAILIDENTITIES"), 1);
  EXPECT_EQ(Count("MAILSMTPSERVERS"), 1);
  // Read back through a new list, so the values come from the vault and not from objects the
  // wizard still holds.
  TMailAccountList Stored(Vault.DB());
  Stored.Load(Wizard->StoredAccount()->GetidAccount(), true);
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_EQ(Stored.Get(0)->GetInProtocol(), 0);
  EXPECT_EQ(Stored.Get(0)->GetInLogin(), "tester");
  EXPECT_EQ(Stored.Get(0)->GetDefIdentity()->GetUserName(), "Tess Tester");
  // The outgoing page was skipped, yet its server signs in as the incoming one did.
  EXPECT_EQ(Stored.Get(0)->GetOutServer()->GetLogin(), "tester");
  EXPECT_EQ(Stored.Get(0)->GetOutServer()->GetPass(), "secret");
}

// The password fails with the whole address and with its local part. The user gets one message for
// both tries, and the login field keeps the address, since it changes just when the local part
// signs in.
TEST_F(AccountWizardDialogTest, AWrongPasswordStaysOnThePage)
{
  TTestPrompt Prompt;
  ToIncomingPage();
  Type(Wizard->InPassEd, "wrong");
  Next();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Wizard->PageIndex(), 1);
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_EQ(Wizard->InLoginEd->text(), "tester@example.test");
}

TEST_F(AccountWizardDialogTest, APasswordInClearIsSentOnlyWhenTheUserSaysYes)
{
  const struct
  {
    const char* Name;
    // The incoming page's check also signs in at the outgoing server.
    bool OutgoingInClear;
    // The answers the prompt gives in turn. With none left it takes the default button, which
    // MB_DEFBUTTON2 makes the No.
    std::deque<int> Answers;
    int Page;
    bool Checked;
  } Cases[] = {
    {"Enter takes the default No", false, {}, 1, false},
    {"No", false, {IDNO}, 1, false},
    {"Yes", false, {IDYES}, 3, true},
    {"outgoing in clear, No", true, {IDNO}, 1, false},
    {"outgoing in clear, Yes", true, {IDYES}, 3, true},
  };
  for (const auto& Case : Cases)
  {
    // A new wizard for each case; the vault can stay, as no case goes on to finish.
    SetUp();
    TTestPrompt Prompt;
    Prompt.MessageAnswers = Case.Answers;
    ToIncomingPage();
    (Case.OutgoingInClear ? Wizard->OutSSLCB : Wizard->InSSLCB)->setCurrentIndex(0);
    Wizard->InServEd->clear();
    Type(Wizard->InServEd, "pop.example.test");
    Wizard->InLoginEd->clear();
    Type(Wizard->InLoginEd, "tester");
    Type(Wizard->InPassEd, "secret");
    *Checks = 0;
    // The counter was cleared just before, so whatever it shows next comes from this click. After
    // a No it must still be 0: no server was contacted.
    Next();
    ASSERT_TRUE(WaitIdle()) << Case.Name;
    ASSERT_EQ(Prompt.Messages.size(), 1) << Case.Name;
    // The question names the server that would get the password in clear, which is the outgoing
    // one when just its encryption is off.
    EXPECT_TRUE(Prompt.Messages.first().contains(Case.OutgoingInClear ? "smtp.example.test" : "pop.example.test"))
      << Case.Name;
    EXPECT_TRUE(Prompt.MessageFlags.first() & MB_DEFBUTTON2) << Case.Name;
    EXPECT_EQ(*Checks > 0, Case.Checked) << Case.Name;
    EXPECT_EQ(Wizard->PageIndex(), Case.Page) << Case.Name;
  }
}

// Detection is held, so the first Cancel meets a running step: it ends the waiting but leaves the
// dialog open. The result released afterwards must not turn the page.
TEST_F(AccountWizardDialogTest, CancelStopsWaitingAndALateResultMovesNothing)
{
  HoldDetection->store(true);
  Type(Wizard->EmailEd, "tester@example.test");
  Next();
  ASSERT_TRUE(Wizard->BusyBar->isVisible());
  EXPECT_FALSE(Wizard->NextBtn->isEnabled());
  QTest::mouseClick(Wizard->CancelBtn, Qt::LeftButton);
  EXPECT_FALSE(Wizard->BusyBar->isVisible());
  EXPECT_TRUE(Wizard->isVisible());
  HoldDetection->store(false);
  QTest::qWait(300);
  EXPECT_EQ(Wizard->PageIndex(), 0);
  EXPECT_TRUE(Wizard->NextBtn->isEnabled());

  // Closed while detection runs: the result never reaches the freed wizard.
  HoldDetection->store(true);
  Next();
  // The wizard is freed while its detection is still held, and the flag is released after that.
  // The wait then serves events, so a wrong delivery would show, and gives the step time to end
  // while the fixture it captured still exists.
  Wizard.reset();
  HoldDetection->store(false);
  QTest::qWait(300);
}

// The domain is added when the text before the at sign equals the whole local part of the address,
// whatever its case, and the field takes the address's own spelling. "test@" is a mere beginning
// of it and stays as typed.
TEST_F(AccountWizardDialogTest, TypingTheLocalPartAndAtCompletesTheLogin)
{
  ToIncomingPage();
  const struct
  {
    const char* Typed;
    const char* Login;
  } Cases[] = {
    {"tester@", "tester@example.test"},
    {"TESTER@", "tester@example.test"},
    {"test@", "test@"},
    {"other@", "other@"},
    {"@", "@"},
  };
  for (QLineEdit* Field : {Wizard->InLoginEd, Wizard->OutLoginEd})
    for (const auto& Case : Cases)
    {
      Field->clear();
      Type(Field, Case.Typed);
      EXPECT_EQ(Field->text(), Case.Login) << Field->objectName().toStdString() << " " << Case.Typed;
      // The cursor stays behind the typed characters, at 7 for "tester@", and does not jump to the
      // end of the completed address.
      EXPECT_EQ(Field->cursorPosition(), QString(Case.Typed).size()) << Case.Typed;
    }
}

TEST_F(AccountWizardDialogTest, TheOutgoingHostsInUseAreOfferedOnce)
{
  for (const char* Host : {"smtp.b.test", "smtp.a.test", "SMTP.A.test", ""})
  {
    TMailSMTPServerList Servers(Vault.DB());
    Servers.AddNew()->SetServer(Host);
    Servers.Store(false);
  }
  // A second wizard, because the one from SetUp was built before these servers were stored.
  TAccountWizardDialog Fresh(Accounts);
  QStringList Items;
  // Lower case makes the comparison independent of which spelling was kept. Four servers were
  // stored; the empty host and the second spelling drop out, which leaves two.
  for (int I = 0; I < Fresh.OutServCB->count(); ++I)
    Items << Fresh.OutServCB->itemText(I).toLower();
  // Of two spellings of one host either is offered, once.
  EXPECT_EQ(Items, (QStringList{"smtp.a.test", "smtp.b.test"}));
  EXPECT_EQ(Fresh.OutServCB->currentText(), "");
}

// The typed host is recognized in spite of its capitals. Its own outgoing server on port 587 then
// replaces the smtp.example.test on 465 that detection had found.
TEST_F(AccountWizardDialogTest, Office365SendsThroughItsOwnHostWithSTARTTLS)
{
  ToIncomingPage();
  Wizard->InServEd->clear();
  Type(Wizard->InServEd, "Outlook.Office365.com");
  // Set to the login the script accepts, so the first try succeeds.
  Wizard->InLoginEd->setText("tester");
  Type(Wizard->InPassEd, "secret");
  Next();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Wizard->OutServCB->currentText(), "smtp.office365.com");
  EXPECT_EQ(Wizard->OutSSLCB->currentIndex(), 1);
  EXPECT_EQ(Wizard->OutPortEd->text(), "587");
  EXPECT_EQ(Wizard->OutPassEd->text(), "secret");
  // Any other host keeps the outgoing server detection found.
  SetUp();
  ToIncomingPage();
  Wizard->InLoginEd->setText("tester");
  Type(Wizard->InPassEd, "secret");
  Next();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Wizard->OutServCB->currentText(), "smtp.example.test");
  EXPECT_EQ(Wizard->OutSSLCB->currentIndex(), 2);
}

TEST_F(AccountWizardDialogTest, AProviderDomainNeedsNoDetection)
{
  // Fails the test if detection asks for the mail exchanger after all.
  Wizard->DetectionSteps.CheckMX = [](const QString&, QString&) -> TCheckResultType {
    ADD_FAILURE() << "no name server is asked";
    return crtNone;
  };
  Type(Wizard->EmailEd, "ann@hotmail.com");
  Next();
  // No WaitIdle() comes before this: for a known domain the page must have turned by the time
  // Next() returns.
  ASSERT_EQ(Wizard->PageIndex(), 1);
  QStringList Items;
  for (int I = 0; I < Wizard->ProtocolCB->count(); ++I)
    Items << Wizard->ProtocolCB->itemText(I);
  EXPECT_EQ(Items, (QStringList{"IMAP4 (OAuth)", "POP3 (OAuth)", "Exchange"}));
  // OAuth items sign in through the provider, never with a typed password.
  EXPECT_FALSE(Wizard->InPassEd->isEnabled());
}

// The mail view reloads its tree when an account is announced: the wizard announces the one it
// stored, once it is in the vault, and a cancelled wizard announces nothing.
TEST_F(AccountWizardDialogTest, FinishAnnouncesTheStoredAccountToTheMailViewAndCancelNothing)
{
  // Leaves the dialog that AccountWizard() opens as the only wizard on show.
  Wizard->hide();
  struct TAnnounced
  {
    int32_t idAccount;
    int64_t InVault;
  };
  std::vector<TAnnounced> Announced;
  // The context of the connection. It is destroyed before Announced, which the lambda writes to,
  // so the lambda cannot run once that vector is gone.
  QObject Receiver;
  QObject::connect(&Notifier(), &TNotifier::MailFolderTreeChanged, &Receiver, [&](int32_t idAccount) {
    // The vault is asked while the signal is being delivered; a count of 1 shows that the account
    // was stored before it was announced.
    Announced.push_back({idAccount, Count(qPrintable(QString("MAILACCOUNTS where idAccount=%1").arg(idAccount)))});
  });
  for (const bool Finish : {false, true})
  {
    // AccountWizard() returns its outcome when the dialog has closed, so the steps must be in
    // place before the call. The dialog is a new one and needs the script and Driven set for
    // itself.
    WhenShown<TAccountWizardDialog>([&](TAccountWizardDialog* Dialog) {
      Script(*Dialog);
      Driven = Dialog;
      if (Finish)
      {
        ToIncomingPage();
        Type(Dialog->InPassEd, "secret");
        Next();
        EXPECT_TRUE(WaitIdle());
        EXPECT_EQ(Dialog->PageIndex(), 3);
        // No mail run: the announcement alone is looked at.
        Dialog->CheckMailNowCB->setChecked(false);
        Next();
      }
      // After a successful finish the dialog is already closed. In the other cases, a failed step
      // included, Cancel closes it so that AccountWizard() can return.
      if (Dialog->isVisible())
        Dialog->CancelBtn->click();
    });
    EXPECT_EQ(AccountWizard(Accounts, nullptr), Finish);
  }
  ASSERT_EQ(Announced.size(), 1u);
  EXPECT_EQ(Announced[0].InVault, 1) << "announced before it was stored";
  TMailAccountList Stored(Vault.DB());
  Stored.Load(Announced[0].idAccount, true);
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_EQ(Stored.Get(0)->GetInLogin(), "tester");
}

TEST_F(AccountWizardDialogTest, AFailedFinishKeepsThePagesAndStoresNothing)
{
  TTestPrompt Prompt;
  ToIncomingPage();
  Type(Wizard->InPassEd, "secret");
  Wizard->InLoginEd->setText("tester");
  Next();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Wizard->PageIndex(), 3);
  QTest::mouseClick(Wizard->PrevBtn, Qt::LeftButton);
  // Going back reaches the outgoing page even though the way forward had skipped it.
  ASSERT_EQ(Wizard->PageIndex(), 2);
  // 70 letters and ".test" make 75 characters, longer than the store accepts for a host.
  Wizard->OutServCB->setCurrentText(QString(70, 'h') + ".test");
  Next();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Wizard->PageIndex(), 3);
  // The check is scripted to pass; the store then fails on the host's length.
  Next();
  EXPECT_EQ(Wizard->StoredAccount(), nullptr);
  EXPECT_TRUE(Wizard->isVisible());
  // Neither table has a row: when the server cannot be stored, the account is not left behind
  // without it.
  EXPECT_EQ(Count("MAILACCOUNTS"), 0);
  EXPECT_EQ(Count("MAILSMTPSERVERS"), 0);
  EXPECT_FALSE(Prompt.Messages.isEmpty());
  // Mended, the same pages store the account.
  QTest::mouseClick(Wizard->PrevBtn, Qt::LeftButton);
  Wizard->OutServCB->setCurrentText("smtp.example.test");
  Next();
  // This ends the check that leads back to the last page; the click after it is the one that
  // stores.
  ASSERT_TRUE(WaitIdle());
  Next();
  EXPECT_NE(Wizard->StoredAccount(), nullptr);
  // One server, so the failed attempt left no second row behind.
  EXPECT_EQ(Count("MAILSMTPSERVERS"), 1);
}
}

namespace
{
// The places that offer the wizard to a user without an account.
TEST(AccountWizardHookTest, ComposeAndReminderOptionsOpenTheWizardOnTheOpenVault)
{
  TTestLanguage Language;
  TModelTestVault Vault;
  TDB* Open = &Vault.DB();
  // The lambda holds Open by reference, so assigning Open later changes the vault the hooks find,
  // without installing them again.
  InstallAccountWizard([&Open] { return Open; });
  const struct
  {
    const char* Name;
    // A reference to the window's static hook, so each case calls what InstallAccountWizard has
    // put there.
    std::function<void(QWidget*)>& Hook;
  } Cases[] = {
    {"compose window", TMessageEditForm::OnAccountWizard},
    {"reminder options", TRemAdvDialog::OnAccountWizard},
  };
  for (const auto& Case : Cases)
  {
    ASSERT_TRUE(Case.Hook) << Case.Name;
    // Set again for each case, because the previous one ended with Open at null.
    Open = &Vault.DB();
    int Shown = 0;
    WhenShown<TAccountWizardDialog>([&Shown](TAccountWizardDialog* Wizard) {
      ++Shown;
      // Cancel closes the wizard so that the hook can return; the vault must still have no account
      // after it.
      Wizard->CancelBtn->click();
    });
    Case.Hook(nullptr);
    EXPECT_EQ(Shown, 1) << Case.Name;
    EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from MAILACCOUNTS"), 0) << Case.Name;

    // With no vault open there is nowhere to store an account.
    Open = nullptr;
    TDialogCounter<TAccountWizardDialog> Windows;
    Case.Hook(nullptr);
    EXPECT_EQ(Windows.Count(), 0) << Case.Name;
  }
  // The hooks are static and were installed over the local Open, so they are cleared before it
  // goes out of scope.
  TMessageEditForm::OnAccountWizard = nullptr;
  TRemAdvDialog::OnAccountWizard = nullptr;
}
}

#pragma once

#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/ui/ParentModalForm.h"
#include "services/oauth/OAuthConnection.h"
#include "mail/setup/AccountFinish.h"
#include "mail/setup/CredentialCheck.h"
#include "mail/setup/Detection.h"
#include "mail/setup/MailServers.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QProgressBar;
class QStackedWidget;
class TAccountPresets;
class TDB;
class TLoopbackCodeCatcher;
class TMailAccount;
class TMailAccountList;

// Sets up a mail account from a name and an address over four pages: the address, the incoming
// server, the outgoing server and the account's name. The provider is recognised from the
// address or by detection, the pages are filled from the presets and what detection found, and
// the servers and sign-ins are checked before the next page; Finish stores the account in one
// transaction. Checks run on threads of their own while the pages wait with a busy bar; a
// result that comes after the wizard closed is dropped.
class TAccountWizardDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TAccountWizardDialog(TMailAccountList& Accounts, QWidget* Owner = nullptr);
  ~TAccountWizardDialog() override;

  // The steps detection and the credential check run; the real ones unless a test sets others.
  TDetectionSteps DetectionSteps;
  TCredCheckTests CheckTests;
  const TAccountPresets* Presets;
  // The providers an OAuth sign-in talks to; the settings' unless a test sets others.
  TOAuthProviders Providers;
  // The port the loopback catcher listens on for a sign-in in the system browser (0: any free
  // one, for tests).
  static inline quint16 LoopbackPort = 8998;
  // The embedded sign-in window, installed by the program when the browser engine can be used:
  // the code caught for an authorize address, empty when the user closed the window. Without
  // it the system browser opens the address and the loopback catcher takes the code.
  static inline std::function<QString(const QString& URL)> QueryCode;
  // A provider that redirects to the program's own URL scheme (Google's registration may name
  // one) reaches it through the desktop: the scheme is registered for the user while the wizard
  // waits and removed when it closes. Tests install their own; unset, the desktop's.
  static inline std::function<bool(const QString& Scheme)> RegisterScheme;
  static inline std::function<void(const QString& Scheme)> UnregisterScheme;
  TLoopbackCodeCatcher* Catcher() const { return FCatcher; }

  // The account stored by Finish, or null.
  TMailAccount* StoredAccount() const { return FStored; }
  bool CheckMailNow() const;
  int PageIndex() const;

  QListWidget* StepList;
  QStackedWidget* Pages;
  QProgressBar* BusyBar;
  QPushButton* PrevBtn;
  QPushButton* NextBtn;
  QPushButton* CancelBtn;
  // The address.
  QLineEdit* NameEd;
  QLineEdit* EmailEd;
  // The incoming server.
  QComboBox* ProtocolCB;
  QLineEdit* InServEd;
  QLineEdit* InPortEd;
  QComboBox* InSSLCB;
  QLineEdit* InLoginEd;
  QLineEdit* InPassEd;
  // The provider's help on app passwords (Yahoo) or two-factor sign-in (Zoho).
  QLabel* YahooPassLab;
  // The OAuth sign-in: its hint and the code field (a code pasted, or caught from the browser).
  QWidget* GooglePan;
  QLabel* TagText1;
  QLineEdit* GoogleCodeEd;
  // The outgoing server.
  QComboBox* OutServCB;
  QLineEdit* OutPortEd;
  QComboBox* OutSSLCB;
  QCheckBox* OutAuthCB;
  QLineEdit* OutLoginEd;
  QLineEdit* OutPassEd;
  // The account.
  QLineEdit* AccNameEd;
  QCheckBox* UseGlobalFoldCB;
  QCheckBox* CheckMailNowCB;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  enum
  {
    AddressPage,
    IncomingPage,
    OutgoingPage,
    AccountPage
  };
  QWidget* NewPage(int Caption);
  void FillOutgoingHosts();
  void UpdateBtn();
  void GoToPage(int Index);
  void NextBtnClick();
  void PrevBtnClick();
  void StartWait(bool Waiting);
  void OnDetectionDone(const TDetectionResult& Result);
  void UpdateMailParams();
  bool OAuthMode() const;
  bool IMAPChosen() const;
  // Asks before a password goes to a host without security; false when the user said No.
  bool PlainPasswordAllowed(const QString& Host, int Security, const QString& Password);
  void StartCheck(int Page);
  void OnCheckDone(int Page, const TCredCheckResult& Result);
  void Finish();
  TWizardAccountFields Fields() const;
  // The pages' focus: the first field of a page, the field a failed check points at.
  void FocusPageField(QWidget* Field);
  // The certificate question of a check's connections; what the user accepts is kept until
  // Finish, which trusts it in the vault.
  ServerChecks::TPrepare CertificatePrepare();
  // The OAuth sign-in of the incoming page (AccountWizardDialogSignIn.cpp).
  void SignInNext();
  void RequestCode();
  // The authorize address in the system browser, and the code field for what its page shows.
  void OpenForPastedCode(const QString& URL);
  void OnCodeCaught(const QString& Code);
  void WaitForScheme(const QString& URL, const QString& State);
  bool OnSchemeRedirect(const QString& URL);
  void StopWaitingForBrowser();
  void ExchangeCode(const QString& Code);
  struct TSignInResult;
  void OnSignedIn(const TSignInResult& Result);
  void UpdateSignInHint();

  TMailAccountList& FAccounts;
  TCheckResultType FCheckResult = crtNone;
  TMailServers FMailServers;
  bool FOutServDetected = true;
  bool FWaiting = false;
  // Raised by Cancel while detection runs; the detection thread stops at its next step.
  std::shared_ptr<std::atomic_bool> FCancelDetection;
  // Tells a detection result from one of an earlier, cancelled run.
  int FDetectionRun = 0;
  TMailAccount* FStored = nullptr;
  // Certificates accepted during checks, "host:port=fingerprint", shared with the check threads.
  struct TAccepted;
  std::shared_ptr<TAccepted> FAccepted;
  // The vault's own accepted certificates, read when the wizard opened (checks run away from
  // the vault's thread).
  QStringList FTrustedCerts;
  TLoopbackCodeCatcher* FCatcher = nullptr;
  bool FWaitingForBrowser = false;
  // The URL scheme registered for this wizard (lower case), and the state its redirect must carry.
  QString FRegisteredScheme, FSchemeState;
  QString FCodeVerifier;
};

// Adds a line to the "MailWizard" log while [Sync] FullLogs is on; never a password or token.
void MailWizardLogAdd(const QString& Text);

// Runs the wizard on the vault's accounts; true when an account was stored. A stored account
// joins the automatic checks and, with "Check mail now", is checked at once in the threads
// window.
bool AccountWizard(TMailAccountList& Accounts, QWidget* Owner = nullptr);

// Lets the compose window and the reminder options offer the wizard to a user without a mail
// account, on the vault CurrentDB gives (none while no vault is open).
void InstallAccountWizard(std::function<TDB*()> CurrentDB);

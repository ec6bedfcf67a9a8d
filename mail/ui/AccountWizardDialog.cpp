/*
 * Builds a four-page dialog that sets up a mail account, and drives it from page to page. Next on
 * the address page settles the provider kind, at once or by a background detection;
 * OnDetectionDone then fills the protocol list and UpdateMailParams the server fields. Next on a
 * server page starts a credential check, or a sign-in for an OAuth protocol, and OnCheckDone turns
 * the check's result into a message, a login or a page change. Detections and checks share the
 * counter FDetectionRun: a result counts only while its number is current. The last page stores
 * the account, then the accepted certificates.
 */
#include "mail/ui/AccountWizardDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <mutex>
#include <tuple>
#include <vector>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "controls/RemAdvDialog.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/LangControls.h"
#include "mail/setup/AccountPresets.h"
#include "mail/setup/AccountRules.h"
#include "mail/setup/MailParams.h"
#include "mail/net/MailTrust.h"
#include "foundation/core/Shell.h"
#include "platform/desktop/URLScheme.h"
#include "services/oauth/LoopbackCatcher.h"
#include "services/oauth/SchemeRedirect.h"
#include "mail/threads/MailCheckManager.h"
#include "mail/threads/MailThreadList.h"
#include "mail/ui/MessageEditForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailContacts.h"
#include "mail/NamedLog.h"

namespace
{
// These are ids of language texts, resolved through GetLangStr, SetLangTag and the label helpers,
// so no caption is spelled out in the code.
constexpr int NextText = /*lang*/ 4612;
constexpr int FinishText = /*lang*/ 4510;
constexpr int BackText = /*lang*/ 4660;
constexpr int CancelText = /*lang*/ 11;
constexpr int WarningCaption = /*lang*/ 81;
constexpr int ErrorCaption = /*lang*/ 80;
constexpr int PasswordText = /*lang*/ 91;
constexpr int LoginText = /*lang*/ 97;
// One text that holds all the security items; NewSecurityBox picks them out by index 0 to 2.
constexpr int SecurityItemsText = /*lang*/ 6434;
constexpr int OAuthNoteText = /*lang*/ 6442;
constexpr int NoConnectionText = /*lang*/ 6645;
// Shown with "%s" replaced by the domain; PlainPasswordText is treated the same way with the host.
constexpr int NoDomainText = /*lang*/ 6646;
constexpr int WizardCaption = /*lang*/ 6650;
constexpr int AddressPageText = /*lang*/ 6651;
constexpr int IncomingPageText = /*lang*/ 6652;
constexpr int OutgoingPageText = /*lang*/ 6653;
constexpr int AccountPageText = /*lang*/ 6654;
constexpr int YourNameText = /*lang*/ 6655;
constexpr int EmailText = /*lang*/ 6656;
constexpr int ProtocolText = /*lang*/ 6657;
constexpr int ServerText = /*lang*/ 6658;
constexpr int PortText = /*lang*/ 6659;
constexpr int SecurityText = /*lang*/ 6660;
constexpr int OutAuthText = /*lang*/ 6661;
constexpr int AccountNameText = /*lang*/ 6662;
constexpr int GlobalFoldersText = /*lang*/ 6663;
constexpr int CheckMailNowText = /*lang*/ 6666;
constexpr int PlainPasswordText = /*lang*/ 6667;
constexpr int AppPasswordHelpText = /*lang*/ 4261;

// The providers' help behind the link of the incoming page.
const QString YahooAppPasswordHelp = QStringLiteral("https://help.yahoo.com/kb/SLN15241.html");
const QString ZohoTwoFactorHelp = QStringLiteral("https://www.zoho.com/mail/help/adminconsole/two-factor-authentication.html");

// NextBtnClick compares the incoming host with this one, ignoring case, and on a match fills the
// outgoing page with the host below.
const QString Office365MailHost = QStringLiteral("outlook.office365.com");
const QString Office365SMTPHost = QStringLiteral("smtp.office365.com");


QLineEdit* NewEdit(QWidget* Parent, const char* Name)
{
  auto* Edit = new QLineEdit(Parent);
  Edit->setObjectName(Name);
  return Edit;
}

// The index of an item is the security value itself: it goes unchanged to AccountRules and into
// the credential check. The order of the sub-texts therefore has to match those values; index 1,
// for one, is the STARTTLS that the Office 365 case in NextBtnClick sets.
QComboBox* NewSecurityBox(QWidget* Parent, const char* Name)
{
  auto* Box = new QComboBox(Parent);
  Box->setObjectName(Name);
  for (int Security = 0; Security <= 2; ++Security)
    Box->addItem(GetLangSubStr(SecurityItemsText, Security));
  Box->setCurrentIndex(2);
  return Box;
}

void AddRow(QFormLayout* Form, QWidget* Page, int Text, QWidget* Field)
{
  Form->addRow(NewLangLabel(Page, Text, Field), Field);
}

// Object names for the four widgets AddServerRows makes. The pointers are used only during that
// call, and both callers pass string literals.
struct TServerRowNames
{
  const char* Port;
  const char* Security;
  const char* Login;
  const char* Password;
};

// The rows under a server's host: port, security, then (after Between, when given) the login
// and the password.
void AddServerRows(QFormLayout* Form, QWidget* Page, const TServerRowNames& Names, QWidget* Between, QLineEdit*& Port,
                   QComboBox*& Security, QLineEdit*& Login, QLineEdit*& Password)
{
  // The reference parameters are the dialog's own members, so they are unset until this call. Page
  // becomes the parent of the widgets and deletes them with itself.
  Port = NewEdit(Page, Names.Port);
  // Stops typed numbers such as 70000, but an empty field counts as unfinished rather than
  // invalid. The port is handed on as text, so whoever reads it has to expect an empty one.
  Port->setValidator(new QIntValidator(1, 65535, Port));
  Security = NewSecurityBox(Page, Names.Security);
  Login = NewEdit(Page, Names.Login);
  Password = NewEdit(Page, Names.Password);
  Password->setEchoMode(QLineEdit::Password);
  AddRow(Form, Page, PortText, Port);
  AddRow(Form, Page, SecurityText, Security);
  if (Between)
    Form->addRow(Between);
  AddRow(Form, Page, LoginText, Login);
  AddRow(Form, Page, PasswordText, Password);
}
}  // namespace

void MailWizardLogAdd(const QString& Text)
{
  // Constructed on the first call, even with logging off. C++ runs this construction once even if
  // two threads arrive together, which matters because the detection steps log as well.
  static TNamedLog Log(QStringLiteral("MailWizard"));
  if (TNamedLog::Enabled())
    Log.Add(Text);
}

// Certificates the user accepted while the wizard was open, as host, port and fingerprint. The
// dialog and the callbacks of the checks hold it through a shared pointer, so it lives as long as
// the last of them. Lock must be held for every access to Certificates.
struct TAccountWizardDialog::TAccepted
{
  std::mutex Lock;
  std::vector<std::tuple<QString, uint16_t, QString>> Certificates;
};

// Returns the function that readies the settings of a check's connection. It captures a copy of
// the stored lines and the shared pointer, never the dialog, so it can still run after the dialog
// is gone.
ServerChecks::TPrepare TAccountWizardDialog::CertificatePrepare()
{
  return [Stored = FTrustedCerts, Accepted = FAccepted](TMailSocketSettings& Settings) {
    Settings.TrustedFingerprints = MailTrust::TrustedFingerprints(Stored, Settings.Host, Settings.Port);
    {
      // Adds what was accepted earlier in this wizard; without it the next check would ask about
      // the same certificate again. The port must be equal and the host may differ in case: an
      // entry for mail.example.com on 993 serves Mail.Example.com on 993, but not port 995.
      std::lock_guard Guard(Accepted->Lock);
      for (const auto& [Host, Port, Fingerprint] : Accepted->Certificates)
        if (Port == Settings.Port && Host.compare(Settings.Host, Qt::CaseInsensitive) == 0)
          Settings.TrustedFingerprints << Fingerprint;
    }
    // The callback below may be called after this function has returned, so it takes copies
    // instead of the Settings reference.
    const QString Host = Settings.Host;
    const uint16_t Port = Settings.Port;
    Settings.OnUntrusted = [Accepted, Host, Port](const QString& Fingerprint, const QString& Reason) {
      if (!MailTrust::AskTrust(Host, Port, Fingerprint, Reason))
        return false;
      // The lock is taken only after the user has answered, so an open question does not block
      // other connections that read the list. A refusal leaves the list unchanged.
      std::lock_guard Guard(Accepted->Lock);
      Accepted->Certificates.emplace_back(Host, Port, Fingerprint);
      return true;
    };
  };
}

TAccountWizardDialog::TAccountWizardDialog(TMailAccountList& Accounts, QWidget* Owner)
  : TParentModalForm(Owner),
    DetectionSteps(TDetectionSteps::Real()),
    Presets(&TAccountPresets::Shipped()),
    Providers(LoadOAuthProviders()),
    FAccounts(Accounts),
    FAccepted(std::make_shared<TAccepted>()),
    FTrustedCerts(MailTrust::StoredLines(Accounts.GetDB()))
{
  // Set in the body and not in the initialiser list: CertificatePrepare copies FTrustedCerts and
  // FAccepted, which are declared after CheckTests and so are initialised later than it.
  CheckTests = TCredCheckTests::Real(CertificatePrepare());
  setObjectName("AccountWizardDialog");
  SetLangTag(this, WizardCaption);
  StepList = new QListWidget(this);
  StepList->setObjectName("StepList");
  StepList->setFocusPolicy(Qt::NoFocus);
  StepList->setSelectionMode(QAbstractItemView::NoSelection);
  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");

  // The NewPage calls must keep the order of the page enum, because GoToPage uses the enum value
  // both as the stack index and as the row in StepList.
  QWidget* Page = NewPage(AddressPageText);
  // The cast holds because NewPage gives each page a QFormLayout.
  auto* Form = static_cast<QFormLayout*>(Page->layout());
  NameEd = NewEdit(Page, "NameEd");
  EmailEd = NewEdit(Page, "EmailEd");
  AddRow(Form, Page, YourNameText, NameEd);
  AddRow(Form, Page, EmailText, EmailEd);

  Page = NewPage(IncomingPageText);
  Form = static_cast<QFormLayout*>(Page->layout());
  ProtocolCB = new QComboBox(Page);
  ProtocolCB->setObjectName("ProtocolCB");
  InServEd = NewEdit(Page, "InServEd");
  AddRow(Form, Page, ProtocolText, ProtocolCB);
  AddRow(Form, Page, ServerText, InServEd);
  AddServerRows(Form, Page, {"InPortEd", "InSSLCB", "InLoginEd", "InPassEd"}, nullptr, InPortEd, InSSLCB, InLoginEd,
                InPassEd);
  YahooPassLab = new QLabel(Page);
  YahooPassLab->setObjectName("YahooPassLab");
  YahooPassLab->setTextFormat(Qt::RichText);
  // The href is only a placeholder; the linkActivated handler below chooses the real address by
  // provider. The caption is escaped because the label shows rich text.
  YahooPassLab->setText(QStringLiteral("<a href=\"help\">%1</a>").arg(GetLangStr(AppPasswordHelpText).toHtmlEscaped()));
  YahooPassLab->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  YahooPassLab->hide();
  Form->addRow(YahooPassLab);
  GooglePan = new QWidget(Page);
  GooglePan->setObjectName("GooglePan");
  auto* SignIn = new QVBoxLayout(GooglePan);
  SignIn->setContentsMargins(0, 0, 0, 0);
  TagText1 = new QLabel(GooglePan);
  TagText1->setObjectName("TagText1");
  TagText1->setWordWrap(true);
  GoogleCodeEd = NewEdit(GooglePan, "GoogleCodeEd");
  // Hidden until a sign-in needs a code. UpdateBtn looks at this visibility to decide whether Next
  // depends on the code or on the server field.
  GoogleCodeEd->hide();
  SignIn->addWidget(TagText1);
  SignIn->addWidget(GoogleCodeEd);
  GooglePan->hide();
  Form->addRow(GooglePan);

  Page = NewPage(OutgoingPageText);
  Form = static_cast<QFormLayout*>(Page->layout());
  OutServCB = new QComboBox(Page);
  OutServCB->setObjectName("OutServCB");
  // The listed hosts are only suggestions; the value is the text of the field, so the code reads
  // currentText and not the index.
  OutServCB->setEditable(true);
  OutAuthCB = NewLangCheckBox(Page, "OutAuthCB", OutAuthText);
  AddRow(Form, Page, ServerText, OutServCB);
  AddServerRows(Form, Page, {"OutPortEd", "OutSSLCB", "OutLoginEd", "OutPassEd"}, OutAuthCB, OutPortEd, OutSSLCB,
                OutLoginEd, OutPassEd);

  Page = NewPage(AccountPageText);
  Form = static_cast<QFormLayout*>(Page->layout());
  AccNameEd = NewEdit(Page, "AccNameEd");
  UseGlobalFoldCB = NewLangCheckBox(Page, "UseGlobalFoldCB", GlobalFoldersText);
  CheckMailNowCB = NewLangCheckBox(Page, "CheckMailNowCB", CheckMailNowText);
  CheckMailNowCB->setChecked(true);
  AddRow(Form, Page, AccountNameText, AccNameEd);
  Form->addRow(UseGlobalFoldCB);
  Form->addRow(CheckMailNowCB);

  BusyBar = new QProgressBar(this);
  BusyBar->setObjectName("BusyBar");
  // An empty range makes Qt show a moving busy indicator instead of a percentage.
  BusyBar->setRange(0, 0);
  BusyBar->setTextVisible(false);
  BusyBar->hide();
  PrevBtn = new QPushButton(this);
  PrevBtn->setObjectName("PrevBtn");
  SetLangTag(PrevBtn, BackText);
  NextBtn = new QPushButton(this);
  NextBtn->setObjectName("NextBtn");
  NextBtn->setDefault(true);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  SetLangTag(CancelBtn, CancelText);

  auto* Content = new QHBoxLayout;
  Content->addWidget(StepList);
  Content->addWidget(Pages, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(BusyBar, 1);
  Buttons->addStretch();
  Buttons->addWidget(PrevBtn);
  Buttons->addWidget(NextBtn);
  Buttons->addWidget(CancelBtn);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Content, 1);
  Layout->addLayout(Buttons);
  SetLangStr(this);
  // The widest caption, the frame on both sides and 12 pixels to spare: a hint of 150 with a frame
  // of 1 gives 164.
  StepList->setFixedWidth(StepList->sizeHintForColumn(0) + 2 * StepList->frameWidth() + 12);
  // Room for a whole address and a long host name in the fields.
  Pages->setMinimumWidth(fontMetrics().averageCharWidth() * 60);

  connect(NextBtn, &QPushButton::clicked, this, &TAccountWizardDialog::NextBtnClick);
  connect(PrevBtn, &QPushButton::clicked, this, &TAccountWizardDialog::PrevBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    // Cancel while a check runs stops waiting for it; the check's result is dropped.
    if (FWaiting)
    {
      // The flag exists only once a detection has been started. It asks that thread to stop,
      // whereas a credential check has no such flag.
      if (FCancelDetection)
        FCancelDetection->store(true);
      // Moving the number on is what drops the late result: a run started as 4 finds 5 here and
      // does nothing.
      ++FDetectionRun;
      StartWait(false);
      return;
    }
    reject();
  });
  // textEdited fires for typing but not for setText. A new address may belong to another provider,
  // so the kind found for the old one must go, or NextBtnClick would skip detection; the code and
  // passwords go with it.
  connect(EmailEd, &QLineEdit::textEdited, this, [this] {
    FCheckResult = crtNone;
    GoogleCodeEd->clear();
    InPassEd->clear();
    OutPassEd->clear();
    UpdateBtn();
  });
  connect(GoogleCodeEd, &QLineEdit::textChanged, this, &TAccountWizardDialog::UpdateBtn);
  connect(YahooPassLab, &QLabel::linkActivated, this, [this] {
    // OnDetectionDone shows the link only for Yahoo and the Zoho kinds, so what is not Yahoo here
    // is Zoho.
    ShellOpen(FCheckResult == crtYahoo ? YahooAppPasswordHelp : ZohoTwoFactorHelp);
  });
  // While no outgoing host has been detected, it follows the incoming one as that is typed.
  // textChanged fires for setText too, so code that fills both hosts has to set FOutServDetected
  // first.
  connect(InServEd, &QLineEdit::textChanged, this, [this](const QString& Host) {
    if (!FOutServDetected)
      OutServCB->setCurrentText(AccountRules::ToSMTP(Host));
    UpdateBtn();
  });
  connect(OutServCB, &QComboBox::currentTextChanged, this, &TAccountWizardDialog::UpdateBtn);
  connect(ProtocolCB, &QComboBox::activated, this, &TAccountWizardDialog::UpdateMailParams);
  connect(InSSLCB, &QComboBox::activated, this, [this](int Security) {
    // The usual port for the protocol and security goes in first and stays when detection found no
    // matching server.
    InPortEd->setText(QString::number(AccountRules::IncomingPort(IMAPChosen(), Security)));
    // A detected server with the same protocol and security overrides the usual port. The search
    // runs from the end, so the last match wins: with ports 993 and 1993 found in that order, 1993
    // is set.
    for (auto It = FMailServers.rbegin(); It != FMailServers.rend(); ++It)
      if (It->ServerType == (IMAPChosen() ? mstIMAP : mstPOP3) && It->SSL == Security)
      {
        InPortEd->setText(QString::number(It->Port));
        break;
      }
    // The outgoing security follows the incoming one. setCurrentIndex does not emit activated, so
    // the handler of OutSSLCB does not run and the port has to be set here.
    OutSSLCB->setCurrentIndex(Security);
    OutPortEd->setText(QString::number(AccountRules::OutgoingPort(Security)));
  });
  connect(OutSSLCB, &QComboBox::activated, this, [this](int Security) {
    OutPortEd->setText(QString::number(AccountRules::OutgoingPort(Security)));
  });
  // Only a click by the user comes here, not setChecked. The incoming sign-in is offered just when
  // the outgoing login is empty, so a login already typed is kept.
  connect(OutAuthCB, &QCheckBox::clicked, this, [this](bool Checked) {
    if (Checked && OutLoginEd->text().isEmpty())
    {
      OutLoginEd->setText(InLoginEd->text());
      OutPassEd->setText(InPassEd->text());
    }
  });
  for (QLineEdit* Edit : {InLoginEd, OutLoginEd})
    connect(Edit, &QLineEdit::textEdited, this, [this, Edit](const QString& Text) {
      // "@" typed after the address's own local part completes the login to the address.
      const QString Address = EmailEd->text().trimmed();
      if (Text.endsWith(u'@') && Edit->cursorPosition() == Text.size() && Text.size() > 1 &&
          Address.startsWith(Text, Qt::CaseInsensitive))
      {
        Edit->setText(Address);
        // The cursor stays just behind the typed "@", at 5 in the example, instead of jumping to
        // the end of the completed address.
        Edit->setCursorPosition(int(Text.size()));
      }
    });
  for (QLineEdit* Edit : {OutLoginEd, OutPassEd})
    connect(Edit, &QLineEdit::textEdited, this, [this] {
      // The box follows the two fields: text in either one ticks it, and clearing both unticks it.
      OutAuthCB->setChecked(!OutLoginEd->text().isEmpty() || !OutPassEd->text().isEmpty());
    });
  FillOutgoingHosts();
  // NextBtn has no language tag; its caption and state come from UpdateBtn, which this call runs.
  GoToPage(AddressPage);
}

void TAccountWizardDialog::FillOutgoingHosts()
{
  // The hosts the vault's accounts already send through, each once.
  TMailSMTPServerList Servers(FAccounts.GetDB());
  Servers.LoadAll();
  QStringList Hosts;
  for (int I = 0; I < Servers.Count(); ++I)
  {
    const QString Host = Servers.Get(I)->GetServer().trimmed();
    // Hosts that differ only in case count as one, and the spelling met first is kept.
    if (!Host.isEmpty() && !Hosts.contains(Host, Qt::CaseInsensitive))
      Hosts << Host;
  }
  Hosts.sort(Qt::CaseInsensitive);
  OutServCB->addItems(Hosts);
  // Adding items to an empty combo box selects the first of them. Clearing the text keeps an old
  // account's host from standing there as if it had been chosen.
  OutServCB->setCurrentText(QString());
}

TAccountWizardDialog::~TAccountWizardDialog()
{
  // Only signals the detection thread and does not wait for it; the thread holds its own share of
  // the flag.
  if (FCancelDetection)
    FCancelDetection->store(true);
  // Non-empty only if this wizard registered a scheme. Listening stops before the registration is
  // removed, and an installed UnregisterScheme takes the place of the desktop's function.
  if (!FRegisteredScheme.isEmpty())
  {
    SchemeRedirect::Stop(FRegisteredScheme);
    if (UnregisterScheme)
      UnregisterScheme(FRegisteredScheme);
    else
      RegDelZELKAuthProtocol(FRegisteredScheme);
  }
}

// Adds the stack page and its row in StepList together, which keeps their indexes equal.
QWidget* TAccountWizardDialog::NewPage(int Caption)
{
  auto* Page = new QWidget(Pages);
  auto* Form = new QFormLayout(Page);
  Form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  Pages->addWidget(Page);
  auto* Step = new QListWidgetItem(StepList);
  Step->setData(Qt::UserRole, Caption);
  Step->setText(GetLangStr(Caption));
  return Page;
}

int TAccountWizardDialog::PageIndex() const
{
  return Pages->currentIndex();
}

bool TAccountWizardDialog::CheckMailNow() const
{
  return CheckMailNowCB->isChecked();
}

bool TAccountWizardDialog::IMAPChosen() const
{
  // The protocol tag packs two choices: bit 0 is set for IMAP and clear for POP3, and values from
  // 2 up mean OAuth. So 1 is IMAP with a password and 3 is IMAP with OAuth. An empty list gives 0,
  // POP3 with a password.
  return (ProtocolCB->currentData().toInt() & 1) != 0;
}

bool TAccountWizardDialog::OAuthMode() const
{
  // Without a provider kind there is no OAuth, whatever the list still holds from an earlier
  // address.
  return FCheckResult != crtNone && ProtocolCB->currentData().toInt() >= 2;
}

void TAccountWizardDialog::GoToPage(int Index)
{
  Pages->setCurrentIndex(Index);
  for (int Row = 0; Row < StepList->count(); ++Row)
  {
    QFont Font = StepList->font();
    Font.setBold(Row == Index);
    StepList->item(Row)->setFont(Font);
  }
  if (Index == OutgoingPage)
  {
    // While the box is ticked, showing the page copies the incoming sign-in over its fields.
    // StartCheck(1) tests the outgoing server with this same pair.
    if (OutAuthCB->isChecked())
    {
      OutLoginEd->setText(InLoginEd->text());
      OutPassEd->setText(InPassEd->text());
    }
  }
  // The global folders choice is offered for POP3 only.
  if (Index == AccountPage)
    UseGlobalFoldCB->setVisible(!IMAPChosen());
  UpdateBtn();
  // One entry for each page in enum order, so Index must lie between 0 and 3.
  QWidget* const First[] = {NameEd, ProtocolCB, OutServCB, AccNameEd};
  FocusPageField(First[Index]);
}

void TAccountWizardDialog::FocusPageField(QWidget* Field)
{
  Field->setFocus();
  // In a line edit the old text is selected, so typing replaces it; for a combo box the cast gives
  // null and only the focus moves.
  if (auto* Edit = qobject_cast<QLineEdit*>(Field))
    Edit->selectAll();
}

void TAccountWizardDialog::showEvent(QShowEvent* Event)
{
  TParentModalForm::showEvent(Event);
  // The catcher waits for the redirect of a sign-in in the system browser while the wizard is
  // open; a port another program holds leaves the code to be pasted.
  if (!FCatcher)
  {
    FCatcher = new TLoopbackCodeCatcher(this);
    if (!FCatcher->Listen(LoopbackPort))
      MailWizardLogAdd(QStringLiteral("The sign-in port %1 is in use").arg(LoopbackPort));
    connect(FCatcher, &TLoopbackCodeCatcher::CodeReceived, this, &TAccountWizardDialog::OnCodeCaught);
  }
}

// Works out the three button properties afresh from the page, its fields and FWaiting, so it can
// be called at any time and has to be called after any of these change.
void TAccountWizardDialog::UpdateBtn()
{
  const int Page = PageIndex();
  PrevBtn->setEnabled(Page > AddressPage && !FWaiting);
  bool Next = false;
  switch (Page)
  {
    case AddressPage:
    {
      // The program's address rule lets a display name's blanks through; an account's
      // address has none.
      const QString Address = EmailEd->text().trimmed();
      Next = MailContacts::IsEmail(Address) && !Address.contains(u' ');
    }
      break;
    // isVisibleTo tells whether the field would show once the dialog does, so the answer is also
    // right before the dialog is on screen.
    case IncomingPage:
      // With OAuth, Next signs in, or exchanges the code pasted into the code field.
      Next = GoogleCodeEd->isVisibleTo(this) ? !GoogleCodeEd->text().trimmed().isEmpty()
                                              : !InServEd->text().trimmed().isEmpty();
      break;
    case OutgoingPage:
      Next = !OutServCB->currentText().trimmed().isEmpty();
      break;
    default:
      Next = true;
  }
  NextBtn->setEnabled(Next && !FWaiting);
  NextBtn->setText(GetLangStr(Page == AccountPage ? FinishText : NextText));
}

void TAccountWizardDialog::keyPressEvent(QKeyEvent* Event)
{
  // Return acts as Next wherever the key event reaches the dialog. It is consumed even while Next
  // is disabled, so the base form does not get it.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && Event->modifiers() == Qt::NoModifier)
  {
    if (NextBtn->isEnabled())
      NextBtn->click();
    return;
  }
  TParentModalForm::keyPressEvent(Event);
}

void TAccountWizardDialog::StartWait(bool Waiting)
{
  FWaiting = Waiting;
  BusyBar->setVisible(Waiting);
  // The fields are locked so that they still match what is being checked when the result arrives.
  // Cancel lies outside Pages and stays usable.
  Pages->setEnabled(!Waiting);
  UpdateBtn();
}

void TAccountWizardDialog::NextBtnClick()
{
  // UpdateBtn's conditions are the preconditions of the steps below, such as a valid address or a
  // non-empty host.
  if (!NextBtn->isEnabled())
    return;
  switch (PageIndex())
  {
    case AddressPage:
    {
      const QString Address = EmailEd->text().trimmed();
      // A provider recognised from the address alone needs no thread and no waiting.
      const TCheckResultType Known = KindOfMailDomain(Address);
      if (Known != crtNone)
        FCheckResult = Known;
      if (FCheckResult != crtNone)
      {
        OnDetectionDone({FCheckResult, GetDomainName(Address), {}});
        return;
      }
      FMailServers.clear();
      // Each run gets a flag of its own. Resetting the old one could bring a cancelled thread back
      // to work.
      FCancelDetection = std::make_shared<std::atomic_bool>(false);
      // The logging wrappers go around a copy; put around the member, they would gain another
      // layer with each run.
      TDetectionSteps Steps = DetectionSteps;
      // Holds the flag by shared pointer, so the thread can still ask after the dialog is gone.
      Steps.Cancelled = [Cancel = FCancelDetection] { return Cancel->load(); };
      // What each source answered goes to the wizard's log.
      Steps.CheckMX = [CheckMX = Steps.CheckMX](const QString& Address, QString& MXHost) {
        // Logs only: the kind, the MX host and any exception reach the detection unchanged.
        try
        {
          const TCheckResultType Kind = CheckMX(Address, MXHost);
          MailWizardLogAdd(QStringLiteral("MX host \"%1\", kind %2").arg(MXHost).arg(int(Kind)));
          return Kind;
        }
        catch (const std::exception& Error)
        {
          MailWizardLogAdd(QStringLiteral("No name server answered: %1").arg(QString::fromUtf8(Error.what())));
          throw;
        }
      };
      Steps.Download = [Download = Steps.Download](const QString& Url) {
        const QByteArray Body = Download(Url);
        MailWizardLogAdd(QStringLiteral("%1: %2 bytes").arg(Url).arg(Body.size()));
        return Body;
      };
      const int Run = ++FDetectionRun;
      StartWait(true);
      StartDetection(Address, Steps, this, [this, Run](const TDetectionResult& Result) {
        // A run the user cancelled reports too late to move the pages.
        if (Run == FDetectionRun)
          OnDetectionDone(Result);
      });
      return;
    }
    case IncomingPage:
      // Server and login come from the provider here, so SignInNext takes over and no password
      // check is started.
      if (OAuthMode())
      {
        SignInNext();
        return;
      }
      // Office 365 takes mail for sending at a host of its own, with STARTTLS only.
      if (InServEd->text().trimmed().compare(Office365MailHost, Qt::CaseInsensitive) == 0)
      {
        // Keeps the handler of InServEd from replacing this host with one derived from the
        // incoming server.
        FOutServDetected = true;
        OutServCB->setCurrentText(Office365SMTPHost);
        OutSSLCB->setCurrentIndex(1);
        OutPortEd->setText(QString::number(AccountRules::OutgoingPort(1)));
        OutPassEd->setText(InPassEd->text());
      }
      // The check goes on to sign in at the outgoing server with the same password.
      if (PlainPasswordAllowed(InServEd->text(), InSSLCB->currentIndex(), InPassEd->text()) &&
          (!OutAuthCB->isChecked() ||
           PlainPasswordAllowed(OutServCB->currentText(), OutSSLCB->currentIndex(), InPassEd->text())))
        StartCheck(1);
      return;
    case OutgoingPage:
      // Without authentication no password goes out, so there is nothing to ask about.
      if (!OutAuthCB->isChecked() ||
          PlainPasswordAllowed(OutServCB->currentText(), OutSSLCB->currentIndex(), OutPassEd->text()))
        StartCheck(2);
      return;
    default:
      Finish();
  }
}

void TAccountWizardDialog::PrevBtnClick()
{
  // Going back gives up a sign-in under way: the code field takes input again and the wait for the
  // browser ends before the page changes.
  GoogleCodeEd->setEnabled(true);
  StopWaitingForBrowser();
  // A sign-in skipped the outgoing page: back to the incoming one.
  if (PageIndex() == AccountPage && OAuthMode())
    GoToPage(IncomingPage);
  else if (PageIndex() > AddressPage)
    GoToPage(PageIndex() - 1);
}

void TAccountWizardDialog::OnDetectionDone(const TDetectionResult& Result)
{
  // Comes first because the pages must be enabled again before a field can take the focus. It does
  // no harm when the kind was known and no wait had begun.
  StartWait(false);
  FCheckResult = Result.Kind;
  FMailServers = Result.Servers;
  MailWizardLogAdd(QStringLiteral("Detection of %1: kind %2, %3 servers")
                     .arg(Result.Domain)
                     .arg(int(Result.Kind))
                     .arg(Result.Servers.size()));
  // OK stays on the address page to mend the address; any other answer goes on to the incoming
  // page with the kind crtNoDomain.
  if (Result.Kind == crtNoDomain &&
      PromptMessageBox(QString(GetLangStr(NoDomainText)).replace(QLatin1String("%s"), Result.Domain),
                 GetLangStr(WarningCaption), MB_OKCANCEL | MB_ICONWARNING) == IDOK)
  {
    EmailEd->setFocus();
    EmailEd->end(false);
    return;
  }
  const TProtocolItems Items = ProtocolItemsFor(FCheckResult, GetLangStr(OAuthNoteText));
  ProtocolCB->clear();
  for (const TProtocolItem& Item : Items.Items)
    ProtocolCB->addItem(Item.Text, Item.Tag);
  ProtocolCB->setCurrentIndex(Items.Default);
  YahooPassLab->setVisible(FCheckResult == crtYahoo || FCheckResult == crtZoho || FCheckResult == crtZohoPro ||
                           FCheckResult == crtZohoProEU);
  // Filling the list does not emit activated, so the fields have to be filled by this call. It
  // reads the selected tag and must follow the choice of the default item.
  UpdateMailParams();
  GoToPage(IncomingPage);
}

// Refills both server pages for the chosen protocol, after a detection and whenever the user picks
// another protocol. What was typed in the host, port, login and account name fields is replaced.
void TAccountWizardDialog::UpdateMailParams()
{
  const bool OAuth = OAuthMode();
  for (QLineEdit* Edit : {InServEd, InLoginEd, InPassEd})
    Edit->setEnabled(!OAuth);
  GooglePan->setVisible(OAuth);
  GoogleCodeEd->hide();
  StopWaitingForBrowser();
  UpdateSignInHint();
  const QString Address = EmailEd->text().trimmed();
  AccNameEd->setText(Address);
  const TMailParams Params =
    FillMailParams(*Presets, FCheckResult, Address, IMAPChosen(), InSSLCB->currentIndex(), FMailServers);
  // Set before the host, whose change handler reads it.
  FOutServDetected = true;
  InServEd->setText(Params.InServer);
  InPortEd->setText(QString::number(Params.InPort));
  // Does not run the security handler, so the port set just above stays even when it is not the
  // usual one.
  InSSLCB->setCurrentIndex(Params.InSSL);
  InLoginEd->setText(Params.InLogin);
  OutServCB->setCurrentText(Params.OutServer);
  OutPortEd->setText(QString::number(Params.OutPort));
  OutSSLCB->setCurrentIndex(Params.OutSSL);
  OutLoginEd->setText(Params.OutLogin);
  // The real value goes in only after both hosts are set. If it is false, later typing in the
  // incoming host changes the outgoing one again.
  FOutServDetected = Params.OutServDetected;
  OutAuthCB->setChecked(true);
  UpdateBtn();
}

// Callers start a check only on true. On the incoming page the two questions are joined with &&,
// so a No for the incoming host also skips the one about the outgoing host.
bool TAccountWizardDialog::PlainPasswordAllowed(const QString& Host, int Security, const QString& Password)
{
  if (!AccountRules::AsksBeforePlainPassword(Host, Security, Password))
    return true;
  // The second button, No, is the default, so a hasty Return does not send the password.
  return PromptMessageBox(QString(GetLangStr(PlainPasswordText)).replace(QLatin1String("%s"), Host.trimmed()),
                    GetLangStr(WarningCaption), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void TAccountWizardDialog::StartCheck(int Page)
{
  // All input is copied out of the widgets here, because the check runs on a thread that must not
  // touch them.
  TCredCheckFields Check;
  Check.Page = Page;
  Check.IMAP = IMAPChosen();
  Check.InHost = InServEd->text().trimmed();
  Check.InPort = InPortEd->text();
  Check.InSecurity = InSSLCB->currentIndex();
  Check.InLogin = InLoginEd->text();
  Check.InPassword = InPassEd->text();
  Check.OutHost = OutServCB->currentText().trimmed();
  Check.OutPort = OutPortEd->text();
  Check.OutSecurity = OutSSLCB->currentIndex();
  // With the box unticked, no outgoing login or password is put into the check.
  if (OutAuthCB->isChecked())
  {
    // From the incoming page the outgoing server is tried with what its page will be given.
    const bool Incoming = Page == 1;
    Check.OutLogin = Incoming ? InLoginEd->text() : OutLoginEd->text();
    Check.OutPassword = Incoming ? InPassEd->text() : OutPassEd->text();
  }
  // Shares its counter with detection, so Cancel drops either kind of run in the same way.
  const int Run = ++FDetectionRun;
  StartWait(true);
  StartCredentialCheck(Check, CheckTests, this, [this, Page, Run](const TCredCheckResult& Result) {
    if (Run == FDetectionRun)
      OnCheckDone(Page, Result);
  });
}

void TAccountWizardDialog::OnCheckDone(int Page, const TCredCheckResult& Result)
{
  StartWait(false);
  const TCredCheckOutcome Outcome = CredCheckOutcome(Page, Result);
  MailWizardLogAdd(QStringLiteral("Check of page %1: signed in %2, sent %3, no server %4, no connection %5")
                     .arg(Page)
                     .arg(Result.CheckedIn)
                     .arg(Result.CheckedOut)
                     .arg(Result.BadServer)
                     .arg(Result.NoConnection));
  // Anything but Yes stays on the page with the fields as they are.
  if (Outcome.AskNoConnection &&
      PromptMessageBox(GetLangStr(NoConnectionText), GetLangStr(WarningCaption), MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  if (Outcome.MessageText != 0)
  {
    PromptMessageBox(GetLangStr(Outcome.MessageText), GetLangStr(ErrorCaption), MB_OK | MB_ICONERROR);
    // Back to the field to mend: the password after a refused login, else the server.
    const bool Incoming = Page == 1 && !Result.CheckedIn;
    // The focus moves only when the page stays. On the incoming page, a failed sign-in points at
    // InServEd if the server was bad and at InPassEd otherwise.
    if (Outcome.PagesOn == 0)
      FocusPageField(Result.BadServer ? (Incoming ? static_cast<QWidget*>(InServEd) : OutServCB)
                                      : (Incoming ? InPassEd : OutPassEd));
  }
  // An empty login in the outcome means that the typed one stands. This comes before the copy
  // below, so that the outgoing page gets the replaced login too.
  if (!Outcome.InLogin.isEmpty())
    InLoginEd->setText(Outcome.InLogin);
  // Skipping the outgoing page still gives it the incoming sign-in, as showing it would.
  if (Page == 1 && Outcome.PagesOn > 1 && OutAuthCB->isChecked())
  {
    OutLoginEd->setText(InLoginEd->text());
    OutPassEd->setText(InPassEd->text());
  }
  // Set after the copy, so a login meant for the outgoing server wins over the incoming one.
  if (!Outcome.OutLogin.isEmpty())
    OutLoginEd->setText(Outcome.OutLogin);
  // The limit keeps the index on the last page: from page 2, two pages on would be 4 and becomes
  // 3.
  if (Outcome.PagesOn > 0)
    GoToPage(qMin(PageIndex() + Outcome.PagesOn, int(AccountPage)));
}

// Gathers the pages into plain values for StoreWizardAccount. Only the account name is trimmed
// here; the ports go on as text and the other fields as typed.
TWizardAccountFields TAccountWizardDialog::Fields() const
{
  TWizardAccountFields Result;
  Result.Kind = FCheckResult;
  Result.ProtocolTag = ProtocolCB->currentData().toInt();
  Result.AccountName = AccNameEd->text().trimmed();
  Result.UserName = NameEd->text();
  Result.Email = EmailEd->text();
  Result.InServer = InServEd->text();
  Result.InSSL = InSSLCB->currentIndex();
  Result.InPort = InPortEd->text();
  Result.InLogin = InLoginEd->text();
  Result.InPass = InPassEd->text();
  Result.OutServer = OutServCB->currentText();
  Result.OutSSL = OutSSLCB->currentIndex();
  Result.OutPort = OutPortEd->text();
  Result.OutAuth = OutAuthCB->isChecked();
  Result.OutLogin = OutLoginEd->text();
  Result.OutPass = OutPassEd->text();
  Result.UseGlobalFolders = UseGlobalFoldCB->isChecked();
  return Result;
}

void TAccountWizardDialog::Finish()
{
  try
  {
    // If this throws, FStored stays null and the dialog stays open.
    FStored = StoreWizardAccount(FAccounts, Fields());
  }
  catch (const std::exception& Error)
  {
    // Nothing was stored; the pages keep what was typed for another try.
    MailWizardLogAdd(QStringLiteral("Finish failed"));
    PromptMessageBox(QString::fromUtf8(Error.what()), GetLangStr(ErrorCaption), MB_OK | MB_ICONERROR);
    return;
  }
  // The certificates the user accepted during the checks are the account's servers' from now on.
  try
  {
    // A check the user cancelled may still be running and adding to the list, hence the lock.
    std::lock_guard Guard(FAccepted->Lock);
    // Has its own try block because the account is already stored: a failure here is logged and
    // the wizard still closes with success.
    for (const auto& [Host, Port, Fingerprint] : FAccepted->Certificates)
      MailTrust::Trust(FAccounts.GetDB(), Host, Port, Fingerprint);
  }
  catch (const std::exception&)
  {
    // The account is stored; its first run asks about the certificate again.
    MailWizardLogAdd(QStringLiteral("Accepted certificates not kept"));
  }
  MailWizardLogAdd(QStringLiteral("Account stored"));
  accept();
}

bool AccountWizard(TMailAccountList& Accounts, QWidget* Owner)
{
  TAccountWizardDialog Dialog(Accounts, Owner);
  // Both conditions are needed before the account is used below: the dialog was accepted, and
  // Finish left an account.
  if (Dialog.ShowParentModal() != IDOK || !Dialog.StoredAccount())
    return false;
  UpdateAutoMailCheck(Accounts.GetDB());
  // The mail view lists the new account and its folders at once, before any mail arrives.
  emit Notifier().MailFolderTreeChanged(Dialog.StoredAccount()->GetidAccount());
  // The dialog object is still alive after closing, so its check box can be read here.
  if (Dialog.CheckMailNow())
    MessageCheck(*Dialog.StoredAccount(), true);
  return true;
}

void InstallAccountWizard(std::function<TDB*()> CurrentDB)
{
  auto Run = [CurrentDB](QWidget* Owner) {
    // Asked at each run and not at installation, so the wizard works on the vault open at that
    // moment.
    TDB* DB = CurrentDB();
    if (!DB)
      return;
    // Lives only for this call, which is long enough because the wizard is modal and returns when
    // it is done.
    TMailAccountList Accounts(*DB);
    AccountWizard(Accounts, Owner);
  };
  // Both hooks get a copy of the same function, each with its own copy of CurrentDB. The wizard's
  // result is not passed back to them.
  TMessageEditForm::OnAccountWizard = Run;
  TRemAdvDialog::OnAccountWizard = Run;
}

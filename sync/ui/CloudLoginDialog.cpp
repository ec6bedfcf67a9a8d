/*
 * Asks for the cloud login, tests it and hands it back or turns it into a running profile. The
 * three CloudLogin functions build on one another: the full form fills the dialog, shows it
 * modally and copies the values back on OK, while the other two call it with the options hidden.
 * The dialog closes with IDOK only after TestCloudLogin has not refused the login and the user has
 * not cancelled the test. TestCloudLogin stands on its own, so the wizard uses it as well.
 */
#include "sync/ui/CloudLoginDialog.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/StatusForm.h"
#include "sync/cloud/CloudAccount.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/CloudOptionsDialog.h"
#include "sync/ui/CloudWizardDialog.h"

namespace
{
constexpr int NoUserNameText = /*lang*/ 4654;
constexpr int NoPasswordText = /*lang*/ 4655;
constexpr int SignInText = /*lang*/ 4656;
constexpr int ForgotText = /*lang*/ 4657;
constexpr int CreateAccountText = /*lang*/ 4658;
constexpr int OptionsText = /*lang*/ 156;
constexpr int LoginLabelText = /*lang*/ 97;
constexpr int PasswordLabelText = /*lang*/ 91;
constexpr int PleaseWaitText = /*lang*/ 6664;
constexpr int LoginRefusedText = /*lang*/ 1037;

QLabel* ErrorNote(QWidget* parent, const char* name, int text)
{
  auto* label = NewLangLabel(parent, text);
  label->setObjectName(name);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, QColor(0xC4, 0x2B, 0x1C));
  label->setPalette(colours);
  // Hidden until LoginBtnClick finds the field empty; a hidden label takes no room in the layout.
  label->hide();
  return label;
}

}  // namespace

TCloudLoginDialog::TCloudLoginDialog(QWidget* owner) : TCloudFrameDialog(owner, false)
{
  setObjectName("CloudLoginDialog");
  SetTitle(CloudServiceName());
  UserNameEd = NewCloudEdit(this, "UserNameEd");
  PasswordEd = NewCloudEdit(this, "PasswordEd");
  PasswordEd->setEchoMode(QLineEdit::Password);
  NameErrLab = ErrorNote(this, "NameErrLab", NoUserNameText);
  PassErrLab = ErrorNote(this, "PassErrLab", NoPasswordText);
  LoginBtn = new TCloudButton(this, "LoginBtn", SignInText, false);
  LoginBtn->setDefault(true);
  ForgotBtn = new TCloudButton(this, "ForgotBtn", ForgotText, true);
  CreateAccBtn = new TCloudButton(this, "CreateAccBtn", CreateAccountText, true);
  OptionsBtn = new TCloudButton(this, "OptionsBtn", OptionsText, true);

  auto* layout = new QVBoxLayout(this);
  const int margin = SPix(this, 24);
  // The title strip lies over the top of the dialog outside this layout, so its height is added to
  // the upper margin: unscaled, 34 and 16 make 50 pixels.
  layout->setContentsMargins(margin, StripHeight() + SPix(this, 16), margin, margin);
  layout->setSpacing(SPix(this, 4));
  layout->addWidget(NewLangLabel(this, LoginLabelText, UserNameEd));
  layout->addWidget(UserNameEd);
  layout->addWidget(NameErrLab);
  layout->addSpacing(SPix(this, 8));
  layout->addWidget(NewLangLabel(this, PasswordLabelText, PasswordEd));
  layout->addWidget(PasswordEd);
  layout->addWidget(PassErrLab);
  layout->addSpacing(SPix(this, 16));
  layout->addWidget(LoginBtn);
  layout->addSpacing(SPix(this, 8));
  auto* row = new QHBoxLayout;
  row->setSpacing(SPix(this, 8));
  row->addWidget(ForgotBtn);
  row->addWidget(CreateAccBtn);
  layout->addLayout(row);
  layout->addWidget(OptionsBtn);
  setFixedWidth(SPix(this, 380));

  connect(LoginBtn, &QPushButton::clicked, this, &TCloudLoginDialog::LoginBtnClick);
  connect(ForgotBtn, &QPushButton::clicked, this, [] {
    QString host = Params::Backup.ZCServer;
    // The path appended below begins with a slash, so all trailing ones are removed first; a
    // server stored with two of them still gives a single slash at the joint.
    while (host.endsWith('/'))
      host.chop(1);
    ShellOpen(host + QStringLiteral("/zelk/index.php/lostpassword/"));
  });
  connect(CreateAccBtn, &QPushButton::clicked, this, [this] {
    // The pointer is read before done, so nothing after the closing depends on the dialog's
    // fields. The dialog ends as cancelled, and CloudLogin therefore answers false to its caller
    // even when the wizard goes on to create a profile.
    TDB* db = FDB;
    done(IDCANCEL);
    if (db)
      ShowCloudWizard(*db);
  });
  // Both fields are passed by reference, so the choice made in the options stays in this dialog
  // until CloudLogin reads it after OK.
  connect(OptionsBtn, &QPushButton::clicked, this, [this] { ShowCloudOptions(FItemTypes, FLocalAccount, this); });
  SetLangStr(this);
  // At this point the fields still have their defaults, so both optional buttons are hidden.
  // Whoever sets FItemTypes or FDB afterwards has to call UpdateButtons again, as CloudLogin does.
  UpdateButtons();
}

void TCloudLoginDialog::UpdateButtons()
{
  OptionsBtn->setVisible(FItemTypes != 0);
  CreateAccBtn->setVisible(FDB != nullptr);
  adjustSize();
}

void TCloudLoginDialog::LoginBtnClick()
{
  const bool noName = UserNameEd->text().isEmpty();
  const bool noPassword = PasswordEd->text().isEmpty();
  // Both notes are set on every click, so one shown earlier disappears once its field is filled;
  // the dialog then grows or shrinks to fit.
  NameErrLab->setVisible(noName);
  PassErrLab->setVisible(noPassword);
  adjustSize();
  if (noName || noPassword)
    return;

  const TCloudLoginTest tested = TestCloudLogin(this, UserNameEd->text(), PasswordEd->text());
  if (tested == cltCancelled)
    return;
  if (tested == cltRefused)
  {
    // Ready for the password to be typed again.
    PasswordEd->setFocus();
    PasswordEd->selectAll();
    return;
  }
  done(IDOK);
}

TCloudLoginTest TestCloudLogin(QWidget* owner, const QString& UserName, const QString& Password)
{
  // Declared first, together with the flag and the loop, so that these outlive the waiting window
  // and the timer, whose callbacks refer to them.
  TCheckZELKCloudConnectThread check(UserName, Password);
  bool cancelled = false;
  QEventLoop loop;
  TStatusForm status(owner, owner->windowTitle(), GetLangStr(PleaseWaitText), -1, true);
  status.OnCancel = [&] {
    // The flag is what tells a cancel from a finished test, as both end the same loop.
    cancelled = true;
    check.Terminate();
    loop.quit();
  };
  QTimer poll;
  // The check is polled every 20 milliseconds from this thread's own event loop, which keeps the
  // waiting window painted and its Cancel button working. Connected ends the wait for a refused
  // login too; ConnectError tells the two apart afterwards.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (check.Connected)
      loop.quit();
  });
  poll.start(20);
  status.show();
  // A check that has already finished needs no waiting, so the loop is not entered.
  if (!check.Connected)
    loop.exec();
  poll.stop();
  status.hide();
  // Asked before the result, so a cancel wins even if the check finished in the same moment, and
  // no refusal is reported then.
  if (cancelled)
    return cltCancelled;
  if (check.ConnectError)
  {
    PromptMessageBox(GetLangStr(LoginRefusedText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return cltRefused;
  }
  return cltAccepted;
}

bool CloudLogin(QString& UserName, QString& Password, TItemTypes& ItemTypes, bool& LocalAccount, TDB* DB)
{
  TCloudLoginDialog dialog(ApplicationMainForm());
  dialog.FItemTypes = ItemTypes;
  dialog.FLocalAccount = LocalAccount;
  dialog.FDB = DB;
  dialog.UserNameEd->setText(UserName);
  dialog.PasswordEd->setText(Password);
  // Needed after the fields above are set, since the constructor decided on the buttons without
  // them. The focus then goes to the first thing left to type: the name when it is empty,
  // otherwise the password.
  dialog.UpdateButtons();
  (UserName.isEmpty() ? dialog.UserNameEd : dialog.PasswordEd)->setFocus();
  // On any other result the caller's four values stay as they were.
  if (dialog.ShowParentModal() != IDOK)
    return false;
  UserName = dialog.UserNameEd->text();
  Password = dialog.PasswordEd->text();
  ItemTypes = dialog.FItemTypes;
  LocalAccount = dialog.FLocalAccount;
  return true;
}

bool CloudLogin(QString& UserName, QString& Password)
{
  // Zero hides the options button, so neither this value nor the account choice can be changed in
  // the dialog, and both are dropped afterwards.
  TItemTypes types = 0;
  bool localAccount = true;
  return CloudLogin(UserName, Password, types, localAccount);
}

bool CloudLogin(TDB& DB)
{
  TCloudProfileSetup setup;
  TItemTypes types = 0;
  if (!CloudLogin(setup.Login, setup.Password, types, setup.LocalAccount, &DB))
    return false;
  // The sign-in offers no kinds: a profile of none would sync its templates alone, so it syncs
  // every kind this build offers, as the wizard does by default.
  setup.ItemTypes = types ? types : CloudItemTypes();
  // The profile must exist before it can be run, as RunThread finds it by this id.
  const int32_t id = CreateCloudProfile(DB, setup);
  RunThread(DB, id);
  ThreadsUpdate();
  return true;
}

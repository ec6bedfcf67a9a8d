/*
 * Edits the backup settings, shows how the last backup ended and starts or stops one on request.
 * User edits run through BackupFolderRBClick, which brings the enabled controls in line with the
 * choices, while Load fills the controls from Params::Backup and Store writes them back. Starting
 * a backup and signing in write to Params::Backup at once, without waiting for Store.
 * FBackupChanged remembers that the cloud space needs a new check, and BackupWarning uses it up.
 * While a backup runs, a timer polls the database until the result can be shown.
 */
#include "app/options/BackupOptionsPage.h"

#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/core/Status.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "foundation/net/WebDAV.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/PercentEncoding.h"
#include "foundation/ui/FolderBrowser.h"
#include "foundation/ui/LangControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
constexpr int CancelText = /*lang*/ 11;
// The position is the FolderType value: 0 is the vault's own folder, 1 a chosen one. A FolderType
// of -1 means no folder backup and has no text here.
constexpr int FolderTypeTexts[] = {/*lang*/ 1415, /*lang*/ 1417};
constexpr int SignInText = /*lang*/ 1362;
constexpr int ChangeLoginText = /*lang*/ 1363;
constexpr int SignedInText = /*lang*/ 1364;
constexpr int BackupFailedText = /*lang*/ 1365;
constexpr int BackupRunningText = /*lang*/ 1366;
constexpr int UploadWarningText = /*lang*/ 1367;
constexpr int CloudSpaceWarningText = /*lang*/ 1368;
constexpr int NoCloudSpaceText = /*lang*/ 1369;
constexpr int SpaceMailSubjectText = /*lang*/ 1370;
constexpr int SpaceMailBodyText = /*lang*/ 1371;
constexpr int BackupNowText = /*lang*/ 1419;
constexpr int StoppingText = /*lang*/ 6306;
constexpr int StoppedText = /*lang*/ 6307;
constexpr int NoBackupText = /*lang*/ 4474;
constexpr int CheckingSpaceText = /*lang*/ 6664;

// The maker's support address for the cloud space mail.
const QString SupportMail = QStringLiteral("support@zelk.invalid");
// A last backup at this moment is none: the value the settings start with.
const TDateTime NoBackupMoment = TDateTime::FromQDate(QDate(2020, 1, 1));
}  // namespace

TBackupOptionsPage::TBackupOptionsPage(TOptionsState& state) : TOptionsPage(state)
{
  BackupFolderCB = NewCheckBox("BackupFolderCB", /*lang*/ 1413);
  BackupFolderTypeCB = new QComboBox(this);
  BackupFolderTypeCB->setObjectName("BackupFolderTypeCB");
  SelFolderEd = new QLineEdit(this);
  SelFolderEd->setObjectName("SelFolderEd");
  BrowseBtn = NewButton("BrowseBtn", /*lang*/ 40);
  BackupOnlineCB = NewCheckBox("BackupOnlineCB", /*lang*/ 4202);
  BackupServiceCB = new QComboBox(this);
  BackupServiceCB->setObjectName("BackupServiceCB");
  BackupServiceCB->addItem(QStringLiteral("ZELK Cloud"));
  BackupAuthBtn = NewButton("BackupAuthBtn", 0);
  BackupIntUD = NewSpinBox("BackupIntUD", 1, 240);
  BackupCopUD = NewSpinBox("BackupCopUD", 1, 100);
  BackupLastLbl = new QLabel(this);
  BackupLastLbl->setObjectName("BackupLastLbl");
  BackupSizeLbl = new QLabel(this);
  BackupSizeLbl->setObjectName("BackupSizeLbl");
  // The label holds a link only when the last upload failed for lack of cloud space, see
  // UpdateBackupInfo.
  connect(BackupSizeLbl, &QLabel::linkActivated, this, [this] { BackupWarning(true); });
  BackupBtn = NewButton("BackupBtn", 0);
  BackupTimer = new QTimer(this);
  BackupTimer->setInterval(1000);
  // Ticks do nothing while the backup runs. The first tick after its end, or after the database is
  // gone, stops the timer and shows the result. UpdateBackupInfo starts it again for the next run.
  connect(BackupTimer, &QTimer::timeout, this, [this] {
    if (!FState.DB || !FState.DB->BackupRunning())
    {
      BackupTimer->stop();
      UpdateBackupInfo();
    }
  });

  auto* where = new QGroupBox(this);
  SetTag(where, -/*lang*/ 1416);
  auto* whereLayout = new QGridLayout(where);
  whereLayout->addWidget(BackupFolderCB, 0, 0);
  whereLayout->addWidget(BackupFolderTypeCB, 0, 1, 1, 2);
  whereLayout->addWidget(SelFolderEd, 1, 1);
  whereLayout->addWidget(BrowseBtn, 1, 2);
  whereLayout->addWidget(BackupOnlineCB, 2, 0);
  whereLayout->addWidget(BackupServiceCB, 2, 1);
  whereLayout->addWidget(BackupAuthBtn, 2, 2);
  whereLayout->setColumnStretch(1, 1);

  auto* when = new QFormLayout;
  when->addRow(NewLabel(/*lang*/ 1414), BackupIntUD);
  when->addRow(NewLabel(/*lang*/ 1418), BackupCopUD);
  auto* last = new QGroupBox(this);
  SetTag(last, -/*lang*/ 1420);
  auto* lastLayout = new QGridLayout(last);
  lastLayout->addWidget(BackupLastLbl, 0, 0);
  lastLayout->addWidget(BackupSizeLbl, 1, 0);
  lastLayout->addWidget(BackupBtn, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  lastLayout->setColumnStretch(0, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(where);
  layout->addLayout(when);
  layout->addWidget(last);
  layout->addStretch();

  // The signals clicked, activated and textEdited come from the user only, not from setChecked,
  // setCurrentIndex or setText, so Load can fill these controls without running the handler for
  // each one.
  for (QCheckBox* box : {BackupFolderCB, BackupOnlineCB})
    connect(box, &QCheckBox::clicked, this, &TBackupOptionsPage::BackupFolderRBClick);
  for (QComboBox* combo : {BackupFolderTypeCB, BackupServiceCB})
    connect(combo, &QComboBox::activated, this, &TBackupOptionsPage::BackupFolderRBClick);
  connect(SelFolderEd, &QLineEdit::textEdited, this, &TBackupOptionsPage::BackupFolderRBClick);
  // Unlike the signals above, valueChanged also fires on setValue, so the Loading flag has to keep
  // Load's own values from counting as edits.
  for (QSpinBox* spin : {BackupIntUD, BackupCopUD})
    connect(spin, &QSpinBox::valueChanged, this, [this] {
      if (!FState.Loading)
        BackupFolderRBClick();
    });
  connect(BrowseBtn, &QPushButton::clicked, this, [this] {
    QString folder = SelFolderEd->text();
    if (FolderBrowserExecute(this, WithoutAmpersands(GetLangStr(FolderTypeTexts[1])), folder))
    {
      SelFolderEd->setText(folder);
      // Setting the text from code emits no textEdited, so the handler is called by hand.
      BackupFolderRBClick();
    }
  });
  connect(BackupBtn, &QPushButton::clicked, this, &TBackupOptionsPage::BackupBtnClick);
  connect(BackupAuthBtn, &QPushButton::clicked, this, &TBackupOptionsPage::BackupAuthBtnClick);
}

bool TBackupOptionsPage::HasCloudCredentials() const
{
  return !Params::Backup.ZCLogin.isEmpty() && !Params::Backup.ZCPassword.isEmpty();
}

// Serves as the common handler for edits and also as Load's last step for the choices, so it works
// from the state of the controls alone and needs no sender.
void TBackupOptionsPage::BackupFolderRBClick()
{
  // With the vault's own folder selected, the field shows that folder and loses what was typed.
  // Without a vault file name the text stays as it is.
  if (BackupFolderTypeCB->currentIndex() == 0 && !DatabaseFileName().isEmpty())
    SelFolderEd->setText(IncludeTrailingPathDelimiter(QFileInfo(DatabaseFileName()).absolutePath()));
  BackupFolderTypeCB->setEnabled(BackupFolderCB->isChecked());
  // A path can be typed or browsed for only when the folder backup is on and its type is the
  // chosen folder.
  const bool chosenFolder = BackupFolderCB->isChecked() && BackupFolderTypeCB->currentIndex() == 1;
  SelFolderEd->setEnabled(chosenFolder);
  BrowseBtn->setEnabled(chosenFolder);
  BackupServiceCB->setEnabled(BackupOnlineCB->isChecked());
  Changed();
  UpdateBackupAuthBtn();
}

// Depends on the check boxes, the folder text, the credentials and the running state, so it has to
// be called after a change to one of these. It sets the start button as well as the sign-in
// button.
void TBackupOptionsPage::UpdateBackupAuthBtn()
{
  const bool credentials = HasCloudCredentials();
  bool destination = false;
  // A checked folder box decides alone: the vault's own folder is enough, a chosen one needs a
  // text that is not blank. The cloud counts only when the folder box is clear, and then needs
  // credentials.
  if (BackupFolderCB->isChecked())
    destination = BackupFolderTypeCB->currentIndex() == 0 || !SelFolderEd->text().trimmed().isEmpty();
  else
    destination = BackupOnlineCB->isChecked() && credentials;
  const bool running = FState.DB && FState.DB->BackupRunning();
  // During a run the same button cancels, so it stays enabled whatever the choices are.
  BackupBtn->setEnabled(running || (FState.DB && FState.DB->FBackupServiceEnabled && destination));
  BackupAuthBtn->setEnabled(BackupOnlineCB->isChecked());
  BackupAuthBtn->setText(GetLangStr(credentials ? ChangeLoginText : SignInText));
}

// Shows one of three states: running, no backup recorded, or the result of the last one.
void TBackupOptionsPage::UpdateBackupInfo()
{
  if (FState.DB && FState.DB->BackupRunning())
  {
    BackupBtn->setText(GetLangStr(CancelText));
    BackupLastLbl->setText(GetLangStr(BackupRunningText));
    BackupSizeLbl->clear();
    // Starting an active timer merely restarts its interval, so repeated calls during a run do no
    // harm.
    BackupTimer->start();
    return;
  }
  BackupBtn->setText(GetLangStr(BackupNowText));
  const TDateTime last = FState.DB ? FState.DB->FBackupLast.load() : TDateTime();
  const int64_t size = FState.DB ? FState.DB->FBackupSize.load() : 0;
  // A moment alone does not prove a backup. A size of 0 counts as recorded only together with an
  // error, so a date with size 0 and no error shows the text for no backup.
  const bool recorded = FState.DB && !last.IsNone() && last.Value() != NoBackupMoment.Value() &&
                        (size != 0 || Params::Backup.Error || !Params::Backup.UploadError.isEmpty());
  if (!recorded)
  {
    BackupLastLbl->setText(GetLangStr(NoBackupText));
    BackupSizeLbl->setText(FileSizeToString(0));
    return;
  }
  BackupLastLbl->setText(QLocale().toString(last.ToQDateTime(), QLocale::ShortFormat));
  const QString& uploadError = Params::Backup.UploadError;
  // The size doubles as a result code: 0 or more is a size in bytes, -2 means stopped, other
  // negative values mean failed. An upload error turns even a good size into a failure text; with
  // size 5000 and error "timeout" the label reads as failed, followed by "(timeout)".
  if (size >= 0 && uploadError.isEmpty())
    BackupSizeLbl->setText(FileSizeToString(size));
  else
  {
    QString text = GetLangStr(size == -2 ? StoppedText : BackupFailedText);
    if (!uploadError.isEmpty())
      // A full cloud store is shown as a link that explains the space.
      text = uploadError.startsWith("storage-")
               ? QStringLiteral("<a href=\"space\">%1</a>").arg(GetLangStr(NoCloudSpaceText).toHtmlEscaped())
               : text + " (" + uploadError + ")";
    BackupSizeLbl->setText(text);
  }
}

// One button has two roles, chosen by whether a backup runs at the moment of the click, not by the
// text it shows.
void TBackupOptionsPage::BackupBtnClick()
{
  if (!FState.DB)
    return;
  if (FState.DB->BackupRunning())
  {
    // The backup thread watches its own status entry's Cancel.
    if (TStatus* entry = GetStatus(FState.DB->FBackupStatusID.load()); entry && FState.DB->FBackupStatusID.load() != 0)
      entry->Cancel = true;
    // Setting Cancel is only a request. The backup goes on until its thread notices, and the timer
    // then replaces this text.
    BackupBtn->setText(GetLangStr(StoppingText));
    return;
  }
  // Makes the unforced check below query the cloud even when nothing was edited. A shown warning
  // ends the click without starting a backup.
  FBackupChanged = true;
  if (BackupWarning(false))
    return;
  // The page's present choices are put into Params before the start, so the backup does not run
  // with those from the last Store. The interval is left out, as it does not matter for a backup
  // started by hand.
  Params::Backup.FolderType = BackupFolderCB->isChecked() ? BackupFolderTypeCB->currentIndex() : -1;
  Params::Backup.OnlineType = BackupOnlineCB->isChecked() ? BackupServiceCB->currentIndex() : -1;
  // The earlier chosen folder is kept while another type is selected, so switching back finds it
  // again.
  Params::Backup.Folder = Params::Backup.FolderType == 1 ? SelFolderEd->text().trimmed() : Params::Backup.Folder;
  Params::Backup.Copies = BackupCopUD->value();
  const QString file = DatabaseFileName();
  // The target needs room for one more copy of the vault file. A vault that has no file yet skips
  // this test.
  if (!file.isEmpty() && QFileInfo(file).isFile() && !CheckFreeSpace(GetBackupFolder(file), GetFileSize(file)))
    return;
  FState.DB->CheckStartBackup(true);
  if (Params::Backup.UploadWarning && Params::Backup.OnlineType >= 0)
  {
    // The flag is cleared before the message opens, so the notice about uploads appears once and
    // not on each start.
    Params::Backup.UploadWarning = false;
    PromptMessageBox(GetLangStr(UploadWarningText), GetLangStr(/*lang*/ 1412), MB_OK);
  }
  // Switches the button to its cancel role and starts the timer if the backup is already running.
  UpdateBackupInfo();
}

void TBackupOptionsPage::BackupAuthBtnClick()
{
  // The dialog works on copies, so cancelling it leaves the stored login and password untouched.
  QString login = Params::Backup.ZCLogin;
  QString password = Params::Backup.ZCPassword;
  if (!TDatabase::InputZCLogin(login, password))
    return;
  Params::Backup.ZCLogin = login;
  Params::Backup.ZCPassword = password;
  UpdateBackupAuthBtn();
  // Another account may have another amount of free space, so the next check must ask the server
  // again.
  FBackupChanged = true;
  QMessageBox box(QMessageBox::Information, GetLangStr(/*lang*/ 83), GetLangStr(SignedInText), QMessageBox::Ok, this);
  auto* now = new QCheckBox(GetLangStr(BackupNowText), &box);
  box.setCheckBox(now);
  box.exec();
  if (now->isChecked())
    BackupBtnClick();
}

// Forced, used by the link, skips both the test for changes and the comparison of sizes, so the
// space is shown even when it suffices. The remaining conditions hold in both cases: cloud backup
// on, an existing vault file, credentials and a server.
bool TBackupOptionsPage::BackupWarning(bool Forced)
{
  const QString file = DatabaseFileName();
  const bool check = (Forced || FBackupChanged) && BackupOnlineCB->isChecked() && !file.isEmpty() &&
                     QFileInfo(file).isFile() && HasCloudCredentials();
  // Cleared even when no check follows, so one change leads to one query at most.
  FBackupChanged = false;
  if (!check || Params::Backup.ZCServer.isEmpty())
    return false;
  // A negative value stands for unknown. It stays when the server returns no root object, and the
  // method then ends without a warning.
  int64_t available = -1, used = 0;
  {
    // The inner block ends the status text before the message box below can open.
    TStatusText status({}, GetLangStr(CheckingSpaceText), false);
    try
    {
      TWebDAV client;
      client.UserName = Params::Backup.ZCLogin;
      client.Password = Params::Backup.ZCPassword;
      client.SetBaseURL(IncludeTrailingPathDelimiter(Params::Backup.ZCServer) + "remote.php/dav/files/" +
                        Params::Backup.ZCLogin);
      if (TWDObject* root = client.GetRootObject())
      {
        available = root->FAvailableBytes;
        used = root->FUsedBytes;
      }
    }
    catch (const Exception&)
    {
      available = -1;  // unknown: no warning
    }
  }
  if (available < 0)
    return false;
  const int64_t size = GetFileSize(file);
  // Room is wanted for the planned copies and one more. With 5 copies of a 100 MB vault that is
  // 600 MB, and exactly 600 MB free still warns because the comparison is strict.
  if (!Forced && (int64_t(BackupCopUD->value()) + 1) * size < available)
    return false;
  BackupBtn->setEnabled(false);
  const QString text =
    FormatText(GetLangStr(CloudSpaceWarningText), {FileSizeToString(available), FileSizeToString(used)});
  if (PromptMessageBox(text, GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONWARNING) == IDYES)
  {
    const QString body = FormatText(GetLangStr(SpaceMailBodyText), {Params::Backup.ZCLogin, FileSizeToString(size),
                                                                    QString::number(BackupCopUD->value())});
    // Subject and body are percent-encoded, since a space, "&" or line break in them would
    // otherwise break up the mailto address.
    ShellOpen("mailto:" + SupportMail + "?subject=" + urlEncodeRFC3986(GetLangStr(SpaceMailSubjectText).toUtf8()) +
              "&body=" + urlEncodeRFC3986(body.toUtf8()));
  }
  BackupBtn->setEnabled(true);
  // True means that the warning was shown, whichever answer was given, so callers hold back after
  // No as well.
  return true;
}

void TBackupOptionsPage::Load()
{
  // Emptied first, because Load can run again and would otherwise add the two entries a second
  // time.
  BackupFolderTypeCB->clear();
  for (const int text : FolderTypeTexts)
    BackupFolderTypeCB->addItem(WithoutAmpersands(GetLangStr(text)));
  BackupFolderCB->setChecked(Params::Backup.FolderType >= 0);
  // The combo box has no entry for "off". A FolderType of -1 selects entry 0 here, and the check
  // box alone carries the off state.
  BackupFolderTypeCB->setCurrentIndex(std::clamp(Params::Backup.FolderType, 0, 1));
  BackupOnlineCB->setChecked(Params::Backup.OnlineType >= 0);
  SelFolderEd->setText(Params::Backup.Folder.isEmpty() && !DatabaseFileName().isEmpty()
                         ? IncludeTrailingPathDelimiter(QFileInfo(DatabaseFileName()).absolutePath())
                         : Params::Backup.Folder);
  BackupIntUD->setValue(Params::Backup.Interval);
  BackupCopUD->setValue(Params::Backup.Copies);
  // The setters above do not trigger the handler, so this call sets which controls are enabled. It
  // has to follow them, as it reads their values.
  BackupFolderRBClick();
  UpdateBackupInfo();
  UpdateBackupAuthBtn();
}

bool TBackupOptionsPage::WarnBeforeStore()
{
  // Compares the page with the stored values, so it works only before Store makes them equal.
  // Raising the copies from 5 to 10 or switching the cloud on asks for a check; a new interval
  // does not, as it needs no more space.
  FBackupChanged = FBackupChanged || BackupCopUD->value() != Params::Backup.Copies ||
                   (BackupOnlineCB->isChecked() && Params::Backup.OnlineType < 0);
  return BackupWarning(false);
}

void TBackupOptionsPage::Store()
{
  Params::Backup.FolderType = BackupFolderCB->isChecked() ? BackupFolderTypeCB->currentIndex() : -1;
  Params::Backup.OnlineType = BackupOnlineCB->isChecked() ? 0 : -1;
  // Written only for a chosen folder, since the field otherwise shows the vault's own folder,
  // which would replace the path chosen earlier.
  if (BackupFolderCB->isChecked() && BackupFolderTypeCB->currentIndex() == 1)
    Params::Backup.Folder = IncludeTrailingPathDelimiter(SelFolderEd->text().trimmed());
  Params::Backup.Interval = BackupIntUD->value();
  Params::Backup.Copies = BackupCopUD->value();
}

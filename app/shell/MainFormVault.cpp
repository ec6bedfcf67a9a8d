#include "app/shell/MainForm.h"

#include <QScopeGuard>

#include "app/shell/AttachmentRefresh.h"
#include "app/shell/DBFileNames.h"
#include "platform/desktop/GlobalHotKeys.h"
#include "app/shell/MainStatusBar.h"
#include "app/shell/MenuMerge.h"
#include "app/shell/NewPassDialog.h"
#include "app/shell/StatusNotices.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/crypto/CryptoAlgorithm.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/PasswordDialog.h"
#include "model/items/ItemURL.h"
#include "model/items/ParamStore.h"
#include "model/items/TagStore.h"
#include "model/items/ThreadParam.h"
#include "model/types/DeletedItem.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbSQL.h"
#include "platform/firebird/FbTransaction.h"
#include "relations/attachments/AttachmentNotifier.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/ThreadsStatForm.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QTimer>

// The vault's life cycle in the main window: open, new, save, save as, close, the master
// password and the recent-files list.

namespace
{
constexpr int CompactingText = /*lang*/ 2417;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int InformationCaption = /*lang*/ 83;
constexpr int PasswordPromptText = /*lang*/ 86;
constexpr int PasswordCaptionText = /*lang*/ 85;
constexpr int WrongPasswordText = /*lang*/ 93;
constexpr int AlreadyOpenText = /*lang*/ 190;
constexpr int SaveTempText = /*lang*/ 191;
constexpr int ConfirmNewText = /*lang*/ 197;
constexpr int FileVanishedText = /*lang*/ 198;
constexpr int PleaseWaitText = /*lang*/ 6664;
// Reading and showing a vault that takes longer than this shows the status window.
constexpr int OpenStatusDelay = 200;
constexpr int NoDatabaseText = /*lang*/ 2603;
constexpr int MissingHistoryText = /*lang*/ 2634;
constexpr int UsersAttachedText = /*lang*/ 3321;
constexpr int NetworkShareText = /*lang*/ 3323;
constexpr int SaveOverItselfText = /*lang*/ 3346;
constexpr int TargetInUseText = /*lang*/ 3347;
// The key of the window's tag-colour handler, beside its item handler that the window itself keys.
const char TagColorsAlertKey = 0;
const char AttachmentAlertKey = 0;
}  // namespace

void TMainForm::UpdateHistoryMenu()
{
  const QStringList& history = Params::Files.RecentFiles;
  for (int i = 0; i < HistoryCount; ++i)
  {
    FileHistory[i]->setVisible(i < history.size());
    FileHistory[i]->setEnabled(!FOpening);
    if (i < history.size())
      FileHistory[i]->setText(QString("&%1 %2").arg(i + 1).arg(history[i]));
  }
}

void TMainForm::UpdateFileName()
{
  const QString name = DatabaseName();
  if (!Connected() || name.isEmpty())
    setWindowTitle(ProductName());
  else if (!ExtractServerName(name).isEmpty())
    setWindowTitle(FDB->DBParams().filter("user_name=", Qt::CaseInsensitive).value(0).section('=', 1) + " on " + name +
                   " - " + ProductName());
  else
    setWindowTitle(name + " - " + ProductName());
}

void TMainForm::OpenLastDB()
{
  const QString argument = FArguments.value(1);
  const QString ext = Params::ProductInfo[Params::piFileExt];
  if (!argument.isEmpty())
  {
    if (IsZELKURL(argument))
      DBOpen(URLExtactDatabaseName(argument));
    else if (argument.toLower().endsWith(ext))
      DBOpen(QFileInfo(argument).absoluteFilePath());
    else
      DBOpen(Params::Files.OpenFile);
  }
  else if (Params::IsFirstRun)
  {
    const QString test = Params::DataFolder + "test" + ext;
    if (QFileInfo::exists(test))
    {
      DBOpen(test);
      Params::IsFirstRun = false;
    }
    else
      DBNew(test);
  }
  else
    DBOpen(Params::Files.OpenFile);
  CenterPan->setText(GetLangStr(NoDatabaseText).replace("\r", "\n"));
}

void TMainForm::EndVaultWork()
{
  FOpening = false;
  UpdateActions();
  if (FCloseAfterOpen)
    QTimer::singleShot(0, this, [this] {
      FCloseAfterOpen = false;
      close();
    });
}

bool TMainForm::DBOpen(QString name)
{
  if (name.isEmpty() || FOpening)
    return false;
  FOpening = true;
  const auto done = qScopeGuard([this] { EndVaultWork(); });
  LogAdd("DBOpen");
  name = DBFileNames::FullDBName(name);
  if (Connected())
  {
    if (ExtractServerName(name).isEmpty() && DBFileNames::SameLocalFile(name, DatabaseName()))
    {
      PromptMessageBox(GetLangStr(AlreadyOpenText), GetLangStr(InformationCaption), MB_OK | MB_ICONINFORMATION);
      return true;
    }
    if (!ItemWindowsCloseQuery() || !TempDBSaved())
      return false;
    DBClose(true);
  }
  if (!FDB->Open(name, QString()))
    return false;
  const TStatusText Reading(OpenStatusDelay, QString(), GetLangStr(PleaseWaitText), false);

  // The mark of an open vault is on the disk at once: a process killed at any later moment
  // leaves it, and the next start checks the vault.
  Params::Files.FileClosed = false;
  Params::SaveParam();
  HistoryAddFile();
  UpdateFileName();
  FSyncAccounts = std::make_unique<TThreadParamList>(*FDB);
  FDB->AddEventAlert("PASSENTRY", this, [this](const QString&) { FItemsChanged = true; });
  FDB->AddEventAlert("TAGCOLORS", &TagColorsAlertKey, [this](const QString&) {
    LoadTagsColors(*FDB);
    for (QWidget* window : QApplication::topLevelWidgets())
      window->update();
  });
  InstallAttachmentRefresh();
  FDB->AddEventAlert("ATTACHMENT", &AttachmentAlertKey,
                     [](const QString&) { emit TAttachmentNotifier::Instance().StoredElsewhere(); });
  FLastDate = Clock::CurrentDateTime().date();
  ShowControls(true);
  LoadTagsColors(*FDB);
  Params::Tags.TagNames = ReadCommaList(LoadParam(*FDB, "Tags"));
  Params::Tags.TagShortcuts.SetText(ReadCommaList(LoadParam(*FDB, "TagsShortcuts")).join(u'\n'));
  Params::Tags.TagShortcutsChanged = false;
  FItemsChanged = true;
  CreateViewForms();
  QCoreApplication::processEvents();
  // Whatever closed the vault meanwhile, the open does not go on with a closed one.
  if (!Connected())
    return false;
  TDBEvents::DoEvent(dbeAfterOpen);
  DBStartThreads(true);
  UpdateShortCuts();
  UpdateTagShortcuts();
  StatusBar1->Arrange();
  LogAdd("DBOpen OK");
  return true;
}

void TMainForm::DBStartThreads(bool runStartup)
{
  ThreadsInit(*FDB, runStartup);
  TDBEvents::DoEvent(dbeStartThreads);
}

void TMainForm::DBStopThreads()
{
  TDBEvents::DoEvent(dbeStopThreads);
  // Running sync threads are waited for in their window, which closes itself once they end
  // (or the user stops them); the message loop goes on meanwhile.
  if (IsThreadsRun())
    if (TThreadsStatForm* threads = TThreadsStatForm::Instance())
    {
      threads->hide();
      threads->Terminating = true;
      if (!isVisible())
        threads->setWindowState(threads->windowState() | Qt::WindowMinimized);
      threads->ShowModalWait();
      threads->Terminating = false;
    }
  if (FDB->BackupRunning())
    FDB->WaitForBackup();
  ThreadsDone();
}

void TMainForm::DBClose(bool force)
{
  if (!Connected() || (!force && (FOpening || FClosing)))
    return;
  const bool wasClosing = FClosing;
  FClosing = true;
  const auto done = qScopeGuard([this, wasClosing] {
    FClosing = wasClosing;
    // A new item needs an open vault.
    for (const TNewItemCommand& command : FNewItemCommands)
      GlobalHotKeys->Unregister(command.ShortCut);
    UpdateActions();
  });
  LogAdd("DBClose");
  FNotices->StatusTextClear();
  TDBEvents::DoEvent(dbeBeforeClose);
  // A save that fails does not keep the vault open: it is closed all the same, then the
  // failure is shown.
  QString saveError;
  try
  {
    DBSave();
  }
  catch (const Exception& e)
  {
    saveError = e.Message();
    LogAdd(saveError);
  }
  DestroyViewForms();
  UpdateToolBarMenu();
  ShowControls(false);
  ThreadsOnProgramExit();
  DBStopThreads();
  // Neither leftovers of unfinished profiles nor versions past the limits outlive the session;
  // a failure here must not keep the vault open.
  try
  {
    FDB->ExecWriteSQL(1, "delete from ThreadView where SyncType=0", false);
    DeleteItemsHistory(*FDB, Params::Options.PrevVersionsDays, Params::Options.PrevVersionsSteps);
  }
  catch (const Exception& e)
  {
    LogAdd(e.Message());
  }
  FSyncAccounts.reset();
  FDB->Close();
  Params::Files.FileClosed = true;
  StatusBar1->SetCaption(1, QString());
  StatusBar1->SetCaption(2, QString());
  StatusBar1->Arrange();
  PasswordsFree();
  // New items of the next vault start with the access everybody has.
  Access::DefReadAccess = -1;
  Access::DefStatusReadOnly = false;
  TDBEvents::DoEvent(dbeAfterClose);
  Params::SaveParam();
  UpdateFileName();
  LogAdd("DBClose OK");
  if (!saveError.isEmpty() && !FSessionEnding)
    PromptMessageBox(saveError, GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
}

void TMainForm::DBSave()
{
  LogAdd("DBSave");
  if (!Connected())
    return;
  const QString name = DatabaseName();
  if (ExtractServerName(name).isEmpty() && !QFileInfo::exists(name))
  {
    PromptMessageBox(GetLangStr(FileVanishedText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return;
  }
  if (FActiveForm)
    FActiveForm->SaveData();
  StoreParam(*FDB, "Tags", StringsToCommaTextQuoted(Params::Tags.TagNames));
  StoreTagsColors(*FDB);
  if (Params::Tags.TagShortcutsChanged)
    StoreParam(*FDB, "TagsShortcuts",
               StringsToCommaTextQuoted(Params::Tags.TagShortcuts.Text().split(u'\n', Qt::SkipEmptyParts)));
  LogAdd("DBSave OK");
}

void TMainForm::DBNew(const QString& fileName)
{
  const QString name = fileName.isEmpty() ? DBFileNames::NewTempDBName() : fileName;
  FDB->CreateDatabase(GetIBFileName(name));
  DBOpen(name);
  Access::DefReadAccess = -1;
  Access::DefStatusReadOnly = false;
  Params::Files.FileNew = true;
}

bool TMainForm::TempDBSaved()
{
  if (!Connected() || !Params::Files.FileNew || !IsTempFileName(DatabaseName()))
    return true;
  switch (PromptMessageBox(GetLangStr(SaveTempText), GetLangStr(QuestionCaption), MB_YESNOCANCEL | MB_ICONQUESTION))
  {
  case IDYES: return DBSaveAs();
  case IDNO:
  {
    const QString name = DatabaseName();
    DBClose(false);
    QFile::remove(name);
    return true;
  }
  default: return false;
  }
}

bool TMainForm::DBSaveAs()
{
  if (!Connected())
    return false;
  const QString current = DatabaseName();
  QString target;
  if (OnChooseSaveName)
    target = OnChooseSaveName(current);
  else
  {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(Params::ProductInfo[Params::piFileExt].mid(1));
    dialog.setNameFilter("*" + Params::ProductInfo[Params::piFileExt]);
    dialog.selectFile(current);
    if (dialog.exec() == QDialog::Accepted)
      target = dialog.selectedFiles().value(0);
  }
  if (target.isEmpty())
    return false;
  if (target.startsWith(QLatin1String("\\\\")))
  {
    PromptMessageBox(GetLangStr(NetworkShareText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return false;
  }
  target = QFileInfo(target).absoluteFilePath();
  if (target == current)
  {
    Params::Files.FileNew = false;
    return true;
  }
  // Copying onto the open file (by another name) or onto a vault in use would destroy it.
  if (DBFileNames::SameLocalFile(target, current))
  {
    PromptMessageBox(GetLangStr(SaveOverItselfText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return false;
  }
  if (DBFileNames::IsFileInUse(target))
  {
    PromptMessageBox(FormatText(GetLangStr(TargetInUseText), {target}), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
    return false;
  }
  Params::Files.FileNew = false;
  DBStopThreads();
  DBSave();
  FDB->CloseDataBase();
  try
  {
    {
      // The copy replaces an existing file only once it is complete.
      QFile source(current);
      QSaveFile copy(target);
      if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly))
        throw Exception(source.isOpen() ? copy.errorString() : source.errorString());
      copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      QByteArray buffer;
      while (!(buffer = source.read(1 << 20)).isEmpty())
        if (copy.write(buffer) != buffer.size())
          throw Exception(copy.errorString());
      if (source.error() != QFileDevice::NoError)
        throw Exception(source.errorString());
      if (!copy.commit())
        throw Exception(copy.errorString());
    }
    if (IsTempFileName(current))
      QFile::remove(current);
    Params::Files.LastDir = IncludeTrailingPathDelimiter(QFileInfo(target).absolutePath());
    FDB->DB().DatabaseName = GetIBFileName(target);
    FDB->OpenDataBase();
  }
  catch (...)
  {
    if (!FDB->Connected())
      FDB->OpenDataBase();
    DBStartThreads(false);
    throw;
  }
  DBStartThreads(false);
  UpdateFileName();
  HistoryAddFile();
  return true;
}

void TMainForm::DBReopen()
{
  if (!ItemWindowsCloseQuery())
    return;
  const QString name = DatabaseName();
  DBClose(false);
  QCoreApplication::processEvents();
  DBOpen(name);
}

bool TMainForm::NewMasterPassword(QString& password, int& cryptoAlg)
{
  return NewPassword(password, cryptoAlg, true, this);
}

bool TMainForm::DBCheckPassword(bool toEdit, QString* entered)
{
  if (FDB->Password().isEmpty())
    return true;
  QString password;
  const bool asked = toEdit ? InputPassword(this, GetLangStr(PasswordPromptText), password,
                                            GetLangStr(PasswordCaptionText), 0, false, QString())
                            : InputPassword(password, QString());
  if (!asked)
    return false;
  bool matches;
  {
    // A hardened key's derivation takes its half second: the window shows that it works.
    const TStatusText checking(OpenStatusDelay, QString(), GetLangStr(PleaseWaitText), false);
    matches = FDB->PasswordMatches(password);
  }
  const bool typed = !password.isEmpty();
  if (matches && entered)
    *entered = password;
  MasterKey::WipeText(password);
  if (matches)
    return true;
  if (typed)
    PromptMessageBox(GetLangStr(WrongPasswordText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  return false;
}

QStringList TMainForm::AttachedUsers()
{
  // The monitoring tables show one picture per transaction: a transaction of its own sees now.
  TFbTransaction transaction(&FDB->DB());
  transaction.Params = QStringList{"read", "read_committed", "rec_version"};
  transaction.StartTransaction();
  TFbSQL sql(&FDB->DB(), &transaction);
  sql.SetSQL("select distinct trim(mon$user) from mon$attachments where mon$attachment_id<>current_connection "
             "and coalesce(mon$system_flag,0)=0 and mon$user<>current_user");
  sql.ExecQuery();
  QStringList users;
  for (; !sql.Eof(); sql.Next())
    users << sql.Fields(0).AsString();
  sql.Close();
  transaction.Commit();
  return users;
}

void TMainForm::FilePassword(bool fromAction)
{
  // The connection keeps no password, only its key: the dialog starts with the one just typed.
  QString password;
  if (!Connected() || !DBCheckPassword(true, &password))
    return;
  // A vault without a password yet gets the strongest cipher offered.
  int cryptoAlg = FDB->Password().isEmpty() ? int(craRijndael_256) : FDB->CryptoAlg();
  // A vault whose password is of the legacy form is offered the hardened one.
  const bool offerHardening = FDB->KeyForm() == kfLegacy && !FDB->Password().isEmpty();
  bool harden = !Params::Security.CompatibleVaults;
  const auto wipe = qScopeGuard([&password] { MasterKey::WipeText(password); });
  if (!NewPassword(password, cryptoAlg, !fromAction, this, offerHardening ? &harden : nullptr))
    return;
  const TKeyForm form = offerHardening ? (harden ? kfHardened : kfLegacy) : FDB->DefaultKeyForm();
  // The vault is rewritten under the status window: as during an open, nothing else may start
  // on it meanwhile, and a close of the window waits for the change's end.
  if (FOpening)
    return;
  FOpening = true;
  const auto done = qScopeGuard([this] { EndVaultWork(); });
  DBStopThreads();
  const auto restart = qScopeGuard([this] { DBStartThreads(false); });
  const QStringList users = AttachedUsers();
  if (!users.isEmpty())
  {
    PromptMessageBox(FormatText(GetLangStr(UsersAttachedText), {users.join(", ")}), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
    return;
  }
  try
  {
    FDB->ChangePassword(password, cryptoAlg, form);
  }
  catch (const Exception& e)
  {
    // A refusal (other connections, a password the code page cannot hold) changed nothing.
    PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  UpdatePasswordNotice();
}

bool TMainForm::DBOptimize()
{
  if (!Connected())
    return false;
  DeleteItemsHistory(*FDB, Params::Options.PrevVersionsDays, Params::Options.PrevVersionsSteps);
  DBSave();
  DestroyViewForms();
  ShowControls(false);
  DBStopThreads();
  const auto restore = qScopeGuard([this] {
    DBStartThreads(false);
    ShowControls(true);
    CreateViewForms();
  });
  FDB->CheckError();
  if (!Connected())
    return false;
  Params::Backup.Error = false;
  bool replaced;
  {
    // The backup and the restore report their progress and can be stopped with Cancel.
    const TStatusText status(QString(), GetLangStr(CompactingText), true);
    replaced = FDB->Compress(TDatabase::BackupIgnoreChecksums | TDatabase::BackupNoGarbageCollect);
  }
  return replaced && !Params::Backup.Error;
}

void TMainForm::HistoryAddFile()
{
  const QString name = DatabaseName();
  const QString shortName = DBFileNames::ShortDBName(name);
  Params::Files.OpenFile = shortName;
  if (!IsTempFileName(name))
  {
    QStringList& history = Params::Files.RecentFiles;
    if (history.value(0) == shortName)
      return;
    history.removeAll(shortName);
    history.prepend(shortName);
    while (history.size() > HistoryCount)
      history.removeLast();
  }
  Params::SaveParam();
  UpdateHistoryMenu();
}

void TMainForm::HistoryOpen(int index)
{
  const QString entry = Params::Files.RecentFiles.value(index);
  if (entry.isEmpty())
    return;
  const QString full = DBFileNames::FullDBName(entry);
  if (!ExtractServerName(full).isEmpty() || QFileInfo::exists(full))
    DBOpen(full);
  else if (PromptMessageBox(FormatText(GetLangStr(MissingHistoryText), {full}), GetLangStr(WarningCaptionText),
                            MB_YESNO | MB_ICONWARNING) == IDYES)
  {
    Params::Files.RecentFiles.removeAll(entry);
    UpdateHistoryMenu();
  }
}

void TMainForm::FileNew()
{
  if (!ItemWindowsCloseQuery() || !TempDBSaved())
    return;
  if (Connected())
  {
    if (PromptMessageBox(GetLangStr(ConfirmNewText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    DBClose(false);
  }
  DBNew(QString());
}

void TMainForm::FileOpen()
{
  // Before the first open there is no last folder: start where the open vault is, or where
  // new vaults are made, never in whatever folder the program was started from.
  QString folder = Params::Files.LastDir;
  if (folder.isEmpty())
    folder = Connected() && !IsTempFileName(DatabaseName()) && !OnDatabaseServer(DatabaseName())
                 ? DatabaseFolder(DatabaseName())
                 : Params::DataFolder;
  QString name;
  if (OnChooseOpenName)
    name = OnChooseOpenName(folder);
  else
    name = QFileDialog::getOpenFileName(this, QString(), folder, "*" + Params::ProductInfo[Params::piFileExt]);
  if (name.isEmpty())
    return;
  Params::Files.LastDir = IncludeTrailingPathDelimiter(QFileInfo(name).absolutePath());
  DBOpen(name);
}

void TMainForm::FileSave()
{
  if (IsTempFileName(DatabaseName()))
    DBSaveAs();
  else
    DBSave();
}

void TMainForm::FileClose()
{
  if ((!FActiveForm || !FActiveForm->FLoading) && ItemWindowsCloseQuery() && TempDBSaved())
    DBClose(false);
}

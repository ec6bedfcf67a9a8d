/*
 * Copies password entries between the open vault and a second database file, in either direction
 * through one call of Synchronization. An import chooses a file, opens it beside the vault, copies
 * towards the vault and reports by item type; an export first chooses the entries and groups, then
 * a new or an existing target. OpenOther shields global settings while the second file opens.
 * Counts is cleared before each run and carries the results to the report, and the second database
 * is closed and destroyed before any report appears.
 */
#include "app/exchange/DatabaseFileExchange.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>

#include "app/exchange/PassExchangeCommands.h"
#include "app/shell/DBFileNames.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/SyncForm.h"
#include "foundation/ui/LangControls.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"
#include "model/views/PassGroupView.h"

namespace
{
constexpr int FromDatabaseFileText = /*lang*/ 3248;
constexpr int ToDatabaseFileText = /*lang*/ 3211;
constexpr int NewFileText = /*lang*/ 3235;
constexpr int ExistingFileText = /*lang*/ 3236;
constexpr int ImportDoneText = /*lang*/ 1704;
constexpr int ExportDoneText = /*lang*/ 1705;
constexpr int PasswordEntriesText = /*lang*/ 1742;
constexpr int CopiedText = /*lang*/ 3237;
constexpr int NotCopiedText = /*lang*/ 3238;
constexpr int CannotDeleteText = /*lang*/ 1610;
constexpr int AlreadyOpenText = /*lang*/ 190;
constexpr int TargetInUseText = /*lang*/ 3347;
constexpr int InformationCaption = /*lang*/ 83;
// A new file without a master password would hold the exported passwords readable.
constexpr int PlainExportText = /*lang*/ 3383;

QAction* NewAction(QObject* parent, int text)
{
  auto* action = new QAction(GetLangStr(text), parent);
  // The text is already set above; the tag keeps its negated number for translating the action
  // later.
  SetTag(action, -text);
  return action;
}

void ShowError(const QString& text)
{
  PromptMessageBox(text, GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
}

// The items of the type that could not be copied, as a sentence added to a report's count;
// empty when all were.
QString NotCopiedNote(const TDBSyncCounts& counts, TItemType type)
{
  if (counts.NotCopied[type] <= 0)
    return QString();
  // The note starts with a full stop and ends without one, because the callers put it between the
  // copied count and their own closing stop.
  return ". " + FormatText(GetLangStr(NotCopiedText), {FormatItemCount2(counts.NotCopied[type], type)});
}
}

TDatabaseFileExchange::TDatabaseFileExchange(IModuleHost& host) : QObject(host.Window()), FHost(host)
{
  setObjectName("DatabaseFileExchange");
  FileImpPassZELKMI = NewAction(this, FromDatabaseFileText);
  FileImpPassZELKMI->setObjectName("FileImpPassZELKMI");
  connect(FileImpPassZELKMI, &QAction::triggered, this, [this] { ImportZELK(ItemTypeBit(itPassEntry)); });
  FHost.ImportMenu()->addAction(FileImpPassZELKMI);

  FileExpPassZELKMI = new QMenu(FHost.ExportMenu());
  FileExpPassZELKMI->setObjectName("FileExpPassZELKMI");
  // A submenu's entry in its parent menu is its menuAction, so the caption and the tag go there
  // and not to the QMenu.
  FileExpPassZELKMI->menuAction()->setText(GetLangStr(ToDatabaseFileText));
  SetTag(FileExpPassZELKMI->menuAction(), -ToDatabaseFileText);
  FileExpPassZELKNewMI = NewAction(this, NewFileText);
  FileExpPassZELKNewMI->setObjectName("FileExpPassZELKNewMI");
  connect(FileExpPassZELKNewMI, &QAction::triggered, this, [this] { FileExpPassZELKMIClick(true); });
  FileExpPassZELKExistMI = NewAction(this, ExistingFileText);
  FileExpPassZELKExistMI->setObjectName("FileExpPassZELKExistMI");
  connect(FileExpPassZELKExistMI, &QAction::triggered, this, [this] { FileExpPassZELKMIClick(false); });
  FileExpPassZELKMI->addAction(FileExpPassZELKNewMI);
  FileExpPassZELKMI->addAction(FileExpPassZELKExistMI);
  FHost.ExportMenu()->addMenu(FileExpPassZELKMI);
}

TDatabaseFileExchange::~TDatabaseFileExchange() = default;

QString TDatabaseFileExchange::ChooseFile(bool save)
{
  QString name;
  if (OnChooseFile)
    name = OnChooseFile(save);
  else
  {
    QFileDialog dialog(FHost.Window());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The suffix is given without the dot, the filter needs it: ".abc" yields the suffix "abc" and
    // the filter "*.abc".
    dialog.setDefaultSuffix(Params::ProductInfo[Params::piFileExt].mid(1));
    dialog.setNameFilter("*" + Params::ProductInfo[Params::piFileExt]);
    dialog.setDirectory(Params::Files.LastExportDir);
    if (dialog.exec() == QDialog::Accepted)
      name = dialog.selectedFiles().value(0);
  }
  // A cancel leaves the remembered folder as it was.
  if (name.isEmpty())
    return name;
  // Made absolute first, so that neither the remembered folder nor the later comparison with the
  // open vault depends on the current directory.
  name = QFileInfo(name).absoluteFilePath();
  Params::Files.LastExportDir = IncludeTrailingPathDelimiter(QFileInfo(name).absolutePath());
  return name;
}

bool TDatabaseFileExchange::IsOpenVault(const QString& fileName)
{
  // Callers must ask this before they open or remove the file: a new export to the vault's own
  // name would otherwise go on to replace the database in use. The message is shown here, so they
  // just return.
  if (!DBFileNames::SameLocalFile(fileName, FHost.DB().DatabaseName()))
    return false;
  ShowError(GetLangStr(AlreadyOpenText));
  return true;
}

std::unique_ptr<TDatabase> TDatabaseFileExchange::OpenOther(const QString& fileName)
{
  const TScopedAccessState accessState;
  // The check after an unclean close concerns the open vault, not the file opened beside it.
  const bool fileClosed = Params::Files.FileClosed;
  const bool backupError = Params::Backup.Error;
  Params::Files.FileClosed = true;
  Params::Backup.Error = false;
  // A guard, so both flags return to their former values also when Open fails or throws.
  const auto restore = qScopeGuard([&] {
    Params::Files.FileClosed = fileClosed;
    Params::Backup.Error = backupError;
  });
  auto other = std::make_unique<TDatabase>();
  QString name = fileName;
  // Null tells the callers to stop; they add no message of their own.
  if (!other->Open(name, QString()))
    return nullptr;
  return other;
}

void TDatabaseFileExchange::Run(TDatabase& other, uint8_t direction, TItemTypes itemTypes, const QString& selection)
{
  ShowStatus(QString(), 1, true);
  // The status display goes away even when the copy throws.
  const auto hide = qScopeGuard([] { HideStatus(); });
  // The open vault is the first database in both directions; direction alone decides which side
  // receives.
  Synchronization(FHost.DB(), other, direction, itemTypes, false, selection, QString(), stZELKSync, Counts);
}

void TDatabaseFileExchange::ImportZELK(TItemTypes itemTypes)
{
  const QString name = ChooseFile(false);
  if (name.isEmpty())
    return;
  if (TSyncForm* view = FHost.ActiveForm())
    view->SaveData();
  if (IsOpenVault(name))
    return;
  std::unique_ptr<TDatabase> other = OpenOther(name);
  if (!other)
    return;
  Counts.Clear();
  {
    // Closes the file at the end of the block, also when Run throws, and so before reset destroys
    // the object.
    const auto close = qScopeGuard([&] { other->Close(); });
    Run(*other, DBSyncDirection::ToLocal, itemTypes, QString());
  }
  other.reset();
  if (TSyncForm* view = FHost.ActiveForm())
    view->UpdateData();

  TPassExchangeCommands::ReportDroppedFields(Counts.DroppedFields);
  QString report = GetLangStr(ImportDoneText);
  for (int type = 0; type < TDBSyncCounts::TypeCount; ++type)
  {
    // Types outside the requested mask get no line, while a requested type with nothing copied
    // still gets one with its zero count.
    if ((itemTypes & ItemTypeBit(TItemType(type))) == 0)
      continue;
    report += "\r\n" + FormatText(GetLangStr(CopiedText), {FormatItemCount2(Counts.Copied[type], TItemType(type))}) +
              NotCopiedNote(Counts, TItemType(type)) + ".";
  }
  PromptMessageBox(report, GetLangStr(InformationCaption), MB_OK | MB_ICONINFORMATION);
}

std::unique_ptr<TDatabase> TDatabaseFileExchange::GetExportZELKDB(bool newFile)
{
  const QString name = ChooseFile(newFile);
  if (name.isEmpty() || IsOpenVault(name))
    return nullptr;
  // An existing file under the chosen name has to go first, as a fresh database is created in its
  // place. An export to an existing vault skips this and leaves its contents alone.
  if (newFile && QFileInfo::exists(name))
  {
    // A vault that a program has open would be cut from under it.
    if (DBFileNames::IsFileInUse(name))
    {
      ShowError(FormatText(GetLangStr(TargetInUseText), {name}));
      return nullptr;
    }
    if (!QFile::remove(name))
    {
      ShowError(GetLangStr(CannotDeleteText));
      return nullptr;
    }
  }
  if (newFile)
  {
    // The block ends the creating object's life before OpenOther opens the same file again.
    TDatabase maker;
    maker.CreateDatabase(GetIBFileName(name));
  }
  std::unique_ptr<TDatabase> target = OpenOther(name);
  // An existing vault is returned here, before the guard below is set up: that guard deletes the
  // file and may only ever apply to one made by this call.
  if (!target || !newFile)
    return target;
  // A new file the export does not go into does not stay behind.
  auto removeFile = qScopeGuard([&] {
    // The database is let go before the removal, since a file still open may refuse to be deleted.
    target.reset();
    QFile::remove(name);
  });
  if (!ProtectNewFile(*target))
    return nullptr;
  // From here on the file stays, and the caller owns the open database.
  removeFile.dismiss();
  return target;
}

bool TDatabaseFileExchange::ProtectNewFile(TDatabase& target)
{
  // The exported passwords go into the new file encrypted from their first write: its master
  // password is set while it is still empty.
  QString password;
  // The question starts from the open vault's algorithm, and the value it ends with is used for
  // the new file.
  int cryptoAlg = FHost.DB().CryptoAlg();
  // Runs on every way out, so the text is wiped after ChangePassword has used it and also after a
  // refusal.
  const auto wipe = qScopeGuard([&password] { MasterKey::WipeText(password); });
  const bool given = OnNewPassword ? OnNewPassword(password, cryptoAlg) : FHost.NewMasterPassword(password, cryptoAlg);
  if (given && !password.isEmpty())
  {
    target.ChangePassword(password, cryptoAlg);
    return true;
  }
  // Reached when no password was given, whether by a cancel or an empty entry. Only OK lets the
  // export go on without one; any other answer returns false, and GetExportZELKDB then removes the
  // new file.
  return PromptMessageBox(GetLangStr(PlainExportText), GetLangStr(WarningCaptionText), MB_OKCANCEL | MB_ICONWARNING) ==
         IDOK;
}

bool TDatabaseFileExchange::ChooseExport(QStringList& entryIds, QStringList& groupIds)
{
  if (OnChooseExport)
    return OnChooseExport(entryIds, groupIds);
  // The selection every password export makes: all entries and groups, or the selected entries
  // and the groups holding any of them.
  auto* commands = FHost.Window()->findChild<TPassExchangeCommands*>();
  // The selection and the password question are borrowed from the password export commands, found
  // among the window's children; without them there is no export.
  if (!commands)
    return false;
  TPassEntryView entryView(FHost.DB());
  TPassGroupView groupView(FHost.DB());
  if (!commands->LoadPasswords(entryView, &groupView, true) || !commands->CanExportItems(entryView.GetPassEntries()))
    return false;
  // The IDs come as comma-separated text; skipping empty parts turns an empty text into an empty
  // list instead of one blank ID.
  entryIds = entryView.GetPassEntries().GetID().split(u',', Qt::SkipEmptyParts);
  groupIds = groupView.GetGroups().GetID().split(u',', Qt::SkipEmptyParts);
  return true;
}

void TDatabaseFileExchange::FileExpPassZELKMIClick(bool newFile)
{
  if (TSyncForm* view = FHost.ActiveForm())
    view->SaveData();
  QStringList entryIds, groupIds;
  // Chosen before the target, so a cancel here has created or removed no file.
  if (!ChooseExport(entryIds, groupIds))
    return;
  // Entries and groups share one selection: entries 4 and 7 with group 2 give "4,7,2".
  const QString ids = (entryIds + groupIds).join(u',');
  std::unique_ptr<TDatabase> target = GetExportZELKDB(newFile);
  if (!target)
    return;
  Counts.Clear();
  {
    const auto close = qScopeGuard([&] { target->Close(); });
    // With nothing chosen the copy is skipped, the counts stay at zero and the report still
    // appears.
    if (!ids.isEmpty())
      Run(*target, DBSyncDirection::ToOther, ItemTypeBit(itPassEntry), ids);
  }
  target.reset();

  const QString report = GetLangStr(ExportDoneText) + "\r\n" + GetLangStr(PasswordEntriesText) + " " +
                         FormatItemCount2(Counts.Copied[itPassEntry], itPassEntry) +
                         NotCopiedNote(Counts, itPassEntry) + ".";
  PromptMessageBox(report, GetLangStr(InformationCaption), MB_OK | MB_ICONINFORMATION);
}

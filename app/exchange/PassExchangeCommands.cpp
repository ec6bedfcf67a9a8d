/*
 * Runs the password import and export commands, from the file choice to the closing message. The
 * imports differ in the function they hand to RunImport, which calls it, reports the result and
 * turns errors about unreadable files into plain message boxes. The export asks what to take,
 * loads and thins the lists, checks private entries, asks for a file name and then writes. Both
 * ways first let the active form save its edits, so that loading from or reloading after the
 * database does not miss them.
 */
#include "app/exchange/PassExchangeCommands.h"

#include <QAction>
#include <QMenu>

#include "app/exchange/ExchangeFile.h"
#include "app/exchange/ImportCSVDialog.h"
#include "app/exchange/SelectDialog.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/XMLDocument.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/SyncForm.h"
#include "model/items/ItemUtils.h"
#include "model/exchange/CSVExport.h"
#include "model/exchange/GZip.h"
#include "model/exchange/ImportFile.h"
#include "model/exchange/KeePassImport.h"
#include "model/exchange/RoboFormImport.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"
#include "model/views/PassGroupView.h"

namespace
{
constexpr int CSVText = /*lang*/ 3222;
constexpr int InformationCaption = /*lang*/ 83;
constexpr int ImportDoneText = /*lang*/ 1704;
constexpr int ExportDoneText = /*lang*/ 1705;
constexpr int ImportedText = /*lang*/ 1706;
constexpr int ExportedText = /*lang*/ 1707;
constexpr int DroppedFieldsText = /*lang*/ 1608;
// "The file cannot be read: %s"
constexpr int DamagedFileText = /*lang*/ 1614;
constexpr int ExportCaptionText = /*lang*/ 6813;
constexpr int ExportItemsText = /*lang*/ 1773;
constexpr int PasswordsModule = Params::mPasswords;
const QString CRLF = QStringLiteral("\r\n");

// Parent both owns the action and is the context of the connection, so a Run that captures Parent
// can no longer be called once Parent is gone.
QAction* NewAction(QObject* Parent, const char* Name, const std::function<void()>& Run)
{
  auto* Action = new QAction(Parent);
  Action->setObjectName(Name);
  QObject::connect(Action, &QAction::triggered, Parent, Run);
  return Action;
}
}

// The object is a child of the host's window and goes with it; the host is kept by reference and
// must outlive it.
TPassExchangeCommands::TPassExchangeCommands(IModuleHost& Host) : QObject(Host.Window()), FHost(Host)
{
  setObjectName("PassExchangeCommands");
  FileImpPassCSVMI = NewAction(this, "FileImpPassCSVMI", [this] { FileImpPassCSVMIClick(); });
  // Tagged and translated now: the actions belong to no window that SetLangStr walks.
  SetLangTag(FileImpPassCSVMI, CSVText);
  FileImpPassRoboHTMLMI = NewAction(this, "FileImpPassRoboHTMLMI", [this] { FileImpPassRoboHTMLMIClick(); });
  // Set as fixed text without a language tag, so a change of language leaves this caption as it
  // is.
  FileImpPassRoboHTMLMI->setText(QStringLiteral("Roboform (*.htm)..."));
  FileImpPassXMLMI = NewAction(this, "FileImpPassXMLMI", [this] { FileImpPassXMLMIClick(); });
  FileImpPassXMLMI->setText(QStringLiteral("KeePass (*.xml)..."));
  FileExpPassCSVMI = NewAction(this, "FileExpPassCSVMI", [this] { FileExpPassCSVMIClick(); });
  SetLangTag(FileExpPassCSVMI, CSVText);
}

// Folder is a reference into the settings, which lets the chooser write back the folder that was
// used.
QString TPassExchangeCommands::ChooseFile(bool Save, QString& Folder, const QString& Filter, const QString& Extension)
{
  return ChooseExchangeFile(FHost.Window(), OnChooseFile, Save, Folder, Filter, Extension);
}

int64_t TPassExchangeCommands::SelectedGroup() const
{
  return FHost.GetSelected(itPassGroup);
}

void TPassExchangeCommands::ReportDroppedFields(const QStringList& DroppedFields)
{
  if (!DroppedFields.isEmpty())
    PromptMessageBox(FormatText(GetLangStr(DroppedFieldsText), {DroppedFields.join(QStringLiteral(", "))}),
                     GetLangStr(WarningCaptionText), MB_ICONWARNING);
}

// True means that no file error was caught, not that something was stored: a cancelled import
// comes back as a normal result and gives true as well. Errors of other types pass through to the
// caller.
bool TPassExchangeCommands::RunImport(const std::function<TPassImport::TResult()>& Import)
{
  // A file the import cannot read is the user's choice of file, not a fault of the program: a
  // plain message, and nothing was stored.
  try
  {
    ReportImport(Import());
    return true;
  }
  catch (const EImportFormat& Error)
  {
    PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_ICONERROR);
  }
  catch (const EImportFileTooLarge& Error)
  {
    PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_ICONERROR);
  }
  catch (const EXMLException& Error)
  {
    // The XML and gzip errors hold just a detail, so they are set into the "cannot be read" text;
    // the two import errors above are shown as they are.
    PromptMessageBox(FormatText(GetLangStr(DamagedFileText), {Error.Message()}), GetLangStr(ErrorCaptionText),
                     MB_ICONERROR);
  }
  catch (const EGZipError& Error)
  {
    PromptMessageBox(FormatText(GetLangStr(DamagedFileText), {Error.Message()}), GetLangStr(ErrorCaptionText),
                     MB_ICONERROR);
  }
  return false;
}

void TPassExchangeCommands::ReportImport(const TPassImport::TResult& Result)
{
  // A cancelled import stored nothing, so it needs neither a message nor a reload of the view.
  if (Result.Cancelled)
    return;
  ReportDroppedFields(Result.DroppedFields);
  PromptMessageBox(GetLangStr(ImportDoneText) + CRLF + GetLangStr(ImportedText) + u' ' +
                     FormatItemCount(Result.Entries, itPassEntry),
                   GetLangStr(InformationCaption), MB_ICONINFORMATION);
  // The reload comes last, after the messages are closed; there may be no active form.
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->UpdateData();
}

QString TPassExchangeCommands::ChooseImportFile(const QString& Filter, const QString& Extension)
{
  const QString File = ChooseFile(false, Params::Files.LastImportDir, Filter, Extension);
  // ReportImport later calls UpdateData on the active form, so its edits are saved before that.
  // After a cancelled choice nothing will be reloaded and the edits stay as they are.
  if (!File.isEmpty())
    SaveViewData();
  return File;
}

void TPassExchangeCommands::SaveViewData()
{
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->SaveData();
}

void TPassExchangeCommands::FileImpPassCSVMIClick()
{
  const QString File = ChooseImportFile(QStringLiteral("*.csv"), QStringLiteral(".csv"));
  if (File.isEmpty())
    return;
  const int64_t idGroup = SelectedGroup();
  // Capturing the locals by reference works because RunImport calls the function before it
  // returns. The dialog is made inside it so that errors raised while it is built or shown reach
  // the handlers there.
  RunImport([&] {
    TImportCSVDialog Dialog(FHost.Window(), FHost.DB(), File);
    TPassImport::TResult Result;
    // Assumed cancelled until OK: closing the dialog in another way returns this flag, while OK
    // replaces the whole result by that of Store.
    Result.Cancelled = true;
    if (Dialog.ShowParentModal() == IDOK)
      Result = PassImportOfCSV(Dialog.Table()).Store(FHost.DB(), idGroup);
    return Result;
  });
}

void TPassExchangeCommands::FileImpPassRoboHTMLMIClick()
{
  const QString File = ChooseImportFile(QStringLiteral("*.htm;*.html (*.htm *.html)"), QStringLiteral(".html"));
  if (!File.isEmpty())
    RunImport([&] { return PassImportRoboformHTML(FHost.DB(), File, SelectedGroup()); });
}

void TPassExchangeCommands::FileImpPassXMLMIClick()
{
  const QString File = ChooseImportFile(QStringLiteral("*.xml"), QStringLiteral(".xml"));
  // Unlike the other two imports, this one is given no target group, so the selected group has no
  // influence.
  if (!File.isEmpty())
    RunImport([&] { return PassImportKeePassXML(FHost.DB(), File); });
}

bool TPassExchangeCommands::LoadPasswords(TPassEntryView& EntryView, TPassGroupView* GroupView, bool NoFieldChoice)
{
  // Loaded before the dialog opens, because the dialog changes this view's own field list: the
  // columns chosen there are the ones the export finds.
  EntryView.Load(0);
  // Made at the first export and then reused, so the caption, texts, radio button and fields must
  // be set again on each call.
  if (!FSelectDialog)
    FSelectDialog = new TSelectDialog(FHost.Window());
  TSelectDialog& Dialog = *FSelectDialog;
  Dialog.setWindowTitle(GetLangStr(ExportCaptionText));
  // One language text holds both choices, divided by a carriage return: the first part names all
  // entries, the second the selected ones.
  Dialog.SetItems(GetLangStr(ExportItemsText).split(u'\r'));
  // The selection of the passwords view on screen: its entries and groups.
  TSyncForm* Passwords = FHost.ViewMode() == PasswordsModule ? FHost.ActiveForm() : nullptr;
  const QString Selection = Passwords ? Passwords->GetSelection(false) : QString();
  // A comma means at least two selected entries: "12,15" proposes the selected ones, "12" or an
  // empty text proposes all.
  Dialog.SetItemIndex(GetItemTypeIDs(Selection, itPassEntry).contains(u',') ? 1 : 0);
  Dialog.Fields = NoFieldChoice ? nullptr : &EntryView.GetFields();
  // Keeps showEvent from putting the radio button back to "all". The dialog outlives this call, so
  // the flag is taken back on both ways out, also when an exception passes.
  Dialog.SelectionIsSet = true;
  int Answer = IDCANCEL;
  try
  {
    Answer = Dialog.ShowParentModal();
  }
  catch (...)
  {
    Dialog.SelectionIsSet = false;
    throw;
  }
  Dialog.SelectionIsSet = false;
  if (Answer != IDOK)
    return false;
  if (GroupView)
    GroupView->GetGroups().LoadAll();
  TPassEntryList& Entries = EntryView.GetPassEntries();
  if (Dialog.ItemIndex() == 0)
    Entries.LoadAll();
  else
    // Group ids in the selection find no entry and are skipped.
    Entries.Load(Selection);
  if (GroupView && Dialog.ItemIndex() == 1)
  {
    TPassGroupList& Groups = GroupView->GetGroups();
    // Walks backwards so that Delete does not shift the groups still to be looked at. With entries
    // 12 and 15 exported, a group holding 7 and 15 stays and one holding just 7 goes, as does an
    // empty group.
    for (int I = Groups.Count() - 1; I >= 0; --I)
    {
      const QStringList& Members = Groups.Items(I)->GetLoadedPassEntries();
      bool Keep = false;
      for (int E = 0; E < Entries.Count() && !Keep; ++E)
        Keep = Members.contains(QString::number(Entries.Items(E)->GetidItem()));
      if (!Keep)
        Groups.Delete(I);
    }
  }
  EntryView.Sort();
  return true;
}

// Must be called after the list is loaded, since it looks at the entries themselves. An empty list
// passes.
bool TPassExchangeCommands::CanExportItems(TPassEntryList& List)
{
  if (!Params::HidePrivateOf(List.GetItemType()) || FHost.ViewMode() != PasswordsModule)
    return true;
  // One private entry is enough: the loop ends at the first, so the password is asked for once at
  // most.
  for (int I = 0; I < List.Count(); ++I)
    if (List.Get(I)->GetStatus() == 1)
      return FHost.DBCheckPassword(false);
  return true;
}

void TPassExchangeCommands::FileExpPassCSVMIClick()
{
  SaveViewData();
  TPassEntryView View(FHost.DB());
  // The order of the two tests matters: the entries are loaded first, then checked, and a refusal
  // ends the command before a file name is asked for.
  if (!LoadPasswords(View, nullptr, false) || !CanExportItems(View.GetPassEntries()))
    return;
  const QString File = ChooseFile(true, Params::Files.LastExportDir, QStringLiteral("*.csv"), QStringLiteral(".csv"));
  if (File.isEmpty())
    return;
  // The file holds the entries' fields: their sharing states and attachment names are no
  // columns of it.
  for (int32_t Hidden : {TPassEntryView::StatusField, TPassEntryView::AttachmentsField})
    if (TField* Column = View.GetFields().FindField(Hidden))
      Column->SetVisible(false);
  // The two columns are hidden after the user's choice, so they stay out even when they were
  // selected in the dialog. View belongs to this command, not to the form on screen.
  const int Count = CSVExport(View, View.GetPassEntries(), File);
  const QString Text =
    GetLangStr(ExportDoneText) + CRLF + GetLangStr(ExportedText) + u' ' + FormatItemCount(Count, itPassEntry);
  PromptMessageBox(Text, GetLangStr(InformationCaption), MB_ICONINFORMATION);
}

TPassExchangeCommands* CreatePassExchangeCommands(IModuleHost& Host)
{
  // Owned by the host's window through the constructor, so the caller does not delete it.
  auto* Commands = new TPassExchangeCommands(Host);
  Host.ImportMenu()->addAction(Commands->FileImpPassCSVMI);
  Host.ImportMenu()->addAction(Commands->FileImpPassRoboHTMLMI);
  Host.ImportMenu()->addAction(Commands->FileImpPassXMLMI);
  Host.ExportMenu()->addAction(Commands->FileExpPassCSVMI);
  return Commands;
}

/*
 * Carries contacts between the database and vCard or CSV files through four menu actions. An
 * import picks a file, saves the active view's edits and runs inside RunImport, which refuses a
 * second run, turns errors about the file into messages, reports the counts and refreshes the
 * view. An export saves the edits, lets the user choose the contacts, asks for the password where
 * CanExport demands it, and only then picks the target file and writes it. The object belongs to
 * the host's window.
 */
#include "app/exchange/ContactExchangeCommands.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QScopedValueRollback>

#include "app/exchange/ExchangeFile.h"
#include "app/exchange/ImportCSVDialog.h"
#include "app/exchange/SelectDialog.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/RBDialog.h"
#include "foundation/ui/SyncForm.h"
#include "model/exchange/CSVExport.h"
#include "model/exchange/ImportFile.h"
#include "model/items/ItemUtils.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "model/views/Field.h"
#include "services/vcard/ContactVCardExchange.h"

namespace
{
constexpr int InformationCaption = /*lang*/ 83;
constexpr int DuplicatesText = /*lang*/ 680;
constexpr int DuplicatesGroupText = /*lang*/ 681;
constexpr int DuplicatesChoicesText = /*lang*/ 682;
constexpr int ImportDoneText = /*lang*/ 1704;
constexpr int ExportDoneText = /*lang*/ 1705;
constexpr int ImportedText = /*lang*/ 1706;
constexpr int ExportedText = /*lang*/ 1707;
constexpr int ImportContactsCaption = /*lang*/ 1615;
constexpr int BrokenCardsText = /*lang*/ 1616;
constexpr int DroppedPicturesText = /*lang*/ 1617;
constexpr int VCardItemText = /*lang*/ 1618;
constexpr int LeftDuplicatesText = /*lang*/ 1619;
constexpr int CSVItemText = /*lang*/ 1623;
// "These fields could not be added, so their values were not imported: %s"
constexpr int DroppedFieldsText = /*lang*/ 1608;
constexpr int ExportCaptionText = /*lang*/ 1620;
constexpr int ExportItemsText = /*lang*/ 1621;
constexpr int ContactsText = /*lang*/ 124;
const QString CRLF = QStringLiteral("\r\n");
const QString VCardFilter = QStringLiteral("*.vcf");
}

TContactExchangeCommands::TContactExchangeCommands(IModuleHost& Host) : QObject(Host.Window()), FHost(Host)
{
  setObjectName("ContactExchangeCommands");
  // The actions are children of this object; the menus they are added to later only refer to them.
  FileImpContVCardMI = new QAction(this);
  FileImpContVCardMI->setObjectName("FileImpContVCardMI");
  connect(FileImpContVCardMI, &QAction::triggered, this, [this] { FileImpContVCardMIClick(); });
  FileExpContVCardMI = new QAction(this);
  FileExpContVCardMI->setObjectName("FileExpContVCardMI");
  connect(FileExpContVCardMI, &QAction::triggered, this, [this] { FileExpContVCardMIClick(); });
  FileImpContCSVMI = new QAction(this);
  FileImpContCSVMI->setObjectName("FileImpContCSVMI");
  connect(FileImpContCSVMI, &QAction::triggered, this, [this] { FileImpContCSVMIClick(); });
  FileExpContCSVMI = new QAction(this);
  FileExpContCSVMI->setObjectName("FileExpContCSVMI");
  connect(FileExpContCSVMI, &QAction::triggered, this, [this] { FileExpContCSVMIClick(); });
  // Tagged and translated now: the actions belong to no window that SetLangStr walks.
  for (QAction* Action : {FileImpContVCardMI, FileExpContVCardMI})
    SetLangTag(Action, VCardItemText);
  for (QAction* Action : {FileImpContCSVMI, FileExpContCSVMI})
    SetLangTag(Action, CSVItemText);
  UpdateVisibility();
}

void TContactExchangeCommands::UpdateVisibility()
{
  const bool Contacts = FHost.ViewMode() == Params::mContacts;
  for (QAction* Action : {FileImpContCSVMI, FileImpContVCardMI, FileExpContCSVMI, FileExpContVCardMI})
    Action->setVisible(Contacts);
}

QString TContactExchangeCommands::ChooseFile(bool Save, QString& Folder, bool CSV)
{
  // Both formats go through the same OnChooseFile hook and differ only in filter and extension.
  return CSV ? ChooseExchangeFile(FHost.Window(), OnChooseFile, Save, Folder, QStringLiteral("*.csv"), QStringLiteral(".csv"))
             : ChooseExchangeFile(FHost.Window(), OnChooseFile, Save, Folder, VCardFilter, QStringLiteral(".vcf"));
}

bool TContactExchangeCommands::AskDuplicates(int Pairs, TDuplicateChoice& Choice)
{
  if (OnAskDuplicates)
    return OnAskDuplicates(Pairs, Choice);
  int Index = 0;
  if (!RBDialog(FHost.Window(), GetLangStr(ImportContactsCaption),
                FormatText(GetLangStr(DuplicatesText), {QString::number(Pairs)}), Index,
                GetLangStr(DuplicatesChoicesText), GetLangStr(DuplicatesGroupText)))
    return false;
  // The chosen row is cast straight to the enumeration, so the choices in the language text must
  // stand in the order of its values.
  Choice = static_cast<TDuplicateChoice>(Index);
  return true;
}

void TContactExchangeCommands::ReportImport(const TContactImportResult& Result)
{
  // The done line and the stored count are always there; each line below is added only when it has
  // something to tell.
  QString Text = GetLangStr(ImportDoneText) + CRLF + GetLangStr(ImportedText) + u' ' +
                 FormatItemCount(Result.Stored, itContact);
  if (Result.Left > 0)
    Text += CRLF + FormatText(GetLangStr(LeftDuplicatesText), {QString::number(Result.Left)});
  if (Result.Broken > 0)
    Text += CRLF + FormatText(GetLangStr(BrokenCardsText), {QString::number(Result.Broken)});
  if (!Result.DroppedFields.isEmpty())
    Text += CRLF + FormatText(GetLangStr(DroppedFieldsText), {Result.DroppedFields.join(QStringLiteral(", "))});
  if (!Result.DroppedPictures.isEmpty())
    Text += CRLF + FormatText(GetLangStr(DroppedPicturesText), {Result.DroppedPictures.join(QStringLiteral(", "))});
  // Contacts left out as duplicates do not count as a loss. A broken card, a dropped field or a
  // dropped picture turns the message into a warning.
  const bool Lost = Result.Broken > 0 || !Result.DroppedPictures.isEmpty() || !Result.DroppedFields.isEmpty();
  PromptMessageBox(Text, GetLangStr(InformationCaption), Lost ? MB_ICONWARNING : MB_ICONINFORMATION);
}

QString TContactExchangeCommands::ChooseImportFile(bool CSV)
{
  const QString File = ChooseFile(false, Params::Files.LastImportDir, CSV);
  // Pending edits have to be stored before the import works on the database and before UpdateData
  // refreshes the view.
  if (!File.isEmpty())
    if (TSyncForm* Form = FHost.ActiveForm())
      Form->SaveData();
  return File;
}

TContactImportOptions TContactExchangeCommands::ImportOptions()
{
  TContactImportOptions Options;
  Options.idGroup = FHost.GetSelected(itContGroup);
  // The account is taken from the selected group's own record. Without a selected group, or when
  // its record does not load, idAccount keeps its default.
  if (Options.idGroup > 0)
  {
    TContactList Groups(FHost.DB(), 0, false, true);
    Groups.Load(QString::number(Options.idGroup));
    if (Groups.Count() > 0)
      Options.idAccount = Groups.Items(0)->GetidAccount();
  }
  // The import calls this while it runs, so the commands object must live until it ends.
  Options.AskDuplicates = [this](int Pairs, TDuplicateChoice& Choice) { return AskDuplicates(Pairs, Choice); };
  return Options;
}

bool TContactExchangeCommands::RunImport(const std::function<TContactImportResult()>& Import)
{
  // A file the import cannot take is the user's choice of file, not a fault of the program: a
  // plain message, and nothing was stored.
  if (FImporting)
    return false;
  // The guard resets the flag on every way out, also when an exception not caught below passes
  // through; a flag left set would block all later imports.
  const QScopedValueRollback<bool> Importing(FImporting, true);
  TContactImportResult Result;
  // Only the two errors about the file itself are handled here; others go on to the caller, with
  // neither report nor refresh.
  try
  {
    Result = Import();
  }
  catch (const EImportFileTooLarge& Error)
  {
    PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_ICONERROR);
    return false;
  }
  catch (const EImportFormat& Error)
  {
    PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_ICONERROR);
    return false;
  }
  // A cancel is no failure, so the result is true, but there is nothing to report or refresh.
  if (Result.Cancelled)
    return true;
  ReportImport(Result);
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->UpdateData();
  return true;
}

void TContactExchangeCommands::FileImpContVCardMIClick()
{
  const QString File = ChooseImportFile(false);
  // The options are gathered inside the guarded call, so a refused second import does not even
  // load the group.
  if (!File.isEmpty())
    RunImport([&] { return ImportContactsVCard(FHost.DB(), File, ImportOptions()); });
}

void TContactExchangeCommands::FileImpContCSVMIClick()
{
  const QString File = ChooseImportFile(true);
  if (File.isEmpty())
    return;
  // The mapping dialog runs inside the guarded call too: an error about the file raised while it
  // is built or shown gets the same message as one from the import.
  RunImport([&] {
    TImportCSVDialog Dialog(FHost.Window(), FHost.DB(), File, true);
    TContactImportResult Result;
    // Cancelled is assumed until OK, when the import's own result replaces the whole structure.
    Result.Cancelled = true;
    if (Dialog.ShowParentModal() == IDOK)
      Result = ImportContactsCSV(FHost.DB(), Dialog.Table(), ImportOptions());
    return Result;
  });
}

bool TContactExchangeCommands::LoadContacts(TContactList& Contacts, TFieldList* Fields)
{
  TSelectDialog Dialog(FHost.Window());
  Dialog.setWindowTitle(GetLangStr(ExportCaptionText));
  // The text holds the rows separated by carriage returns. Row 0 has to be all contacts and row 1
  // the selected ones, as the code below relies on these indexes.
  Dialog.SetItems(GetLangStr(ExportItemsText).split(u'\r'));
  // The dialog translates its controls as it shows: the box is named by its tag.
  SetTag(Dialog.ItemsRG, -ContactsText);
  // Only the contacts view has a selection of use here; in another view Selected stays empty and
  // the dialog starts on row 0.
  TSyncForm* Form = FHost.ViewMode() == Params::mContacts ? FHost.ActiveForm() : nullptr;
  // Read before the dialog opens, so what is loaded later is what was selected when the command
  // began.
  const QString Selected = Form ? GetItemTypeIDs(Form->GetSelection(false), itContact) : QString();
  Dialog.SetItemIndex(Selected.isEmpty() ? 0 : 1);
  Dialog.SelectionIsSet = true;
  // Null for the vCard export, which offers no columns to choose.
  Dialog.Fields = Fields;
  if (Dialog.ShowParentModal() != IDOK)
    return false;
  if (Dialog.ItemIndex() == 0)
    Contacts.LoadAll();
  else
    Contacts.Load(Selected);
  return true;
}

void TContactExchangeCommands::FileExpContVCardMIClick()
{
  // Saved first so that the contacts loaded below include what was just edited.
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->SaveData();
  TContactList Contacts(FHost.DB());
  // The order matters: CanExport looks through the contacts LoadContacts has filled, and after a
  // cancel it is skipped along with its password question.
  if (!LoadContacts(Contacts) || !CanExport(Contacts))
    return;
  const QString File = ChooseFile(true, Params::Files.LastExportDir);
  if (File.isEmpty())
    return;
  const int Count = ExportContactsVCard(Contacts, File);
  // A negative count ends the command without the done message; a count of 0 is still reported.
  if (Count < 0)
    return;
  PromptMessageBox(GetLangStr(ExportDoneText) + CRLF + GetLangStr(ExportedText) + u' ' +
                     FormatItemCount(Count, itContact),
                   GetLangStr(InformationCaption), MB_ICONINFORMATION);
}

bool TContactExchangeCommands::CanExport(TContactList& Contacts)
{
  // Without hiding in force the contacts need not be looked through at all.
  if (!Params::HidePrivateOf(itContact))
    return true;
  // The first contact with status 1 settles it: the password is asked for once, however many there
  // are, and its answer is the result.
  for (int I = 0; I < Contacts.Count(); ++I)
    if (Contacts.Items(I)->GetStatus() == 1)
      return FHost.DBCheckPassword(false);
  return true;
}

void TContactExchangeCommands::FileExpContCSVMIClick()
{
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->SaveData();
  TContactView View(FHost.DB());
  View.Load(0);
  // The dialog works on the view's own contacts and fields, so the choice made there is already in
  // the view that CSVExport reads.
  if (!LoadContacts(View.GetContacts(), &View.GetFields()) || !CanExport(View.GetContacts()))
    return;
  const QString File = ChooseFile(true, Params::Files.LastExportDir, true);
  if (File.isEmpty())
    return;
  // The file holds the contacts' values: their sharing states and attachment names are no
  // columns of it.
  for (const int32_t Hidden : {TContactView::StatusField, TContactView::AttachmentsField})
    if (TField* Column = View.GetFields().FindField(Hidden))
      Column->SetVisible(false);
  // By now the field list carries the dialog's choice and the two columns forced off; hiding those
  // before the dialog could let it show them again.
  const int Count = CSVExport(View, View.GetContacts(), File);
  PromptMessageBox(GetLangStr(ExportDoneText) + CRLF + GetLangStr(ExportedText) + u' ' +
                     FormatItemCount(Count, itContact),
                   GetLangStr(InformationCaption), MB_ICONINFORMATION);
}

TContactExchangeCommands* CreateContactExchangeCommands(IModuleHost& Host)
{
  auto* Commands = new TContactExchangeCommands(Host);
  Host.ImportMenu()->addAction(Commands->FileImpContCSVMI);
  Host.ImportMenu()->addAction(Commands->FileImpContVCardMI);
  Host.ExportMenu()->addAction(Commands->FileExpContCSVMI);
  Host.ExportMenu()->addAction(Commands->FileExpContVCardMI);
  // Nothing reports a change of view mode here, so visibility is brought up to date just before a
  // menu opens. With Commands as the context object the connection ends when it is destroyed.
  for (QMenu* Menu : {Host.ImportMenu(), Host.ExportMenu()})
    QObject::connect(Menu, &QMenu::aboutToShow, Commands, [Commands] { Commands->UpdateVisibility(); });
  return Commands;
}

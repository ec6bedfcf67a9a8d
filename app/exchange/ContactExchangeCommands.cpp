#include "app/exchange/ContactExchangeCommands.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>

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
#include "model/exchange/ImportFile.h"
#include "model/items/ItemUtils.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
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
constexpr int ExportCaptionText = /*lang*/ 1620;
constexpr int ExportItemsText = /*lang*/ 1621;
constexpr int ContactsText = /*lang*/ 124;
const QString CRLF = QStringLiteral("\r\n");
const QString VCardFilter = QStringLiteral("*.vcf");
}

TContactExchangeCommands::TContactExchangeCommands(IModuleHost& Host) : QObject(Host.Window()), FHost(Host)
{
  setObjectName("ContactExchangeCommands");
  FileImpContVCardMI = new QAction(this);
  FileImpContVCardMI->setObjectName("FileImpContVCardMI");
  connect(FileImpContVCardMI, &QAction::triggered, this, [this] { FileImpContVCardMIClick(); });
  FileExpContVCardMI = new QAction(this);
  FileExpContVCardMI->setObjectName("FileExpContVCardMI");
  connect(FileExpContVCardMI, &QAction::triggered, this, [this] { FileExpContVCardMIClick(); });
  // Tagged and translated now: the actions belong to no window that SetLangStr walks.
  for (QAction* Action : {FileImpContVCardMI, FileExpContVCardMI})
    SetLangTag(Action, VCardItemText);
  UpdateVisibility();
}

void TContactExchangeCommands::UpdateVisibility()
{
  const bool Contacts = FHost.ViewMode() == Params::mContacts;
  FileImpContVCardMI->setVisible(Contacts);
  FileExpContVCardMI->setVisible(Contacts);
}

QString TContactExchangeCommands::ChooseFile(bool Save, QString& Folder)
{
  QString Name;
  if (OnChooseFile)
    Name = OnChooseFile(Save, Folder, VCardFilter, QStringLiteral(".vcf"));
  else if (Save)
    Name = QFileDialog::getSaveFileName(FHost.Window(), QString(), Folder, VCardFilter);
  else
    Name = QFileDialog::getOpenFileName(FHost.Window(), QString(), Folder, VCardFilter);
  if (Name.isEmpty())
    return Name;
  if (Save && QFileInfo(Name).suffix().isEmpty())
    Name += QStringLiteral(".vcf");
  Folder = QFileInfo(Name).absolutePath() + u'/';
  return Name;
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
  Choice = static_cast<TDuplicateChoice>(Index);
  return true;
}

void TContactExchangeCommands::ReportImport(const TContactImportResult& Result)
{
  QString Text = GetLangStr(ImportDoneText) + CRLF + GetLangStr(ImportedText) + u' ' +
                 FormatItemCount(Result.Stored, itContact);
  if (Result.Left > 0)
    Text += CRLF + FormatText(GetLangStr(LeftDuplicatesText), {QString::number(Result.Left)});
  if (Result.Broken > 0)
    Text += CRLF + FormatText(GetLangStr(BrokenCardsText), {QString::number(Result.Broken)});
  if (!Result.DroppedPictures.isEmpty())
    Text += CRLF + FormatText(GetLangStr(DroppedPicturesText), {Result.DroppedPictures.join(QStringLiteral(", "))});
  PromptMessageBox(Text, GetLangStr(InformationCaption),
                   Result.Broken > 0 || !Result.DroppedPictures.isEmpty() ? MB_ICONWARNING : MB_ICONINFORMATION);
}

void TContactExchangeCommands::FileImpContVCardMIClick()
{
  const QString File = ChooseFile(false, Params::Files.LastImportDir);
  if (File.isEmpty())
    return;
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->SaveData();
  TContactImportOptions Options;
  Options.idGroup = FHost.GetSelected(itContGroup);
  if (Options.idGroup > 0)
  {
    TContactList Groups(FHost.DB(), 0, false, true);
    Groups.Load(QString::number(Options.idGroup));
    if (Groups.Count() > 0)
      Options.idAccount = Groups.Items(0)->GetidAccount();
  }
  Options.AskDuplicates = [this](int Pairs, TDuplicateChoice& Choice) { return AskDuplicates(Pairs, Choice); };
  TContactImportResult Result;
  // A file the import cannot take is the user's choice of file, not a fault of the program: a
  // plain message, and nothing was stored.
  try
  {
    Result = ImportContactsVCard(FHost.DB(), File, Options);
  }
  catch (const EImportFileTooLarge& Error)
  {
    PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_ICONERROR);
    return;
  }
  if (Result.Cancelled)
    return;
  ReportImport(Result);
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->UpdateData();
}

bool TContactExchangeCommands::LoadContacts(TContactList& Contacts)
{
  TSelectDialog Dialog(FHost.Window());
  Dialog.setWindowTitle(GetLangStr(ExportCaptionText));
  Dialog.SetItems(GetLangStr(ExportItemsText).split(u'\r'));
  // The dialog translates its controls as it shows: the box is named by its tag.
  SetTag(Dialog.ItemsRG, -ContactsText);
  TSyncForm* Form = FHost.ViewMode() == Params::mContacts ? FHost.ActiveForm() : nullptr;
  const QString Selected = Form ? GetItemTypeIDs(Form->GetSelection(false), itContact) : QString();
  Dialog.SetItemIndex(Selected.isEmpty() ? 0 : 1);
  Dialog.SelectionIsSet = true;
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
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->SaveData();
  TContactList Contacts(FHost.DB());
  if (!LoadContacts(Contacts))
    return;
  // Private contacts leave the vault only with its password while the view hides them.
  if (Params::HidePrivateOf(itContact))
    for (int I = 0; I < Contacts.Count(); ++I)
      if (Contacts.Items(I)->GetStatus() == 1)
      {
        if (!FHost.DBCheckPassword(false))
          return;
        break;
      }
  const QString File = ChooseFile(true, Params::Files.LastExportDir);
  if (File.isEmpty())
    return;
  const int Count = ExportContactsVCard(Contacts, File);
  if (Count < 0)
    return;
  PromptMessageBox(GetLangStr(ExportDoneText) + CRLF + GetLangStr(ExportedText) + u' ' +
                     FormatItemCount(Count, itContact),
                   GetLangStr(InformationCaption), MB_ICONINFORMATION);
}

TContactExchangeCommands* CreateContactExchangeCommands(IModuleHost& Host)
{
  auto* Commands = new TContactExchangeCommands(Host);
  Host.ImportMenu()->addAction(Commands->FileImpContVCardMI);
  Host.ExportMenu()->addAction(Commands->FileExpContVCardMI);
  for (QMenu* Menu : {Host.ImportMenu(), Host.ExportMenu()})
    QObject::connect(Menu, &QMenu::aboutToShow, Commands, [Commands] { Commands->UpdateVisibility(); });
  return Commands;
}

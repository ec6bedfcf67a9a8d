/*
 * Fills the contacts form's e-mail, dial and convert menus and carries out their commands on the
 * selected contacts. The commands start from the selection as a string of ids; for e-mail and
 * conversion, SelectedContactsForMail turns it into contacts of the list on show. CreateSendMenus
 * builds the items once and has to run before ActionsMIPopup, which uses their pointers unchecked.
 * From then on ActionsMIPopup sets what is visible and enabled at each opening, and the e-mail and
 * dial sub-menus are filled only when they open.
 */
#include "app/contacts/ContactsForm.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/LangControls.h"
#include "model/items/Attachment.h"
#include "model/items/ItemUtils.h"
#include "model/types/ContactDial.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "services/sendmail/SendMail.h"
#include "services/vcard/ContactToVCard.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

// Writing e-mail to the selected contacts (the addresses of one e-mail field of each), sending
// them as vCard files, dialling a number and making events, to-dos or notes of them.

namespace
{
constexpr int SendEmailText = /*lang*/ 18901;
constexpr int SendEmailToText = /*lang*/ 906;
constexpr int SendByMailText = /*lang*/ 17180;
constexpr int DialMenuText = /*lang*/ 17360;
constexpr int ConvertMenuText = /*lang*/ 6046;
constexpr int ConvertEventText = /*lang*/ 6047;
constexpr int ConvertToDoText = /*lang*/ 6048;
constexpr int ConvertNoteText = /*lang*/ 6049;
constexpr int ConvertedText = /*lang*/ 1972;
constexpr int ConvertedCountText = /*lang*/ 1973;
constexpr int InformationText = /*lang*/ 83;

// One recipient as the compose window and the desktop's mail program read a list of them: the
// name always quoted, so that a name holding a comma ("Doe, John") stays one recipient.
QString RecipientText(const QString& Name, const QString& Address)
{
  // The trimmed name decides: a name of blanks alone counts as none, and the recipient is then the
  // bare address without quotes or angle brackets.
  const QString Trimmed = Name.trimmed();
  if (Trimmed.isEmpty())
    return Address;
  QString Quoted = Trimmed;
  // Backslashes are doubled before the quotes are escaped; the other way round, the backslash just
  // put before a quote would be doubled too and the quote would end the name early. Al "Bo" Ray
  // comes out as "Al \"Bo\" Ray".
  Quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
  // Both values go into one arg call, which fills the places in a single pass, so a name that
  // itself holds "%2" is left as it is.
  return QStringLiteral("\"%1\" <%2>").arg(Quoted, Address.trimmed());
}
}

// Looks each selected id up in the list on show and drops an id that is not found there, so the
// result can be shorter than the selection. The pointers are the list's own items, not copies.
QList<TContact*> TContactsForm::SelectedContactsForMail() const
{
  QList<TContact*> Selected;
  for (const QString& ID : SplitIDs(GetContactsSelection(false)))
    if (auto* Contact = static_cast<TContact*>(ShownContactList().FindItem(ID.toLongLong())))
      Selected << Contact;
  return Selected;
}

// Gathers the ids of the e-mail fields in which at least one selected contact has an address, each
// id once. The order is that of first finding, contact by contact: if the first contact fills
// field 7 and the second fields 5 and 7, the result is 7, 5. Its size decides between the plain
// command and the sub-menu.
QList<int32_t> TContactsForm::EmailFieldIDsInSelection() const
{
  QList<int32_t> IDs;
  const TContactFieldList& Fields = ShownContactList().GetFields();
  for (TContact* Contact : SelectedContactsForMail())
    for (int I = 0; I < Fields.EnabledCount(); ++I)
    {
      const TContactField& Field = *Fields.Items(I);
      // The field type alone is not enough: the value must itself pass IsEmail, so an empty one or
      // one that is no address does not bring its field into the menu.
      if (Field.GetType() == ftInternet && !IDs.contains(Field.GetidField()) &&
          IsEmail(Contact->GetFieldByID(Field.GetidField()).trimmed()))
        IDs << Field.GetidField();
    }
  return IDs;
}

// Joins the addresses that the selected contacts hold in one field into a recipient list. Contacts
// without an address there are skipped, and an unknown field gives an empty string, which
// SendEmailToField takes as nothing to send to.
QString TContactsForm::GetSelectedContactsEmails(int32_t idField) const
{
  QStringList Entries;
  const TContactFieldList& Fields = ShownContactList().GetFields();
  if (Fields.IndexOfField(idField, true) < 0)
    return QString();
  for (TContact* Contact : SelectedContactsForMail())
  {
    const QString Address = Contact->GetFieldByID(idField).trimmed();
    if (IsEmail(Address))
      Entries << RecipientText(Contact->FSubject, Address);
  }
  return Entries.join(QStringLiteral(", "));
}

void TContactsForm::SendEmailToField(int32_t idField)
{
  const QString Recipients = GetSelectedContactsEmails(idField);
  if (!Recipients.isEmpty())
    SendMail(&FDB, QString(), QString(), Recipients, 0);
}

void TContactsForm::SendEmailMIClick()
{
  // With addresses in several e-mail fields the user chooses the field from the sub-menu.
  const QList<int32_t> IDs = EmailFieldIDsInSelection();
  // With no field or with several the click does nothing; SendMailSMIPopup offers the choice among
  // several.
  if (IDs.size() == 1)
    SendEmailToField(IDs.first());
}

// Rebuilds the sub-menu at each opening, with one item for each field that has addresses in the
// current selection.
void TContactsForm::SendMailSMIPopup(QMenu* Menu)
{
  Menu->clear();
  const QList<TContact*> Selected = SelectedContactsForMail();
  const TContactFieldList& Fields = ShownContactList().GetFields();
  for (int32_t idField : EmailFieldIDsInSelection())
  {
    const int Index = Fields.IndexOfField(idField, true);
    if (Index < 0)
      continue;
    QString Caption = Fields.Items(Index)->GetName();
    // The address is shown only when a single contact is selected, since with more there is no one
    // address to name.
    if (Selected.size() == 1)
      Caption += QStringLiteral(": ") + Selected.first()->GetFieldByID(idField).trimmed();
    // An "&" of a name or an address is no accelerator.
    Caption.replace(u'&', QStringLiteral("&&"));
    // The action keeps just the field id, so the recipients are gathered from the selection when
    // it is clicked.
    Menu->addAction(Caption, this, [this, idField] { SendEmailToField(idField); });
  }
}

// Fills the dial menu with one item for each phone number of the contact. Without a contact the
// menu is left empty, as it has been cleared before the test.
void TContactsForm::DialSMIPopup(QMenu* Menu, TContact* Item)
{
  Menu->clear();
  if (!Item)
    return;
  const QString Name = Item->FSubject;
  for (const auto& [Field, Number] : ItemPhones(*Item))
  {
    QString Caption = Field + QStringLiteral(": ") + Number;
    Caption.replace(u'&', QStringLiteral("&&"));
    // Name and number are captured as copies, so the action needs neither the contact nor the list
    // of phones after this method returns.
    Menu->addAction(Caption, this, [Name, Dialled = Number] { CallTo(Name, Dialled); });
  }
}

bool TContactsForm::HasPhoneNumber() const
{
  TContact* Item = GetSelected();
  return Item && !ItemPhones(*Item).isEmpty();
}

// Sets the state of one set of send, dial and convert items. They come as parameters, so the same
// rules can serve any menu built with these parts.
void TContactsForm::UpdateSendItems(QAction* Send, QMenu* SendSub, QMenu* Dial, QMenu* Convert)
{
  Dial->menuAction()->setVisible(HasPhoneNumber());

  bool AnyModule = false;
  for (QAction* Item : Convert->actions())
  {
    // The item's data is the module number that AddConvertMenu stored in it; an item whose module
    // is off is hidden, and with all of them hidden the sub-menu goes too.
    const bool On = Params::IsModuleEnabled(Item->data().toInt());
    Item->setVisible(On);
    AnyModule = AnyModule || On;
  }
  Convert->menuAction()->setVisible(AnyModule);
  const int Count = int(SplitIDs(GetContactsSelection(false)).size());
  // Conversion is offered for one up to MaxConverted selected ids. ConvertSelected tests the limit
  // again on the contacts it really finds.
  Convert->menuAction()->setEnabled(Count >= 1 && Count <= MaxConverted);

  // Several e-mail fields: the sub-menu offers them instead of the command.
  const int MailFields = int(EmailFieldIDsInSelection().size());
  const bool CanSend = ContactsFocused() && MailFields > 0;
  Send->setEnabled(CanSend);
  // Just one of the two is visible. With no field the command shows disabled, with one it shows
  // enabled, and with three it gives way to the sub-menu. An action's isVisible tells its own
  // flag, so the next line can rely on it while the menu is still closed.
  Send->setVisible(!(CanSend && MailFields > 1));
  SendSub->menuAction()->setVisible(!Send->isVisible());
}

void TContactsForm::ActionsMIPopup()
{
  UpdateSendItems(SendEmailMI, SendMailASMI, DialActionsSMI, ConvertToASMI);
  SendViaMailMI->setEnabled(!GetContactsSelection(false).isEmpty());
}

// Builds a convert sub-menu under the given parent. The suffix keeps the items' object names apart
// when more than one such menu is made.
QMenu* TContactsForm::AddConvertMenu(QMenu* Parent, const char* Name, const char* ItemSuffix)
{
  QMenu* Convert = Parent->addMenu(QString());
  Convert->setObjectName(QLatin1String(Name));
  SetLangTag(Convert->menuAction(), ConvertMenuText);
  // The order of the rows matters: CreateSendMenus picks the actions by position 0, 1 and 2.
  const struct
  {
    const char* Name;
    int Text, ItemType;
    Params::TModule Module;
  } Items[] = {
    {"ConvertToAppointment", ConvertEventText, itTask, Params::mCalendar},
    {"ConvertToTask", ConvertToDoText, itToDo, Params::mToDo},
    {"ConvertToNote", ConvertNoteText, itNote, Params::mNotes},
  };
  for (const auto& Item : Items)
  {
    // Clicks come long after this table is gone, so the lambda takes the type by value.
    const int ItemType = Item.ItemType;
    QAction* Action = Convert->addAction(QString(), this, [this, ItemType] { ConvertSelected(ItemType); });
    Action->setObjectName(QLatin1String(Item.Name) + QLatin1String(ItemSuffix));
    Action->setData(int(Item.Module));
    SetLangTag(Action, Item.Text);
  }
  return Convert;
}

// Creates the send part of the actions menu. Captions start empty and are tied to their texts by
// language tags.
void TContactsForm::CreateSendMenus(QMenu* Actions)
{
  Actions->addSeparator();
  SendEmailMI = Actions->addAction(QString(), this, [this] { SendEmailMIClick(); });
  SendEmailMI->setObjectName("SendEmailMI");
  SetLangTag(SendEmailMI, SendEmailText);
  SendMailASMI = Actions->addMenu(QString());
  SendMailASMI->setObjectName("SendMailASMI");
  SetLangTag(SendMailASMI->menuAction(), SendEmailToText);
  connect(SendMailASMI, &QMenu::aboutToShow, this, [this] { SendMailSMIPopup(SendMailASMI); });
  SendViaMailMI = Actions->addAction(QString(), this, [this] { SendMailMIClick(); });
  SendViaMailMI->setObjectName("SendViaMailMI");
  SetLangTag(SendViaMailMI, SendByMailText);
  DialActionsSMI = Actions->addMenu(QString());
  DialActionsSMI->setObjectName("DialActionsSMI");
  SetLangTag(DialActionsSMI->menuAction(), DialMenuText);
  connect(DialActionsSMI, &QMenu::aboutToShow, this, [this] { DialSMIPopup(DialActionsSMI, GetSelected()); });
  ConvertToASMI = AddConvertMenu(Actions, "ConvertToASMI", "");
  ConvertToAppointmentMI = ConvertToASMI->actions().at(0);
  ConvertToTaskMI = ConvertToASMI->actions().at(1);
  ConvertToNoteMI = ConvertToASMI->actions().at(2);
  connect(Actions, &QMenu::aboutToShow, this, [this] { ActionsMIPopup(); });
}

// Sends the selected contacts as vCard attachments, with their full texts, one after the other, as
// the message body. Nothing is sent if no contact loads or if the export reports failure with a
// negative result.
void TContactsForm::SendMailMIClick()
{
  const QString IDs = GetContactsSelection(false);
  if (IDs.isEmpty())
    return;
  // A list of its own: the files are made from the stored contacts, as the vault holds them.
  TContactList Contacts(FDB);
  Contacts.Load(IDs);
  if (Contacts.Count() == 0)
    return;
  TAttachmentList Attachments(FDB, 0);
  if (ContExportvCardToAttachments(Contacts, Attachments) < 0)
    return;
  QStringList Texts;
  for (int I = 0; I < Contacts.Count(); ++I)
    Texts << Contacts.Items(I)->GetFullText();
  // A single contact gives its name as the subject; for several the subject stays empty.
  const QString Subject = Contacts.Count() == 1 ? Contacts.Items(0)->FSubject : QString();
  SendMail(&FDB, Subject, Texts.join(QStringLiteral("\n")), false, QString(), &Attachments);
}

// Makes an item of the given type from each selected contact through the ConvertContact callback,
// and does nothing while that is unset.
void TContactsForm::ConvertSelected(int ItemType)
{
  if (!ConvertContact)
    return;
  const QList<TContact*> Selected = SelectedContactsForMail();
  if (Selected.isEmpty() || Selected.size() > MaxConverted)
    return;
  // One contact is converted without the silent flag and without a closing message. With several,
  // a single message at the end counts the successes: three contacts with one failure report two.
  const bool Silent = Selected.size() > 1;
  int Made = 0;
  for (TContact* Contact : Selected)
  {
    // The name is text of the title's link, not markup.
    const QString Title = QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(Contact->GetItemLink().toHtmlEscaped(), Contact->FSubject.toHtmlEscaped());
    bool Done = false;
    // Only a note takes over the contact's text and attachments; an event or a to-do gets just the
    // title that links back to the contact.
    if (ItemType == itNote)
      Done = ConvertContact(ItemType, Title, Contact->GetForNoteText(), &Contact->GetAttachments(), Silent, *Contact);
    else
      Done = ConvertContact(ItemType, Title, QString(), nullptr, Silent, *Contact);
    if (Done)
      ++Made;
  }
  if (Silent)
    PromptMessageBox(GetLangStr(ConvertedText) + QStringLiteral("\n") + GetLangStr(ConvertedCountText) +
                       QStringLiteral(" ") + FormatItemCount(Made, itContact),
                     GetLangStr(InformationText), MB_OK | MB_ICONINFORMATION);
}

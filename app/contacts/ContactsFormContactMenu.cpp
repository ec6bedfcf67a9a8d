#include "app/contacts/ContactsForm.h"

#include "controls/PropertiesDialog.h"
#include "foundation/db/AccessState.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PickMenus.h"
#include "model/items/ItemUtils.h"
#include "model/items/TagStore.h"
#include "model/items/UndoStack.h"
#include "model/types/ContactList.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagPropDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

// The menu the contacts list (in every view mode, the cards too) pops up for its selection.

namespace
{
constexpr int ContactMenuStatusText = /*lang*/ 17148;
constexpr int ContactMenuTagsText = /*lang*/ 225;
constexpr int ContactMenuNewTagText = /*lang*/ 3230;
constexpr int ContactMenuChooseTagsText = /*lang*/ 7130;
constexpr int ContactMenuRemoveTagsText = /*lang*/ 7139;
constexpr int ContactMenuSendText = /*lang*/ 18901;
constexpr int ContactMenuSendToText = /*lang*/ 906;
constexpr int ContactMenuDialText = /*lang*/ 17360;
constexpr int ContactMenuPropertiesText = /*lang*/ 21;
}

void TContactsForm::CreateContactMenu()
{
  ContactPM = new QMenu(this);
  ContactPM->setObjectName("ContactPM");
  for (QAction* Command : {EditAction, CutAction, CopyAction, PasteAction, DeleteAction})
    ContactPM->addAction(Command);
  ContactPM->addSeparator();

  StatusMI = ContactPM->addMenu(QString());
  StatusMI->setObjectName("StatusMI");
  SetLangTag(StatusMI->menuAction(), ContactMenuStatusText);

  TagsMI = ContactPM->addMenu(QString());
  TagsMI->setObjectName("TagsMI");
  SetLangTag(TagsMI->menuAction(), ContactMenuTagsText);
  QAction* Add = TagsMI->addAction(QString(), this, [this] { TagsAddMIClick(); });
  Add->setObjectName("TagsAddMI");
  SetLangTag(Add, ContactMenuNewTagText);
  QAction* Edit = TagsMI->addAction(QString(), this, [this] { TagsEditMIClick(QCursor::pos()); });
  Edit->setObjectName("TagsEditMI");
  SetLangTag(Edit, ContactMenuChooseTagsText);
  TagsMI->addSeparator();
  QAction* RemoveAll = TagsMI->addAction(QString(), this, [this] { TagsRemoveAllMIClick(); });
  RemoveAll->setObjectName("TagsRemoveAllMI");
  SetLangTag(RemoveAll, ContactMenuRemoveTagsText);
  TagsMI->addSeparator();
  connect(TagsMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });
  ContactPM->addSeparator();

  SendMailMMI = ContactPM->addAction(QString(), this, [this] { SendEmailMIClick(); });
  SendMailMMI->setObjectName("SendMailMMI");
  SetLangTag(SendMailMMI, ContactMenuSendText);
  SendMailSMI = ContactPM->addMenu(QString());
  SendMailSMI->setObjectName("SendMailSMI");
  SetLangTag(SendMailSMI->menuAction(), ContactMenuSendToText);
  connect(SendMailSMI, &QMenu::aboutToShow, this, [this] { SendMailSMIPopup(SendMailSMI); });
  ContactPM->addAction(SendViaMailMI);
  DialSMI = ContactPM->addMenu(QString());
  DialSMI->setObjectName("DialSMI");
  SetLangTag(DialSMI->menuAction(), ContactMenuDialText);
  connect(DialSMI, &QMenu::aboutToShow, this, [this] { DialSMIPopup(DialSMI, GetSelected()); });
  ConvertToSMI = AddConvertMenu(ContactPM, "ConvertToSMI", "PMI");
  ContactPM->addSeparator();

  PropMI = ContactPM->addAction(QString(), this, [this] { PropMIClick(); });
  PropMI->setObjectName("PropMI");
  SetLangTag(PropMI, ContactMenuPropertiesText);
  connect(ContactPM, &QMenu::aboutToShow, this, [this] { ContactPMPopup(); });

  // The Menu key and Shift+F10 open it at the focused row, a right click where it was made.
  ContactsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ContactsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    QPoint At = ContactsVT->viewport()->mapToGlobal(Pos);
    if (!ContactsVT->viewport()->underMouse())
      if (const QRect Row = ContactsVT->visualRect(ContactsVT->currentIndex()); Row.isValid())
        At = ContactsVT->viewport()->mapToGlobal(Row.bottomLeft());
    ContactPM->popup(At);
  });
}

void TContactsForm::ContactPMPopup()
{
  // The edit commands' states are kept current by the view; they are brought up to date before
  // the menu shows them.
  UpdateActions();
  TContact* Focused = GetSelectedContact();
  const QString Selection = GetContactsSelection(false);
  const bool Shares = Focused && !Focused->GetReadOnly() && !Selection.isEmpty();
  StatusMI->menuAction()->setVisible(Shares);
  TagsMI->menuAction()->setVisible(Shares);
  if (Shares)
  {
    TStatusPick Pick;
    Pick.Exists = true;
    Pick.Status = Focused->GetStatus();
    UpdateStatusMenu(StatusMI, Pick, !GetContactsSelection(true).isEmpty(),
                     [this](QAction* Item) { StatusMIClick(ActionTag(Item)); });
  }
  UpdateSendItems(SendMailMMI, SendMailSMI, DialSMI, ConvertToSMI);
  SendViaMailMI->setEnabled(!Selection.isEmpty());
  PropMI->setVisible(Focused && SplitIDs(Selection).size() == 1);
}

void TContactsForm::StatusMIClick(int Status)
{
  // The fourth entry, the access rights of a server's vault, has no dialog of its own here.
  if (Status < 0 || Status > 2)
    return;
  ChangeSelectedContacts(true, [this, Status](const QString& Selection) {
    for (const QString& ID : SplitIDs(Selection))
      if (TZELKItem* Contact = ShownContactList().FindItem(ID.toLongLong()); Contact && !Contact->GetReadOnly())
      {
        if (Status == 2)
          Contact->SetAccess(Access::DefReadAccess);
        else
          Contact->SetStatus(uint8_t(Status));
      }
  });
}

void TContactsForm::TagsMIPopup()
{
  QList<QStringList> SelectedTags;
  for (const QString& ID : SplitIDs(GetContactsSelection(true)))
    if (TZELKItem* Contact = ShownContactList().FindItem(ID.toLongLong()))
      SelectedTags << ReadTagsText(Contact->GetTags());
  UpdateTagsMenu(TagsMI, SelectedTags, [this](QAction* Item) { TagsMMIClick(Item); });
}

void TContactsForm::TagsMMIClick(QAction* Item)
{
  const QString Tag = Item->text();
  // The menu ticks an item as it is clicked: ticked now, it was not carried before.
  const bool Add = Item->isChecked();
  ChangeSelectedContacts(false, [this, &Tag, Add](const QString& Selection) {
    if (Add)
      ShownContactList().AddTag(Tag, Selection);
    else
      ShownContactList().RemoveTag(Tag, Selection);
  });
}

void TContactsForm::TagsAddMIClick()
{
  QString Name;
  if (!TagProperties(this, FDB, Name) || Name.isEmpty())
    return;
  QCoreApplication::processEvents();
  ChangeSelectedContacts(false, [this, &Name](const QString& Selection) { ShownContactList().AddTag(Name, Selection); });
}

void TContactsForm::TagsEditMIClick(const QPoint& Pos)
{
  TContact* Focused = GetSelectedContact();
  if (!Focused)
    return;
  // The picker takes a plain comma list ("a,b").
  QString Tags = ReadTagsText(Focused->GetTags()).join(u',');
  if (!SelectTags(this, FDB, Pos, Tags))
    return;
  Tags.replace(u',', QStringLiteral(", "));
  ChangeSelectedContacts(false, [this, &Tags](const QString& Selection) { ShownContactList().SetTags(Tags, Selection); });
}

void TContactsForm::TagsRemoveAllMIClick()
{
  ChangeSelectedContacts(false, [this](const QString& Selection) { ShownContactList().SetTags(QString(), Selection); });
}

void TContactsForm::PropMIClick()
{
  if (TContact* Contact = GetSelectedContact())
    ShowProperties(this, *Contact);
}

void TContactsForm::ChangeSelectedContacts(bool Undoable,
                                           const std::function<void(const QString& Selection)>& Change)
{
  // The list's tag operations take an empty selection for every contact: never hand one on.
  const QString Selection = GetContactsSelection(true);
  if (Selection.isEmpty())
    return;
  FlushPreview();
  if (Undoable)
    if (TUndoStack* Stack = GetUndoStack())
      Stack->AddItems(Selection, ShownContactList(), iaModify);
  Change(Selection);
  ShownContactList().Store(false);
  ContactsVT->viewport()->update();
  UpdateContVertTable(true);
}

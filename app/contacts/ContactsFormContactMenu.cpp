/*
 * Builds the contact list's pop-up menu, refreshes it each time it opens, and carries out its
 * status, tag and properties commands. CreateContactMenu makes the fixed entries once, and
 * ContactPMPopup then adapts them to the focused contact and the selection. Status and tag
 * commands wrap their edit in a callback and hand it to ChangeSelected, which picks the group or
 * the contact path by the Groups flag. The contact path gathers the selection, records undo if
 * asked, runs the callback, then stores the list and repaints. The same flag lets the group menu
 * share the sub-menus and their handlers.
 */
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
#include "model/views/GroupView.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagPropDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

// The menu the contacts list (in every view mode, the cards too) pops up for its selection, and
// the sharing and tags sub-menus it has in common with the group menu.

namespace
{
// These are text ids, not texts: the entries are created with empty captions and get their id
// through SetLangTag.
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

// The edit actions and SendViaMailMI are only added here, not created, so they must exist before
// this runs. StatusMI and TagsMI are filled in by CreateShareMenus through its reference
// parameters.
void TContactsForm::CreateContactMenu()
{
  ContactPM = new QMenu(this);
  ContactPM->setObjectName("ContactPM");
  for (QAction* Command : {EditAction, CutAction, CopyAction, PasteAction, DeleteAction})
    ContactPM->addAction(Command);
  ContactPM->addSeparator();

  CreateShareMenus(ContactPM, false, StatusMI, TagsMI);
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
  // GetSelected() is called inside the lambda, so the selection is read when the sub-menu opens
  // and not when the menu is built.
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
    // With the mouse outside the viewport the request is taken as coming from the keyboard. If
    // there is no valid current row either, the requested position stands.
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
  // Only the focused contact is tested for read-only here. Others in the selection may still be
  // read-only, which is why SetSelectedStatus checks each item again.
  const bool Shares = Focused && !Focused->GetReadOnly() && !Selection.isEmpty();
  StatusMI->menuAction()->setVisible(Shares);
  TagsMI->menuAction()->setVisible(Shares);
  if (Shares)
  {
    // The status shown is that of the focused contact alone, even when the selected contacts
    // differ.
    TStatusPick Pick;
    Pick.Exists = true;
    Pick.Status = Focused->GetStatus();
    UpdateStatusMenu(StatusMI, Pick, !GetContactsSelection(true).isEmpty(),
                     [this](QAction* Item) { SetSelectedStatus(false, ActionTag(Item)); });
  }
  UpdateSendItems(SendMailMMI, SendMailSMI, DialSMI, ConvertToSMI);
  SendViaMailMI->setEnabled(!Selection.isEmpty());
  // Properties act on one contact: with two selected, SplitIDs gives two ids and the entry is
  // hidden.
  PropMI->setVisible(Focused && SplitIDs(Selection).size() == 1);
}

// The prefix keeps object names distinct between the two menus: "TagsMI" for contacts becomes
// "GrTagsMI" for groups. The status sub-menu is left empty here; ContactPMPopup has the contacts'
// one filled on opening. The lambdas copy Groups because they outlive this call.
void TContactsForm::CreateShareMenus(QMenu* Menu, bool Groups, QMenu*& Status, QMenu*& Tags)
{
  const QString Prefix = Groups ? QStringLiteral("Gr") : QString();
  Status = Menu->addMenu(QString());
  Status->setObjectName(Prefix + "StatusMI");
  SetLangTag(Status->menuAction(), ContactMenuStatusText);

  Tags = Menu->addMenu(QString());
  Tags->setObjectName(Prefix + "TagsMI");
  SetLangTag(Tags->menuAction(), ContactMenuTagsText);
  QAction* Add = Tags->addAction(QString(), this, [this, Groups] { AddNewTag(Groups); });
  Add->setObjectName(Prefix + "TagsAddMI");
  SetLangTag(Add, ContactMenuNewTagText);
  QAction* Edit = Tags->addAction(QString(), this, [this, Groups] { ChooseTags(Groups, QCursor::pos()); });
  Edit->setObjectName(Prefix + "TagsEditMI");
  SetLangTag(Edit, ContactMenuChooseTagsText);
  Tags->addSeparator();
  QAction* RemoveAll = Tags->addAction(QString(), this, [this, Groups] { RemoveAllTags(Groups); });
  RemoveAll->setObjectName(Prefix + "TagsRemoveAllMI");
  SetLangTag(RemoveAll, ContactMenuRemoveTagsText);
  Tags->addSeparator();
  connect(Tags, &QMenu::aboutToShow, this, [this, Groups] { TagsMenuPopup(Groups); });
}

// Both kinds come back as a TContactList, so the handlers can use the same find and tag calls for
// either.
TContactList& TContactsForm::SharedList(bool Groups) const
{
  return Groups ? FGrView->GetGroups() : ShownContactList();
}

void TContactsForm::ChangeSelected(bool Groups, bool Undoable, const std::function<void(const QString& Selection)>& Change)
{
  if (Groups)
    ChangeSelectedGroups(Undoable, Change);
  else
    ChangeSelectedContacts(Undoable, Change);
}

// Statuses 0 and 1 go through SetStatus, while 2 sets the default read access instead. Anything
// else, such as 3, returns before an undo entry is made or the list is stored.
void TContactsForm::SetSelectedStatus(bool Groups, int Status)
{
  // The fourth entry, the access rights of a server's vault, has no dialog of its own here.
  if (Status < 0 || Status > 2)
    return;
  ChangeSelected(Groups, true, [this, Groups, Status](const QString& Selection) {
    for (const QString& ID : SplitIDs(Selection))
      if (TZELKItem* Item = SharedList(Groups).FindItem(ID.toLongLong()); Item && !Item->GetReadOnly())
      {
        if (Status == 2)
          Item->SetAccess(Access::DefReadAccess);
        else
          Item->SetStatus(uint8_t(Status));
      }
  });
}

// Collects one tag list per selected item that is found, so the menu is updated from the whole
// selection and not just the focused item.
void TContactsForm::TagsMenuPopup(bool Groups)
{
  QList<QStringList> SelectedTags;
  for (const QString& ID : SplitIDs(Groups ? GetGroupsSelection() : GetContactsSelection(true)))
    if (TZELKItem* Item = SharedList(Groups).FindItem(ID.toLongLong()))
      SelectedTags << ReadTagsText(Item->GetTags());
  UpdateTagsMenu(Groups ? GrTagsMI : TagsMI, SelectedTags, [this, Groups](QAction* Item) { TagItemClick(Groups, Item); });
}

void TContactsForm::TagItemClick(bool Groups, QAction* Item)
{
  const QString Tag = Item->text();
  // The menu ticks an item as it is clicked: ticked now, it was not carried before.
  const bool Add = Item->isChecked();
  // Tag is captured by reference, so the callback has to run before ChangeSelected returns, as
  // ChangeSelectedContacts does. Passing false means a contact's tag change puts nothing on the
  // undo stack.
  ChangeSelected(Groups, false, [this, Groups, &Tag, Add](const QString& Selection) {
    if (Add)
      SharedList(Groups).AddTag(Tag, Selection);
    else
      SharedList(Groups).RemoveTag(Tag, Selection);
  });
}

void TContactsForm::AddNewTag(bool Groups)
{
  QString Name;
  // A cancelled dialog and an empty name both end here with no contact changed.
  if (!TagProperties(this, FDB, Name) || Name.isEmpty())
    return;
  QCoreApplication::processEvents();
  ChangeSelected(Groups, false,
                 [this, Groups, &Name](const QString& Selection) { SharedList(Groups).AddTag(Name, Selection); });
}

// The picker starts from the focused item's tags, but its result is set on the whole selection as
// one list.
void TContactsForm::ChooseTags(bool Groups, const QPoint& Pos)
{
  TContact* Focused = Groups ? static_cast<TContact*>(GetSelectedGroup()) : GetSelectedContact();
  if (!Focused)
    return;
  // The picker takes a plain comma list ("a,b").
  QString Tags = ReadTagsText(Focused->GetTags()).join(u',');
  if (!SelectTags(this, FDB, Pos, Tags))
    return;
  // Turns the picker's "a,b" into "a, b" before it is handed to SetTags.
  Tags.replace(u',', QStringLiteral(", "));
  ChangeSelected(Groups, false,
                 [this, Groups, &Tags](const QString& Selection) { SharedList(Groups).SetTags(Tags, Selection); });
}

void TContactsForm::RemoveAllTags(bool Groups)
{
  ChangeSelected(Groups, false,
                 [this, Groups](const QString& Selection) { SharedList(Groups).SetTags(QString(), Selection); });
}

void TContactsForm::PropMIClick()
{
  if (TContact* Contact = GetSelectedContact())
    ShowProperties(this, *Contact);
}

// Runs Change at once and at most once, then stores and repaints, so callers need do neither.
void TContactsForm::ChangeSelectedContacts(bool Undoable,
                                           const std::function<void(const QString& Selection)>& Change)
{
  // The list's tag operations take an empty selection for every contact: never hand one on.
  const QString Selection = GetContactsSelection(true);
  if (Selection.isEmpty())
    return;
  FlushPreview();
  // The items reach the undo stack before Change runs, while they still hold their old values.
  // Without a stack the change still goes ahead, just with no undo entry.
  if (Undoable)
    if (TUndoStack* Stack = GetUndoStack())
      Stack->AddItems(Selection, ShownContactList(), iaModify);
  Change(Selection);
  ShownContactList().Store(false);
  ContactsVT->viewport()->update();
  UpdateContVertTable(true);
}

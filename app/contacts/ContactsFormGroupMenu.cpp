/*
 * Adds the group menu's items for sharing, tags, dialling and properties, and sets their state
 * each time the menu opens. CreateGroupItemMenus is called while GroupPM is being built; from then
 * on GroupPMPopup decides from the focused and selected rows what can be seen or used. Changes to
 * the selected groups go through ChangeSelectedGroups, which takes care of undo, storing and
 * repainting around the change it is given.
 */
#include "app/contacts/ContactsForm.h"

#include "controls/PropertiesDialog.h"
#include "foundation/db/AccessState.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PickMenus.h"
#include "model/items/ItemUtils.h"
#include "model/items/TagStore.h"
#include "model/items/UndoStack.h"
#include "model/types/ContactDial.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/GroupView.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagPropDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

// The group menu's items for the groups the tree selects: their sharing, their tags, dialling
// one of the focused group's numbers and its properties.

namespace
{
constexpr int DialText = /*lang*/ 17360;
constexpr int PropertiesText = /*lang*/ 21;
// The edit command opens one editor a group: not for more than this many.
constexpr int MostGroupsEdited = 15;
}

void TContactsForm::CreateGroupItemMenus()
{
  CreateShareMenus(GroupPM, true, GrStatusMI, GrTagsMI);

  GrDialSMI = GroupPM->addMenu(QString());
  GrDialSMI->setObjectName("GrDialSMI");
  SetLangTag(GrDialSMI->menuAction(), DialText);
  // The submenu is filled when it opens, since the numbers depend on the group in focus at that
  // time.
  connect(GrDialSMI, &QMenu::aboutToShow, this, [this] { GrDialSMIPopup(); });

  GrPropMI = GroupPM->addAction(QString(), this, [this] { GrPropMIClick(); });
  GrPropMI->setObjectName("GrPropMI");
  SetLangTag(GrPropMI, PropertiesText);
  connect(GroupPM, &QMenu::aboutToShow, this, [this] { GroupPMPopup(); });
}

void TContactsForm::GroupPMPopup()
{
  const TTreeNode* Node = GroupsVT->FocusedNode();
  const std::vector<TTreeNode*> Selected = GroupsVT->SelectedNodes();
  // Null when an account or another top row has the focus, which disables or hides the items
  // below.
  TContactGroup* Group = GetSelectedGroup();
  const bool CollAdr = Node && (IsCollAdrNode(Node) || Node->Kind == CollAdrKind);
  GrEditMI->setEnabled(Group && !CollAdr && int(Selected.size()) <= MostGroupsEdited);
  // Sharing and tags need a group that can be written to, so a read-only or collected group hides
  // both menus.
  const bool Shares = Group && !Group->GetReadOnly() && !CollAdr && !Selected.empty();
  GrStatusMI->menuAction()->setVisible(Shares);
  GrTagsMI->menuAction()->setVisible(Shares);
  if (Shares)
  {
    TStatusPick Pick;
    Pick.Exists = true;
    Pick.Status = Group->GetStatus();
    UpdateStatusMenu(GrStatusMI, Pick, !GetGroupsSelection().isEmpty(),
                     [this](QAction* Item) { SetSelectedStatus(true, ActionTag(Item)); });
  }
  GrDialSMI->menuAction()->setVisible(Group && !ItemPhones(*Group).isEmpty());
  // Properties describe a single group, so the item goes away when several rows are selected.
  GrPropMI->setVisible(Group && Selected.size() == 1);
}

QList<QPair<QString, QString>> TContactsForm::ItemPhones(TContact& Item) const
{
  QList<QPair<QString, QString>> Phones;
  const TContactFieldList& Fields = Item.GetContactList()->GetFields();
  // The same index reads the field's definition and the item's value, so both must follow the
  // list's field order. Disabled fields and blank numbers are skipped: a phone field holding only
  // spaces adds no entry.
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if (Fields.Items(I)->GetType() == ftPhone)
      if (const QString Number = Item.GetField(I).trimmed(); !Number.isEmpty())
        Phones.append({Fields.Items(I)->GetName(), Number});
  return Phones;
}

void TContactsForm::GrDialSMIPopup()
{
  DialSMIPopup(GrDialSMI, GetSelectedGroup());
}

void TContactsForm::GrPropMIClick()
{
  if (TContactGroup* Group = GetSelectedGroup())
    ShowProperties(this, *Group);
}

void TContactsForm::ChangeSelectedGroups(bool Undoable, const std::function<void(const QString& Selection)>& Change)
{
  // The list's tag operations take an empty selection for every group: never hand one on.
  const QString Selection = GetGroupsSelection();
  if (Selection.isEmpty())
    return;
  // The groups are handed to the undo stack before Change runs, while they still have their old
  // values.
  if (Undoable)
    if (TUndoStack* Stack = GetUndoStack())
      Stack->AddItems(Selection, FGrView->GetGroups(), iaModify);
  Change(Selection);
  FGrView->GetGroups().Store(false);
  GroupsVT->viewport()->update();
  UpdateContVertTable(true);
}

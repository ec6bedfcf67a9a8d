/*
 * Gives the groups tree its menus, name editors, counts and sort. CreateGroupMenus wires the tree
 * to the methods here, so it has to run before a row can be renamed or a menu opened. A new name
 * goes from the editor to a callback that finds its group or account again by ID, then stores it.
 * Opening and adding groups is left to the OnEditContact and OnAddGroup callbacks, and nothing
 * happens while they are not set. The display options live in Params::Contacts, the sort in
 * FGrView and the counts in the FItemCounts cache.
 */
#include "app/contacts/ContactsForm.h"

#include "app/accounts/AddAccountsDialog.h"
#include "app/contacts/ContactGroupsDelegate.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "foundation/ui/LangControls.h"
#include "model/types/Account.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/types/ItemCounts.h"
#include "model/views/GroupView.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <cstdlib>

// The groups tree's own commands: counts beside the rows, renaming in place, opening a group
// by double click or Enter, the group sort and hiding the tree.

namespace
{
constexpr int EditText = /*lang*/ 228;
constexpr int AddGroupText = /*lang*/ 213;
constexpr int AddAccountText = /*lang*/ 1091;
constexpr int ShowCountText = /*lang*/ 17047;
constexpr int HideGroupsText = /*lang*/ 17041;
constexpr int SortText = /*lang*/ 17042;
// By name, by last change, by creation, manual order.
constexpr int SortTexts[4] = {/*lang*/ 17043, /*lang*/ 17044, /*lang*/ 17045, /*lang*/ 17046};
// The sort field of each sort command; a second choice of the same reverses it.
constexpr int32_t SortFields[4] = {3, 2, 4, 0};
// A double click this soon after a row was opened or closed was meant for the arrow.
constexpr int DblClickAfterExpandMs = 1000;
}

// ---------------------------------------------------------------------------------------------
// Counts

QString TContactsForm::GroupCountText(const TTreeNode& Node)
{
  // A count is read from the database once and then served from FItemCounts, until
  // ShowNumberExecute or UpdateGroups clears it. The add-group row has nothing to count.
  if (!Params::Contacts.ShowCount || Node.Kind == AddGroupKind)
    return {};
  TContactGroup* Group = IsTopNode(&Node) ? nullptr : NodeGroup(&Node);
  // The key stays 0 for a top row without an account, such as the collected addresses, and the
  // account count is then asked for with its last argument true.
  int64_t Key = 0;
  if (Group)
    Key = Group->GetidItem();
  else if (Node.Kind == 0 && Node.Data)
    Key = static_cast<TAccount*>(Node.Data)->FidAccount;
  auto It = FItemCounts.find(Key);
  if (It == FItemCounts.end())
  {
    int Count = 0;
    if (Group)
      Count = GetContGroupItemCount(FDB, Key);
    else
      Count = GetContAccountItemCount(FDB, static_cast<int32_t>(Key), Key == 0);
    It = FItemCounts.insert(Key, Count);
  }
  // A zero is cached like any other count but gives no text, so an empty group has no number
  // beside it.
  return It.value() == 0 ? QString() : QString::number(It.value());
}

void TContactsForm::ShowNumberExecute()
{
  Params::Contacts.ShowCount = !Params::Contacts.ShowCount;
  ShowNumberAction->setChecked(Params::Contacts.ShowCount);
  FItemCounts.clear();
  GroupsVT->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Renaming

bool TContactsForm::GroupsVTEditing(const TTreeNode& Node) const
{
  if (Node.Kind != 0)
    return false;
  if (!IsTopNode(&Node))
    return NodeGroup(&Node) && !NodeGroup(&Node)->GetReadOnly();
  // The default account keeps the name the language gives it.
  return Node.Data && static_cast<TAccount*>(Node.Data)->FidAccount != 1;
}

// Both callbacks hold an ID rather than a pointer, because the tree may be filled anew while the
// editor is open. A null result means that the row can't be renamed.
std::shared_ptr<TVTCustomEditor> TContactsForm::GroupsVTCreateEditor(const QModelIndex& Index)
{
  TTreeNode* Node = GroupsVT->Model().NodeOf(Index);
  if (!Node || !GroupsVTEditing(*Node))
    return nullptr;
  if (!IsTopNode(Node))
  {
    const int64_t ID = NodeGroup(Node)->GetidItem();
    // The name is tag text: the editor keeps its formatting and links.
    auto Editor = std::make_shared<TVTTagTextEdit>(
      NodeGroup(Node)->GetFieldByID(ContactField::GroupName),
      [this, ID](QAbstractItemView*, const QVariant& Data) { GroupsVTNewData(ID, Data.toString()); });
    QRect Bounds = GroupsVT->visualRect(Index);
    Editor->SetCustomBounds(Bounds.translated(-1, 0));
    return Editor;
  }
  const int32_t idAccount = static_cast<TAccount*>(Node->Data)->FidAccount;
  return std::make_shared<TVTTextEdit>(
    static_cast<TAccount*>(Node->Data)->GetName(),
    [this, idAccount](QAbstractItemView*, const QVariant& Data) { GroupsVTNewText(idAccount, Data.toString()); });
}

void TContactsForm::GroupsVTNewData(int64_t idGroup, const QString& Text)
{
  // The group may have gone or become read-only while the editor was open, and then the text is
  // dropped. Emptiness is judged on the plain text, so a name of nothing but formatting or blanks
  // is refused too.
  auto* Group = static_cast<TContactGroup*>(FGrView->GetGroups().FindItem(idGroup));
  if (!Group || TagTextToText(Text).trimmed().isEmpty() || Group->GetReadOnly())
    return;
  Group->SetFieldByID(ContactField::GroupName, Text);
  Group->Store(false);
  // The name is stored before the group names are loaded again, and both trees are repainted so
  // that neither keeps showing the old one.
  Contacts().LoadGroupNames();
  GroupsVT->viewport()->update();
  ContactsVT->viewport()->update();
}

void TContactsForm::GroupsVTNewText(int32_t idAccount, const QString& Text)
{
  // Account 1 is refused here as well as in GroupsVTEditing. An ID that is no longer in FAccounts
  // matches nothing and changes nothing.
  if (Text.trimmed().isEmpty() || idAccount == 1)
    return;
  for (int I = 0; I < FAccounts->Count(); ++I)
    if (TAccount* Account = FAccounts->Get(I); Account->FidAccount == idAccount)
    {
      Account->SetName(Text.trimmed());
      Account->Store(false);
    }
  GroupsVT->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Opening

void TContactsForm::GroupsVTDblClick(const TTreeNode* Node)
{
  // GroupsVTCollExpanded starts this clock, which is not valid before a row is first opened or
  // closed. After 400 ms the double click is dropped, after 1200 ms it goes through.
  if (FSinceExpand.isValid() && FSinceExpand.elapsed() < DblClickAfterExpandMs)
    return;
  if (IsCollAdrActive())
    return;
  // No node means the empty area of the tree, reported by eventFilter: a double click there asks
  // for a new group.
  if (!Node)
  {
    if (OnAddGroup)
      OnAddGroup();
    return;
  }
  GroupsVTEditFocused();
}

void TContactsForm::GroupsVTEditFocused()
{
  // Double click, Enter and the menu's edit item all end here, and the focused row decides.
  // Accounts, the collected addresses and the groups below them are not opened.
  const TTreeNode* Node = GroupsVT->FocusedNode();
  if (!Node || IsTopNode(Node) || !NodeGroup(Node) || IsCollAdrNode(Node) || !OnEditContact)
    return;
  OnEditContact(NodeGroup(Node)->GetidItem());
}

// ---------------------------------------------------------------------------------------------
// Sort and the pane

int32_t TContactsForm::GroupSort() const
{
  return FGrView->GetSortField();
}

void TContactsForm::SetGroupSort(int Command)
{
  // Command indexes the tables unchecked, so it must be 0 to 3. Choosing the order by name gives
  // 3, choosing it again -3, and once more 3. Manual order is 0 and has no reverse.
  const int32_t Field = SortFields[Command];
  FGrView->SetSortField(Field != 0 && GroupSort() == Field ? -Field : Field);
  FGrView->Store();
  // The list's order of groups is the tree's when it is filled next.
  FGrView->Sort();
  GroupsVT->Model().Sort();
}

QString TContactsForm::GroupSortCaption(int Command) const
{
  // Only the command in force gets an arrow. With a sort of -2 the second command has field 2,
  // which equals the absolute value, and shows the up arrow; with 2 it shows the down arrow.
  const int32_t Sort = GroupSort();
  const int32_t Field = SortFields[Command];
  QString Caption = GetLangStr(SortTexts[Command]);
  if (Field == 0 || std::abs(Sort) != Field)
    return Caption;
  // Names run A to Z, times newest first: the arrow shows which way the list goes.
  const bool Up = Sort == 3 || Sort == -2 || Sort == -4;
  return Caption + (Up ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193"));
}

void TContactsForm::HideGroupExecute(bool Toggle)
{
  if (Toggle)
    Params::Contacts.HideGroup = !Params::Contacts.HideGroup;
  HideGroupAction->setChecked(Params::Contacts.HideGroup);
  GroupsVT->setVisible(!Params::Contacts.HideGroup);
  if (Params::Contacts.HideGroup && GroupsVT->hasFocus())
    ContactsVT->setFocus();
}

void TContactsForm::CreateGroupMenus()
{
  auto* Delegate = new TContactGroupsDelegate(*GroupsVT, *this);
  GroupsVT->setItemDelegate(Delegate);
  // Renaming starts with the edit key or a click on a row already selected. The double click is
  // left out because it opens the group.
  GroupsVT->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  GroupsVT->OnEditing = [this](TTreeNode& Node, int) { return GroupsVTEditing(Node); };
  GroupsVT->Model().OnCanEdit = [this](const TTreeNode& Node, int) { return GroupsVTEditing(Node); };
  Delegate->OnCreateEditor = [this](const QModelIndex& Index) { return GroupsVTCreateEditor(Index); };

  ShowNumberAction = new QAction(this);
  ShowNumberAction->setObjectName("ShowNumberMI");
  ShowNumberAction->setCheckable(true);
  ShowNumberAction->setChecked(Params::Contacts.ShowCount);
  SetLangTag(ShowNumberAction, ShowCountText);
  connect(ShowNumberAction, &QAction::triggered, this, [this] { ShowNumberExecute(); });
  HideGroupAction = new QAction(this);
  HideGroupAction->setObjectName("HideGroupMI");
  HideGroupAction->setCheckable(true);
  SetLangTag(HideGroupAction, HideGroupsText);
  connect(HideGroupAction, &QAction::triggered, this, [this] { HideGroupExecute(true); });
  // Without the toggle this only applies the stored setting to the action and the tree.
  HideGroupExecute(false);

  GroupPM = new QMenu(this);
  GroupPM->setObjectName("GroupPM");
  GrEditMI = GroupPM->addAction(QString(), this, [this] { GroupsVTEditFocused(); });
  GrEditMI->setObjectName("GrEditMI");
  SetLangTag(GrEditMI, EditText);
  GrSortMI = GroupPM->addMenu(QString());
  GrSortMI->setObjectName("GrSortMI");
  SetLangTag(GrSortMI->menuAction(), SortText);
  auto* Sorts = new QActionGroup(GrSortMI);
  // These names, SortTexts and SortFields share one order, and the loop index is the command given
  // to SetGroupSort: a change of order has to be made in all three.
  const char* SortNames[4] = {"SortNameMI", "SortModifMI", "SortCreatMI", "SortCustomMI"};
  for (int I = 0; I < 4; ++I)
  {
    QAction* Item = GrSortMI->addAction(QString(), this, [this, I] { SetGroupSort(I); });
    Item->setObjectName(SortNames[I]);
    Item->setCheckable(true);
    Item->setActionGroup(Sorts);
  }
  connect(GrSortMI, &QMenu::aboutToShow, this, [this] { SortMIPopup(); });
  // Adds the share, dial and properties items, so the place of this call sets their place in the
  // menu. GroupPM must exist by now.
  CreateGroupItemMenus();
  GroupPM->addSeparator();
  GroupPM->addAction(ShowNumberAction);
  GroupPM->addAction(HideGroupAction);
  GroupsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GroupsVT, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { GroupPM->popup(GroupsVT->viewport()->mapToGlobal(Pos)); });
  // The add-group row at the tree's end offers what can be added there.
  AddNewGroupPM = new QMenu(this);
  AddNewGroupPM->setObjectName("AddNewGroupPM");
  QAction* AddGroup = AddNewGroupPM->addAction(QString(), this, [this] {
    if (OnAddGroup)
      OnAddGroup();
  });
  AddGroup->setObjectName("AC1");
  SetLangTag(AddGroup, AddGroupText);
  // An account of any kind: the view's state is kept first, since a new account fills the tree
  // anew.
  QAction* AddAccount = AddNewGroupPM->addAction(QString(), this, [this] {
    SaveData();
    if (OnAddAccounts)
      OnAddAccounts();
    else
      AddAccounts(FDB, -1, this);
  });
  AddAccount->setObjectName("AC2");
  SetLangTag(AddAccount, AddAccountText);
  // ConnectTrees refuses the add-group row as the current one, so its menu hangs on the click and
  // not on the focus.
  connect(GroupsVT, &QAbstractItemView::clicked, this, [this](const QModelIndex& Index) {
    if (const TTreeNode* Node = GroupsVT->Model().NodeOf(Index); Node && Node->Kind == AddGroupKind)
      AddNewGroupPM->popup(QCursor::pos());
  });
  connect(GroupsVT, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& Index) { GroupsVTDblClick(GroupsVT->Model().NodeOf(Index)); });
}

void TContactsForm::SortMIPopup()
{
  // The sign is dropped, so a sort of -4 checks the item of field 4, and 0 checks manual order.
  // Items are taken by position and must stay in the order of the tables.
  const int32_t Sort = std::abs(GroupSort());
  const QList<QAction*> Items = GrSortMI->actions();
  for (int I = 0; I < 4 && I < Items.size(); ++I)
  {
    Items[I]->setText(GroupSortCaption(I));
    Items[I]->setChecked(SortFields[I] == Sort);
  }
}

/*
 * Builds the popup menu of the contact list's header and carries out its commands. The fixed
 * entries are made once, while the column items and the target groups are rebuilt each time the
 * menu is about to show, so that they match the view's current fields and the group tree. Each
 * layout command changes FContView and then either adjusts the header in place or sets
 * FieldsChanged and calls UpdateContacts. Where the layout is about to be edited or copied
 * elsewhere, StoreColumns runs first.
 */
#include "app/contacts/ContactsForm.h"

#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/TreeHeader.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "relations/columns/CustomizeDialog.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

// The list header's menu: a check item per column, the default layout again, the column
// chooser, the current columns for other groups, and whether the columns follow the list's
// width.

namespace
{
constexpr int ResetText = /*lang*/ 57;
constexpr int CollAdrText = /*lang*/ 207;
constexpr int LocalContactsText = /*lang*/ 237;
constexpr int CustomizeText = /*lang*/ 1762;
constexpr int ApplyToText = /*lang*/ 1771;
constexpr int AllGroupsText = /*lang*/ 1772;
constexpr int KeepWidthsText = /*lang*/ 1774;
const char* const ColumnItem = "ColumnItem";
}

void TContactsForm::CreateFieldsMenu()
{
  FieldsPM = new QMenu(this);
  FieldsPM->setObjectName("FieldsPM");
  // This separator is the anchor for the column items: FieldsPMPopup inserts them in front of it,
  // so they stay above the fixed entries.
  FColumnsEnd = FieldsPM->addSeparator();
  QAction* Reset = FieldsPM->addAction(QString(), this, [this] { FieldsResetMIClick(); });
  Reset->setObjectName("FieldsResetMI");
  SetLangTag(Reset, ResetText);
  QAction* Customize = FieldsPM->addAction(QString(), this, [this] { ContCustMIClick(); });
  Customize->setObjectName("ContCustMI");
  SetLangTag(Customize, CustomizeText);
  ApplyColumnsToSMI = FieldsPM->addMenu(QString());
  ApplyColumnsToSMI->setObjectName("ApplyColumnsToSMI");
  SetLangTag(ApplyColumnsToSMI->menuAction(), ApplyToText);
  FieldsPreventMI = FieldsPM->addAction(QString(), this, [this] { FieldsPreventMIClick(); });
  FieldsPreventMI->setObjectName("FieldsPreventMI");
  FieldsPreventMI->setCheckable(true);
  SetLangTag(FieldsPreventMI, KeepWidthsText);
  connect(FieldsPM, &QMenu::aboutToShow, this, [this] { FieldsPMPopup(); });
  QHeaderView* Header = ContactsVT->header();
  // popup() wants screen coordinates, whereas the signal gives a position inside the header. Qt
  // sends the signal only while the header's context menu policy is Qt::CustomContextMenu.
  connect(Header, &QWidget::customContextMenuRequested, this,
          [this, Header](const QPoint& Pos) { FieldsPM->popup(Header->mapToGlobal(Pos)); });
}

void TContactsForm::FieldsPMPopup()
{
  // The property tells last time's column items from the fixed entries. actions() returns a copy
  // of the list, so deleting an item, which also takes it out of the menu, does not disturb the
  // loop.
  for (QAction* Item : FieldsPM->actions())
    if (Item->property(ColumnItem).isValid())
      delete Item;
  for (int Column = 0; Column < FContView->GetColumnCount(); ++Column)
  {
    const int32_t idField = FContView->GetFieldID(Column);
    auto* Item = new QAction(FContView->GetFieldName(idField), FieldsPM);
    Item->setProperty(ColumnItem, idField);
    Item->setCheckable(true);
    Item->setChecked(FContView->GetColumnVisible(Column));
    // The item remembers the field and not the column index, which the handler looks up again on
    // the click.
    connect(Item, &QAction::triggered, this,
            [this, idField](bool Checked) { ContactFieldsPMClick(idField, Checked); });
    FieldsPM->insertAction(FColumnsEnd, Item);
  }
  // Below its first two items (all groups and a line) one item per row but the focused one.
  ApplyColumnsToSMI->clear();
  ApplyColumnsToSMI->addAction(GetLangStr(AllGroupsText), this, [this] { ApplyColumnsClick(-1); })
    ->setObjectName("AllGroupsMI");
  ApplyColumnsToSMI->addSeparator();
  const TTreeNode* Focused = GroupsVT->FocusedNode();
  int Rows = 0;
  GroupsVT->Model().ForEachNode([&](TTreeNode& Node) {
    if (Node.Kind == AddGroupKind)
      return;
    ++Rows;
    if (&Node == Focused || (Node.Kind == CollAdrKind && Node.Item))
      return;
    // The layout key depends on the row: 0 for the first top row, 1 for the other top rows, and
    // the group's own id for rows below them.
    const bool First = &Node == GroupsVT->Model().Root().Children.front().get();
    QString Caption;
    int64_t Parent = 0;
    if (First)
      Caption = GetLangStr(LocalContactsText);
    else if (IsTopNode(&Node))
    {
      Caption = Node.Kind == CollAdrKind ? GetLangStr(CollAdrText) : OnTreeText(Node);
      Parent = 1;
    }
    else
    {
      Caption = OnTreeText(Node);
      Parent = NodeGroup(&Node)->GetidItem();
    }
    ApplyColumnsToSMI->addAction(Caption, this, [this, Parent] { ApplyColumnsClick(Parent); });
  });
  // Rows also counts rows that got no item, such as the focused one. A tree with one row gives 1
  // and hides the submenu; with two rows it shows.
  ApplyColumnsToSMI->menuAction()->setVisible(Rows > 1);
  // The item means the opposite of the option: checked keeps the widths, so AutoResizeColumns is
  // false.
  FieldsPreventMI->setChecked(!Params::Options.AutoResizeColumns);
}

QString TContactsForm::OnTreeText(const TTreeNode& Node) const
{
  return GroupsVT->Model().OnGetText ? GroupsVT->Model().OnGetText(Node, 0) : QString();
}

void TContactsForm::ContactFieldsPMClick(int32_t idField, bool Shown)
{
  // A negative index means the view does not have the field. In card mode the click changes
  // nothing.
  const int Column = FContView->FindFieldColumn(idField);
  if (Column < 0 || SplitMode() == ModeCards)
    return;
  FContView->SetColumnVisible(Column, Shown);
  ContactsVT->header()->setSectionHidden(Column, !Shown);
  StoreColumns();
  FitColumns();
  PlaceAddNewTree();
}

void TContactsForm::FieldsResetMIClick()
{
  // Load takes the layout from FactoryLayoutParent, so the current key is read first and set again
  // before Store. Otherwise the default columns would not be stored under the group on screen.
  const int64_t Key = ColumnsKey();
  FContView->GetPersistentWidths().clear();
  FContView->Load(TView::FactoryLayoutParent);
  FContView->SetidParent(Key);
  FContView->Store();
  FieldsChanged = true;
  UpdateContacts(GetContactsSelection(false), false);
}

void TContactsForm::ContCustMIClick()
{
  // Brings the view up to date with the header before the dialog edits it; a cancelled dialog then
  // returns without a further store.
  StoreColumns();
  if (!CustomizeFields(this, FContView->GetFields(), FContView.get()))
    return;
  FContView->Store();
  FieldsChanged = true;
  UpdateContacts(GetContactsSelection(false), false);
}

void TContactsForm::ApplyColumnsClick(int64_t Parent)
{
  if (SplitMode() == ModeCards)
    return;
  StoreColumns();
  const int64_t Own = ColumnsKey();
  std::vector<int64_t> Targets;
  // Any negative Parent means all groups: the shared keys 0 and 1 plus the id of each ordinary
  // group below the top rows. With groups 5 and 8 and an own key of 1, the targets are 0, 1, 5 and
  // 8, and the layout is written to 0, 5 and 8.
  if (Parent >= 0)
    Targets.push_back(Parent);
  else
  {
    Targets = {0, 1};
    GroupsVT->Model().ForEachNode([&](TTreeNode& Node) {
      if (!IsTopNode(&Node) && Node.Kind == 0 && NodeGroup(&Node))
        Targets.push_back(NodeGroup(&Node)->GetidItem());
    });
  }
  for (const int64_t Target : Targets)
    if (Target != Own)
      VTStoreColumnsToView(*ContactsVT->header(), std::make_unique<TContactView>(FDB), *FContView, Target);
}

void TContactsForm::FieldsPreventMIClick()
{
  Params::Options.AutoResizeColumns = !Params::Options.AutoResizeColumns;
  if (!Params::Options.AutoResizeColumns)
    return;
  // Only switching the automatic widths on changes the list at once: the kept widths are dropped
  // before the columns are fitted. Switching it off leaves the columns as they are.
  FContView->GetPersistentWidths().clear();
  FitColumns();
  PlaceAddNewTree();
}

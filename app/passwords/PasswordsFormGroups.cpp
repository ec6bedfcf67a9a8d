#include "app/passwords/PasswordsForm.h"

#include "controls/SearchEdit.h"
#include "controls/VTEditors.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/UndoStack.h"
#include "model/types/ItemCounts.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"
#include "model/views/PassGroupView.h"

#include <QScrollBar>
#include <QTimer>
#include <algorithm>

// The passwords view's group tree: its rows, adding and renaming groups in place, dragging groups
// and entries onto groups, its sort.

// ---------------------------------------------------------------------------------------------
// Group tree

void TPasswordsForm::UpdateGroups()
{
  FItemCounts.clear();
  FGroupsLoading = true;
  const int ScrollOffset = GroupsVT->verticalScrollBar()->value();
  TTreeModel& Model = GroupsVT->Model();
  if (GroupsVT->FocusedNode() && FGrSelectedID.isEmpty())
    FGrSelectedID = {QString::number(GroupsVT->FocusedNode()->NodeID())};
  Model.Clear();
  TPassGroupList& Groups = FGrView->GetGroups();
  TTreeNode* All = Model.AddNode(nullptr, nullptr);
  std::vector<TPassGroup*> Sorted;
  for (int I = 0; I < Groups.Count(); ++I)
    if (!(Params::Options.HidePrivate[Params::mPasswords] && Groups.Items(I)->GetStatus() == 1))
      Sorted.push_back(Groups.Items(I));
  // Parents before their children, so that every parent's row exists when a child comes.
  std::stable_sort(Sorted.begin(), Sorted.end(),
                   [](TPassGroup* A, TPassGroup* B) { return A->GetLevel() < B->GetLevel(); });
  for (TPassGroup* Group : Sorted)
  {
    TTreeNode* Parent = Group->FidParent != 0 ? Model.FindNode(Group->FidParent) : nullptr;
    Model.AddNode(Parent && Parent->Item ? Parent : All, Group);
  }
  Model.AddNode(nullptr, nullptr, AddGroupKind);
  Model.Sort();
  GroupsVT->expand(Model.IndexOf(All));
  Model.ForEachNode([&](TTreeNode& Node) {
    if (TPassGroup* Group = NodeGroup(&Node); Group && Group->GetExpanded())
      GroupsVT->expand(Model.IndexOf(&Node));
  });
  if (!FGrSelectedID.isEmpty())
    VTSelectNodes(*GroupsVT, FGrSelectedID);
  if (!GroupsVT->FocusedNode())
    GroupsVT->selectionModel()->setCurrentIndex(Model.IndexOf(All), QItemSelectionModel::ClearAndSelect);
  GroupsVT->verticalScrollBar()->setValue(ScrollOffset);
  FGrSelectedID.clear();
  FGroupsLoading = false;
  FLastGroupID = GroupsVT->FocusedNode() ? GroupsVT->FocusedNode()->NodeID() : 0;
}

QString TPasswordsForm::GroupCountText(const TTreeNode& Node)
{
  if (Node.Kind == AddGroupKind || !Params::Passwords.ShowCount)
    return {};
  const int64_t ID = Node.Item ? Node.Item->GetidItem() : 0;
  auto It = FItemCounts.find(ID);
  // While the list is read, a paint between its steps leaves the counts to CountShownGroups,
  // or to a paint once the list is read.
  if (It == FItemCounts.end() && FLoading)
  {
    if (!FCountsDeferred)
      QTimer::singleShot(0, this, [this] {
        FCountsDeferred = false;
        GroupsVT->viewport()->update();
      });
    FCountsDeferred = true;
    return {};
  }
  if (It == FItemCounts.end())
    It = FItemCounts.insert(ID, GetPassGroupItemCount(FDB, ID));
  return It.value() == 0 ? QString() : QString::number(It.value());
}

void TPasswordsForm::CountShownGroups()
{
  if (!Params::Passwords.ShowCount)
    return;
  // Each count asks the vault (some 50 ms for a group of 20,000 entries): asked in the tree's
  // first paint, they kept a large vault's opening from its waiting report for a few hundred
  // milliseconds. The ids are taken first, since a pulse may let the rows change.
  std::vector<int64_t> IDs;
  GroupsVT->Model().ForEachNode([&](TTreeNode& Node) {
    if (Node.Kind == AddGroupKind)
      return;
    for (const TTreeNode* Parent = Node.Parent; Parent && Parent->Parent; Parent = Parent->Parent)
      if (!GroupsVT->isExpanded(GroupsVT->Model().IndexOf(Parent)))
        return;
    IDs.push_back(Node.Item ? Node.Item->GetidItem() : 0);
  });
  for (const int64_t ID : IDs)
    if (!FItemCounts.contains(ID))
    {
      FItemCounts.insert(ID, GetPassGroupItemCount(FDB, ID));
      StatusPulse();
    }
}

void TPasswordsForm::GroupFocusChanged()
{
  if (FGroupsLoading)
    return;
  const TTreeNode* Node = GroupsVT->FocusedNode();
  if (!Node || Node->Kind == AddGroupKind)
    return;
  const int64_t ID = Node->NodeID();
  if (ID == FLastGroupID)
    return;
  // The group that had the focus keeps its columns; the new one shows its own.
  if (TPassEntry* Entry = GetSelected())
    FPassView->SetSelectedID(Entry->FidItem);
  StoreColumns();
  FPassView->PersistentWidths.clear();
  FFieldsChanged = true;
  FLastGroupID = ID;
  UpdatePassEntries({}, false);
}

void TPasswordsForm::EditAddGroupRow()
{
  TTreeModel& Model = GroupsVT->Model();
  if (Model.Root().Children.empty())
    return;
  TTreeNode* Row = Model.Root().Children.back().get();
  if (Row->Kind != AddGroupKind)
    return;
  const QModelIndex Index = Model.IndexOf(Row);
  // The group focused before becomes the new group's parent; the row itself is never focused.
  GroupsVT->setFocus();
  GroupsVT->edit(Index);
}

void TPasswordsForm::AddGroupMIClick()
{
  StoreColumns();
  TPassGroupList& Groups = FGrView->GetGroups();
  TPassGroup* Parent = GetSelectedGroup();
  TPassGroup* Group = Groups.AddNew();
  const int64_t ID = Group->FidItem;
  if (Parent)
  {
    GroupsVT->expand(GroupsVT->Model().IndexOf(GroupsVT->FocusedNode()));
    Parent->SetExpanded(true);
    Parent->Store(false);
    Group->SetidParent(Parent->FidItem);
  }
  const bool Confirmed = OnEditGroup && OnEditGroup(*Group);
  // The dialog stores a copy of its own: the tree shows the stored group, or none.
  const QStringList Focused = {QString::number(GroupsVT->FocusedNode() ? GroupsVT->FocusedNode()->NodeID() : 0)};
  FGroupsLoading = true;
  GroupsVT->Model().Clear();
  // The list is read anew: a cancelled group was never stored and so is gone.
  Groups.LoadAll();
  FGrSelectedID = Confirmed ? QStringList{QString::number(ID)} : Focused;
  if (Confirmed)
    FGrView->SetSelectedID(ID);
  FGroupsLoading = false;
  UpdateGroups();
  PassEntries().LoadGroupNames();
  FFieldsChanged = true;
  UpdatePassEntries({}, false);
}

void TPasswordsForm::GroupsVTAddNewData(const QString& Text)
{
  if (Text.trimmed().isEmpty())
    return;
  TPassGroupList& Groups = FGrView->GetGroups();
  TPassGroup* Parent = static_cast<TPassGroup*>(Groups.FindItem(FLastGroupID));
  TPassGroup* Group = Groups.AddNew();
  Group->SetTitle(Text.trimmed());
  if (Parent)
  {
    Parent->SetExpanded(true);
    Parent->Store(false);
    Group->SetidParent(Parent->FidItem);
  }
  Group->Store(false);
  FGrSelectedID = {QString::number(Group->FidItem)};
  FGrView->SetSelectedID(Group->FidItem);
  UpdateGroups();
  FFieldsChanged = true;
  UpdatePassEntries({}, false);
}

void TPasswordsForm::GroupsVTNewData(TPassGroup& Group, const QString& Text)
{
  if (Text.trimmed().isEmpty() || Group.GetReadOnly())
    return;
  Group.SetTitle(Text.trimmed());
  Group.Store(false);
  PassEntries().LoadGroupNames();
  GroupsVT->viewport()->update();
  PassEntriesVT->viewport()->update();
}

bool TPasswordsForm::GroupsDragAllowed(QObject* Source, TTreeNode* Target, TDropMode Mode)
{
  if (Source == PassEntriesVT)
    return Mode == dmOnNode && NodeGroup(Target) != nullptr;
  if (Source != GroupsVT)
    return false;
  const std::vector<TTreeNode*> Selected = GroupsVT->SelectedNodes();
  bool AnyGroup = false;
  for (const TTreeNode* Node : Selected)
  {
    if (Node->Kind == 0 && !Node->Item)
      return false;  // the all-entries node never moves
    if (NodeGroup(Node))
      AnyGroup = true;
  }
  if (!AnyGroup || !NodeGroup(Target))
    return false;  // onto or beside the all-entries node or the add-group row: refused
  for (const TTreeNode* Node : Selected)
    if (Node == Target || Target->HasAncestor(Node))
      return false;  // into its own subtree
  return true;
}

void TPasswordsForm::GroupsDropGroups(TDropMode Mode, TTreeNode* Target)
{
  if (!GroupsDragAllowed(GroupsVT, Target, Mode) || Mode == dmNowhere)
    return;
  TPassGroupList& Groups = FGrView->GetGroups();
  VTDragDrop(*GroupsVT, Mode, Target, true);
  if (Mode != dmOnNode)
  {
    FGrView->SetSortField(0);
    VTStoreIndex(*GroupsVT);
  }
  else if (FGrView->GetSortField() != 0)
    GroupsVT->Model().Sort();
  Groups.Store(false);
  FItemCounts.clear();
}

void TPasswordsForm::GroupsDropEntries(TTreeNode* Target, bool Copy)
{
  TPassGroup* To = NodeGroup(Target);
  if (!To)
    return;
  TPassGroup* From = Copy ? nullptr : GetSelectedGroup();
  if (From == To)
    return;
  QStringList IDs;
  for (const TTreeNode* Node : PassEntriesVT->SelectedNodes())
    if (Node->Kind == 0 && Node->Item)
      IDs << QString::number(Node->Item->GetidItem());
  if (IDs.isEmpty())
    return;
  if (TUndoStack* Stack = GetUndoStack())
    Stack->AddItems(From ? QString::number(From->FidItem) + "," + QString::number(To->FidItem)
                         : QString::number(To->FidItem),
                    FGrView->GetGroups(), iaModify);
  To->GetLoadedPassEntries();
  for (const QString& ID : IDs)
  {
    if (From)
      From->DeletePassEntry(ID);
    To->AddPassEntry(ID);
  }
  FDB.StartTransaction(1);
  try
  {
    if (From)
      From->StorePassEntries(true);
    To->StorePassEntries(true);
    FDB.CommitTransaction(1);
  }
  catch (...)
  {
    FDB.RollbackTransaction(1);
    throw;
  }
  PassEntries().LoadGroupNames();
  FItemCounts.clear();
  GroupsVT->viewport()->update();
  UpdatePassEntries({}, false);
}

void TPasswordsForm::SetGroupSort(int32_t Field)
{
  const int32_t Current = FGrView->GetSortFields().isEmpty() ? 3 : FGrView->GetSortField();
  FGrView->SetSortField(Field != 0 && Current == Field ? -Field : Field);
  FGrView->Store();
  GroupsVT->Model().Sort();
}

int32_t TPasswordsForm::GroupSort() const
{
  return FGrView->GetSortFields().isEmpty() ? 3 : FGrView->GetSortField();
}

#include "app/contacts/ContactsForm.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/ui/TreeHeader.h"
#include "foundation/ui/TreeNodes.h"
#include "model/views/ContactView.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Account.h"
#include "model/types/ContactList.h"
#include "model/views/GroupView.h"

#include <functional>

// The groups tree's drag and drop: contacts from the list onto a group, an account or the
// collected addresses; groups and accounts moved within the tree. Contacts moved within the
// list put the chosen group in the order the user made.

namespace
{
constexpr int ReadOnlyStayedText = /*lang*/ 17040;
}

bool TContactsForm::IsTopNode(const TTreeNode* Node) const
{
  return Node && Node->Parent == &GroupsVT->Model().Root();
}

int32_t TContactsForm::DropAccount(const TTreeNode* Target) const
{
  if (!Target || Target->Kind == CollAdrKind)
    return 1;
  if (IsTopNode(Target))
    return Target->Data ? static_cast<TAccount*>(Target->Data)->FidAccount : 1;
  TContactGroup* Group = NodeGroup(Target);
  return Group ? Group->GetidAccount() : 1;
}

bool TContactsForm::GroupsVTDragOver(QObject* Source, TTreeNode* Target, TDropMode Mode)
{
  if (Source != GroupsVT)
    return Source == ContactsVT && Mode == dmOnNode && Target && Target->Kind != AddGroupKind;
  const auto& Tops = GroupsVT->Model().Root().Children;
  const TTreeNode* Focused = GroupsVT->FocusedNode();
  const std::vector<TTreeNode*> Selected = GroupsVT->SelectedNodes();
  // The default account never moves, collected addresses never move, and a drag of accounts
  // alone is no drag.
  if (Tops.empty() || GroupsVT->IsSelected(Tops.front().get()) || IsCollAdrNode(Focused))
    return false;
  if (std::none_of(Selected.begin(), Selected.end(), [this](const TTreeNode* Node) {
        return !IsTopNode(Node) && NodeGroup(Node);
      }))
    return false;
  if (!Target || Target->Kind == AddGroupKind || (Target->Kind == CollAdrKind && !Target->Item))
    return false;
  const bool Reorder = IsTopNode(Focused) && (Mode == dmAbove || Mode == dmBelow) && IsTopNode(Target);
  const bool Regroup = Focused && !IsTopNode(Focused) && ((Mode == dmOnNode && IsTopNode(Target)) || !IsTopNode(Target));
  if (!Reorder && !Regroup)
    return false;
  for (const TTreeNode* Node : Selected)
    if (Node == Target || Target->HasAncestor(Node) || Target->Kind == CollAdrKind)
      return false;
  return true;
}

void TContactsForm::GroupsVTDragDrop(TDropMode Mode, TTreeNode* Target)
{
  if (Mode == dmNowhere || !GroupsVTDragOver(GroupsVT, Target, Mode))
    return;
  const int32_t idAccount = DropAccount(Target);
  const std::vector<TTreeNode*> Selected = GroupsVT->SelectedNodes();
  TTreeNode* OnNode = Mode == dmOnNode ? Target : nullptr;
  VTDragDrop(*GroupsVT, Mode, Target, true);
  // A group under an account row has no parent group, whatever id the account row carries.
  GroupsVT->Model().ForEachNode([this](TTreeNode& Node) {
    if (TContactGroup* Group = NodeGroup(&Node); Group && Node.Kind == 0)
    {
      TContactGroup* Parent = IsTopNode(&Node) ? nullptr : NodeGroup(Node.Parent);
      if (Group->FidParent != (Parent ? Parent->GetidItem() : 0))
        Group->SetidParent(Parent ? Parent->GetidItem() : 0);
    }
  });
  // A group moved to another account takes its subgroups along: left behind they would come
  // back at the top of their old account on the next fill.
  const std::function<void(TTreeNode&)> TakeAccount = [&](TTreeNode& Node) {
    if (TContactGroup* Group = NodeGroup(&Node); Group && Node.Kind == 0)
      Group->SetidAccount(idAccount);
    for (const auto& Child : Node.Children)
      TakeAccount(*Child);
  };
  for (TTreeNode* Node : Selected)
    if (!IsTopNode(Node))
      TakeAccount(*Node);
  if (Mode != dmOnNode)
  {
    FGrView->SetSortField(0);
    VTStoreIndex(*GroupsVT);
    FGrView->Store();
  }
  else if (OnNode && FGrView->GetSortField() != 0)
    GroupsVT->Model().Sort();
  FGrView->GetGroups().Store(false);
  AccountsStoreIndex();
  FItemCounts.clear();
  GroupsVT->viewport()->update();
}

int TContactsForm::DropContacts(TTreeNode* Target, bool Copy)
{
  if (!Target || Target->Kind == AddGroupKind)
    return 0;
  const int32_t idAccount = DropAccount(Target);
  TContactGroup* To = IsTopNode(Target) ? nullptr : NodeGroup(Target);
  TContactGroup* From = Copy ? nullptr : GetSelectedGroup();
  if (From == To)
    From = nullptr;
  const bool IntoCollAdr = Target->Kind == CollAdrKind;
  const bool FromCollAdr = IsCollAdrActive();
  std::vector<TContact*> Dropped;
  for (const TTreeNode* Node : ContactsVT->SelectedNodes())
    if (TContact* Contact = NodeContact(Node))
      Dropped.push_back(Contact);
  if (Dropped.empty())
    return 0;
  if (From)
    From->GetLoadedContacts();
  if (To)
    To->GetLoadedContacts();
  int Stayed = 0;
  // The flag of the collected addresses is no field of the contact: it is written after the
  // contacts, whose store would write their old side back.
  std::vector<int64_t> Crossing;
  {
    TWriteTransaction Transaction(FDB, false);
    for (TContact* Contact : Dropped)
    {
      const QString ID = QString::number(Contact->GetidItem());
      // A contact the user may not change keeps its account and its side of the collected
      // addresses; its memberships are the groups' to change.
      if (Contact->GetReadOnly())
      {
        if (IntoCollAdr != FromCollAdr || Contact->GetidAccount() != idAccount)
          ++Stayed;
      }
      else
      {
        Contact->SetidAccount(idAccount);
        if (IntoCollAdr != FromCollAdr)
          Crossing.push_back(Contact->GetidItem());
      }
      if (From)
        From->DeleteContact(ID);
      if (To)
        To->AddContact(ID);
    }
    (FromCollAdr ? *FCollAdrs : Contacts()).Store(true);
    for (const int64_t ID : Crossing)
    {
      TSQL& SQL = FDB.PrepareWriteSQL(
        1, QStringLiteral("update ContactEditView set LastChanged=current_timestamp,CollAdr=%1 where idContact=:P0")
             .arg(IntoCollAdr ? 1 : 0));
      SQL.Params(0).SetAsInt64(ID);
      SQL.ExecQuery();
    }
    if (From)
      From->StoreContacts(true);
    if (To)
      To->StoreContacts(true);
    Transaction.Commit();
  }
  if (IntoCollAdr != FromCollAdr)
    ContactsChanged = true;
  FItemCounts.clear();
  Contacts().LoadGroupNames();
  GroupsVT->viewport()->update();
  UpdateContacts(QString(), false);
  if (Stayed > 0)
    PromptMessageBox(GetLangStr(ReadOnlyStayedText).arg(Stayed), GetLangStr(WarningCaptionText),
                     MB_OK | MB_ICONWARNING);
  return Stayed;
}

bool TContactsForm::ContactsVTDragDrop(TDropMode Mode, TTreeNode* Target)
{
  // Between two contacts only: the new-contact row keeps the top, and a contact holds no other,
  // so a drop on a contact's row puts the dragged ones above it.
  if (Mode == dmOnNode)
    Mode = dmAbove;
  if (FLoading || !NodeContact(Target) || (Mode != dmAbove && Mode != dmBelow) || IsCollAdrActive())
    return false;
  std::vector<TTreeNode*> Moved = ContactsVT->SelectedNodes();
  std::erase_if(Moved, [this](const TTreeNode* Node) { return !NodeContact(Node); });
  if (Moved.empty())
    return false;
  VTDragDrop(*ContactsVT, Mode, Target, false);
  // The list is in the order the user made: the group's view sorts by it from now on, and each
  // listed contact's place is stored for the group alone.
  FContView->SetSortField(0);
  VTHeaderUpdateSort(*ContactsVT->header(), *FContView);
  int Index = 0;
  for (const auto& Node : ContactsVT->Model().Root().Children)
    if (TContact* Contact = NodeContact(Node.get()))
      Contact->FIndex = Index++;
  Contacts().StoreIndex(GetSelectedGroup());
  StoreColumns();
  FSorted.clear();
  FSortedFor.clear();
  FFound.clear();
  FListed.clear();
  for (const auto& Node : ContactsVT->Model().Root().Children)
    if (TContact* Contact = NodeContact(Node.get()))
      FListed.push_back(Contact);
  ContactsVT->viewport()->update();
  return true;
}

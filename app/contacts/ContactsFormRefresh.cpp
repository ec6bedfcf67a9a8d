#include "app/contacts/ContactsForm.h"

#include "foundation/db/DB.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "model/views/GroupView.h"
#include "sync/threads/SyncThread.h"

#include <QApplication>
#include <QScopeGuard>

// The merge of a background refresh's results: what another connection changed or deleted
// enters the open lists item by item, without reading them again.

namespace
{
// While a merge writes into a list, its before-change event (the undo stack's) is detached; it is
// put back whatever happens.
class TDetachedHook
{
public:
  explicit TDetachedHook(TContactList& List) : FList(List), FHook(std::move(List.OnBeforeChange))
  {
    List.OnBeforeChange = nullptr;
  }
  ~TDetachedHook() { FList.OnBeforeChange = std::move(FHook); }
  TDetachedHook(const TDetachedHook&) = delete;
  TDetachedHook& operator=(const TDetachedHook&) = delete;

private:
  TContactList& FList;
  TZELKItemEvent FHook;
};

// The changed items join the list as full copies (a group reads its members again); the deleted
// ones leave it after their rows. True when any item changed; Focused tells whether the item of
// FocusedID was among them.
bool MergeResult(TContactList& List, TZELKItemList& Changed, const QStringList& Deleted, TNodeTree& Tree,
                 int64_t FocusedID, bool& Focused, QStringList* Added = nullptr)
{
  TDetachedHook Hook(List);
  for (int I = 0; I < Changed.Count(); ++I)
  {
    TZELKItem* Source = Changed.Get(I);
    TContact* Item = List.Count() > 0 ? static_cast<TContact*>(List.FindItem(Source->GetidItem())) : nullptr;
    if (Item)
    {
      // This view's own store: the item holds that state already.
      if (Item->FLastChanged.Value() == Source->FLastChanged.Value() && !Item->GetModified())
        continue;
      Focused = Focused || Item->GetidItem() == FocusedID;
    }
    else
    {
      Item = List.AddNew();
      if (Added)
        *Added << QString::number(Source->GetidItem());
    }
    Item->Assign(*Source, true);
    Item->FModified = false;
    if (List.IsGroupList())
      static_cast<TContactGroup*>(Item)->LoadContacts();
  }
  VTDeleteNodes(Tree, Deleted);
  for (const QString& ID : Deleted)
    if (const int Index = List.IndexOfItem(ID.toLongLong()); Index >= 0)
      List.DropFromList(Index);
  return Changed.Count() > 0;
}
}

void TContactsForm::WMSyncFinished()
{
  if (!FDB.Connected())
    return;
  if (FLoading)
  {
    // Taken once the fill is over: the fill's lists must not change under it.
    FMergePending = true;
    return;
  }
  FMergePending = false;
  TContactList& Groups = FGrView->GetGroups();
  if (FieldsChanged)
  {
    // New field definitions: everything is read again, the results with it.
    for (const void* List : {static_cast<const void*>(&Contacts()), static_cast<const void*>(FCollAdrs.get()),
                             static_cast<const void*>(&Groups)})
      CancelSyncThread(List);
    StoreColumns();
    FFieldDefsChanged = true;
    ContactsChanged = GroupsChanged = true;
    UpdateContacts(GetContactsSelection(false), false);
    return;
  }

  TZELKItemList* Changed = nullptr;
  QStringList* Deleted = nullptr;
  bool GroupsMerged = false;
  if (GetSyncResult(&Groups, Changed, Deleted))
  {
    const auto Cancel = qScopeGuard([&Groups] { CancelSyncThread(&Groups); });
    bool Unused = false;
    if (MergeResult(Groups, *Changed, Deleted ? *Deleted : QStringList(), *GroupsVT, 0, Unused))
    {
      UpdateGroups();
      UpdateContVertTable(false);
    }
    else
      GroupsChanged = false;
    GroupsMerged = true;
  }

  bool ListChanged = false;
  // Whether a list was merged that the list on screen must be filled again for.
  bool Refill = GroupsMerged;
  bool FocusedChanged = false;
  QStringList Added;
  const TContact* Focused = GetSelectedContact();
  const int64_t FocusedID = Focused ? Focused->GetidItem() : 0;
  for (TContactList* List : {&Contacts(), FCollAdrs.get()})
  {
    if (!GetSyncResult(List, Changed, Deleted))
      continue;
    const auto Cancel = qScopeGuard([List] { CancelSyncThread(List); });
    static_cast<TContactList*>(Changed)->LoadGroupNames();
    const QStringList Gone = Deleted ? *Deleted : QStringList();
    for (const QString& ID : Gone)
      FThumbnails.remove(ID.toLongLong());
    // The kept finds point at contacts that change or go.
    FFound.clear();
    // A list the view does not show changes nothing on screen; the shown one takes its changed
    // rows where they belong, unless a group changed too (membership decides what is listed).
    const bool Shown = List == FFillSource;
    const bool InPlace = !GroupsMerged && (!Shown || CanMergeInPlace(*List));
    TMergeInPlace Merge;
    if (!InPlace)
    {
      // The order and the texts kept point at the contacts that go.
      FSorted.clear();
      FSortedFor.clear();
      FFilter.Forget();
      FTextsKept = 0;
    }
    else if (Shown)
      TakeOutForMerge(*List, *Changed, Gone, Merge);
    if (MergeResult(*List, *Changed, Gone, *ContactsVT, FocusedID, FocusedChanged,
                    List == &Contacts() ? &Added : nullptr))
      ListChanged = true;
    if (InPlace && Shown)
      PutBackAfterMerge(*List, Merge);
    Refill = Refill || (!InPlace && (Changed->Count() > 0 || !Gone.isEmpty()));
    for (int I = 0; I < Changed->Count(); ++I)
      FThumbnails.remove(Changed->Get(I)->GetidItem());
    if (List == &Contacts())
      ContactsChanged = false;
  }
  const QWidget* Focus = QApplication::focusWidget();
  const bool RebuildPane = FocusedChanged && !(Focus && PreviewPnl->isAncestorOf(Focus));
  const bool SelectAdded = FSelectAdded && !Added.isEmpty();
  if (SelectAdded)
    FSelectAdded = false;
  if (!Refill && (ListChanged || GroupsMerged))
  {
    if (SelectAdded)
      VTSelectNodes(*ContactsVT, Added);
    if (RebuildPane || SelectAdded)
      UpdateContVertTable(true);
  }
  else if (Refill)
  {
    if (GroupsMerged && !ListChanged)
      Contacts().LoadGroupNames();
    // A refresh of the contacts may still be on its way (its flag is up): its result is merged
    // when it comes, so this fill reads nothing again.
    const bool Pending = ContactsChanged;
    ContactsChanged = false;
    // The preview is built again only for a change of the contact it shows, and not while it is
    // being typed in (the change may be what was typed there).
    FMergeFill = true;
    FMergeRebuildsPane = RebuildPane;
    UpdateContacts(SelectAdded ? Added.join(u',') : GetContactsSelection(false), false);
    ContactsChanged = ContactsChanged || Pending;
  }
  UpdateStatusBar();
  FItemCounts.clear();
  GroupsVT->viewport()->update();
}

int TContactsForm::FirstListedRow() const
{
  const auto& Rows = ContactsVT->Model().Root().Children;
  return !Rows.empty() && NodeIsAddNew(Rows.front().get()) ? 1 : 0;
}

bool TContactsForm::CanMergeInPlace(const TContactList& List) const
{
  // The kept order must hold exactly the list's contacts in the current sort, and the tree the
  // listed ones: otherwise the list is filled again.
  return !FLoading && &List == FFillSource && !FSortedFor.isEmpty() && FSortedFor == SortedForKey() &&
         FSorted.size() == size_t(List.Count()) &&
         ContactsVT->Model().Root().Children.size() == FListed.size() + size_t(FirstListedRow());
}

void TContactsForm::TakeOutForMerge(TContactList& List, const TZELKItemList& Changed, const QStringList& Gone,
                                    TMergeInPlace& Merge)
{
  // The changed contacts leave the order and their rows now and come back where their new
  // values put them; the deleted ones leave with their rows in the merge.
  QSet<const TContact*> Moved;
  for (int I = 0; I < Changed.Count(); ++I)
  {
    const int64_t ID = Changed.Get(I)->GetidItem();
    Merge.IDs.push_back(ID);
    if (auto* Contact = static_cast<TContact*>(List.FindItem(ID)))
      Moved.insert(Contact);
  }
  QSet<const TContact*> Out = Moved;
  for (const QString& ID : Gone)
    if (auto* Contact = static_cast<TContact*>(List.FindItem(ID.toLongLong())))
      Out.insert(Contact);
  if (Out.isEmpty())
    return;
  for (const TTreeNode* Node : ContactsVT->SelectedNodes())
    if (const TContact* Contact = NodeContact(Node); Contact && Moved.contains(Contact))
      Merge.Selected.insert(Contact->GetidItem());
  if (const TContact* Current = NodeContact(ContactsVT->FocusedNode()); Current && Moved.contains(Current))
    Merge.Current = Current->GetidItem();
  const auto Leaves = [&Out](TContact* Contact) { return Out.contains(Contact); };
  FSorted.erase(std::remove_if(FSorted.begin(), FSorted.end(), Leaves), FSorted.end());
  FListed.erase(std::remove_if(FListed.begin(), FListed.end(), Leaves), FListed.end());
  for (const TContact* Contact : Out)
    FFilter.Forget(*Contact);
  // The current row's change of place must not reach the preview on the way.
  const QSignalBlocker Blocker(ContactsVT->selectionModel());
  for (const TContact* Contact : Moved)
    ContactsVT->Model().DeleteNode(ContactsVT->Model().FindNode(static_cast<const ITreeItem*>(Contact)));
}

void TContactsForm::PutBackAfterMerge(TContactList& List, const TMergeInPlace& Merge)
{
  if (Merge.IDs.empty())
    return;
  const auto Before = [this](TContact* A, TContact* B) { return FContView->CompareItem(A, B) < 0; };
  TContactGroup* Group = IsCollAdrActive() ? nullptr : GetSelectedGroup();
  FFilter.Prepare(Group, SearchText(), IsCollAdrActive() ? 0 : GetSelectedidAccount());
  const int Offset = FirstListedRow();
  const QSignalBlocker Blocker(ContactsVT->selectionModel());
  for (const int64_t ID : Merge.IDs)
  {
    auto* Contact = static_cast<TContact*>(List.FindItem(ID));
    if (!Contact)
      continue;
    FSorted.insert(std::upper_bound(FSorted.begin(), FSorted.end(), Contact, Before), Contact);
    FFilter.KeepText(*Contact);
    if (!FFilter.Visible(*Contact))
      continue;
    const auto At = std::upper_bound(FListed.begin(), FListed.end(), Contact, Before);
    const int Row = int(At - FListed.begin()) + Offset;
    FListed.insert(At, Contact);
    TTreeNode* Node = ContactsVT->Model().InsertNode(nullptr, Row, Contact, 0);
    const QModelIndex Index = ContactsVT->Model().IndexOf(Node);
    if (Merge.Selected.contains(ID))
      ContactsVT->selectionModel()->select(Index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (Merge.Current == ID)
      ContactsVT->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::NoUpdate);
  }
  FSortedFor = SortedForKey();
  ContactsVT->viewport()->update();
}

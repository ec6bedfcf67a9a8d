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
    // The order, the kept finds and texts point at the contacts that go.
    FSorted.clear();
    FSortedFor.clear();
    FFound.clear();
    FFilter.Forget();
    FTextsKept = 0;
    for (const QString& ID : Gone)
      FThumbnails.remove(ID.toLongLong());
    if (MergeResult(*List, *Changed, Gone, *ContactsVT, FocusedID, FocusedChanged,
                    List == &Contacts() ? &Added : nullptr))
      ListChanged = true;
    for (int I = 0; I < Changed->Count(); ++I)
      FThumbnails.remove(Changed->Get(I)->GetidItem());
    if (List == &Contacts())
      ContactsChanged = false;
  }
  if (ListChanged || GroupsMerged)
  {
    if (GroupsMerged && !ListChanged)
      Contacts().LoadGroupNames();
    // A refresh of the contacts may still be on its way (its flag is up): its result is merged
    // when it comes, so this fill reads nothing again.
    const bool Pending = ContactsChanged;
    ContactsChanged = false;
    // The preview is built again only for a change of the contact it shows, and not while it is
    // being typed in (the change may be what was typed there).
    const QWidget* Focus = QApplication::focusWidget();
    FMergeFill = true;
    FMergeRebuildsPane = FocusedChanged && !(Focus && PreviewPnl->isAncestorOf(Focus));
    const bool SelectAdded = FSelectAdded && !Added.isEmpty();
    if (SelectAdded)
      FSelectAdded = false;
    UpdateContacts(SelectAdded ? Added.join(u',') : GetContactsSelection(false), false);
    ContactsChanged = ContactsChanged || Pending;
  }
  UpdateStatusBar();
  FItemCounts.clear();
  GroupsVT->viewport()->update();
}

/*
 * Binds an attachment frame to the files of one parent, given either by id or as an item object,
 * and keeps the shown list in step with the vault. A load sets the binding, makes a view if the
 * database changed, then runs PrepareBound, LoadBound and ShowBound in that order. Bound by id,
 * the frame owns its list; bound by item, it works on the item's own list. A background refresh
 * starts in RefreshBound and comes back through RefreshEvent, with FRefreshed naming the list it
 * was started for.
 */
#include "relations/attachments/AttachmentBinding.h"

#include "foundation/core/Clock.h"
#include "model/items/Attachment.h"
#include "model/items/ItemAccess.h"
#include "model/items/ZELKItem.h"
#include "model/views/AttachmentView.h"
#include "relations/attachments/AttachmentCommands.h"
#include "relations/attachments/AttachmentNotifier.h"

#include <QEvent>
#include <QFileDialog>

TAttachmentBinding::TAttachmentBinding()
  : OnChooseFiles([](QWidget* owner) { return QFileDialog::getOpenFileNames(owner); }),
    OnChooseSaveName(ChooseSaveName), OnAskAddMode(AskAddMode)
{
}
TAttachmentBinding::~TAttachmentBinding()
{
  // The own list still exists here, as members are destroyed only after this body.
  CancelRefresh();
}

void TAttachmentBinding::LoadByID(TDB& db, int64_t idParent, bool readOnly, bool disableAdd)
{
  BindID(db, idParent, readOnly, disableAdd);
  if (UseView(db))
    ViewMadeAnew();
  PrepareBound();
  LoadBound();
  ShowBound();
}

void TAttachmentBinding::LoadByItem(TZELKItem& parent, bool readOnly, bool disableAdd)
{
  BindItem(parent, readOnly, disableAdd);
  if (UseView(*FDB))
    ViewMadeAnew();
  PrepareBound();
  LoadBound();
  ShowBound();
}

TAttachmentList* TAttachmentBinding::BoundAttachments() const
{
  // The item's list wins; without an item the result is null until a load by id has made the own
  // list.
  if (FParent)
    return &FParent->GetAttachments();
  return FAttachments.get();
}

void TAttachmentBinding::FilesAdded()
{
  // Only unstored changes are reported, which includes those to the path list of parent id -1.
  if (OnDataChange && !FStoreInDB)
    OnDataChange();
}

void TAttachmentBinding::BindID(TDB& db, int64_t idParent, bool readOnly, bool disableAdd)
{
  // Must come before the binding changes, because FRefreshed points to the list of the previous
  // parent, which LoadBound may replace.
  CancelRefresh();
  FDB = &db;
  FParent = nullptr;
  FidParent = idParent;
  // Id 0 means no parent, so it is read-only whatever the caller asks.
  FReadOnly = idParent == 0 || readOnly;
  FDisableAdd = disableAdd;
  // The list of file paths has nothing to store.
  FStoreInDB = idParent != -1;
}

void TAttachmentBinding::BindItem(TZELKItem& parent, bool readOnly, bool disableAdd)
{
  CancelRefresh();
  FDB = &parent.GetDB();
  FParent = &parent;
  FidParent = parent.GetidItem();
  FReadOnly = readOnly;
  FDisableAdd = disableAdd;
  // An item that is not stored yet takes its attachments with it when the host stores it.
  FStoreInDB = parent.GetIsStored();
}

void TAttachmentBinding::LoadBound()
{
  if (FParent)
  {
    TAttachmentList& list = FParent->GetAttachments();
    // A list that already has entries is kept as it is, so changes not stored yet survive another
    // load.
    if (list.Count() == 0 && FParent->GetIsStored())
      list.Load(false);
    return;
  }
  if (!FDB || FidParent == 0)
  {
    if (FAttachments)
      FAttachments->Clear();
    return;
  }
  // The own list is reused within one database and replaced when the database differs.
  if (!FAttachments || &FAttachments->FDB != FDB)
    FAttachments = std::make_unique<TAttachmentList>(*FDB, FidParent);
  FAttachments->FidParent = FidParent;
  // Only positive ids are read from the vault; -1 starts with an empty list.
  if (FidParent > 0)
    FAttachments->Load(false);
  else
    FAttachments->Clear();
}

void TAttachmentBinding::Unbind()
{
  CancelRefresh();
  FParent = nullptr;
  FAttachments.reset();
  FDB = nullptr;
  FidParent = 0;
  FReadOnly = true;
}

// Returns true only when a view was made, so ViewMadeAnew runs once per change of database and not
// on each load.
bool TAttachmentBinding::UseView(TDB& db)
{
  if (FView && &FView->GetDB() == &db)
    return false;
  FView = std::make_unique<TAttachmentView>(db, TAttachmentView::AttachmentViewID);
  return true;
}

void TAttachmentBinding::UpdateParentLastChanged()
{
  // A bound item gets the time on its object; otherwise the vault is updated by id, and ids 0 and
  // -1 change nothing.
  if (FParent)
    FParent->SetLastChanged(Clock::Now());
  else if (FStoreInDB && FidParent > 0 && FDB)
    SetItemLastChanged(*FDB, false, FidParent);
}

bool TAttachmentBinding::ReloadBound(qint64 idParent)
{
  if (idParent != FidParent || idParent == 0 || !FStoreInDB)
    return false;
  if (!FParent)
  {
    if (!FAttachments)
      return false;
    FAttachments->Load(false);
    return true;
  }
  // The item's own list may hold changes not stored yet (new files, pictures of its notes):
  // only the attachments it holds as stored take the stored size and date, and drop bytes
  // read before.
  TAttachmentList& list = FParent->GetAttachments();
  TAttachmentList stored(list.FDB, FParent->GetidItem());
  stored.Load(false);
  for (int i = 0; i < list.Count(); ++i)
  {
    TAttachment* attachment = list.Get(i);
    // A modified attachment gets no row and is skipped below, like one missing from the vault.
    const TAttachment* row = attachment->FModified ? nullptr : stored.FindItem(attachment->FidAttachment);
    if (!row)
      continue;
    attachment->FData.reset();
    attachment->FSize = row->FSize;
    attachment->FLastChanged = row->FLastChanged;
  }
  return true;
}

void TAttachmentBinding::RefreshBound(QObject* wnd)
{
  TAttachmentList* list = BoundAttachments();
  if (!list || FidParent <= 0 || !FStoreInDB)
    return;
  const TAttachmentRefresh& refresh = AttachmentRefresh();
  // Without a background refresh the list is read again before this returns, and ShowBound is not
  // called.
  if (!refresh.Start)
  {
    ReloadBound(FidParent);
    return;
  }
  // Set before the start so that RefreshEvent can match the result to this list.
  FRefreshed = list;
  refresh.Start(*list, wnd);
}

// Returns false only for events of another kind; a refresh event counts as handled even if its
// result is dropped.
bool TAttachmentBinding::RefreshEvent(const QEvent& event)
{
  bool merged = false;
  const TAttachmentRefresh& refresh = AttachmentRefresh();
  if (refresh.EventType == 0 || event.type() != refresh.EventType)
    return false;
  TAttachmentList* list = BoundAttachments();
  TAttachmentList* items = nullptr;
  QStringList* deleted = nullptr;
  // A result for a list the frame no longer shows is dropped with its worker.
  if (!list || list != FRefreshed || !refresh.Result(list, items, deleted))
  {
    CancelRefresh();
    return true;
  }
  // Attachments with changes not stored yet (a file just added to an item not saved) are the
  // user's: neither a deletion nor another's change replaces them.
  for (const QString& id : deleted ? *deleted : QStringList())
  {
    const int index = list->IndexOfItem(id.toLongLong());
    if (index >= 0 && !(*list)[index]->FModified)
    {
      list->DropFromList(index);
      merged = true;
    }
  }
  for (int i = 0; items && i < items->Count(); ++i)
  {
    const TAttachment& stored = *(*items)[i];
    TAttachment* shown = list->FindItem(stored.FidAttachment);
    if (shown && shown->FModified)
      continue;
    // With 5 and 9 shown, both unmodified, and 5 and 7 arriving, 5 is overwritten, 7 is added and
    // 9 stays unless its id was among the deleted.
    if (!shown)
      shown = list->AddNew();
    shown->Assign(stored, true);
    shown->FidParent = stored.FidParent;
    shown->FLastChanged = stored.FLastChanged;
    merged = true;
  }
  // The result's items and deleted ids come from the refresh, so they are read before it is ended.
  CancelRefresh();
  if (merged)
    ShowBound();
  return true;
}

void TAttachmentBinding::CancelRefresh()
{
  if (!FRefreshed)
    return;
  if (const TAttachmentRefresh& refresh = AttachmentRefresh(); refresh.Cancel)
    refresh.Cancel(FRefreshed);
  FRefreshed = nullptr;
}

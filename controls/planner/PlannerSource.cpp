/*
 * Keeps a list of plan items and passes their changes on to the registered links and the event
 * handlers. Adding through AddItem, changing and freeing an item all end in ChangeOrMarkPending,
 * which notifies at once or, between BeginUpdate and EndUpdate, only marks the change for later.
 * Links and source point at each other, so whichever is destroyed first clears the other's
 * pointer. The list owns its items, and an item freed from outside is released from it instead of
 * being freed twice.
 */
#include "controls/planner/PlannerSource.h"

#include <algorithm>

TSPPlannerLink::~TSPPlannerLink()
{
  // Without this the source would keep calling a link that no longer exists.
  if (FSender)
    FSender->UnRegisterChanges(this);
}

void TSPPlannerLink::Change()
{
  if (OnChange)
    OnChange(FSender);
}

TSPCustomSource::TSPCustomSource(QObject* owner) : QObject(owner)
{
  SetPlanItemClass(nullptr);
}

TSPCustomSource::~TSPCustomSource()
{
  // The links outlive the source here; clearing their sender keeps their destructors from calling
  // back into it.
  for (TSPPlannerLink* link : FClients)
    link->FSender = nullptr;
  FClients.clear();
  // Detached first, so that freeing them tells no one.
  for (auto& item : FItems)
    item->FSource = nullptr;
  FItems.clear();
}

void TSPCustomSource::SetPlanItemClass(TPlanItemClass value)
{
  // Null selects the default maker, so Add can call FPlanItemClass without testing it.
  FPlanItemClass = value ? std::move(value) : [] { return std::make_unique<TSPPlanItem>(); };
}

TSPPlanItem* TSPCustomSource::Add()
{
  std::unique_ptr<TSPPlanItem> item = FPlanItemClass();
  item->FSource = this;
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

TSPPlanItem* TSPCustomSource::AddItem(const QString& resource, const QString& title, const QString& location,
                                      const QString& notes, TDateTime startTime, TDateTime endTime, bool allDayEvent,
                                      bool isPrivate, TColor color, TSPBusyStatus busyStatus, int32_t completion,
                                      const QString& participants)
{
  TSPPlanItem* item = Add();
  item->FResource = resource;
  item->FTitle = title;
  item->FLocation = location;
  item->FNotes = notes;
  item->FStartTime = startTime;
  // An end before the start is raised to the start, so the item never has a negative length.
  item->FEndTime = std::max(endTime, startTime);
  item->FAllDayEvent = allDayEvent;
  item->FIsPrivate = isPrivate;
  item->FColor = color == clNone ? clWindow : color;
  item->FBusyStatus = busyStatus;
  item->FCompletion = completion;
  item->FParticipants = participants;
  item->AcceptChanges();
  // Comes after all values are set, so that handlers see the complete item.
  ChangeOrMarkPending();
  return item;
}

TSPPlanItem* TSPCustomSource::Items(int32_t index) const
{
  CheckListIndex(index, Count());
  return FItems[index].get();
}

// Compares addresses only and does not follow the pointer, so DeleteItem can still ask about an
// item its event handler has freed. Gives -1 for an item not in the list.
int32_t TSPCustomSource::IndexOf(const TSPPlanItem* item) const
{
  auto found = std::find_if(FItems.begin(), FItems.end(), [item](const auto& own) { return own.get() == item; });
  return found == FItems.end() ? -1 : static_cast<int32_t>(found - FItems.begin());
}

void TSPCustomSource::Exchange(int32_t index1, int32_t index2)
{
  // Called only for the range check; both indexes are tested before the swap, so a bad one throws
  // with the order unchanged. No one is notified of the new order.
  Items(index1);
  Items(index2);
  std::swap(FItems[index1], FItems[index2]);
}

void TSPCustomSource::Delete(int32_t index)
{
  Items(index);
  // Taken out of the list first: the item's end then finds nothing to remove and only notifies.
  std::unique_ptr<TSPPlanItem> item = std::move(FItems[index]);
  FItems.erase(FItems.begin() + index);
  item.reset();
}

void TSPCustomSource::Remove(TSPPlanItem* item)
{
  const int32_t index = IndexOf(item);
  if (index >= 0)
    Delete(index);
}

void TSPCustomSource::DeleteItem(TSPPlanItem* item)
{
  const int32_t index = IndexOf(item);
  if (index < 0)
    return;
  ItemDelete(item);
  // The delete event may have removed the item itself.
  Remove(item);
}

void TSPCustomSource::DeleteItem(int32_t index)
{
  DeleteItem(Items(index));
}

void TSPCustomSource::Clear()
{
  // Groups the deletions, so the links hear of one change instead of one for each item.
  BeginUpdate();
  while (!FItems.empty())
    Delete(0);
  EndUpdate();
}

void TSPCustomSource::BeginUpdate()
{
  ++FUpdateCount;
}

void TSPCustomSource::EndUpdate()
{
  // An EndUpdate without a matching BeginUpdate is ignored, which keeps the count from going below
  // zero.
  if (FUpdateCount == 0)
    return;
  --FUpdateCount;
  // Also inside an outer update: the views must not show freed items until the outer one ends.
  if (FChanged)
    Change();
}

void TSPCustomSource::Change()
{
  // Reset before the handlers run, so a change that one of them marks as pending is not lost.
  FChanged = false;
  // A link's handler may unregister links; call those registered when the change began.
  const std::vector<TSPPlannerLink*> clients = FClients;
  // The second lookup skips links that an earlier handler unregistered or destroyed. Links added
  // meanwhile wait for the next change.
  for (TSPPlannerLink* link : clients)
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end())
      link->Change();
  if (OnChange)
    OnChange(this);
}

void TSPCustomSource::ChangeOrMarkPending()
{
  if (FUpdateCount > 0)
    FChanged = true;
  else
    Change();
}

void TSPCustomSource::ItemChanged(TSPPlanItem* item)
{
  // The item event goes out at once even during an update; only the general notification is held
  // back.
  ItemChange(item);
  ChangeOrMarkPending();
}

void TSPCustomSource::ItemFreed(TSPPlanItem* item)
{
  auto found = std::find_if(FItems.begin(), FItems.end(), [item](const auto& own) { return own.get() == item; });
  if (found != FItems.end())
  {
    // Freed by its owner directly: the list must not free it again.
    (void)found->release();
    FItems.erase(found);
  }
  ChangeOrMarkPending();
}

void TSPCustomSource::RequestItems(TDateTime startTime, TDateTime endTime)
{
  DoRequestItems(startTime, endTime);
}

void TSPCustomSource::DoRequestItems(TDateTime startTime, TDateTime endTime)
{
  if (OnRequestItems)
    OnRequestItems(this, startTime, endTime);
}

void TSPCustomSource::ItemChange(TSPPlanItem* item)
{
  if (OnItemChange)
    OnItemChange(this, item);
}

void TSPCustomSource::ItemDelete(TSPPlanItem* item)
{
  if (OnItemDelete)
    OnItemDelete(this, item);
}

void TSPCustomSource::ItemSave(TSPPlanItem* item)
{
  if (OnItemSave)
    OnItemSave(this, item);
}

void TSPCustomSource::Save()
{
  // Counts by index and reads Count again each round, so a list that grows during a save leaves no
  // stale iterator.
  for (int32_t i = 0; i < Count(); ++i)
    FItems[i]->Save();
}

void TSPCustomSource::Revert()
{
  BeginUpdate();
  for (auto& item : FItems)
    item->Revert();
  EndUpdate();
}

void TSPCustomSource::AcceptChanges()
{
  for (auto& item : FItems)
    item->AcceptChanges();
}

void TSPCustomSource::RegisterChanges(TSPPlannerLink* link)
{
  // Registering twice with the same source does nothing; a second entry would make the link hear
  // each change twice.
  if (!link || link->FSender == this)
    return;
  // A link has one source at a time. The old one lets go first, because unregistering clears
  // FSender.
  if (link->FSender)
    link->FSender->UnRegisterChanges(link);
  link->FSender = this;
  FClients.push_back(link);
}

void TSPCustomSource::UnRegisterChanges(TSPPlannerLink* link)
{
  if (!link)
    return;
  link->FSender = nullptr;
  FClients.erase(std::remove(FClients.begin(), FClients.end(), link), FClients.end());
}

/*
 * Keeps the state of one plan item and its icon list, and reports edits to the source that holds
 * the item. Most setters write a field, set the modified flag and call Change, which passes the
 * item to the source; icon edits reach Change through the list's OnChange callback. A second set
 * of fields holds accepted values: AcceptChanges fills it and Revert copies it back. An item
 * without a source still works, and its notifications are then skipped.
 */
#include "controls/planner/PlanItem.h"

#include "controls/planner/PlannerSource.h"

#include <algorithm>

TSPPlanIcons::TSPPlanIcons() : FArraySize(CapacityStep), FIcons(CapacityStep, 0) {}

// Checks against the count, not the capacity: the slots past the count exist in the vector but
// hold zeros or leftovers of removed icons.
void TSPPlanIcons::CheckIndex(int32_t index) const
{
  CheckListIndex(index, FCount);
}

int32_t TSPPlanIcons::Item(int32_t index) const
{
  CheckIndex(index);
  return FIcons[index];
}

void TSPPlanIcons::SetItem(int32_t index, int32_t value)
{
  CheckIndex(index);
  FIcons[index] = value;
  Changed();
}

int32_t TSPPlanIcons::Add(int32_t value)
{
  if (FCount == FArraySize)
  {
    FArraySize += CapacityStep;
    FIcons.resize(FArraySize, 0);
  }
  FIcons[FCount] = value;
  ++FCount;
  Changed();
  return FCount - 1;
}

void TSPPlanIcons::Delete(int32_t index)
{
  CheckIndex(index);
  std::copy(FIcons.begin() + index + 1, FIcons.begin() + FCount, FIcons.begin() + index);
  --FCount;
  // Gives back one step once a whole step is unused, but keeps the first. With capacity 16 and 9
  // icons, a delete leaves 8 icons and 16 - 8 >= 8, so the capacity falls to 8.
  if (FArraySize > CapacityStep && FArraySize - FCount >= CapacityStep)
  {
    FArraySize -= CapacityStep;
    FIcons.resize(FArraySize);
  }
  Changed();
}

void TSPPlanIcons::Clear()
{
  if (FCount == 0)
    return;
  FCount = 0;
  Changed();
}

bool TSPPlanIcons::HasIcon(int32_t value) const
{
  // The search stops at the count, since Clear and Delete leave old values in the slots behind it.
  return std::find(FIcons.begin(), FIcons.begin() + FCount, value) != FIcons.begin() + FCount;
}

void TSPPlanIcons::Assign(const TSPPlanIcons& source)
{
  if (&source == this)
    return;
  FCount = source.FCount;
  FArraySize = source.FArraySize;
  FIcons = source.FIcons;
  Changed();
}

void TSPPlanIcons::Changed()
{
  if (OnChange)
    OnChange();
}

TSPPlanItem::TSPPlanItem() : FIcons(std::make_unique<TSPPlanIcons>())
{
  // The callback holds a bare pointer to this item, which stays valid because items can't be
  // copied.
  FIcons->OnChange = [this] { Change(); };
}

TSPPlanItem::~TSPPlanItem()
{
  FIcons->OnChange = nullptr;
  if (FSource)
    FSource->ItemFreed(this);
}

void TSPPlanItem::Assign(const TSPPlanItem* source)
{
  if (!source || source == this)
    return;
  FAllDayEvent = source->FAllDayEvent;
  FTitle = source->FTitle;
  FNotes = source->FNotes;
  FEndTime = source->FEndTime;
  FStartTime = source->FStartTime;
  FColor = source->FColor;
  FIsPrivate = source->FIsPrivate;
  FResource = source->FResource;
  FBusyStatus = source->FBusyStatus;
  FLocation = source->FLocation;
  FParticipants = source->FParticipants;
  FCompletion = source->FCompletion;
  FIsToDo = source->FIsToDo;
  // Accepting comes before the icons because their Assign fires OnChange: the source then hears of
  // the copy once, with the fields in place and the item unmodified. The fields above are written
  // directly, so they send nothing themselves.
  AcceptChanges();
  FIcons->Assign(*source->FIcons);
}

const QString& TSPPlanItem::Hint() const
{
  if (FHintSource)
  {
    // The function runs once; its text is kept and the function dropped, so later calls return the
    // stored hint.
    FHint = FHintSource();
    FHintSource = nullptr;
  }
  return FHint;
}

void TSPPlanItem::SetHint(const QString& value)
{
  FHint = value;
  FHintSource = nullptr;
}

void TSPPlanItem::SetHintSource(std::function<QString()> value)
{
  FHint.clear();
  FHintSource = std::move(value);
}

// The setters below change a field only when the value differs: a change marks the item
// modified and tells its source, so that views redraw and owners save only real edits.
template <typename T, typename V>
void TSPPlanItem::SetField(T& field, const V& value)
{
  if (field == value)
    return;
  field = value;
  FModified = true;
  Change();
}

void TSPPlanItem::SetTitle(const QString& value)
{
  SetField(FTitle, value);
}

void TSPPlanItem::SetLocation(const QString& value)
{
  SetField(FLocation, value);
}

void TSPPlanItem::SetParticipants(const QString& value)
{
  SetField(FParticipants, value);
}

void TSPPlanItem::SetNotes(const QString& value)
{
  SetField(FNotes, value);
}

void TSPPlanItem::SetAllDayEvent(bool value)
{
  SetField(FAllDayEvent, value);
}

void TSPPlanItem::SetIsPrivate(bool value)
{
  SetField(FIsPrivate, value);
}

void TSPPlanItem::SetResource(const QString& value)
{
  SetField(FResource, value);
}

void TSPPlanItem::SetBusyStatus(TSPBusyStatus value)
{
  SetField(FBusyStatus, value);
}

void TSPPlanItem::SetCompletion(int32_t value)
{
  SetField(FCompletion, value);
}

void TSPPlanItem::SetCornerButtonImageIndex(int32_t value)
{
  SetField(FCornerButtonImageIndex, value);
}

void TSPPlanItem::SetColor(TColor value)
{
  FColor = value == clNone ? clWindow : value;
  FModified = true;
  Change();
}

// Doesn't keep the duration: an item from 9:00 to 10:00 given the start 11:00 becomes 11:00 to
// 11:00. To set both times, set the start first, because SetEndTime limits the end by the current
// start; to shift an item whole, use MoveBy.
void TSPPlanItem::SetStartTime(TDateTime value)
{
  FStartTime = value;
  if (FStartTime > FEndTime)
    FEndTime = FStartTime;
  FModified = true;
  Change();
}

void TSPPlanItem::SetEndTime(TDateTime value)
{
  FEndTime = std::max(value, FStartTime);
  FModified = true;
  Change();
}

void TSPPlanItem::SetIcons(const TSPPlanIcons& value)
{
  FIcons->Assign(value);
}

int32_t TSPPlanItem::AddCategory(const QString& name, TColor color)
{
  FCategories.push_back({name, color});
  return static_cast<int32_t>(FCategories.size()) - 1;
}

const QString& TSPPlanItem::CategoryName(int32_t index) const
{
  // An index out of range throws, a negative one too, since it turns into a huge unsigned value.
  return FCategories.at(index).Name;
}

TColor TSPPlanItem::CategoryColor(int32_t index) const
{
  return FCategories.at(index).Color;
}

void TSPPlanItem::Change()
{
  if (FSource)
    FSource->ItemChanged(this);
}

void TSPPlanItem::MoveBy(double value)
{
  if (value == 0)
    return;
  FStartTime += value;
  FEndTime += value;
  FModified = true;
  Change();
}

void TSPPlanItem::AcceptChanges()
{
  FSavedAllDayEvent = FAllDayEvent;
  FSavedTitle = FTitle;
  FSavedNotes = FNotes;
  FSavedEndTime = FEndTime;
  FSavedStartTime = FStartTime;
  FSavedColor = FColor;
  FSavedIsPrivate = FIsPrivate;
  FSavedResource = FResource;
  FSavedBusyStatus = FBusyStatus;
  FModified = false;
}

void TSPPlanItem::Revert()
{
  FAllDayEvent = FSavedAllDayEvent;
  FTitle = FSavedTitle;
  FNotes = FSavedNotes;
  FEndTime = FSavedEndTime;
  FStartTime = FSavedStartTime;
  FColor = FSavedColor;
  FIsPrivate = FSavedIsPrivate;
  FResource = FSavedResource;
  FBusyStatus = FSavedBusyStatus;
  // Cleared before Change, so that the source already sees an unmodified item.
  FModified = false;
  Change();
}

void TSPPlanItem::Save()
{
  // The source gets the item while it still counts as modified and the saved fields hold the
  // former values.
  if (FSource)
    FSource->ItemSave(this);
  AcceptChanges();
}

void TSPPlanItem::Delete()
{
  // The source frees the item, so nothing may touch it after this call.
  if (FSource)
    FSource->DeleteItem(this);
}

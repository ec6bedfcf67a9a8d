/*
 * Stores the planner's columns and resources in two lists that own their entries. An entry's
 * setter compares first, then tells its list, and the list passes the change to the planner, if it
 * has one. Adding, deleting and clearing take the same path, so a pointer from Items or Add is
 * valid until its entry is removed.
 */
#include "controls/planner/PlannerColumns.h"

#include "controls/planner/BasePlanner.h"

namespace
{
template <typename T>
T* ItemAt(const std::vector<std::unique_ptr<T>>& items, int32_t index)
{
  CheckListIndex(index, static_cast<int32_t>(items.size()));
  return items[index].get();
}
}

void TSPPlannerColumn::SetHeader(const QString& value)
{
  if (FHeader == value)
    return;
  FHeader = value;
  FCollection->Changed();
}

void TSPPlannerColumn::SetBackColor(TColor value)
{
  if (FBackColor == value)
    return;
  FBackColor = value;
  FCollection->Changed();
}

void TSPPlannerColumn::SetImageIndex(int32_t value)
{
  if (FImageIndex == value)
    return;
  FImageIndex = value;
  FCollection->Changed();
}

// Sends no change, unlike the other setters: the layout itself sets these bounds, and a
// notification would ask for a new layout.
void TSPPlannerColumn::SetBounds(int32_t left, int32_t right)
{
  FLeft = left;
  FRight = right;
}

TSPPlannerColumn* TSPPlannerColumns::Items(int32_t index) const
{
  return ItemAt(FItems, index);
}

TSPPlannerColumn* TSPPlannerColumns::Add()
{
  FItems.push_back(std::make_unique<TSPPlannerColumn>(this));
  Changed();
  return FItems.back().get();
}

void TSPPlannerColumns::Delete(int32_t index)
{
  // Called for its index check alone; erase doesn't check the position.
  ItemAt(FItems, index);
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TSPPlannerColumns::Clear()
{
  if (FItems.empty())
    return;
  FItems.clear();
  Changed();
}

void TSPPlannerColumns::Changed()
{
  if (FPlanner)
    FPlanner->ColumnsChanged();
}

void TSPPlannerResource::SetName(const QString& value)
{
  if (FName == value)
    return;
  FName = value;
  FCollection->Changed();
}

QString TSPPlannerResource::DisplayName() const
{
  return FName.isEmpty() ? QStringLiteral("TSPPlannerResource") : FName;
}

void TSPPlannerResource::SetImageIndex(int32_t value)
{
  if (FImageIndex == value)
    return;
  FImageIndex = value;
  FCollection->Changed();
}

void TSPPlannerResource::SetColor(TColor value)
{
  // Replaced before the comparison, so that clNone given to a resource already in the window
  // colour counts as no change.
  if (value == clNone)
    value = clWindow;
  if (FColor == value)
    return;
  FColor = value;
  FCollection->Changed();
}

TSPPlannerResource* TSPPlannerResources::Items(int32_t index) const
{
  return ItemAt(FItems, index);
}

TSPPlannerResource* TSPPlannerResources::Add()
{
  FItems.push_back(std::make_unique<TSPPlannerResource>(this));
  Changed();
  return FItems.back().get();
}

void TSPPlannerResources::Delete(int32_t index)
{
  ItemAt(FItems, index);
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TSPPlannerResources::Clear()
{
  if (FItems.empty())
    return;
  FItems.clear();
  Changed();
}

void TSPPlannerResources::Changed()
{
  if (FPlanner)
    FPlanner->ResourcesChange();
}

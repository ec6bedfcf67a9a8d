/*
 * Keeps the owning list of tabs and copies tab data. The list holds each tab through a unique_ptr,
 * so a tab keeps its address while others are inserted, moved or deleted around it. Bad positions
 * throw std::out_of_range, whereas a search that finds nothing answers -1.
 */
#include "controls/tabs/TabData.h"

#include <stdexcept>

void TZELKTabData::Assign(const TZELKTabData& source)
{
  Caption = source.Caption;
  DisabledIndex = source.DisabledIndex;
  ImageIndex = source.ImageIndex;
  Color = source.Color;
  Enabled = source.Enabled;
  Visible = source.Visible;
  Hint = source.Hint;
}

void TZELKTabDataList::SetItem(int index, std::unique_ptr<TZELKTabData> value)
{
  FItems.at(index) = std::move(value);
}

TZELKTabData& TZELKTabDataList::Add(std::unique_ptr<TZELKTabData> item)
{
  FItems.push_back(std::move(item));
  return *FItems.back();
}

TZELKTabData& TZELKTabDataList::Insert(int index, std::unique_ptr<TZELKTabData> item)
{
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count())
    throw std::out_of_range("tab index out of range");
  return **FItems.insert(FItems.begin() + index, std::move(item));
}

void TZELKTabDataList::Delete(int index)
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("tab index out of range");
  FItems.erase(FItems.begin() + index);
}

int TZELKTabDataList::IndexOf(const TZELKTabData* item) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].get() == item)
      return i;
  return -1;
}

int TZELKTabDataList::Remove(const TZELKTabData* item)
{
  const int index = IndexOf(item);
  if (index >= 0)
    FItems.erase(FItems.begin() + index);
  return index;
}

void TZELKTabDataList::Move(int curIndex, int newIndex)
{
  if (curIndex == newIndex)
    return;
  if (curIndex < 0 || curIndex >= Count() || newIndex < 0 || newIndex >= Count())
    throw std::out_of_range("tab index out of range");
  // newIndex is the position after the removal: moving 0 to 2 in A B C D gives B C A D. The
  // emptied slot is erased before the insertion, so no null entry remains.
  auto item = std::move(FItems[curIndex]);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(item));
}

void TZELKTabDataList::Assign(const TZELKTabDataList& source)
{
  if (&source == this)
    return;
  FItems.clear();
  for (const auto& item : source.FItems)
  {
    // The copy constructor takes over the layout's results too, unlike TZELKTabData::Assign.
    auto copy = std::make_unique<TZELKTabData>(*item);
    FItems.push_back(std::move(copy));
  }
}

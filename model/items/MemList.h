#pragma once

#include <memory>
#include <vector>

// What happened to a record of a list: Notify hears of it after the entry changed, while the
// record still lives (a deleted one is freed right after).
enum class TListAction
{
  Added,
  Extracted,  // taken out without being freed
  Deleted,
};

// A list of records that it owns and frees itself; caches of small records derive from it.
// Lists that keep an index of their records follow every change through Notify.
template <typename T>
class TMemList
{
public:
  virtual ~TMemList() = default;

  int Add(std::unique_ptr<T> Block)
  {
    T* Added = Block.get();
    FItems.push_back(std::move(Block));
    Notify(Added, TListAction::Added);
    return Count() - 1;
  }
  void Insert(int Index, std::unique_ptr<T> Block)
  {
    T* Added = Block.get();
    FItems.insert(FItems.begin() + Index, std::move(Block));
    Notify(Added, TListAction::Added);
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  T* operator[](int Index) const { return FItems.at(Index).get(); }

  // Frees every record, then empties the list.
  virtual void Clear()
  {
    std::vector<std::unique_ptr<T>> Items = std::move(FItems);
    FItems.clear();
    for (const auto& Block : Items)
      Notify(Block.get(), TListAction::Deleted);
  }
  // Frees the record at Index and removes its entry.
  void Delete(int Index)
  {
    std::unique_ptr<T> Block = std::move(FItems.at(Index));
    FItems.erase(FItems.begin() + Index);
    Notify(Block.get(), TListAction::Deleted);
  }
  // Removes the entry at Index and hands its record to the caller.
  std::unique_ptr<T> Extract(int Index)
  {
    std::unique_ptr<T> Block = std::move(FItems.at(Index));
    FItems.erase(FItems.begin() + Index);
    Notify(Block.get(), TListAction::Extracted);
    return Block;
  }
  // Swaps two entries; the records stay the same, so no notification.
  void Exchange(int Index1, int Index2) { FItems.at(Index1).swap(FItems.at(Index2)); }
  // The index of the record, or -1.
  int IndexOf(const T* Block) const
  {
    for (int I = 0; I < Count(); ++I)
      if (FItems[I].get() == Block)
        return I;
    return -1;
  }
  // Deletes the record when the list holds it; returns its former index, or -1 (and frees nothing).
  int Remove(const T* Block)
  {
    const int Index = IndexOf(Block);
    if (Index >= 0)
      Delete(Index);
    return Index;
  }

protected:
  virtual void Notify(T* Block, TListAction Action)
  {
    (void)Block;
    (void)Action;
  }

  std::vector<std::unique_ptr<T>> FItems;
};

#pragma once

#include <memory>
#include <vector>

// A list of records that it owns and frees itself; caches of small records derive from it.
template <typename T>
class TMemList
{
public:
  virtual ~TMemList() = default;

  int Add(std::unique_ptr<T> Block)
  {
    FItems.push_back(std::move(Block));
    return Count() - 1;
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  T* operator[](int Index) const { return FItems.at(Index).get(); }

  // Frees every record, then empties the list.
  virtual void Clear() { FItems.clear(); }
  // Frees the record at Index and removes its entry.
  void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
  // Deletes the record when the list holds it; returns its former index, or -1 (and frees nothing).
  int Remove(const T* Block)
  {
    for (int I = 0; I < Count(); ++I)
      if (FItems[I].get() == Block)
      {
        Delete(I);
        return I;
      }
    return -1;
  }

protected:
  std::vector<std::unique_ptr<T>> FItems;
};

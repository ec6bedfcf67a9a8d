#pragma once

#include <memory>

#include "model/items/MemList.h"
#include "model/items/WriteTransaction.h"

// An owning list of model objects: an object lives as long as it is in its list. Searches by
// key run from the last object to the first, so of two equal objects the newer one is found.
template <typename T>
class TObjectList : public TMemList<T>
{
public:
  T* Get(int Index) const { return (*this)[Index]; }
  // Frees the object at Index and takes it out of the list; its stored row stays (a merge that
  // leaves an item out of one run).
  void DropFromList(int Index) { TMemList<T>::Delete(Index); }

protected:
  // The index of the last object that Matches, or -1.
  template <typename P>
  int LastIndexOf(P Matches) const
  {
    for (int I = this->Count() - 1; I >= 0; --I)
      if (Matches(*(*this)[I]))
        return I;
    return -1;
  }
  T* Append(std::unique_ptr<T> Object) { return (*this)[TMemList<T>::Add(std::move(Object))]; }
  void Erase(int Index) { TMemList<T>::Delete(Index); }
  // Every object's Store inside one write transaction (its own unless InTransaction); nothing
  // for an empty list.
  void StoreAll(TDB& DB, bool InTransaction)
  {
    if (this->Count() == 0)
      return;
    TWriteTransaction Transaction(DB, InTransaction);
    for (const auto& Object : this->FItems)
      Object->Store(true);
    Transaction.Commit();
  }
};

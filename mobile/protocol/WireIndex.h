#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <QHashFunctions>

// A server list's items by their phone id, found in constant time: a phone that sends many
// items costs time in proportion to them, not to their square. The server tells the index when
// items leave the list or an id changes (Changed); the index is then built anew at its next
// lookup. An item made at the end of the list joins it at once (Appended), and again under the
// id read for it (Added). An item without an id is in no index. Of several items with one id the first is found, or the last with
// LastWins, as a walk over the list would find it.
template <class T, class TKey = int64_t>
class TWireIndex
{
public:
  explicit TWireIndex(bool LastWins) : FLastWins(LastWins) {}

  void Changed() { FValid = false; }

  // Nothing for no id (a negative number, an empty text): an item without one is found by none.
  T* Find(const std::vector<std::unique_ptr<T>>& List, const TKey& ID)
  {
    if (IsNone(ID))
      return nullptr;
    if (!FValid || FSize != List.size())
      Build(List);
    auto it = FItems.find(ID);
    // An id read anew from the phone may differ from the one the item was found by.
    if (it != FItems.end() && it->second->ID() != ID)
    {
      Build(List);
      it = FItems.find(ID);
    }
    return it == FItems.end() || it->second->ID() != ID ? nullptr : it->second;
  }

  void Appended(const std::vector<std::unique_ptr<T>>& List, T* Item)
  {
    FPending = nullptr;
    if (!FValid || FSize + 1 != List.size() || List.back().get() != Item)
    {
      FValid = false;
      return;
    }
    FSize = List.size();
    FPending = Item;
    FPendingKey = Item->ID();
    Take(Item);
  }

  // The item made last was read: it joins the index under its id.
  void Added(T* Item)
  {
    if (FValid && FPending == Item && Item->ID() != FPendingKey)
    {
      const auto it = FItems.find(FPendingKey);
      if (it != FItems.end() && it->second == Item)
        FItems.erase(it);
      Take(Item);
    }
    FPending = nullptr;
  }

private:
  void Build(const std::vector<std::unique_ptr<T>>& List)
  {
    FPending = nullptr;
    FItems.clear();
    FItems.reserve(List.size());
    for (const auto& item : List)
      Take(item.get());
    FSize = List.size();
    FValid = true;
  }

  static bool IsNone(const TKey& ID)
  {
    if constexpr (std::is_arithmetic_v<TKey>)
      return ID < 0;
    else
      return ID.isEmpty();
  }

  void Take(T* Item)
  {
    if (IsNone(Item->ID()))
      return;
    if (FLastWins)
      FItems[Item->ID()] = Item;
    else
      FItems.emplace(Item->ID(), Item);
  }

  bool FLastWins;
  std::unordered_map<TKey, T*> FItems;
  bool FValid = false;
  size_t FSize = 0;
  T* FPending = nullptr;
  TKey FPendingKey{};
};

#pragma once

#include <QString>
#include <memory>
#include <vector>

// The client's owning lists of Graph objects, found and dropped by id.
namespace OCLists
{
// The first listed object with an id, none when none.
template <class T>
T* FindByID(const std::vector<std::unique_ptr<T>>& list, const QString& id)
{
  for (const auto& held : list)
    if (held->ID() == id)
      return held.get();
  return nullptr;
}

// Frees a listed object.
template <class T>
void Drop(std::vector<std::unique_ptr<T>>& list, const T* item)
{
  std::erase_if(list, [&](const auto& held) { return held.get() == item; });
}

// Frees every listed object with an id.
template <class T>
void DropID(std::vector<std::unique_ptr<T>>& list, const QString& id)
{
  std::erase_if(list, [&](const auto& held) { return held->ID() == id; });
}
}

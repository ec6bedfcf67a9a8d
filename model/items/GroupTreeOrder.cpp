/*
 * Gathers the groups into sibling lists keyed by parent id, sorts each list, then walks them depth
 * first from key 0, where the groups without a parent are.
 */
#include "model/items/GroupTreeOrder.h"

#include <QHash>
#include <algorithm>
#include <cstdint>
#include <functional>

#include "model/items/ZELKItemList.h"

std::vector<TZELKItem*> GroupsInTreeOrder(const TZELKItemList& Groups)
{
  QHash<int64_t, std::vector<TZELKItem*>> Children;
  for (int I = 0; I < Groups.Count(); ++I)
  {
    TZELKItem* Group = Groups.Get(I);
    Children[Group->GetParent() ? Group->GetidParent() : 0].push_back(Group);
  }
  for (auto Siblings = Children.begin(); Siblings != Children.end(); ++Siblings)
    std::stable_sort(Siblings->begin(), Siblings->end(), [](const TZELKItem* A, const TZELKItem* B) {
      // Groups equal in both position and subject keep the list's order.
      return A->FIndex != B->FIndex ? A->FIndex < B->FIndex : A->FSubject < B->FSubject;
    });
  std::vector<TZELKItem*> Ordered;
  std::function<void(int64_t, int)> Walk = [&](int64_t Parent, int Depth) {
    const auto Found = Children.constFind(Parent);
    // No true chain of parents is longer than the list, so a deeper walk must be going round in a
    // loop.
    if (Found == Children.constEnd() || Depth > Groups.Count())
      return;
    for (TZELKItem* Group : *Found)
    {
      Ordered.push_back(Group);
      if (Group->GetidItem() != Parent)
        Walk(Group->GetidItem(), Depth + 1);
    }
  };
  Walk(0, 0);
  return Ordered;
}

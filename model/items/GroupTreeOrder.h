#pragma once

#include <vector>

class TZELKItem;
class TZELKItemList;

// The groups of a list in the order of their tree: each group before its sub-groups, siblings by
// their position, then by subject. A group that is its own parent, or a loop of parents, is
// walked no deeper than the list is long.
std::vector<TZELKItem*> GroupsInTreeOrder(const TZELKItemList& Groups);

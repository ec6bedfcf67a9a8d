#pragma once

#include <cstdint>
#include <functional>

// The main window's item editors as lists below the shell reach them. Which kinds of item the
// program can open in an editor: the main window answers, from the modules it holds and the
// kinds this edition offers, and lists of items of any kind (related items, tagged items, the
// item picker) offer Open, Go to and New only for these kinds. Before the main window installs
// its answers, and in tests that make none, no kind can be edited.
void SetCanEditItemType(std::function<bool(int itemType)> canEdit);
bool CanEditItemType(int itemType);

// Opens an item's editor modally (itemType -1: the type its id holds; itemId 0: a new item);
// true when the user stored it (its link is then LastStoredItemLink). False without editors.
void SetEditItemModal(std::function<bool(int itemType, int64_t itemId)> edit);
bool EditItemModal(int itemType, int64_t itemId);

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

// Opens an item's editor window (the type its id holds), and shows an item in the view of its
// module with the main window in front. Nothing without a main window.
void SetOpenItem(std::function<void(int64_t itemId)> open);
void OpenItem(int64_t itemId);
void SetGoToItem(std::function<void(int64_t itemId)> goTo);
void GoToItem(int64_t itemId);

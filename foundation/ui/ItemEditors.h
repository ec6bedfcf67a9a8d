#pragma once

#include <functional>

// Which kinds of item the program can open in an editor window: the main window answers, from
// the modules it holds and the kinds this edition offers. Lists of items of any kind (related
// items, tagged items) offer Open, Go to and New only for these kinds. Before the main window
// installs its answer, and in tests that make none, no kind can be edited.
void SetCanEditItemType(std::function<bool(int itemType)> canEdit);
bool CanEditItemType(int itemType);

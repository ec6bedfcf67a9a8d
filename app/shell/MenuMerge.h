#pragma once

class QMenuBar;
class QWidget;

// The main menu bar is shared by every module. Each top item and each menu item carries a group
// index (ActionGroupIndex): below 256 a general item, whose value names the general menu (File
// 0, View 2, Tools 6, Help 7); 256 or more a module item, whose high part (index shr 8) is the
// module number plus one and whose low byte names the general menu it joins or replaces.

// Merges the menu bars of a module view into the main bar, taking each bar's top items from
// the last to the first: a top item whose first or last sub-item is a separator and whose low
// byte names a general menu gives its sub-items to that menu (a leading separator: at the end,
// in order; a trailing one: at the front, in order); any other top item moves to the end of
// the main bar. The top items are then sorted by their low bytes, items of equal low byte
// keeping the order in which they stand.
void AddFormMenu(QMenuBar* mainBar, QWidget* form);

// Shows the items of the module on screen (viewMode, -1 for none) and hides those of the
// others: a module top item is shown and enabled only for its module and then replaces the
// general top item of its low byte; module sub-items of a shown general menu are shown and
// enabled only for their module.
void UpdateToolBarMenu(QMenuBar* mainBar, int viewMode);

#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// What menus and tool bars keep on each of their items besides Qt's own state: a number that
// says which command or value the item stands for ("Tag"), and the group a tool-bar button
// belongs to ("GroupIndex": 3 the first group, 2 the second, ±999 hidden, the sign kept from
// the designer). Both are dynamic properties of the action, 0 when never set.
int ActionTag(const QAction* action);
void SetActionTag(QAction* action, int tag);
int ActionGroupIndex(const QAction* action);
void SetActionGroupIndex(QAction* action, int groupIndex);

// What every item of a pick-list menu calls when clicked; it gets the clicked item.
using TMenuClickHandler = std::function<void(QAction* item)>;
// Makes the handler the item's only click handler (a menu rebuilt many times must not call it
// twice); an empty handler leaves the item without one.
void SetClickHandler(QAction* item, const TMenuClickHandler& handler);

// Enables or disables every item below the menu, through every submenu; the submenus
// themselves stay enabled so that their items can still be looked at.
void SetMenuItemEnabled(QMenu* menu, bool enabled);

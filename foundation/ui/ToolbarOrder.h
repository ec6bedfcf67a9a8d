#pragma once

#include <QString>

class QToolBar;

// The user's order of tool-bar buttons, as kept in the settings ("MainToolbarOrder").
//
// The items before a tool bar's first separator are fixed; the order text lists the items
// after it, comma-separated: a button by its tag (ActionTag, may be negative), "0" for a
// separator, "2" for the separator that starts the second group, "1" (read only) for one that
// returns to the first group. "empty" stands for no items. A button tagged 825, 826 or 827 is
// never written: it follows the button tagged −825, −826 or −827 wherever that goes. Buttons
// hidden by the order (group index ±999) are not written either.

// The order text of the tool bar's movable items.
QString ToolbarOrderString(const QToolBar* toolbar);

// Arranges the movable items as the text says: the named buttons in that order, each taking
// the group of the separators before it (keeping the sign of its group index), with new
// separators where the text has them; a last separator follows, and every button the text
// does not name goes behind it hidden (group index ±999); separators there are removed. A
// tool bar that takes an order needs its separator before the movable buttons: without one,
// the order is laid out from the start, and afterwards only what follows the added last
// separator would count as movable. A button named twice keeps its first place. Unless noUpdate, the tool bar does not repaint in between.
void OrderToolbar(QToolBar* toolbar, const QString& order, bool noUpdate = false);

// The position of the first item with that tag in the tool bar, −1 when there is none.
int IndexOfTag(const QToolBar* toolbar, int tag);

// Whether a button with that tag (825 to 827) follows its partner rather than being placed.
bool IsToolbarPartner(int tag);

// Moves every item of the source tool bar to the end of the target; embedded widgets go with
// their items and belong to the target afterwards.
void TBXToolbarAddToolbarItems(QToolBar* target, QToolBar* source);

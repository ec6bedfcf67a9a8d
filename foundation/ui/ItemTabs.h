#pragma once

#include "foundation/text/Colors.h"

#include <QList>
#include <QString>

class QTabBar;
class TImageList;

// A row of tabs kept in line with a list of open items (note tabs, item trees): tab i shows
// item i.
struct TItemTab
{
  QString Caption;  // the item's subject
  // The tab's colour, kept as the tab's data (a TColor) for the tab bar to paint; clNone for
  // none. Trees and note tabs give their colour, clWindow when they have none.
  TColor Color = clNone;
  // The picture from the image list: 38 for a subscribed tree, else the item's state image;
  // −1 for none.
  int ImageIndex = -1;
};

// Adds tabs until there is one at the index and makes it show the item.
void UpdateTab(QTabBar* tabs, int index, const TItemTab& item, const TImageList* images = nullptr);
// Shows every item in its tab and removes the tabs beyond the items, from the end.
void UpdateTabs(QTabBar* tabs, const QList<TItemTab>& items, const TImageList* images = nullptr);

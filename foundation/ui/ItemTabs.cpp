/*
 * Brings a tab bar in line with a list of items by position, reusing existing tabs and rewriting
 * their caption, colour data and icon.
 */
#include "foundation/ui/ItemTabs.h"

#include "foundation/core/ImageList.h"

#include <QIcon>
#include <QPixmap>
#include <QTabBar>

void UpdateTab(QTabBar* tabs, int index, const TItemTab& item, const TImageList* images)
{
  // With two tabs and index 4, three empty tabs are added, giving indexes 0 to 4.
  while (tabs->count() <= index)
    tabs->addTab(QString());
  tabs->setTabText(index, item.Caption);
  tabs->setTabData(index, item.Color == clNone ? QVariant() : QVariant::fromValue<uint32_t>(item.Color));
  QIcon icon;
  // An index outside the list leaves the icon empty, which also clears the tab's previous picture.
  if (images && item.ImageIndex >= 0 && item.ImageIndex < images->Count())
    icon = QIcon(QPixmap::fromImage(images->Image(item.ImageIndex)));
  tabs->setTabIcon(index, icon);
}

void UpdateTabs(QTabBar* tabs, const QList<TItemTab>& items, const TImageList* images)
{
  for (int i = 0; i < items.size(); ++i)
    UpdateTab(tabs, i, items[i], images);
  while (tabs->count() > items.size())
    tabs->removeTab(tabs->count() - 1);
}

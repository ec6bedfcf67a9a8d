/*
 * Turns the movable part of a tool bar into an order text and back. Both directions start just
 * after the first separator. OrderToolbar keeps an insertion position p: what lies before it is
 * fixed or already placed, what lies behind it still waits, and each placed button or new
 * separator moves p on by one. Whatever still waits at the end is hidden through the group index,
 * which ToolbarOrderString later reads to leave those buttons out.
 */
#include "foundation/ui/ToolbarOrder.h"

#include "foundation/ui/MenuItems.h"

#include <QAction>
#include <QStringList>
#include <QToolBar>
#include <QWidgetAction>
#include <cstdlib>

namespace
{
constexpr int HiddenGroup = 999;
constexpr int FirstGroup = 3;
constexpr int SecondGroup = 2;
// Partners: a button with one of these tags follows the button with the negative tag.
constexpr int FirstPartnerTag = 825;
constexpr int LastPartnerTag = 827;

bool IsHidden(const QAction* item)
{
  // Hiding keeps the sign of the group index, so both 999 and -999 count.
  return std::abs(ActionGroupIndex(item)) == HiddenGroup;
}

int FirstSeparator(const QList<QAction*>& items)
{
  for (int i = 0; i < items.size(); ++i)
    if (items[i]->isSeparator())
      return i;
  // Callers add 1, so a tool bar without a separator starts at position 0.
  return -1;
}

// The group index with the sign the item had.
int Signed(const QAction* item, int group)
{
  return ActionGroupIndex(item) < 0 ? -group : group;
}

// Puts the item at position p of the tool bar (counted before the item is taken out).
void MoveTo(QToolBar* toolbar, QAction* item, int p)
{
  // OrderToolbar passes only items at p or behind it, so taking the item out does not shift the
  // place it goes to.
  toolbar->removeAction(item);
  const QList<QAction*> items = toolbar->actions();
  toolbar->insertAction(p < items.size() ? items[p] : nullptr, item);
}

QAction* InsertSeparator(QToolBar* toolbar, int p)
{
  const QList<QAction*> items = toolbar->actions();
  return toolbar->insertSeparator(p < items.size() ? items[p] : nullptr);
}
}

QString ToolbarOrderString(const QToolBar* toolbar)
{
  const QList<QAction*> items = toolbar->actions();
  QStringList entries;
  int group = FirstGroup;
  for (int i = FirstSeparator(items) + 1; i < items.size(); ++i)
  {
    const QAction* item = items[i];
    if (IsToolbarPartner(ActionTag(item)) || IsHidden(item))
      continue;
    if (!item->isSeparator())
    {
      entries << QString::number(ActionTag(item));
      continue;
    }
    // This also leaves out the closing separator OrderToolbar adds, which stands at the end or
    // before the hidden buttons.
    if (i + 1 >= items.size() || IsHidden(items[i + 1]))
      continue;
    const QAction* next = items[i + 1];
    // The "2" is written once, at the first separator whose next button is in another group:
    // button 5 in group 3, a separator and button 7 in group 2 give "5,2,7".
    if (group != FirstGroup || next->isSeparator() || std::abs(ActionGroupIndex(next)) == group)
      entries << QStringLiteral("0");
    else
    {
      entries << QStringLiteral("2");
      group = SecondGroup;
    }
  }
  const QString order = entries.join(',');
  return order.trimmed().isEmpty() ? QStringLiteral("empty") : order;
}

void OrderToolbar(QToolBar* toolbar, const QString& order, bool noUpdate)
{
  const bool updates = toolbar->updatesEnabled();
  if (!noUpdate)
    toolbar->setUpdatesEnabled(false);
  int p = FirstSeparator(toolbar->actions()) + 1;
  int group = FirstGroup;

  // Places the button with the tag at p unless the text placed it already.
  const auto place = [&](int tag) {
    const int index = IndexOfTag(toolbar, tag);
    // Covers a tag that is missing (-1), one among the fixed items and one already placed.
    if (index < p)
      return;
    QAction* item = toolbar->actions()[index];
    SetActionGroupIndex(item, Signed(item, group));
    item->setVisible(true);
    MoveTo(toolbar, item, p++);
  };

  const QStringList entries = order.split(',', Qt::SkipEmptyParts);
  for (const QString& entry : entries)
  {
    bool isNumber = false;
    const int tag = entry.trimmed().toInt(&isNumber);
    if (!isNumber)
      continue;
    // These numbers are read as separators before any tag is looked up; 0 leaves the current group
    // as it is.
    if (tag >= 0 && tag <= 2)
    {
      InsertSeparator(toolbar, p++);
      if (tag == 1)
        group = FirstGroup;
      else if (tag == 2)
        group = SecondGroup;
      continue;
    }
    if (IsToolbarPartner(tag))
      continue;
    if (IndexOfTag(toolbar, tag) < p)
      continue;
    place(tag);
    // Entry -825 also brings in button 825, directly behind it.
    if (IsToolbarPartner(-tag))
      place(-tag);
  }

  InsertSeparator(toolbar, p++);
  // A copy of the list, so removing separators in the loop does not disturb the iteration.
  const QList<QAction*> rest = toolbar->actions().mid(p);
  for (QAction* item : rest)
  {
    if (item->isSeparator())
    {
      toolbar->removeAction(item);
      // Only a separator the tool bar owns is deleted; one with another parent is just taken out.
      if (item->parent() == toolbar)
        delete item;
      continue;
    }
    SetActionGroupIndex(item, Signed(item, HiddenGroup));
    item->setVisible(false);
  }
  if (!noUpdate)
    toolbar->setUpdatesEnabled(updates);
}

bool IsToolbarPartner(int tag)
{
  return tag >= FirstPartnerTag && tag <= LastPartnerTag;
}

int IndexOfTag(const QToolBar* toolbar, int tag)
{
  const QList<QAction*> items = toolbar->actions();
  for (int i = 0; i < items.size(); ++i)
    if (!items[i]->isSeparator() && ActionTag(items[i]) == tag)
      return i;
  return -1;
}

void TBXToolbarAddToolbarItems(QToolBar* target, QToolBar* source)
{
  // actions() returns a copy, so the source can be emptied while the loop runs.
  for (QAction* item : source->actions())
  {
    source->removeAction(item);
    // An item the source made for an embedded widget would die with the source.
    if (item->parent() == source)
      item->setParent(target);
    if (auto* widgetItem = qobject_cast<QWidgetAction*>(item); widgetItem && widgetItem->defaultWidget())
      widgetItem->defaultWidget()->setParent(target);
    target->addAction(item);
  }
}

/*
 * Moves the actions of a form's menu bars into one shared main bar, then switches them by module.
 * Both steps go by the group index alone: its low byte pairs a module's top item with a general
 * one, the part above it tells the module. AddFormMenu belongs once to each form, because a merged
 * top item stays behind in the form's bar with an emptied menu and a second call would append it.
 * UpdateToolBarMenu only sets visible and enabled flags, so it can run at every change of view.
 */
#include "app/shell/MenuMerge.h"

#include "foundation/ui/MenuItems.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace
{
constexpr int ModuleGroupBase = 256;

int LowByte(const QAction* item)
{
  return ActionGroupIndex(item) & 0xFF;
}

bool IsModuleItem(const QAction* item)
{
  return ActionGroupIndex(item) >= ModuleGroupBase;
}

// Module 1 owns the indexes 512 to 767: 518 >> 8 is 2, which is 1 + 1. With viewMode -1 the
// general items (0 to 255) would match, so callers test IsModuleItem first.
bool BelongsToModule(const QAction* item, int viewMode)
{
  return (ActionGroupIndex(item) >> 8) == viewMode + 1;
}

QMenu* MainMenuOfGroup(QMenuBar* mainBar, int lowByte)
{
  for (QAction* top : mainBar->actions())
    if (top->menu() && LowByte(top) == lowByte)
      return top->menu();
  return nullptr;
}

void MoveSubItems(QMenu* from, QMenu* to, bool toEnd)
{
  const QList<QAction*> items = from->actions();
  // Fixed before the loop, so that each item lands ahead of the same action and the order holds;
  // null appends.
  QAction* before = toEnd || to->actions().isEmpty() ? nullptr : to->actions().first();
  for (QAction* item : items)
  {
    from->removeAction(item);
    to->insertAction(before, item);
  }
}

// Stable: top items of one group keep the order in which they arrived.
void SortByGroup(QMenuBar* mainBar)
{
  QList<QAction*> items = mainBar->actions();
  const QList<QAction*> before = items;
  std::stable_sort(items.begin(), items.end(),
                   [](const QAction* a, const QAction* b) { return LowByte(a) < LowByte(b); });
  if (items == before)
    return;
  for (QAction* item : before)
    mainBar->removeAction(item);
  mainBar->addActions(items);
}
}

void AddFormMenu(QMenuBar* mainBar, QWidget* form)
{
  mainBar->setUpdatesEnabled(false);
  for (QMenuBar* bar : form->findChildren<QMenuBar*>())
  {
    const QList<QAction*> tops = bar->actions();
    for (auto it = tops.crbegin(); it != tops.crend(); ++it)
    {
      QAction* top = *it;
      QMenu* menu = top->menu();
      // An empty menu, or none, leaves target null, which keeps first() and last() below from
      // running on an empty list.
      const QList<QAction*> subItems = menu ? menu->actions() : QList<QAction*>();
      QMenu* target = subItems.isEmpty() ? nullptr : MainMenuOfGroup(mainBar, LowByte(top));
      if (target && (subItems.first()->isSeparator() || subItems.last()->isSeparator()))
        MoveSubItems(menu, target, subItems.first()->isSeparator());
      else
      {
        bar->removeAction(top);
        mainBar->addAction(top);
      }
    }
  }
  SortByGroup(mainBar);
  mainBar->setUpdatesEnabled(true);
}

void UpdateToolBarMenu(QMenuBar* mainBar, int viewMode)
{
  mainBar->setUpdatesEnabled(false);
  // The low bytes must be complete before the second pass: with viewMode 1 a top item of index 518
  // puts 6 in here, and the general top item 6 is then hidden.
  QSet<int> replaced;
  for (QAction* top : mainBar->actions())
    if (IsModuleItem(top))
    {
      const bool shown = BelongsToModule(top, viewMode);
      top->setVisible(shown);
      top->setEnabled(shown);
      if (shown)
        replaced.insert(LowByte(top));
    }
  for (QAction* top : mainBar->actions())
  {
    if (IsModuleItem(top))
      continue;
    const bool shown = !replaced.contains(LowByte(top));
    top->setVisible(shown);
    top->setEnabled(shown);
    if (!shown || !top->menu())
      continue;
    // The current module's items start visible and enabled; the update of the main window's
    // and the view's actions that follows a view switch then settles their own state.
    for (QAction* item : top->menu()->actions())
      if (IsModuleItem(item))
      {
        const bool own = BelongsToModule(item, viewMode);
        item->setVisible(own);
        item->setEnabled(own);
      }
  }
  mainBar->setUpdatesEnabled(true);
}

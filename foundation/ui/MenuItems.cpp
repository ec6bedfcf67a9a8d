#include "foundation/ui/MenuItems.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

namespace
{
constexpr char TagProperty[] = "Tag";
constexpr char GroupIndexProperty[] = "GroupIndex";
const QString ClickHandlerName = QStringLiteral("ClickHandler");
}

int ActionTag(const QAction* action)
{
  return action->property(TagProperty).toInt();
}

void SetActionTag(QAction* action, int tag)
{
  action->setProperty(TagProperty, tag);
}

int ActionGroupIndex(const QAction* action)
{
  return action->property(GroupIndexProperty).toInt();
}

void SetActionGroupIndex(QAction* action, int groupIndex)
{
  action->setProperty(GroupIndexProperty, groupIndex);
}

void SetClickHandler(QAction* item, const TMenuClickHandler& handler)
{
  // The handler's connection lives on a child object of its own, so replacing it leaves the
  // item's other connections (an action group's, a menu's) alone.
  delete item->findChild<QObject*>(ClickHandlerName, Qt::FindDirectChildrenOnly);
  if (!handler)
    return;
  auto* receiver = new QObject(item);
  receiver->setObjectName(ClickHandlerName);
  QObject::connect(item, &QAction::triggered, receiver, [item, handler] { handler(item); });
}

void SetMenuItemEnabled(QMenu* menu, bool enabled)
{
  for (QAction* item : menu->actions())
  {
    if (item->menu())
      SetMenuItemEnabled(item->menu(), enabled);
    else
      item->setEnabled(enabled);
  }
}

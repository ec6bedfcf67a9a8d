#pragma once

#include <QObject>

// Shift+F10 opens the context menu of the focused control, as the Menu key does: the platform
// makes a context-menu request of the Menu key alone, while users of every desktop also reach
// menus with Shift+F10. Installed on the application; a shortcut given to Shift+F10 still wins,
// since shortcuts are matched before the key reaches any control.
class TContextMenuKey : public QObject
{
  Q_OBJECT

public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

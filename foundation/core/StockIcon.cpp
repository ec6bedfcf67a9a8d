#include "foundation/core/StockIcon.h"

// The resource's own function lives outside any namespace, and so must its call.
static void InitStockIcons()
{
  static const bool loaded = [] {
    Q_INIT_RESOURCE(icons);
    return true;
  }();
  (void)loaded;
}

QString StockIconFile(const QString& name)
{
  // A static library's resources are registered only by a call: a program that shows a
  // picture before any other code registered them would find nothing.
  InitStockIcons();
  return QStringLiteral(":/icons/%1.svg").arg(name);
}

QIcon StockIcon(const QString& name)
{
  return QIcon(StockIconFile(name));
}

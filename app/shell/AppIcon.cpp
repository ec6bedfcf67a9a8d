#include "app/shell/AppIcon.h"

static void InitIconResources()
{
  Q_INIT_RESOURCE(icons);
}

QIcon AppIcon()
{
  InitIconResources();
  return QIcon(":/icons/zelkvault.svg");
}

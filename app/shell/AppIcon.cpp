#include "app/shell/AppIcon.h"

#include "foundation/core/StockIcon.h"
QIcon AppIcon()
{
  return StockIcon("zelkvault");
}

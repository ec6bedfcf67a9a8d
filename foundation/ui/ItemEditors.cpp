#include "foundation/ui/ItemEditors.h"

namespace
{
std::function<bool(int)>& CanEdit()
{
  static std::function<bool(int)> canEdit;
  return canEdit;
}
}  // namespace

void SetCanEditItemType(std::function<bool(int itemType)> canEdit)
{
  CanEdit() = std::move(canEdit);
}

bool CanEditItemType(int itemType)
{
  return CanEdit() && CanEdit()(itemType);
}

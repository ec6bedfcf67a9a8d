#include "foundation/ui/ItemEditors.h"

namespace
{
std::function<bool(int)>& CanEdit()
{
  static std::function<bool(int)> canEdit;
  return canEdit;
}

std::function<bool(int, int64_t)>& Edit()
{
  static std::function<bool(int, int64_t)> edit;
  return edit;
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

void SetEditItemModal(std::function<bool(int itemType, int64_t itemId)> edit)
{
  Edit() = std::move(edit);
}

bool EditItemModal(int itemType, int64_t itemId)
{
  return Edit() && Edit()(itemType, itemId);
}

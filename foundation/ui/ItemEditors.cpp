/*
 * Holds four replaceable callbacks through which low-level code reaches the item editors without
 * depending on them. Each setter overwrites its callback, and the matching call forwards to it, or
 * answers false or does nothing while none is installed.
 */
#include "foundation/ui/ItemEditors.h"

namespace
{
std::function<bool(int)>& CanEdit()
{
  // A static inside the function is built on first use, so a callback can be installed even during
  // static initialisation.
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
  // Calling an empty std::function throws, hence the test before the call.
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

namespace
{
std::function<void(int64_t)>& Open()
{
  static std::function<void(int64_t)> open;
  return open;
}

std::function<void(int64_t)>& GoTo()
{
  static std::function<void(int64_t)> goTo;
  return goTo;
}
}  // namespace

void SetOpenItem(std::function<void(int64_t itemId)> open)
{
  Open() = std::move(open);
}

void OpenItem(int64_t itemId)
{
  if (Open())
    Open()(itemId);
}

void SetGoToItem(std::function<void(int64_t itemId)> goTo)
{
  GoTo() = std::move(goTo);
}

void GoToItem(int64_t itemId)
{
  if (GoTo())
    GoTo()(itemId);
}

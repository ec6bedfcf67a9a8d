#pragma once

#include <cstdint>

class QWidget;
class TSyncForm;
class TUndoStack;

// A module of the main window: passwords now; contacts, calendar, notes and mail to come. It
// registers with the window at start-up (IModuleHost::AddModule), puts its commands into the
// window's menus then, and the window asks it for its view when a vault opens and opens its
// items' windows through it.
class IModule
{
public:
  virtual ~IModule() = default;

  // The module's id (Params::mPasswords …): its place among the modules the View menu switches
  // between, its key there (Ctrl+<id>) and the index of its per-module settings.
  virtual int ModuleId() const = 0;
  // Whether the module's windows edit items of the type.
  virtual bool EditsItemType(int itemType) const = 0;
  // The module's view of the open vault, made in the window's module area.
  virtual TSyncForm* CreateView(QWidget* parent) = 0;
  // The item's window (id 0: a new item); with modal the item is edited and the call waits for
  // the answer. True when the user confirmed (a window that stays open counts as confirmed).
  virtual bool EditItem(int itemType, bool deleted, int64_t itemId, TUndoStack* undoStack, bool modal) = 0;
  // Whether the module's view now has vertical grid lines to show or hide (View menu).
  virtual bool HasVertGridLines() const { return true; }
};

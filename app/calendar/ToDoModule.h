#pragma once

#include "app/shell/Module.h"

class IModuleHost;

// The to-do module of the main window: to-dos and to-do lists in the to-do editor, from every
// list that offers items of any kind (related items, tagged items, the item picker) once the
// settings enable to-dos; its view shows the to-do lists and their to-dos.
class TToDoModule : public IModule
{
public:
  explicit TToDoModule(IModuleHost& Host);

  int ModuleId() const override;
  bool EditsItemType(int ItemType) const override;
  TSyncForm* CreateView(QWidget* Parent) override;
  // A to-do opens in its editor; a to-do list's id opens a new to-do in that list.
  bool EditItem(int ItemType, bool Deleted, int64_t ItemId, TUndoStack* UndoStack, bool Modal) override;

private:
  IModuleHost& FHost;
};

// Registers the to-do module with the main window.
void InstallToDoModule(IModuleHost& Host);

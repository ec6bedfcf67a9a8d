#pragma once

#include "app/shell/Module.h"

class IModuleHost;

// The calendar module of the main window: events in the event editor, from every list that
// offers items of any kind (related items, tagged items, the item picker) once the settings
// enable the calendar, and the editor that a calendar file taken in opens. It has no view yet.
class TCalendarModule : public IModule
{
public:
  explicit TCalendarModule(IModuleHost& Host);
  ~TCalendarModule() override;

  int ModuleId() const override;
  bool EditsItemType(int ItemType) const override;
  TSyncForm* CreateView(QWidget* Parent) override;
  bool EditItem(int ItemType, bool Deleted, int64_t ItemId, TUndoStack* UndoStack, bool Modal) override;

private:
  IModuleHost& FHost;
};

// Registers the calendar module with the main window.
void InstallCalendarModule(IModuleHost& Host);

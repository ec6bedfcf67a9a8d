#pragma once

#include "app/shell/Module.h"

class IModuleHost;
class QAction;

// The contacts module of the main window: the contacts view for each vault the window opens,
// contacts in the contact editor, from every list that offers items of any kind, and the
// new-contact and new-group commands of the window (File > New, the tool bar, the tray).
class TContactsModule : public IModule
{
public:
  explicit TContactsModule(IModuleHost& Host);

  int ModuleId() const override;
  bool EditsItemType(int ItemType) const override;
  TSyncForm* CreateView(QWidget* Parent) override;
  bool EditItem(int ItemType, bool Deleted, int64_t ItemId, TUndoStack* UndoStack, bool Modal) override;

  // A new contact in the editor; nothing while no vault is open, a modal dialog has the window
  // or the settings do not offer contacts.
  void InsertContact();
  // A new contact group in its editor, under the group the contacts view selects.
  void InsertContactGroup();

private:
  IModuleHost& FHost;
  QAction* FInsertContactAction;
  QAction* FInsertGroupAction;
};

// Registers the contacts module with the main window.
void InstallContactsModule(IModuleHost& Host);

#pragma once

#include "app/shell/Module.h"

class IModuleHost;
class QAction;

// The passwords module of the main window: the passwords view for each vault the window opens
// (its item counts go to the status bar, a user name or password copied from it starts the
// clipboard countdown), password entries in the entry editor, password groups in the group
// dialog (also from the membership dialog), Tools > the password generator, and the new-entry
// command of the window (File > New, the tool bar, the tray, its key from the whole desktop).
class TPasswordsModule : public IModule
{
public:
  explicit TPasswordsModule(IModuleHost& host);
  ~TPasswordsModule() override;

  int ModuleId() const override;
  bool EditsItemType(int itemType) const override;
  TSyncForm* CreateView(QWidget* parent) override;
  bool EditItem(int itemType, bool deleted, int64_t itemId, TUndoStack* undoStack, bool modal) override;
  // Entries laid out as cards beside each other have no columns to divide.
  bool HasVertGridLines() const override;

  // A new entry in the editor, in the group the view shows; nothing while no vault is open or
  // a modal dialog has the window.
  void InsertPass();

private:
  // A new group the user does not want leaves nothing behind; a group the vault does not hold
  // is edited under the id asked for (modal) and stored only on OK.
  bool EditGroup(bool deleted, int64_t itemId, bool modal);

  IModuleHost& FHost;
  QAction* FPassGenAction;
  QAction* FInsertPassAction;
};

// Registers the passwords module with the main window.
void InstallPasswordsModule(IModuleHost& host);

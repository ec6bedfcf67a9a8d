#pragma once

#include "app/shell/Module.h"

class IModuleHost;
class QAction;

// The notes module of the main window: the notes view for each vault the window opens, and the
// new-note command of the window (File > New, the tool bar, the tray).
class TNotesModule : public IModule
{
public:
  explicit TNotesModule(IModuleHost& host);

  int ModuleId() const override;
  // Notes, note tabs, note trees and anchors.
  bool EditsItemType(int itemType) const override;
  TSyncForm* CreateView(QWidget* parent) override;
  // Notes open in the view, which shows and focuses them; no window of their own yet.
  bool EditItem(int itemType, bool deleted, int64_t itemId, TUndoStack* undoStack, bool modal) override;

  // A new note in the view's tree; nothing while no vault is open or the notes are not shown.
  void InsertNote();

private:
  IModuleHost& FHost;
  QAction* FInsertNoteAction;
};

// Registers the notes module with the main window.
void InstallNotesModule(IModuleHost& host);

#pragma once

#include "app/shell/Module.h"
#include "foundation/core/ItemType.h"

#include <functional>

class IModuleHost;
class QAction;

// The notes module of the main window: the notes view for each vault the window opens, and the
// new-note command of the window (File > New, the tool bar, the tray).
class TNotesModule : public IModule
{
public:
  explicit TNotesModule(IModuleHost& host);
  ~TNotesModule() override;

  int ModuleId() const override;
  // Notes, note tabs, note trees and anchors.
  bool EditsItemType(int itemType) const override;
  TSyncForm* CreateView(QWidget* parent) override;
  // A note, tab or anchor opens in a note window of its own (modal: read-only preview kinds and
  // dialogs that wait for it); a tree shows in the view; id 0 makes a new note in the view.
  bool EditItem(int itemType, bool deleted, int64_t itemId, TUndoStack* undoStack, bool modal) override;

  // A new note in the view's tree; nothing while no vault is open or the notes are not shown.
  void InsertNote();

private:
  IModuleHost& FHost;
  QAction* FInsertNoteAction;
  // The previews of earlier versions of other kinds, given back when the module goes.
  std::function<void(QWidget* owner, TItemType type, int32_t idHistory)> FOtherPreviews;
};

// Registers the notes module with the main window.
void InstallNotesModule(IModuleHost& host);

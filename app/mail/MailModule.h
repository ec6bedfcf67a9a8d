#pragma once

#include "app/shell/Module.h"

class IModuleHost;

// The mail module of the main window: the mail view for each vault the window opens, messages
// in the message window and new messages, replies and forwards in the compose window.
class TMailModule : public IModule
{
public:
  explicit TMailModule(IModuleHost& Host);

  int ModuleId() const override;
  bool EditsItemType(int ItemType) const override;
  TSyncForm* CreateView(QWidget* Parent) override;
  bool EditItem(int ItemType, bool Deleted, int64_t ItemId, TUndoStack* UndoStack, bool Modal) override;

  // A new message in the compose window, from the account the view shows.
  void NewMessage();
  // A check of every receiving account, then their outboxes sent.
  void GetMail();

private:
  IModuleHost& FHost;
};

// Registers the mail module with the main window.
void InstallMailModule(IModuleHost& Host);

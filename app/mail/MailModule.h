#pragma once

#include <memory>

#include "app/shell/Module.h"

class IModuleHost;
class TNewMail;

// The mail module of the main window: the mail view for each vault the window opens, messages
// in the message window and new messages, replies and forwards in the compose window.
class TMailModule : public IModule
{
public:
  explicit TMailModule(IModuleHost& Host);
  ~TMailModule() override;

  int ModuleId() const override;
  bool EditsItemType(int ItemType) const override;
  TSyncForm* CreateView(QWidget* Parent) override;
  bool EditItem(int ItemType, bool Deleted, int64_t ItemId, TUndoStack* UndoStack, bool Modal) override;

  // A new message in the compose window, from the account the view shows.
  void NewMessage();
  // A check of every receiving account, then their outboxes sent.
  void GetMail();

  // The tray follows the program's new mail: its count while mail is switched on, and a click
  // opens the folder of the newest.
  void ShowNewMailInTray();

private:
  IModuleHost& FHost;
  // The program's list of new messages not yet seen, installed for the receive runs.
  std::unique_ptr<TNewMail> FNewMail;
};

// Registers the mail module with the main window.
void InstallMailModule(IModuleHost& Host);

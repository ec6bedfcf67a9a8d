#pragma once

#include <QActionGroup>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/Module.h"

class QAction;
class QMenu;

// The language text of a module's name (Params::mPasswords …), 0 for no module.
int ModuleNameText(int moduleId);

// The modules registered with the main window and the switcher between them: the enabled ones
// ([Options] EnabledModules) stand in the View menu in module-number order, each with the key
// Ctrl+<module number> (which no other command of the window takes), the one on screen checked. The registry knows nothing of any module in
// particular; which one is on screen the window decides (Choose) and remembers per vault.
class TModuleRegistry : public QObject
{
  Q_OBJECT

public:
  // window: whose keys the switcher's commands answer.
  explicit TModuleRegistry(QWidget* window);
  ~TModuleRegistry() override;

  // The registry owns the module; a second module of the same id replaces nothing and is
  // refused (false).
  bool Add(std::unique_ptr<IModule> module);
  IModule* Find(int moduleId) const;
  // The module whose windows edit items of the type, null for none.
  IModule* ModuleOf(int itemType) const;
  // Every registered module's id, in module-number order.
  std::vector<int> Registered() const;
  // The registered modules the settings enable, in module-number order.
  std::vector<IModule*> Enabled() const;
  // The module to show: wanted when it is registered and enabled, else the edition's module
  // when it is, else the first that is; -1 when none is.
  int Choose(int wanted) const;

  // Puts the switcher's commands into the menu before the action (made anew: the enabled
  // modules may have changed), none while fewer than two modules are enabled, and checks the
  // module on screen (-1: none). The commands act on the whole window, also while the menu is
  // closed.
  void UpdateSwitcher(QMenu* menu, QAction* before, int current);
  // The switcher's command of the module, null when it has none now.
  QAction* SwitchAction(int moduleId) const;

  // A switcher command was chosen.
  std::function<void(int moduleId)> OnSwitch;

private:
  std::vector<std::unique_ptr<IModule>> FModules;
  QPointer<QActionGroup> FSwitchGroup;
  QWidget* FWindow;
};

/*
 * Holds the main window's modules in one list sorted by id and builds the commands that switch
 * between them. The queries walk that list and so give their results in id order or stop at the
 * lowest match. Enabled asks the settings at each call, so a changed setting reaches the menu only
 * when UpdateSwitcher runs again. A chosen command just calls OnSwitch with its id; changing the
 * view is left to that handler.
 */
#include "app/shell/ModuleRegistry.h"

#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>
#include <algorithm>

namespace
{
// The names of modules 0 (today) to 7 (trash).
constexpr int ModuleNameTexts[Params::ModuleCount] = {/*lang*/ 803, /*lang*/ 121, /*lang*/ 122, /*lang*/ 123,
                                                      /*lang*/ 124, /*lang*/ 127, /*lang*/ 128, /*lang*/ 126};
}

int ModuleNameText(int moduleId)
{
  return moduleId >= 0 && moduleId < Params::ModuleCount ? ModuleNameTexts[moduleId] : 0;
}

TModuleRegistry::TModuleRegistry(QWidget* window) : FWindow(window) {}

TModuleRegistry::~TModuleRegistry() = default;

bool TModuleRegistry::Add(std::unique_ptr<IModule> module)
{
  // A refused module is destroyed on return, since the parameter owns it; the caller must not go
  // on using a pointer to it.
  if (!module || Find(module->ModuleId()))
    return false;
  FModules.push_back(std::move(module));
  std::stable_sort(FModules.begin(), FModules.end(),
                   [](const auto& a, const auto& b) { return a->ModuleId() < b->ModuleId(); });
  return true;
}

IModule* TModuleRegistry::Find(int moduleId) const
{
  for (const auto& module : FModules)
    if (module->ModuleId() == moduleId)
      return module.get();
  return nullptr;
}

IModule* TModuleRegistry::ModuleOf(int itemType) const
{
  for (const auto& module : FModules)
    if (module->EditsItemType(itemType))
      return module.get();
  return nullptr;
}

std::vector<int> TModuleRegistry::Registered() const
{
  std::vector<int> ids;
  for (const auto& module : FModules)
    ids.push_back(module->ModuleId());
  return ids;
}

// The pointers are borrowed: the modules stay owned by FModules.
std::vector<IModule*> TModuleRegistry::Enabled() const
{
  std::vector<IModule*> enabled;
  for (const auto& module : FModules)
    if (Params::IsModuleEnabled(module->ModuleId()))
      enabled.push_back(module.get());
  return enabled;
}

int TModuleRegistry::Choose(int wanted) const
{
  const std::vector<IModule*> enabled = Enabled();
  for (IModule* module : enabled)
    if (module->ModuleId() == wanted)
      return wanted;
  // A vault that never switched shows what the edition shows.
  for (IModule* module : enabled)
    if (Params::EditionModules[module->ModuleId()])
      return module->ModuleId();
  // With modules 3 and 5 enabled, 4 wanted and neither of them the edition's, this gives 3.
  return enabled.empty() ? -1 : enabled.front()->ModuleId();
}

void TModuleRegistry::UpdateSwitcher(QMenu* menu, QAction* before, int current)
{
  // The old commands are children of the group and go with it, leaving the menu and the window
  // too, so a rebuild adds no doubles. On the first call the pointer is null and nothing happens.
  delete FSwitchGroup.data();
  // The window owns the commands, so that they are translated with its own.
  FSwitchGroup = new QActionGroup(FWindow);
  FSwitchGroup->setExclusive(true);
  // One module has nothing to switch to.
  const std::vector<IModule*> enabled = Enabled();
  // The new group stays empty then, and SwitchAction finds nothing.
  if (enabled.size() < 2)
    return;
  for (IModule* module : enabled)
  {
    // Id 3 becomes the name ModuleSwitch3 and, as Key_0 + 3, the key Ctrl+3; the sum gives a digit
    // key only for ids 0 to 9.
    const int id = module->ModuleId();
    auto* action = new QAction(FSwitchGroup);
    action->setObjectName(QStringLiteral("ModuleSwitch%1").arg(id));
    action->setCheckable(true);
    action->setChecked(id == current);
    SetLangTag(action, ModuleNameText(id));
    // Ctrl+<module number> switches, whatever other keys the modules bring.
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + id)));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, id] {
      if (OnSwitch)
        OnSwitch(id);
    });
    menu->insertAction(before, action);
    FWindow->addAction(action);
  }
}

QAction* TModuleRegistry::SwitchAction(int moduleId) const
{
  if (!FSwitchGroup)
    return nullptr;
  // The name is the only link from a command back to its module, so its pattern must stay the same
  // as in UpdateSwitcher.
  for (QAction* action : FSwitchGroup->actions())
    if (action->objectName() == QStringLiteral("ModuleSwitch%1").arg(moduleId))
      return action;
  return nullptr;
}

#pragma once

#include "app/shell/Module.h"
#include "app/shell/ModuleHost.h"
#include "foundation/settings/Params.h"
#include "foundation/core/ItemType.h"

#include <functional>
#include <memory>

// A passwords module of test hooks, registered with a main window: the view and the entry
// editor a test fakes. Groups and the rest are not edited.
class TTestModule : public IModule
{
public:
  std::function<TSyncForm*(QWidget* parent)> OnCreateView;
  std::function<bool(TUndoStack* undoStack, bool deleted, int64_t itemId, bool modal)> OnEditEntry;

  int ModuleId() const override { return Params::mPasswords; }
  bool EditsItemType(int itemType) const override { return itemType == itPassEntry || itemType == itPassGroup; }
  TSyncForm* CreateView(QWidget* parent) override { return OnCreateView ? OnCreateView(parent) : nullptr; }
  bool EditItem(int itemType, bool deleted, int64_t itemId, TUndoStack* undoStack, bool modal) override
  {
    return itemType == itPassEntry && OnEditEntry && OnEditEntry(undoStack, deleted, itemId, modal);
  }

  // Registers a test module with the window; the window owns it.
  static TTestModule& AddTo(IModuleHost& host)
  {
    auto module = std::make_unique<TTestModule>();
    TTestModule& result = *module;
    host.AddModule(std::move(module));
    return result;
  }
};

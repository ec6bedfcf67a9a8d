#pragma once

#include "app/shell/Module.h"
#include "app/shell/ModuleHost.h"
#include "foundation/settings/Params.h"
#include "foundation/core/ItemType.h"
#include "foundation/ui/SyncForm.h"

#include <QAction>
#include <QWidget>
#include <functional>
#include <memory>

// A module of test hooks, registered with a main window. As passwords (the default) it has the
// view and the entry editor a test fakes, and the new-entry command (InsertPass) that opens the
// editor as the passwords module's does; groups and the rest are not edited. Under another
// number it stands for one of the modules to come (AddStubTo).
class TTestModule : public IModule
{
public:
  explicit TTestModule(int id = Params::mPasswords) : FId(id) {}

  std::function<TSyncForm*(QWidget* parent)> OnCreateView;
  std::function<bool(TUndoStack* undoStack, bool deleted, int64_t itemId, bool modal)> OnEditEntry;
  bool VertGridLines = true;
  // How often the stub's command ran.
  int CommandRuns = 0;

  int ModuleId() const override { return FId; }
  bool EditsItemType(int itemType) const override
  {
    return FId == Params::mPasswords && (itemType == itPassEntry || itemType == itPassGroup);
  }
  TSyncForm* CreateView(QWidget* parent) override { return OnCreateView ? OnCreateView(parent) : nullptr; }
  bool EditItem(int itemType, bool deleted, int64_t itemId, TUndoStack* undoStack, bool modal) override
  {
    return itemType == itPassEntry && OnEditEntry && OnEditEntry(undoStack, deleted, itemId, modal);
  }
  bool HasVertGridLines() const override { return VertGridLines; }

  // Registers a test module with the window; the window owns it.
  static TTestModule& AddTo(IModuleHost& host, int id = Params::mPasswords)
  {
    auto module = std::make_unique<TTestModule>(id);
    TTestModule& result = *module;
    host.AddModule(std::move(module));
    if (id == Params::mPasswords)
    {
      auto* insert = new QAction(host.Window());
      insert->setObjectName("InsertPass");
      QObject::connect(insert, &QAction::triggered, host.Window(), [&host, &result] {
        if (host.Connected() && host.Window()->isEnabled() && result.OnEditEntry)
          result.OnEditEntry(host.ActiveForm() ? host.ActiveForm()->GetUndoStack() : nullptr, false, 0, false);
      });
      host.AddNewItemCommand({insert, 106, QStringLiteral("newpassword"), /*lang*/ 6805});
    }
    return result;
  }

  // A module of another number as the next modules plug in, through the module interface
  // alone: a view of its own (named StubView<id>) and a command of the Tools menu
  // (StubCommand<id>) that counts its runs.
  static TTestModule& AddStubTo(IModuleHost& host, int id)
  {
    TTestModule& module = AddTo(host, id);
    module.OnCreateView = [id](QWidget* parent) {
      auto* view = new TSyncForm(parent);
      view->setObjectName(QStringLiteral("StubView%1").arg(id));
      return view;
    };
    auto* command = new QAction(host.Window());
    command->setObjectName(QStringLiteral("StubCommand%1").arg(id));
    QObject::connect(command, &QAction::triggered, host.Window(), [&module] { ++module.CommandRuns; });
    host.AddToolsCommand(command);
    return module;
  }

private:
  int FId;
};

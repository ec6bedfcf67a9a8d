#include "app/shell/Module.h"
#include "app/shell/ModuleHost.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/SyncForm.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

// A module of the desktop scenarios, in the contacts module's place: a view of its own and one
// command in the Tools menu, both of which say in the program's log what they did. It plugs in
// the way the next modules will, through the module interface alone.
namespace
{
constexpr int ContactsText = /*lang*/ 124;

class TStubView : public TSyncForm
{
public:
  explicit TStubView(QWidget* parent) : TSyncForm(parent)
  {
    setObjectName("StubView");
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(this);
    SetLangTag(caption, ContactsText);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
  }
  void UpdateData() override { LogAdd("Stub view shown"); }
};

class TStubModule : public IModule
{
public:
  explicit TStubModule(IModuleHost& host)
  {
    auto* command = new QAction(host.Window());
    command->setObjectName("StubCommandMI");
    SetLangTag(command, ContactsText);
    QObject::connect(command, &QAction::triggered, host.Window(), [] { LogAdd("Stub command"); });
    host.AddToolsCommand(command);
  }
  int ModuleId() const override { return Params::mContacts; }
  bool EditsItemType(int) const override { return false; }
  TSyncForm* CreateView(QWidget* parent) override { return new TStubView(parent); }
  bool EditItem(int, bool, int64_t, TUndoStack*, bool) override { return false; }
};
}

void InstallStubModule(IModuleHost& host)
{
  host.AddModule(std::make_unique<TStubModule>(host));
}

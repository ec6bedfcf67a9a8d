#include "app/passwords/PassEntryMenu.h"

#include "app/passwords/PassCommands.h"
#include "app/passwords/PassEntryTags.h"
#include "app/passwords/PasswordsForm.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/NodeTree.h"
#include "model/types/PassEntry.h"

#include <QAction>
#include <QMenu>

namespace
{
constexpr int EditText = /*lang*/ 228;
constexpr int DeleteText = /*lang*/ 229;
constexpr int IconText = /*lang*/ 2508;
}

TPassEntryMenu::TPassEntryMenu(TPasswordsForm& Form, TPassCommands& Commands)
  : QObject(&Form), FForm(Form), FCommands(Commands)
{
  setObjectName("PassEntryMenu");
  PassEntryPM = new QMenu(&Form);
  PassEntryPM->setObjectName("PassEntryPM");
  EditMI = PassEntryPM->addAction(GetLangStr(EditText), this, [this] {
    if (OnEdit)
      OnEdit();
  });
  // The commands' own actions carry no captions of their own: the menu shows theirs.
  QAction* DeleteMI = PassEntryPM->addAction(GetLangStr(DeleteText), Commands.Delete, &QAction::trigger);
  PassEntryPM->addSeparator();
  for (QAction* Command : {Commands.CopyUsername, Commands.CopyPassword, Commands.AutoType})
    PassEntryPM->addAction(Command);
  PassEntryPM->addSeparator();
  TagsMI = PassEntryPM->addMenu(Form.EntryTags->TagsSMI);
  QMenu* Icons = PassEntryPM->addMenu(GetLangStr(IconText));
  Icons->addActions({Commands.PickIcon, Commands.FetchFavicon, Commands.RemoveIcon});
  IconMI = Icons->menuAction();
  connect(PassEntryPM, &QMenu::aboutToShow, this, [this, DeleteMI] {
    FCommands.UpdateActions();
    DeleteMI->setEnabled(FCommands.Delete->isEnabled());
    PassEntryPMPopup();
  });
  Form.PassEntriesVT->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Form.PassEntriesVT, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { PassEntryPM->popup(FForm.PassEntriesVT->viewport()->mapToGlobal(Pos)); });
}

void TPassEntryMenu::PassEntryPMPopup()
{
  const TPassEntry* Focused = FForm.GetSelected();
  TagsMI->setVisible(Focused && !Focused->GetReadOnly() && !FForm.GetPassSelection(true).isEmpty());
  IconMI->setVisible(Focused && !FForm.GetPassSelection(false).isEmpty());
}

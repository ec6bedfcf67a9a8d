/*
 * Builds the pop-up menu of the entry list once and opens it where the list asks for it. Its items
 * trigger the actions of TPassCommands or are those actions themselves, so no command is carried
 * out here. Whenever the menu is about to show, the command states are refreshed first, then
 * mirrored in the menu's own items and in what is visible. The constructor reads Form.EntryTags
 * and Form.PassEntriesVT, so both must exist before it runs.
 */
#include "app/passwords/PassEntryMenu.h"

#include "app/passwords/PassCommands.h"
#include "app/passwords/PassEntryTags.h"
#include "app/passwords/PasswordsForm.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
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
  // The edit and delete commands' actions carry no captions of their own: the menu shows its own.
  EditMI = PassEntryPM->addAction(QString(), Commands.Edit, &QAction::trigger);
  SetLangTag(EditMI, EditText);
  QAction* DeleteMI = PassEntryPM->addAction(QString(), Commands.Delete, &QAction::trigger);
  SetLangTag(DeleteMI, DeleteText);
  PassEntryPM->addSeparator();
  for (QAction* Command : {Commands.Cut, Commands.Copy, Commands.Paste})
    PassEntryPM->addAction(Command);
  PassEntryPM->addSeparator();
  for (QAction* Command : {Commands.CopyUsername, Commands.CopyPassword, Commands.AutoType})
    PassEntryPM->addAction(Command);
  PassEntryPM->addSeparator();
  TagsMI = PassEntryPM->addMenu(Form.EntryTags->TagsSMI);
  QMenu* Icons = PassEntryPM->addMenu(QString());
  SetLangTag(Icons->menuAction(), IconText);
  Icons->addActions({Commands.PickIcon, Commands.FetchFavicon, Commands.RemoveIcon});
  IconMI = Icons->menuAction();
  PassEntryPM->addSeparator();
  PassEntryPM->addAction(Commands.Prop);
  connect(PassEntryPM, &QMenu::aboutToShow, this, [this, DeleteMI] {
    // The refresh has to come first: the two lines below copy the enabled state of the commands
    // and would otherwise show an outdated one.
    FCommands.UpdateActions();
    EditMI->setEnabled(FCommands.Edit->isEnabled());
    DeleteMI->setEnabled(FCommands.Delete->isEnabled());
    PassEntryPMPopup();
  });
  Form.PassEntriesVT->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this position in viewport coordinates, so the viewport maps it to the
  // screen.
  connect(Form.PassEntriesVT, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { PassEntryPM->popup(FForm.PassEntriesVT->viewport()->mapToGlobal(Pos)); });
}

void TPassEntryMenu::PassEntryPMPopup()
{
  // Selections are comma lists of IDs: "12" has no comma and leaves Properties visible, "12,15"
  // has one and hides it. An empty list has no comma either, hence the separate test for it.
  const TPassEntry* Focused = FForm.GetSelected();
  TagsMI->setVisible(Focused && !Focused->GetReadOnly() && !FForm.GetPassSelection(true).isEmpty());
  IconMI->setVisible(Focused && !FForm.GetPassSelection(false).isEmpty());
  // Properties only with exactly one selected row.
  FCommands.Prop->setVisible(Focused && FForm.GetPassSelection(false).count(u',') == 0 &&
                             !FForm.GetPassSelection(false).isEmpty());
}

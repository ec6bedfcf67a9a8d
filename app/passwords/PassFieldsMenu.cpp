/*
 * Builds the header menu of the entry table and keeps it in step with the view. The column items
 * are thrown away and made anew each time the menu opens, and the submenu for applying columns is
 * refilled each time it opens. The work itself is left to the form, which gets field IDs or group
 * IDs; only the automatic width option is switched here.
 */
#include "app/passwords/PassFieldsMenu.h"

#include "app/passwords/PasswordsForm.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"
#include "model/views/PassGroupView.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

namespace
{
constexpr int ResetText = /*lang*/ 57;
constexpr int CustomizeText = /*lang*/ 1762;
constexpr int ApplyToText = /*lang*/ 1771;
constexpr int AllGroupsText = /*lang*/ 1772;
constexpr int AllEntriesText = /*lang*/ 6801;
constexpr int KeepWidthsText = /*lang*/ 1774;
constexpr int32_t RetiredField = 804;
// Name of the property that marks the column items, so a refresh can tell them from the fixed
// ones.
const char* const ColumnItem = "ColumnItem";
}

TPassFieldsMenu::TPassFieldsMenu(TPasswordsForm& Form) : QObject(&Form), FForm(Form)
{
  setObjectName("PassFieldsMenu");
  FieldsPM = new QMenu(&Form);
  FieldsPM->setObjectName("FieldsPM");
  // Column items are inserted before this separator, which keeps them on top and in column order.
  FColumnsEnd = FieldsPM->addSeparator();
  FieldsResetMI = FieldsPM->addAction(QString(), this, [this] { FForm.ResetColumns(); });
  FieldsResetMI->setObjectName("FieldsResetMI");
  SetLangTag(FieldsResetMI, ResetText);
  PassCustMI = FieldsPM->addAction(QString(), this, [this] { FForm.CustomizeColumns(); });
  PassCustMI->setObjectName("PassCustMI");
  SetLangTag(PassCustMI, CustomizeText);
  ApplyColumnsToSMI = FieldsPM->addMenu(QString());
  ApplyColumnsToSMI->setObjectName("ApplyColumnsToSMI");
  SetLangTag(ApplyColumnsToSMI->menuAction(), ApplyToText);
  connect(ApplyColumnsToSMI, &QMenu::aboutToShow, this, [this] { FillApplyMenu(); });
  // The item means the opposite of the option: checked stands for AutoResizeColumns off. Turning
  // the option on calls ColumnsChanged at once; turning it off leaves the widths alone.
  FieldsPreventMI = FieldsPM->addAction(QString(), this, [this] {
    Params::Options.AutoResizeColumns = !Params::Options.AutoResizeColumns;
    if (Params::Options.AutoResizeColumns)
      FForm.ColumnsChanged();
  });
  FieldsPreventMI->setObjectName("FieldsPreventMI");
  FieldsPreventMI->setCheckable(true);
  SetLangTag(FieldsPreventMI, KeepWidthsText);
  connect(FieldsPM, &QMenu::aboutToShow, this, [this] { FieldsPMPopup(); });
  QHeaderView* Header = Form.PassEntriesVT->header();
  Header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Header, &QWidget::customContextMenuRequested, this,
          [this, Header](const QPoint& Pos) { FieldsPM->popup(Header->mapToGlobal(Pos)); });
}

void TPassFieldsMenu::FieldsPMPopup()
{
  // The loop runs over a copy of the action list, so deleting items is allowed; a deleted action
  // also leaves the menu.
  for (QAction* Item : FieldsPM->actions())
    if (Item->property(ColumnItem).isValid())
      delete Item;
  TPassEntryView& View = FForm.PassView();
  for (int Column = 0; Column < View.GetColumnCount(); ++Column)
  {
    const int32_t idField = View.GetFieldID(Column);
    if (idField == RetiredField)
      continue;
    auto* Item = new QAction(View.GetFieldName(idField), FieldsPM);
    Item->setProperty(ColumnItem, idField);
    Item->setCheckable(true);
    Item->setChecked(View.GetColumnVisible(Column));
    // The handler keeps the field ID, not the column number, and listens to triggered, which
    // setChecked above does not send.
    connect(Item, &QAction::triggered, this,
            [this, idField](bool Checked) { FForm.SetColumnShown(idField, Checked); });
    FieldsPM->insertAction(FColumnsEnd, Item);
  }
  // With two top nodes and no group the submenu is hidden; a third node or a single group is
  // enough to show it.
  ApplyColumnsToSMI->menuAction()->setVisible(FForm.GroupsVT->Model().Root().Children.size() > 2 ||
                                              FForm.GrView().GetGroups().Count() > 0);
  FieldsPreventMI->setChecked(!Params::Options.AutoResizeColumns);
}

void TPassFieldsMenu::FillApplyMenu()
{
  // ApplyColumnsTo takes a group ID or one of two special values: -1 for all groups and 0 for all
  // entries.
  ApplyColumnsToSMI->clear();
  ApplyColumnsToSMI->addAction(GetLangStr(AllGroupsText), this, [this] { FForm.ApplyColumnsTo(-1); })
    ->setObjectName("AllGroupsMI");
  ApplyColumnsToSMI->addSeparator();
  const TPassGroup* Focused = FForm.GetSelectedGroup();
  // The entry for all entries appears only while a group is focused; the loop below likewise
  // leaves out the focused group, whose columns are the source.
  if (Focused)
    ApplyColumnsToSMI->addAction(GetLangStr(AllEntriesText), this, [this] { FForm.ApplyColumnsTo(0); });
  TPassGroupList& Groups = FForm.GrView().GetGroups();
  for (int I = 0; I < Groups.Count(); ++I)
  {
    TPassGroup* Group = Groups.Items(I);
    if (Group == Focused)
      continue;
    // The action keeps the ID and not the group pointer, because it lives until the next refill
    // and the group may be gone by then.
    const int64_t ID = Group->FidItem;
    ApplyColumnsToSMI->addAction(Group->FSubject, this, [this, ID] { FForm.ApplyColumnsTo(ID); });
  }
}

/*
 * Exercises the column menu of the entry list: showing and hiding columns, resetting, copying the
 * layout to groups, the resize switch and the column chooser. Two layouts are stored, one for the
 * all-entries node under parent 0 and one for a group. Each test acts through the menu, then
 * compares the visible header with the layout reloaded from the database. The items are rebuilt at
 * each popup, so they have to be fetched again after one.
 */
#include "app/passwords/PassFieldsMenu.h"

#include "DialogDriver.h"
#include "PassFormFixture.h"
#include "relations/columns/CustomizeDialog.h"
#include "foundation/settings/LangStr.h"
#include "model/types/PassGroupList.h"

#include <QAction>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>

using namespace ZelkTest;

namespace
{
class PassFieldsMenuTest : public PassFormFixture
{
protected:
  // The group and its columns are stored before the form opens. The form then shows the
  // all-entries node, which is the layout the menu changes.
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());  // English, as the screenshots show it
    TPassGroupList Groups(DB());
    TPassGroup* Group = Groups.AddNew();
    Group->SetTitle("Work");
    Group->Store(false);
    // The id is read once the group is stored, as the fixture does for entries.
    idGroup = Group->FidItem;
    // The group has columns of its own.
    TPassEntryView Own(DB());
    Own.Load(idGroup);
    // One pixel more on each column makes the layout differ, so that the group has a stored layout
    // that does not follow the one for all entries.
    for (int Column = 0; Column < Own.GetColumnCount(); ++Column)
      Own.SetColumnWidth(Column, Own.GetColumnWidth(Column) + 1);
    Own.Store();
    Open(false);
    Menu = new TPassFieldsMenu(*Form);
  }
  // Items carry their field number in a property. An item without it reads as 0, so 0 must not be
  // asked for.
  QAction* ColumnItem(int32_t idField)
  {
    Menu->FieldsPMPopup();
    for (QAction* Item : Menu->FieldsPM->actions())
      if (Item->property("ColumnItem").toInt() == idField)
        return Item;
    return nullptr;
  }
  // Whether the stored layout of the group (0: all entries) shows the field's column.
  bool StoredShown(int64_t idParent, int32_t idField)
  {
    // A view loaded afresh shows what was stored, not what the form holds in memory.
    TPassEntryView View(DB());
    View.Load(idParent);
    return View.GetColumnVisible(View.FindFieldColumn(idField));
  }

  TPassFieldsMenu* Menu = nullptr;
  int64_t idGroup = 0;
};
}

// A column item hides and shows its column and keeps that; reset brings the default layout back.
TEST_F(PassFieldsMenuTest, ColumnItemsShowAndHideColumnsAndResetBringsTheDefaultBack)
{
  EXPECT_EQ(ColumnItem(804), nullptr) << "the retired field has no item";
  QAction* User = ColumnItem(PassField::UserName);  // the items are made anew at each popup
  ASSERT_TRUE(User);
  EXPECT_TRUE(User->isChecked());
  User->trigger();
  // Header sections are numbered by column, not by field, so the field's column is looked up
  // first.
  const int Column = Form->PassView().FindFieldColumn(PassField::UserName);
  EXPECT_TRUE(Form->PassEntriesVT->header()->isSectionHidden(Column));
  EXPECT_FALSE(StoredShown(0, PassField::UserName));
  // This popup makes new items; User from the earlier one must not be used any more.
  EXPECT_FALSE(ColumnItem(PassField::UserName)->isChecked());

  Menu->FieldsResetMI->trigger();
  // The column is looked up again, since a reset may also change the order.
  EXPECT_FALSE(Form->PassEntriesVT->header()->isSectionHidden(Form->PassView().FindFieldColumn(PassField::UserName)));
  EXPECT_TRUE(StoredShown(0, PassField::UserName));
  Menu->FieldsPM->popup(Form->PassEntriesVT->mapToGlobal(QPoint(20, 10)));
  Menu->FieldsPM->grab().save(ArtifactPath("passwords-column-menu.png"));
  Menu->FieldsPM->close();
}

// The columns of the all-entries node go to every group on request, and the resize switch
// toggles the setting.
TEST_F(PassFieldsMenuTest, TheColumnsGoToTheOtherGroupsAndTheResizeSwitchToggles)
{
  ColumnItem(PassField::URL)->trigger();
  // Hiding URL for all entries must leave the group alone until the layout is applied to it.
  ASSERT_TRUE(StoredShown(idGroup, PassField::URL));
  Menu->FieldsPMPopup();
  EXPECT_TRUE(Menu->ApplyColumnsToSMI->menuAction()->isVisible());
  // The submenu gets its items when it is about to show, so the search by object name comes after
  // the signal.
  emit Menu->ApplyColumnsToSMI->aboutToShow();
  QAction* All = Menu->ApplyColumnsToSMI->findChild<QAction*>("AllGroupsMI");
  ASSERT_TRUE(All);
  All->trigger();
  EXPECT_FALSE(StoredShown(idGroup, PassField::URL));

  const bool Before = Params::Options.AutoResizeColumns;
  Menu->FieldsPMPopup();
  // The item is the setting turned round: with automatic resizing on it is unchecked, and a click
  // switches resizing off.
  EXPECT_EQ(Menu->FieldsPreventMI->isChecked(), !Before);
  Menu->FieldsPreventMI->trigger();
  EXPECT_EQ(Params::Options.AutoResizeColumns, !Before);
  // The setting is global, so the value found at the start is put back.
  Params::Options.AutoResizeColumns = Before;
}

// The column chooser changes the group's columns on OK only.
TEST_F(PassFieldsMenuTest, TheColumnChooserHidesAColumnOnOKAndCancelKeepsTheOrder)
{
  auto columnOrder = [this] {
    QList<int32_t> ids;
    for (int Column = 0; Column < Form->PassView().GetColumnCount(); ++Column)
      ids << Form->PassView().GetFieldID(Column);
    return ids;
  };
  const QList<int32_t> Before = columnOrder();
  WhenShown<TCustomizeDialog>([](TCustomizeDialog* Dialog) {
    // Moving the third row up changes the order inside the dialog, so an unchanged order
    // afterwards proves that Cancel dropped it.
    Dialog->EnabledFieldsLB->setCurrentRow(2);
    Dialog->UpBtnClick();
    Dialog->reject();
  });
  Menu->PassCustMI->trigger();
  EXPECT_EQ(columnOrder(), Before);

  WhenShown<TCustomizeDialog>([](TCustomizeDialog* Dialog) {
    const int Row = TCustomizeDialog::RowIDs(Dialog->EnabledFieldsLB).indexOf(PassField::UserName);
    ASSERT_GE(Row, 0);
    // Exclude works on the selected rows, so any earlier selection is cleared to leave UserName
    // alone.
    Dialog->EnabledFieldsLB->clearSelection();
    Dialog->EnabledFieldsLB->item(Row)->setSelected(true);
    Dialog->ExcludeBtnClick();
    Dialog->OKBtn->click();
  });
  Menu->PassCustMI->trigger();
  EXPECT_TRUE(Form->PassEntriesVT->header()->isSectionHidden(Form->PassView().FindFieldColumn(PassField::UserName)));
  EXPECT_FALSE(StoredShown(0, PassField::UserName));
}

/*
 * Drives the column set of the mixed list against a vault database, from the editor's button
 * handlers down to the rows that remain stored. The editor tests build a dialog over the field
 * list, pass it to Prepare, call the handlers, and let Apply write the result. Results are read
 * twice where it matters: from the view in memory and from FieldEditView through SQL.
 * CustomizeClick runs the same path with its own dialog, and the header menu changes the field
 * list without a dialog.
 */
#include "relations/columns/AllItemsColumnSet.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/views/Field.h"
#include "model/views/SearchView.h"
#include "relations/columns/AllItemsColumns.h"
#include "relations/columns/CustomizeDialog.h"

using namespace ZelkTest;

// The column set of the related-items panel's mixed list: the editor's reset, cancel and added
// module columns as the FIELDS rows show them, and the header menu that keeps one column.
namespace
{
// Member order matters: C++ constructs FVault before FColumns and FColumns before FSet, as each
// takes a reference into the one before, and destroys them in reverse.
class AllItemsColumnSetTest : public ::testing::Test
{
protected:
  // "id:visible:width:index" of the panel's stored rows, by position.
  QStringList StoredRows()
  {
    QStringList rows;
    // The table and parent ids are literals here, so they have to match the view FColumns loads
    // for LinksPanelParent. The reset test asserts that rows exist before it expects them gone,
    // which catches a mismatch.
    TSQL& sql = FVault.DB().ExecReadSQL(
      "select idField,Visible,Width,FieldIndex from FieldEditView where idTable=10 and idParent=-2 order by FieldIndex");
    for (; !sql.Eof(); sql.Next())
      rows << QString("%1:%2:%3:%4")
                .arg(sql.Fields(0).AsInteger())
                .arg(sql.Fields(1).AsInteger())
                .arg(sql.Fields(2).AsInteger())
                .arg(sql.Fields(3).AsInteger());
    sql.Close();
    return rows;
  }
  // The panel's set with the creation column hidden and the tags column shown, stored.
  void StoreOwnSet()
  {
    TSearchView& view = FColumns.GetAllItemsView();
    view.GetFields().FindField(1003)->SetVisible(false);
    // The tags column is optional here, while 1003 is dereferenced directly and so has to be in
    // the loaded set.
    if (TField* tags = view.GetFields().FindField(1010))
      tags->SetVisible(true);
    view.Store();
  }

  TTestLanguage FLanguage{{10, 11, 57, 350, 352, 353, 8524, 8528, 8536}};
  TScopedAccessState FAccess;
  TTestClock FClock;
  TModelTestVault FVault;
  TAllItemsColumns FColumns{FVault.DB(), TView::LinksPanelParent};
  TAllItemsColumnSet FSet{FColumns};
};

TEST_F(AllItemsColumnSetTest, AnAddedColumnGetsItsDefaultWidth)
{
  // Pairs of column id and expected width. The id is streamed into the failure text because the
  // loop has no other trace of which pair failed.
  const std::pair<int32_t, int32_t> cases[] = {{1001, 28}, {1002, 200}, {2905, 120}, {2304, 110}, {1005, 90},
                                               {2115, 80}, {2407, 70},  {2419, 60},  {2809, 48},  {2906, 100}};
  for (auto [id, width] : cases)
    EXPECT_EQ(TAllItemsColumnSet::DefaultWidth(id), width) << id;
}

TEST_F(AllItemsColumnSetTest, ResetAndOKDropTheOwnersRowsAndApplyTheShownList)
{
  // Rows must exist first, or the later check that they are gone would prove nothing.
  StoreOwnSet();
  ASSERT_FALSE(StoredRows().isEmpty());
  // The view argument is null, so the test leaves writing the result to FSet.Apply.
  TCustomizeDialog dialog(nullptr, FColumns.GetAllItemsView().GetFields(), nullptr, false);
  FSet.Prepare(dialog);
  dialog.ResetToDefBtnClick();
  EXPECT_EQ(TCustomizeDialog::RowIDs(dialog.EnabledFieldsLB), (QList<int32_t>{1001, 1002, 1003, 1004, 1005}));
  EXPECT_FALSE(TCustomizeDialog::RowIDs(dialog.DisabledFieldsLB).contains(1002));
  EXPECT_TRUE(TCustomizeDialog::RowIDs(dialog.DisabledFieldsLB).contains(1006));
  FSet.Apply(dialog);
  EXPECT_TRUE(StoredRows().isEmpty()) << "the shown list is the default set: no row of the owner is left";
  // A second view loaded from the database shows what a later session would get: with no stored
  // rows, the load falls back to the five default columns.
  TSearchView fresh(FVault.DB());
  fresh.Load(TView::LinksPanelParent);
  QList<int32_t> visible;
  for (int i = 0; i < fresh.GetFields().Count(); ++i)
    if (fresh.GetFields().Get(i)->GetVisible())
      visible << fresh.GetFields().Get(i)->FidField;
  EXPECT_EQ(visible, (QList<int32_t>{1001, 1002, 1003, 1004, 1005}));
}

TEST_F(AllItemsColumnSetTest, CancelLeavesTheStoredRowsAsTheyWere)
{
  StoreOwnSet();
  const QStringList before = StoredRows();
  // The handler is registered before CustomizeClick because that call does not return until the
  // dialog closes. Reset and hide-all come first, so that cancelling has changes to discard.
  WhenShown<TCustomizeDialog>([](TCustomizeDialog* dialog) {
    dialog->ResetToDefBtnClick();
    dialog->ExAllBtnClick();
    dialog->reject();
  });
  EXPECT_FALSE(FSet.CustomizeClick(nullptr));
  EXPECT_EQ(StoredRows(), before);
}

TEST_F(AllItemsColumnSetTest, APasswordsColumnJoinsWithItsDefaultWidth)
{
  TCustomizeDialog dialog(nullptr, FColumns.GetAllItemsView().GetFields(), nullptr, false);
  FSet.Prepare(dialog);
  // The module is picked by its item data, not by its row. Its columns carry shifted ids, such as
  // 805 + 2100 = 2905, while the title 801 maps to the common 1002 and so is not offered as 2901.
  FSet.ModuleCB->setCurrentIndex(FSet.ModuleCB->findData(6));
  const QList<int32_t> offered = TCustomizeDialog::RowIDs(dialog.DisabledFieldsLB);
  ASSERT_TRUE(offered.contains(2905));
  EXPECT_FALSE(offered.contains(2901)) << "the title is the subject column";
  // RowIDs follows the row order, so the position of an id in it is also the row number, as long
  // as nothing has moved since it was read.
  dialog.DisabledFieldsLB->item(offered.indexOf(2905))->setSelected(true);
  dialog.IncludeBtnClick();
  EXPECT_FALSE(TCustomizeDialog::RowIDs(dialog.DisabledFieldsLB).contains(2905));
  FSet.Apply(dialog);
  const TField* url = FColumns.GetAllItemsView().GetFields().FindField(2905);
  ASSERT_NE(url, nullptr);
  EXPECT_TRUE(url->GetVisible());
  EXPECT_EQ(url->GetWidth(), 120);
  // Visible is 1 and the width 120; the text stops at the colon because the column's position is
  // not part of this check.
  EXPECT_TRUE(StoredRows().join(',').contains("2905:1:120:"));
}

TEST_F(AllItemsColumnSetTest, TheHeaderMenuKeepsTheLastVisibleColumn)
{
  TFieldList& fields = FColumns.GetAllItemsView().GetFields();
  for (int i = 0; i < fields.Count(); ++i)
    fields.Get(i)->SetVisible(fields.Get(i)->FidField == 1002);
  QMenu menu;
  FSet.ResFieldsPMPopup(menu, nullptr);
  int enabledChecked = 0;
  int disabled = 0;
  for (QAction* item : menu.actions())
    if (item->isCheckable())
    {
      // The booleans add up as 0 or 1. With 1002 alone visible, its entry is checked but disabled,
      // giving 0 enabled checked entries and 1 disabled one; the hidden columns stay enabled so
      // they can be shown.
      enabledChecked += item->isChecked() && item->isEnabled();
      disabled += !item->isEnabled();
    }
  EXPECT_EQ(enabledChecked, 0);
  EXPECT_EQ(disabled, 1);

  // The click handler takes an index in the field list, not a field id. Showing 1003 makes two
  // visible columns.
  FSet.ResFieldsPMClick(fields.IndexOfField(1003));
  // The same menu is filled again; the loop below would still meet the disabled entry if the
  // earlier state were kept.
  FSet.ResFieldsPMPopup(menu, nullptr);
  for (QAction* item : menu.actions())
    EXPECT_TRUE(item->isEnabled()) << "two visible columns: either may go";
}

TEST_F(AllItemsColumnSetTest, Screenshot)
{
  TCustomizeDialog dialog(nullptr, FColumns.GetAllItemsView().GetFields(), nullptr, false);
  FSet.Prepare(dialog);
  FSet.ModuleCB->setCurrentIndex(FSet.ModuleCB->findData(6));
  dialog.show();
  QApplication::processEvents();
  const qreal scale = dialog.devicePixelRatioF();
  EXPECT_TRUE(dialog.grab().save(
    ArtifactPath(scale == 1 ? QString("column-set-editor.png") : QString("column-set-editor@%1x.png").arg(scale))));
}
}  // namespace

/*
 * Runs the column chooser over a password view loaded for one group and checks both what the
 * dialog shows and what it leaves behind. The dialog works on its own two row lists; the caller's
 * field list changes on OK or WriteBack, and Cancel drops the changes. Tests call the button
 * handlers directly and then compare row ids. The stored result is read by a separate program,
 * which needs the vault's own connection closed first.
 */
#include "relations/columns/CustomizeDialog.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "FirebirdTools.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "model/views/Field.h"
#include "model/views/PassEntryView.h"

using namespace ZelkTest;

// The column chooser over the password list's columns: which buttons it allows, the rows the
// moves select, and what OK and Cancel leave in the view and in the vault's FIELDS rows.
namespace
{
// The parent id under which the view loads its columns and StoredRows looks for them; the two must
// agree.
constexpr int64_t Group = 12;

// FVault is declared before FView because the view is built on its database and must be destroyed
// first.
class CustomizeDialogTest : public ::testing::Test
{
protected:
  CustomizeDialogTest() : FView(FVault.DB()) { FView.Load(Group); }

  std::unique_ptr<TCustomizeDialog> Show()
  {
    // The dialog is shown without a modal loop, so the test keeps control and can call its
    // handlers in turn.
    auto dialog = std::make_unique<TCustomizeDialog>(nullptr, FView.GetFields(), &FView, false);
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }
  QList<int32_t> Order()
  {
    QList<int32_t> ids;
    for (int i = 0; i < FView.GetFields().Count(); ++i)
      ids << FView.GetFields().Get(i)->FidField;
    return ids;
  }
  // "id:FieldIndex:Width:Visible" of the stored rows of the group, by field id, through isql-fb.
  QStringList StoredRows()
  {
    // The rows are read by another process from the file, so this connection is closed first. Call
    // this last in a test, after the dialog is gone, since the view uses the same database.
    FVault.DB().Close();
    QStringList rows;
    for (QString row : IsqlRows(FVault.FileName(),
                                QString("select idField, FieldIndex, Width, Visible from FIELDS where idParent=%1 "
                                        "and idTable=%2 order by idField;")
                                  .arg(Group)
                                  .arg(FView.GetidView())))
      rows << row.simplified().replace(' ', ':');
    // The padding between the columns shrinks to single spaces, which then become colons, so a row
    // reads like "801:0:33:1".
    return rows;
  }

  TTestLanguage FLanguage{10, 11, 57, 350, 352, 353};
  TTestClock FClock;
  TModelTestVault FVault;
  TPassEntryView FView;
};

TEST_F(CustomizeDialogTest, WithEveryColumnHiddenOKIsDisabled)
{
  auto dialog = Show();
  EXPECT_TRUE(dialog->OKBtn->isEnabled());
  dialog->ExAllBtnClick();
  EXPECT_EQ(dialog->EnabledFieldsLB->count(), 0);
  // At least one column has to stay visible, so an empty shown list blocks OK.
  EXPECT_FALSE(dialog->OKBtn->isEnabled());
  EXPECT_FALSE(dialog->ExcludeBtn->isEnabled());
  dialog->IncAllBtnClick();
  EXPECT_TRUE(dialog->OKBtn->isEnabled());
  EXPECT_EQ(dialog->DisabledFieldsLB->count(), 0);
}

TEST_F(CustomizeDialogTest, IncludeWithNothingSelectedMovesNothingAndSelectsTheFirstRows)
{
  FView.GetFields().Get(1)->SetVisible(false);
  for (int i = 0; i < FView.GetFields().Count(); ++i)
    FView.GetFields().Get(i)->FName = QString("Column %1").arg(FView.GetFields().Get(i)->FidField);
  FView.GetFields().Get(2)->SetVisible(false);
  auto dialog = Show();
  const auto hidden = TCustomizeDialog::RowIDs(dialog->DisabledFieldsLB);
  const auto shown = TCustomizeDialog::RowIDs(dialog->EnabledFieldsLB);
  // Drops any selection made on opening, so that the first click really has nothing to move.
  dialog->DisabledFieldsLB->clearSelection();
  dialog->IncludeBtnClick();
  EXPECT_EQ(TCustomizeDialog::RowIDs(dialog->DisabledFieldsLB), hidden);
  EXPECT_EQ(TCustomizeDialog::RowIDs(dialog->EnabledFieldsLB), shown);
  EXPECT_TRUE(dialog->DisabledFieldsLB->item(0)->isSelected());
  // The shown list gets its last row selected, for example row 4 of five.
  EXPECT_EQ(TCustomizeDialog::GetFirstSelection(dialog->EnabledFieldsLB), shown.size() - 1)
    << "clamped to the last shown row";

  // The empty click left the first hidden row selected, so this second one moves it. With five
  // columns shown before, it lands at row 5 and stays selected.
  dialog->IncludeBtnClick();
  EXPECT_EQ(TCustomizeDialog::RowIDs(dialog->EnabledFieldsLB).last(), hidden.first());
  EXPECT_TRUE(dialog->EnabledFieldsLB->item(shown.size())->isSelected()) << "the moved row";
}

TEST_F(CustomizeDialogTest, UpAndDownFollowTheSelectedRows)
{
  auto dialog = Show();
  QListWidget* shown = dialog->EnabledFieldsLB;
  // With fewer than three rows, row 1 would be the last row and not a middle one.
  ASSERT_GE(shown->count(), 3);
  struct TCase
  {
    const char* name;
    QList<int> rows;
    bool up;
    bool down;
  };
  // A button is enabled when at least one selected row can move that way. With the first and last
  // rows selected, the last can go up and the first can go down, so both are enabled.
  const TCase cases[] = {
    {"first alone", {0}, false, true},
    {"last alone", {shown->count() - 1}, true, false},
    {"first and last", {0, shown->count() - 1}, true, true},
    {"a middle row", {1}, true, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    shown->clearSelection();
    for (int row : c.rows)
      shown->item(row)->setSelected(true);
    dialog->UpdateButtons();
    EXPECT_EQ(dialog->UpBtn->isEnabled(), c.up);
    EXPECT_EQ(dialog->DownBtn->isEnabled(), c.down);
  }
}

TEST_F(CustomizeDialogTest, UpThenOKRewritesTheOrderAndCancelLeavesEverythingAsItWas)
{
  // Storing first gives a clean starting point, so the modified flag checked after the cancel can
  // be set by nothing but the dialog.
  FView.Store();
  const QList<int32_t> before = Order();
  {
    auto dialog = Show();
    dialog->EnabledFieldsLB->clearSelection();
    dialog->EnabledFieldsLB->setCurrentRow(2);
    dialog->UpBtnClick();
    // Row 2 moves up to row 1, which is visible in the dialog's list before anything reaches the
    // view.
    EXPECT_EQ(TCustomizeDialog::RowIDs(dialog->EnabledFieldsLB)[1], before[2]);
    dialog->reject();
  }
  EXPECT_EQ(Order(), before) << "the caller's list keeps its order";
  EXPECT_FALSE(FView.GetFields().GetModified());

  auto dialog = Show();
  dialog->EnabledFieldsLB->clearSelection();
  dialog->EnabledFieldsLB->setCurrentRow(2);
  dialog->UpBtnClick();
  // The shown columns in their new order, then the hidden ones in theirs.
  QList<int32_t> expected = TCustomizeDialog::RowIDs(dialog->EnabledFieldsLB);
  // The two rows have swapped places: the old third column is now second and the old second is
  // third.
  ASSERT_EQ(expected[1], before[2]);
  ASSERT_EQ(expected[2], before[1]);
  for (int32_t id : before)
    if (!expected.contains(id))
      expected << id;
  // Clicks the real button, so its connection to the handler that writes and stores is tested too.
  dialog->OKBtn->click();
  EXPECT_EQ(Order(), expected);
  // The dialog refers to the view, so it is destroyed before StoredRows closes the database.
  dialog.reset();

  const QStringList rows = StoredRows();
  ASSERT_FALSE(rows.isEmpty());
  for (const QString& row : rows)
  {
    const QStringList parts = row.split(':');
    const int32_t id = parts[0].toInt();
    // FieldIndex counts from 0 through the whole order, hidden columns included. The moved column
    // is stored with 1 and the one it passed with 2.
    EXPECT_EQ(parts[1].toInt(), expected.indexOf(id)) << row.toStdString();
  }
}

TEST_F(CustomizeDialogTest, ResetThenOKTakesTheDefaultWidthsOfTheFieldsItHolds)
{
  // A width given to all columns beforehand, so that the defaults found afterwards must come from
  // the reset.
  for (int i = 0; i < FView.GetFields().Count(); ++i)
    FView.GetFields().Get(i)->SetWidth(33);
  // A field outside the default set, to show what a reset does with columns it does not cover.
  TField* own = FView.GetFields().AddNew();
  own->FidField = 10099;
  own->SetWidth(77);
  TPassEntryView defaults(FVault.DB());
  defaults.Load(TView::FactoryLayoutParent);

  auto dialog = Show();
  dialog->ResetToDefBtnClick();
  // After the reset the two lists together hold just the default fields, so 10099 appears in
  // neither.
  EXPECT_EQ(TCustomizeDialog::RowIDs(dialog->EnabledFieldsLB).size() +
              TCustomizeDialog::RowIDs(dialog->DisabledFieldsLB).size(),
            defaults.GetFields().Count());
  // Called directly, as the check concerns the field list and not the stored rows.
  dialog->WriteBack();
  for (int i = 0; i < defaults.GetFields().Count(); ++i)
  {
    const TField* byDefault = defaults.GetFields().Get(i);
    SCOPED_TRACE(byDefault->FidField);
    EXPECT_EQ(FView.GetFields().FindField(byDefault->FidField)->GetWidth(), byDefault->GetWidth());
  }
  // A field the dialog no longer lists is kept, with its width, but becomes hidden.
  EXPECT_EQ(FView.GetFields().FindField(10099)->GetWidth(), 77) << "not in the default set";
  EXPECT_FALSE(FView.GetFields().FindField(10099)->GetVisible()) << "after the shown ones";
}

TEST_F(CustomizeDialogTest, Screenshot)
{
  for (int i = 0; i < FView.GetFields().Count(); ++i)
    FView.GetFields().Get(i)->FName = QString("Column %1").arg(FView.GetFields().Get(i)->FidField);
  // One hidden column, so that both lists have a row in the picture.
  FView.GetFields().Get(2)->SetVisible(false);
  auto dialog = Show();
  const qreal scale = dialog->devicePixelRatioF();
  EXPECT_TRUE(dialog->grab().save(
    ArtifactPath(scale == 1 ? QString("column-chooser.png") : QString("column-chooser@%1x.png").arg(scale))));
}
}  // namespace

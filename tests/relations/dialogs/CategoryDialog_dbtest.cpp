/*
 * Drives TCategoryDialog without a user, over plain string lists and over the categories of a test
 * vault. A test fills the dialog's public fields, shows it, changes rows through the tree widget
 * or the button handlers, and reads the answer back from the same fields after OK. FidCategory
 * carries the ticked row both ways: an index in the two list modes, a category id in category
 * mode, and -1 for none. The vault tests extend the list fixture and also count database rows, to
 * see what was written and when.
 */
#include "relations/dialogs/CategoryDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "FirebirdTools.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/Category.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

using namespace ZelkTest;

// The list editor in its three uses: the answer is the ticked row, and nothing reaches the caller
// or the vault before OK.
namespace
{
constexpr int NameColumn = 2;

TEST(CorrectStringTest, KeepsWhatAHeaderNameMayHold)
{
  // Each blank becomes a hyphen of its own, so two blanks give "a--b" and are not merged. The "!",
  // "_", ":" and the non-ASCII letter are dropped, which leaves "xy" of the last case.
  const std::pair<const char*, const char*> cases[] = {
    {"X Mailer 2!", "X-Mailer-2"},
    {"", ""},
    {"Reply-To", "Reply-To"},
    {"a  b", "a--b"},
    {"\xC3\x84_x:y", "xy"},
  };
  for (const auto& [typed, stored] : cases)
    EXPECT_EQ(CorrectString(QString::fromUtf8(typed)), stored) << typed;
}

class CategoryDialogTest : public ::testing::Test
{
protected:
  // The dialog shown over a string list, with the entry at index ticked.
  std::unique_ptr<TCategoryDialog> ShowList(TCategoryDialog::TMode mode, const QStringList& list, int index)
  {
    // The list and the index go in after construction but before show(), so the rows must be built
    // from these fields no earlier than that.
    auto dialog = std::make_unique<TCategoryDialog>(nullptr, mode);
    (mode == TCategoryDialog::cmLocations ? dialog->FLocations : dialog->FMailHeaders) = list;
    dialog->FidCategory = index;
    dialog->show();
    // The editor opens once the window is active, as under a window manager.
    dialog->activateWindow();
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a pointer.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QApplication::processEvents();
    return dialog;
  }
  static QTreeWidgetItem* Row(TCategoryDialog& dialog, int i) { return dialog.CategoriesVT->topLevelItem(i); }

  // The delete test relies on these ids reading as "T" plus the number, such as "T2014" for 2014.
  TTestLanguage FLanguage{10, 11, 12, 13, 43, 44, 2000, 2002, 2013, 2014, 6463};
  TTestPrompt FPrompt;
};

TEST_F(CategoryDialogTest, AnEmptyHeaderListStartsWithOneTickedRowInEditAndOKWaitsForAName)
{
  auto dialog = ShowList(TCategoryDialog::cmMailHeaders, {}, -1);
  ASSERT_EQ(dialog->CategoriesVT->topLevelItemCount(), 1);
  EXPECT_EQ(Row(*dialog, 0)->checkState(0), Qt::Checked);
  // An item view's editor is a child widget of the view, so it can be found by type while the edit
  // is open.
  auto* editor = dialog->CategoriesVT->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr) << "the new row is in edit";
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(dialog->OKBtn->isEnabled());
  EXPECT_TRUE(dialog->MoveUpBtn->isHidden());
  EXPECT_TRUE(dialog->ColorBtn->isHidden());

  // Taking the focus from the editor ends the edit, so the name set next does not compete with an
  // open editor.
  dialog->CategoriesVT->setFocus();
  // Setting the item's text is enough to trigger the correction and to enable OK; no key press is
  // needed.
  Row(*dialog, 0)->setText(NameColumn, "X Mailer 2!");
  EXPECT_EQ(Row(*dialog, 0)->text(NameColumn), "X-Mailer-2");
  EXPECT_TRUE(dialog->OKBtn->isEnabled());
  dialog->OKBtnClick();
  EXPECT_EQ(dialog->FMailHeaders, QStringList{"X-Mailer-2"});
  EXPECT_EQ(dialog->FidCategory, 0);
}

TEST_F(CategoryDialogTest, FocusingAHeaderTicksItAlone)
{
  auto dialog = ShowList(TCategoryDialog::cmMailHeaders, {"From", "To", "Subject"}, 0);
  // Making the row current moves the tick from row 0 to row 2, with no click on the box.
  dialog->CategoriesVT->setCurrentItem(Row(*dialog, 2));
  EXPECT_EQ(Row(*dialog, 2)->checkState(0), Qt::Checked);
  EXPECT_EQ(Row(*dialog, 0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(dialog->TickedCount(), 1);
}

TEST_F(CategoryDialogTest, OKLeavesOutEmptiedEntriesAndCountsTheAnswerAmongTheKeptOnes)
{
  // The three row numbers refer to the list as shown, and -1 in emptied or untick skips that step.
  struct TCase
  {
    const char* name;
    int ticked;
    int emptied;
    int untick;
    QStringList kept;
    // Counted in kept, not in the shown list: with "Office" emptied, "Work" moves from index 2 to
    // 1. It is -1 when the ticked row was emptied or unticked.
    int answer;
  };
  const TCase cases[] = {
    {"an emptied entry before the ticked one", 2, 1, -1, {"Home", "Work"}, 1},
    {"the ticked entry emptied", 1, 1, -1, {"Home", "Work"}, -1},
    {"the only ticked entry unticked", 0, -1, 0, {"Home", "Office", "Work"}, -1},
    {"nothing touched", 2, -1, -1, {"Home", "Office", "Work"}, 2},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto dialog = ShowList(TCategoryDialog::cmLocations, {"Home", "Office", "Work"}, c.ticked);
    if (c.emptied >= 0)
      Row(*dialog, c.emptied)->setText(NameColumn, QString());
    if (c.untick >= 0)
      Row(*dialog, c.untick)->setCheckState(0, Qt::Unchecked);
    // Calls the handler directly, so it runs whether or not the button is enabled.
    dialog->OKBtnClick();
    EXPECT_EQ(dialog->FLocations, c.kept);
    EXPECT_EQ(dialog->FidCategory, c.answer);
  }
}

TEST_F(CategoryDialogTest, TheTwentiethLocationDisablesAdd)
{
  QStringList places;
  // Starts at 1 and stops before MaxLocations, which leaves room for exactly one more entry: 19
  // places, then 20 after the click.
  for (int i = 1; i < TCategoryDialog::MaxLocations; ++i)
    places << QString("Place %1").arg(i);
  auto dialog = ShowList(TCategoryDialog::cmLocations, places, -1);
  EXPECT_TRUE(dialog->AddBtn->isEnabled());
  dialog->AddBtn->click();
  EXPECT_EQ(dialog->CategoriesVT->topLevelItemCount(), 20);
  EXPECT_FALSE(dialog->AddBtn->isEnabled());
  EXPECT_EQ(Row(*dialog, 0)->checkState(0), Qt::Checked) << "a new location comes first, ticked";
}

class CategoryDialogVaultTest : public CategoryDialogTest
{
protected:
  // Leaves two stored categories and one task that uses the first of them, so that deleting "Used"
  // concerns an item and deleting "Spare" does not.
  CategoryDialogVaultTest()
  {
    TCategoryList categories(FVault.DB());
    categories.Load(AllCategoryTypes);
    for (const char* name : {"Used", "Spare"})
    {
      TCategory* category = categories.AddNew();
      category->SetName(name);
    }
    categories.Store(false);
    // The ids are read after Store() and looked up by name, so nothing here depends on the order
    // of the list.
    FUsed = categories.Items(categories.IndexOfCategory("Used"))->FidCategory;
    FSpare = categories.Items(categories.IndexOfCategory("Spare"))->FidCategory;
    TTaskList tasks(FVault.DB());
    TTask* task = tasks.AddNew();
    task->SetStartTime(EncodeDateTime(2021, 6, 15, 10, 0, 0, 0));
    task->SetEndTime(EncodeDateTime(2021, 6, 15, 11, 0, 0, 0));
    task->SetTitle("Meeting");
    task->GetCategory().SetidCategory(FUsed);
    task->Store(false);
    FTask = task->GetidItem();
  }
  // Unlike ShowList(), this does not wait for the window to become active, since these tests need
  // no open editor.
  std::unique_ptr<TCategoryDialog> ShowCategories(int32_t idCategory)
  {
    auto dialog = std::make_unique<TCategoryDialog>(nullptr, TCategoryDialog::cmCategories, &FVault.DB());
    dialog->FidCategory = idCategory;
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }
  // Gives null when no row has exactly this name, which the tests use to see that a row is gone.
  QTreeWidgetItem* RowNamed(TCategoryDialog& dialog, const QString& name)
  {
    auto found = dialog.CategoriesVT->findItems(name, Qt::MatchExactly, NameColumn);
    return found.isEmpty() ? nullptr : found.first();
  }
  int64_t Count(const QString& sql) { return FVault.DB().ReadFieldAsInt64(sql); }
  QString CategoryCount(int32_t id) { return QString("select count(*) from Categories where idCategory=%1").arg(id); }

  // Members are built in this order, so the access state and the clock are in place before the
  // vault. The constructor body, which writes to the vault, runs after all of them.
  TScopedAccessState FAccess;
  TTestClock FClock;
  TModelTestVault FVault;
  // The vault installs a prompt of its own; this one answers the dialog.
  TTestPrompt FPrompt;
  int32_t FUsed = 0;
  int32_t FSpare = 0;
  int64_t FTask = 0;
};

TEST_F(CategoryDialogVaultTest, ATaskUsesTheCategory)
{
  // Checks the fixture itself: the delete tests mean nothing unless the stored task really refers
  // to the category.
  EXPECT_EQ(Count(QString("select count(*) from Tasks where Category=%1").arg(FUsed)), 1);
}

TEST_F(CategoryDialogVaultTest, DeletingAUsedCategoryAsksWhatBecomesOfItsItems)
{
  {
    SCOPED_TRACE("Cancel keeps the row");
    auto dialog = ShowCategories(FUsed);
    FPrompt.MessageAnswers = {IDCANCEL};
    // The delete handler works on the current row, so the row is chosen first.
    dialog->CategoriesVT->setCurrentItem(RowNamed(*dialog, "Used"));
    dialog->DeleteBtnClick();
    EXPECT_NE(RowNamed(*dialog, "Used"), nullptr);
    ASSERT_EQ(FPrompt.Messages.size(), 1);
    EXPECT_EQ(FPrompt.Messages.first(), "T2014");
  }
  {
    SCOPED_TRACE("No deletes the category only");
    auto dialog = ShowCategories(FUsed);
    FPrompt.MessageAnswers = {IDNO};
    dialog->CategoriesVT->setCurrentItem(RowNamed(*dialog, "Used"));
    dialog->DeleteBtnClick();
    EXPECT_EQ(RowNamed(*dialog, "Used"), nullptr);
    EXPECT_EQ(Count(CategoryCount(FUsed)), 1) << "nothing is written before OK";
    dialog->OKBtnClick();
    EXPECT_EQ(Count(CategoryCount(FUsed)), 0);
    // The task outlives its category after No.
    EXPECT_EQ(Count(QString("select count(*) from Tasks where idTask=%1").arg(FTask)), 1);
  }
}

TEST_F(CategoryDialogVaultTest, YesDeletesTheItemsWithTheCategory)
{
  auto dialog = ShowCategories(FUsed);
  FPrompt.MessageAnswers = {IDYES};
  dialog->CategoriesVT->setCurrentItem(RowNamed(*dialog, "Used"));
  dialog->DeleteBtnClick();
  // The row is already gone from the dialog, but its task stays in the vault until OK.
  EXPECT_EQ(Count(QString("select count(*) from Tasks where idTask=%1").arg(FTask)), 1);
  dialog->OKBtnClick();
  EXPECT_EQ(dialog->FidCategory, -1) << "the ticked row went without a tick being changed";
  // The database is closed and the file then queried by name, so the counts do not come through
  // the connection that did the deleting.
  FVault.DB().Close();
  EXPECT_EQ(IsqlValue(FVault.FileName(), QString("select count(*) from Tasks where idTask=%1;").arg(FTask)), "0");
  EXPECT_EQ(IsqlValue(FVault.FileName(), QString("select count(*) from Categories where idCategory=%1;").arg(FUsed)),
            "0");
  EXPECT_EQ(IsqlValue(FVault.FileName(), QString("select count(*) from Categories where idCategory=%1;").arg(FSpare)),
            "1");
}

TEST_F(CategoryDialogVaultTest, WithoutATickTheAnswerIsMinusOneWhileRenamesAndColoursAreStored)
{
  auto dialog = ShowCategories(-1);
  // PickColor is static and stands in for the colour choice. It must be set back to null below, or
  // it would stay in force for later dialogs in the same process.
  TCategoryDialog::PickColor = [](QWidget*, TColor& color)
  {
    color = 0x123456;
    return true;
  };
  dialog->CategoriesVT->setCurrentItem(RowNamed(*dialog, "Spare"));
  dialog->ColorBtnClick();
  RowNamed(*dialog, "Spare")->setText(NameColumn, "Renamed");
  dialog->MoveBtnClick(true);
  dialog->AddBtnClick();
  dialog->OKBtnClick();
  TCategoryDialog::PickColor = nullptr;
  EXPECT_EQ(dialog->FidCategory, -1);
  EXPECT_EQ(Count(QString("select Color from Categories where idCategory=%1").arg(FSpare)), 0x123456);
  // A fresh list loaded from the vault shows what was stored, not what the dialog still holds.
  TCategoryList stored(FVault.DB());
  stored.Load(CategoryTypeBit(ctCategory));
  ASSERT_GE(stored.Count(), 3);
  EXPECT_EQ(stored.Items(stored.IndexOfCategory(FSpare))->GetName(), "Renamed");
  // The fixture adds "Used" before "Spare", so the lower index of "Spare" comes from the move.
  EXPECT_LT(stored.IndexOfCategory(FSpare), stored.IndexOfCategory(FUsed)) << "moved up";
}

TEST_F(CategoryDialogVaultTest, TickingACategoryClearsTheOthersMixedBoxes)
{
  auto dialog = std::make_unique<TCategoryDialog>(nullptr, TCategoryDialog::cmCategories, &FVault.DB());
  // Ids as strings, set before show(); that is why ShowCategories() is not used here. With two of
  // them selected, each shows a partial tick instead of a full one.
  dialog->FSelCategories = {QString::number(FUsed), QString::number(FSpare)};
  dialog->show();
  QApplication::processEvents();
  EXPECT_EQ(RowNamed(*dialog, "Used")->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(RowNamed(*dialog, "Spare")->checkState(0), Qt::PartiallyChecked);
  RowNamed(*dialog, "Spare")->setCheckState(0, Qt::Checked);
  EXPECT_EQ(RowNamed(*dialog, "Used")->checkState(0), Qt::Unchecked);
  dialog->OKBtnClick();
  EXPECT_EQ(dialog->FidCategory, FSpare);
}

TEST_F(CategoryDialogVaultTest, Screenshots)
{
  for (auto mode : {TCategoryDialog::cmCategories, TCategoryDialog::cmLocations, TCategoryDialog::cmMailHeaders})
  {
    TCategoryDialog dialog(nullptr, mode, &FVault.DB());
    dialog.FLocations = {"Home", "Office"};
    dialog.FMailHeaders = {"X-Mailer", "Reply-To"};
    // An id in category mode, but the index of the first entry in the two list modes.
    dialog.FidCategory = mode == TCategoryDialog::cmCategories ? FUsed : 0;
    dialog.show();
    QApplication::processEvents();
    const qreal scale = dialog.devicePixelRatioF();
    const QString name = QString("category-dialog-%1").arg(int(mode));
    // Only the saving is checked, not the picture. At a scale of 2 the name ends in "@2x.png", at
    // 1 in plain ".png", so runs at different scales do not overwrite each other.
    EXPECT_TRUE(dialog.grab().save(ArtifactPath(scale == 1 ? name + ".png" : name + QString("@%1x.png").arg(scale))));
  }
}
}  // namespace

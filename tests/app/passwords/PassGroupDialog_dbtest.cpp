/*
 * Works the password group dialog through its widgets against a test vault. The storing tests make
 * a group, open the dialog on it, type or click, and then load the group again by its id, so they
 * compare the stored row and not the object in memory. The fixture supplies the vault, a clock
 * moved by hand and the helpers for reading back and for choosing in the parent tree. The last
 * test brings up its own environment and only saves a picture.
 */
#include "app/passwords/PassGroupDialog.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeForm.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// The group dialog edits a copy of the group and stores it on OK: its title, its icon and, for
// a group not stored yet, its parent.
namespace
{
class PassGroupDialogTest : public ::testing::Test
{
protected:
  // The stored group of that id; null when there is none.
  std::unique_ptr<TPassGroupList> Stored(int64_t id)
  {
    // The result is a list and never null: an id without a row gives an empty list, which the
    // cancel test sees as Count() 0. Callers keep the list in a variable for as long as they use
    // its items.
    auto groups = std::make_unique<TPassGroupList>(FVault.DB());
    groups->Load(QString::number(id));
    return groups;
  }

  // Chooses the row of the title in the open parent tree and closes it with OK.
  static void ChooseParent(TPassGroupDialog& dialog, const QString& title)
  {
    TTreeForm* form = dialog.TreeForm();
    // A fatal assertion leaves only this helper, not the test that called it, so the test runs on
    // with the parent unchanged.
    ASSERT_NE(form, nullptr);
    TTreeNode* found = nullptr;
    // The walk does not stop at a match, so of two rows with the same title the one visited last
    // is chosen. Titles in a test should differ.
    form->Tree().Model().ForEachNode([&](TTreeNode& node) {
      if (form->Tree().Model().data(form->Tree().Model().IndexOf(&node), Qt::DisplayRole).toString() == title)
        found = &node;
    });
    ASSERT_NE(found, nullptr);
    form->Tree().setCurrentIndex(form->Tree().Model().IndexOf(found));
    form->OKButton().click();
    // Lets the events that follow the click be handled before the caller reads the parent button.
    QApplication::processEvents();
  }

  // Members are built in this order and destroyed in reverse, so the access state, clock and
  // language are there before the vault and outlast it.
  TScopedAccessState FAccessState;
  TTestClock FClock;
  TTestLanguage FLanguage{{609, 330, 2508, 899, 3456}};
  TModelTestVault FVault;
};

TEST_F(PassGroupDialogTest, AStoredGroupKeepsItsParentAndTakesTheNewTitleAndIconOnOK)
{
  const int64_t work = FVault.AddPassGroup("Work");
  const int64_t mail = FVault.AddPassGroup("Mail", work);
  auto groups = Stored(mail);
  TPassGroup& group = *groups->Items(0);
  TPassGroupDialog dialog(group, nullptr, nullptr);
  dialog.show();
  EXPECT_TRUE(dialog.ParentBtn->isHidden()) << "a stored group moves in the group tree, not here";
  EXPECT_EQ(dialog.TitleEd->text(), "Mail");
  dialog.TitleEd->setText("Post");
  dialog.SetIconIndex(5);
  // The box shows the icon's picture, not its background alone.
  const QImage box = dialog.IconPB->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The bottom right pixel serves as the background colour, which holds as long as the icon does
  // not reach that corner.
  const QRgb background = box.pixel(box.width() - 1, box.height() - 1);
  int drawn = 0;
  // Counts the pixels of the top left 16 x 16 square, 256 in all, that differ from the background.
  // More than 16 must differ, so a single row of stray pixels does not pass.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      drawn += box.pixel(x, y) != background;
  EXPECT_GT(drawn, 16) << "the icon box is blank";
  EXPECT_EQ(group.FSubject, "Mail") << "the caller's group is not the one edited";
  dialog.OKBtn->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  auto stored = Stored(mail);
  ASSERT_EQ(stored->Count(), 1);
  EXPECT_EQ(stored->Items(0)->FSubject, "Post");
  EXPECT_EQ(stored->Items(0)->GetIconIndex(), 5);
  // The parent has to survive the save although its button was hidden.
  EXPECT_EQ(stored->Items(0)->GetidParent(), work);
}

TEST_F(PassGroupDialogTest, ANewGroupStartsUnderItsPresetParentAndMovesWhereTheTreeChooses)
{
  const int64_t work = FVault.AddPassGroup("Work");
  const int64_t home = FVault.AddPassGroup("Home");
  TPassGroupList groups(FVault.DB());
  // The group exists only in this list until OK, which is why the dialog still offers its parent.
  TPassGroup* group = groups.AddNew();
  group->SetidParent(work);
  TPassGroupDialog dialog(*group, nullptr, nullptr);
  dialog.show();
  ASSERT_FALSE(dialog.ParentBtn->isHidden());
  EXPECT_EQ(dialog.ParentBtn->text(), "Work");
  EXPECT_FALSE(dialog.OKBtn->isEnabled()) << "no title yet";
  QTest::keyClick(dialog.TitleEd, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible()) << "Enter does nothing while OK is disabled";
  dialog.ParentBtnClick();
  ChooseParent(dialog, "Home");
  EXPECT_EQ(dialog.ParentBtn->text(), "Home");
  dialog.TitleEd->setText("Bank");
  QTest::keyClick(dialog.TitleEd, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The id comes from the caller's group, so this also shows that the stored row carries the id
  // the group had before the dialog opened.
  auto stored = Stored(group->GetidItem());
  ASSERT_EQ(stored->Count(), 1);
  EXPECT_EQ(stored->Items(0)->FSubject, "Bank");
  EXPECT_EQ(stored->Items(0)->GetidParent(), home);
}

TEST_F(PassGroupDialogTest, CancelStoresNothing)
{
  TPassGroupList groups(FVault.DB());
  TPassGroup* group = groups.AddNew();
  TPassGroupDialog dialog(*group, nullptr, nullptr);
  dialog.show();
  dialog.TitleEd->setText("Bank");
  dialog.CancelBtn->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // The typed title must leave no row behind under the new group's id.
  EXPECT_EQ(Stored(group->GetidItem())->Count(), 0);
}

TEST_F(PassGroupDialogTest, TheClickThatClosedTheParentTreeDoesNotOpenItAgain)
{
  FVault.AddPassGroup("Work");
  TPassGroupList groups(FVault.DB());
  TPassGroupDialog dialog(*groups.AddNew(), nullptr, nullptr);
  dialog.show();
  dialog.ParentBtnClick();
  ASSERT_NE(dialog.TreeForm(), nullptr);
  dialog.TreeForm()->close();
  // The dialog drops its pointer to the tree only once the closing has been handled; the next
  // assertion relies on that.
  QApplication::processEvents();
  ASSERT_EQ(dialog.TreeForm(), nullptr);
  // The wait counts from the closing of the tree. At 400 the click is still ignored; 200 later, at
  // 600, it opens the tree. The ignored click does not start the wait anew, or the third click
  // would come too early as well.
  FClock.Advance(400);
  dialog.ParentBtnClick();
  EXPECT_EQ(dialog.TreeForm(), nullptr);
  FClock.Advance(200);
  dialog.ParentBtnClick();
  EXPECT_NE(dialog.TreeForm(), nullptr);
}

TEST_F(PassGroupDialogTest, AParentThatIsGoneFallsBackToTheTopLevel)
{
  const int64_t gone = FVault.AddPassGroup("Gone");
  // Deletes the row directly in the database, so the id stays a valid number that no longer names
  // a group.
  FVault.DB().ExecWriteSQL(1, "delete from PassGroups where idPassGroup=:P0", gone, false);
  TPassGroupList groups(FVault.DB());
  TPassGroup* group = groups.AddNew();
  group->SetidParent(gone);
  TPassGroupDialog dialog(*group, nullptr, nullptr);
  // The dialog is never shown here: the fallback is in place as soon as it is constructed.
  EXPECT_EQ(dialog.ParentBtn->text(), GetLangStr(899));
  EXPECT_EQ(dialog.ParentID(), 0);
  dialog.TitleEd->setText("Bank");
  dialog.OKBtn->click();
  auto stored = Stored(group->GetidItem());
  ASSERT_EQ(stored->Count(), 1);
  // The top level is stored as parent 0, not as the id of the deleted group.
  EXPECT_EQ(stored->Items(0)->GetidParent(), 0);
}

// In English, as the user sees it.
TEST(PassGroupDialogLook, ANewGroupUnderAParent)
{
  SettingsSandbox sandbox;
  ASSERT_TRUE(InitLang());
  TScopedAccessState accessState;
  TModelTestVault vault;
  const int64_t work = vault.AddPassGroup("Work");
  TPassGroupList groups(vault.DB());
  TPassGroup* group = groups.AddNew();
  group->SetidParent(work);
  group->SetTitle("Banking");
  TPassGroupDialog dialog(*group, nullptr, nullptr);
  dialog.show();
  // Gives the window the chance to lay itself out and paint before it is grabbed.
  QApplication::processEvents();
  EXPECT_TRUE(dialog.grab().save(ArtifactPath("pass-group-dialog.png")));
}
}

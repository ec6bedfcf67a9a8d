/*
 * Checks a dialog in which the user picks tags or categories as a filter and gets a list of keys
 * back. FormTagsShow fills it from the tag names in Params, FormShow from a vault's categories,
 * and both select the rows whose keys are passed in. SelectedKeys turns the selection back into
 * keys, and SelectCatTags wraps the whole exchange in a modal call. Selecting every row gives an
 * empty list, which means no filter.
 */
#include "controls/SelCatDialog.h"

#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "model/ModelTestVault.h"
#include "model/types/Category.h"
#include "TestSupport.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/settings/Params.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// The program's tag list for one test.
class SelCatDialogTest : public ::testing::Test
{
protected:
  // Three tags make four rows, because row 0 stands for entries without a tag. "home" is row 1,
  // "travel" row 2 and "work" row 3.
  void SetUp() override { Params::Tags.TagNames = {"home", "travel", "work"}; }

  ZelkTest::SettingsSandbox FSandbox;
  // OK and Cancel read as a user sees them in the screenshots; the texts under test stay numbered.
  ZelkTest::TTestLanguage FLanguage{{1161, 1795, 3229}, {{10, "OK"}, {11, "Cancel"}}};
};

// Returns the key stored with each selected row, not the text on show. For row 0 the two differ:
// it shows text 1161 but holds UntaggedKey.
QStringList SelectedTexts(const QListWidget* list)
{
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected())
      texts << list->item(i)->data(Qt::UserRole).toString();
  return texts;
}
}

TEST_F(SelCatDialogTest, TheKeysNameTheSelectedTagsAndNothingMeansEverything)
{
  struct Case
  {
    const char* Name;
    QList<int> Rows;
    QStringList Keys;
    bool OK;
  };
  // "all" and "none" both give an empty key list, and only the OK button tells them apart. It must
  // stay disabled with nothing selected, or an empty choice would pass for no filter.
  const Case cases[] = {
    {"all", {0, 1, 2, 3}, {}, true},  // every entry: no filter
    {"only untagged", {0}, {TSelCatDialog::UntaggedKey}, true},
    {"two tags", {1, 3}, {"home", "work"}, true},
    {"none", {}, {}, false},
  };
  for (const Case& c : cases)
  {
    TSelCatDialog dialog;
    dialog.FormTagsShow({});
    ASSERT_EQ(dialog.CategoriesLB->count(), 4);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());  // nothing selected at first
    for (int row : c.Rows)
      dialog.CategoriesLB->item(row)->setSelected(true);
    EXPECT_EQ(dialog.SelectedKeys(), c.Keys) << c.Name;
    EXPECT_EQ(dialog.OKBtn->isEnabled(), c.OK) << c.Name;
  }
}

TEST_F(SelCatDialogTest, TheGivenKeysAreSelectedWhateverTheirCase)
{
  TSelCatDialog dialog;
  dialog.FormTagsShow({"WORK", TSelCatDialog::UntaggedKey, "gone"});
  // "WORK" selects the tag but comes back in the list's own spelling, and "gone" matches no row
  // and is ignored.
  EXPECT_EQ(SelectedTexts(dialog.CategoriesLB), QStringList({TSelCatDialog::UntaggedKey, "work"}));
  EXPECT_EQ(dialog.windowTitle(), "T3229");
  EXPECT_EQ(dialog.CategoriesLB->item(0)->text(), "T1161");
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
  dialog.show();
  EXPECT_TRUE(dialog.grab().save(ZelkTest::ArtifactPath("controls/SelCatDialog-tags.png")));
  // A click that takes the last selection away disables OK again.
  dialog.CategoriesLB->clearSelection();
  EXPECT_FALSE(dialog.OKBtn->isEnabled());
}

TEST_F(SelCatDialogTest, OKReturnsTheKeysAndCancelLeavesThem)
{
  TDB db;
  for (const bool ok : {false, true})
  {
    QStringList keys = {"travel"};
    // Queued before the modal call, the timer fires inside the dialog's own event loop. Started
    // afterwards, it would come too late, as SelectCatTags returns only once the dialog is closed.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TSelCatDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->CategoriesLB->item(1)->setSelected(true);
      (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
    });
    EXPECT_EQ(SelectCatTags(db, keys), ok);
    // "travel" was selected from the keys passed in and "home" is added by hand. The result
    // follows the order of the rows, not the order of selection.
    EXPECT_EQ(keys, ok ? QStringList({"home", "travel"}) : QStringList{"travel"}) << ok;
  }
}

TEST_F(SelCatDialogTest, CategoriesAreKeyedByIdAndVanishedOnesAreDropped)
{
  ZelkTest::TModelTestVault vault;
  {
    // A separate list writes the category, so the one loaded below has to read it from the vault.
    TCategoryList writer(vault.DB());
    TCategory* category = writer.AddNew();
    category->FidCategory = 4242;
    category->FName = "Bills";
    category->FColor = 0x0000FF;
    category->FModified = true;
    writer.Store(false);
  }
  TCategoryList categories(vault.DB());
  categories.Load(CategoryTypeBit(ctCategory));

  TSelCatDialog dialog;
  dialog.FormShow(vault.DB(), {"0", "4242", "999999"});
  // The extra row is row 0, whose key is "0"; the others use the category's id as text.
  ASSERT_EQ(dialog.CategoriesLB->count(), categories.Count() + 1);
  const auto found = dialog.CategoriesLB->findItems("Bills", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0]->data(Qt::UserRole).toString(), "4242");
  // A category no longer in the vault is neither selected nor returned.
  EXPECT_EQ(dialog.SelectedKeys(), QStringList({"0", "4242"}));

  dialog.CategoriesLB->clearSelection();
  dialog.CategoriesLB->item(0)->setSelected(true);
  EXPECT_EQ(dialog.SelectedKeys(), QStringList{"0"});
  dialog.CategoriesLB->selectAll();
  // With every row selected the keys are left out altogether, just as for tags.
  EXPECT_EQ(dialog.SelectedKeys(), QStringList{});
  dialog.show();
  EXPECT_TRUE(dialog.grab().save(ZelkTest::ArtifactPath("controls/SelCatDialog-categories.png")));
}

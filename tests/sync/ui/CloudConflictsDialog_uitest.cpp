#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>

#include "TestLanguage.h"
#include "TestSupport.h"
#include "sync/ui/CloudConflictsDialog.h"

using namespace ZelkTest;

// The list of a run's conflicts: a row per conflict with its kind, item and the version kept.
TEST(CloudConflictsDialogTest, ARowPerConflictWithItsKindItemAndTheVersionKept)
{
  const TTestLanguage Language({128, 220, 41}, {{4355, "T4355 %s"}, {4356, "Kind|Item|Kept"}});
  const std::vector<TCloudChange> Conflicts = {
    {TCloudChange::Conflict, false, "PassEntry", "Bank", "Password: the cloud's version kept"},
    {TCloudChange::Conflict, true, "PassGroup", "Money", "deleted here, kept"},
  };
  TCloudConflictsDialog Dialog("Cloud", Conflicts);
  EXPECT_EQ(Dialog.windowTitle(), "T4355 Cloud");
  ASSERT_EQ(Dialog.ConflictsVT->topLevelItemCount(), 2);
  EXPECT_EQ(Dialog.ConflictsVT->headerItem()->text(2), "Kept");
  const QTreeWidgetItem* Entry = Dialog.ConflictsVT->topLevelItem(0);
  EXPECT_EQ(Entry->text(0), "T128");
  EXPECT_EQ(Entry->text(1), "Bank");
  EXPECT_EQ(Entry->text(2), "Password: the cloud's version kept");
  EXPECT_EQ(Dialog.ConflictsVT->topLevelItem(1)->text(0), "T220");
  EXPECT_EQ(Dialog.CloseBtn->text(), "T41");
  Dialog.show();
  Dialog.grab().save(ArtifactPath("cloud-conflicts.png"));
}

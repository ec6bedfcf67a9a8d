#include "controls/PassGroupPicker.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// The parent picker of a stored password group offers every other group of the vault, in the
// tree's order, and never the group itself or one of its sub-groups.
namespace
{
TEST(PassGroupPickerTest, AGroupsPickerNeverOffersTheGroupOrItsSubGroups)
{
  TScopedAccessState AccessState;
  TTestClock Clock;
  TTestLanguage Language{899};
  TModelTestVault Vault;
  TPassGroupList Groups(Vault.DB());
  const auto Add = [&](const QString& Title, int64_t Parent) {
    TPassGroup* Group = Groups.AddNew();
    Group->SetTitle(Title);
    Group->SetidParent(Parent);
    Group->Store(false);
    return Group->GetidItem();
  };
  const int64_t Work = Add("Work", 0);
  const int64_t Mail = Add("Mail", Work);
  Add("Archive", Mail);
  Add("Web", Work);
  const int64_t Home = Add("Home", 0);
  Add("Bank", Home);
  TPassGroup* Edited = Groups.Items(1);
  ASSERT_EQ(Edited->GetidItem(), Mail);

  QWidget Owner;
  QPushButton Button(&Owner);
  Owner.show();
  QPointer<TTreeForm> Form = new TTreeForm(&Owner);
  Form->SetCurrentItem(Edited);
  Form->SetParentBtn(&Button);
  Form->SetSource(MakePassGroupPickerSource(Vault.DB()));
  Form->Show();
  QStringList Rows;
  Form->Tree().Model().ForEachNode([&](TTreeNode& Node) {
    Rows << Form->Tree().Model().data(Form->Tree().Model().IndexOf(&Node), Qt::DisplayRole).toString();
  });
  EXPECT_EQ(Rows, (QStringList{"(" + GetLangStr(899) + ")", "Home", "Bank", "Work", "Web"}));
  EXPECT_EQ(Form->GetSelectedID(), Work);
  Form->close();

  // A tree of the groups finds a row from the group itself, whichever base the item is seen
  // through.
  TNodeTree Tree;
  for (int I = 0; I < Groups.Count(); ++I)
    Tree.Model().AddNode(nullptr, Groups.Items(I));
  TTreeNode* Row = VTFindNode(Tree, Groups.Items(4));
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->NodeID(), Home);
}
}

#include "app/passwords/PassGroupMenu.h"

#include "PassFormFixture.h"
#include "app/passwords/PassCommands.h"
#include "app/passwords/PassToolbar.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/MenuItems.h"
#include "model/types/PassGroupList.h"

#include <QAction>
#include <QMenu>

using namespace ZelkTest;

namespace
{
// The view with the groups Beta and Alpha (made in that order), its commands and the menus.
class PassGroupMenuTest : public PassFormFixture
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());  // English, as the screenshots show it
    TPassGroupList Groups(DB());
    for (const char* Title : {"Beta", "Alpha"})
    {
      TPassGroup* Group = Groups.AddNew();
      Group->SetTitle(Title);
      Group->Store(false);
    }
    Open(false);
    Commands = new TPassCommands(*Form);
    Menu = new TPassGroupMenu(*Form, *Commands);
  }
  QStringList GroupTitles()
  {
    QStringList Titles;
    const TTreeNode* All = Form->GroupsVT->Model().Root().Children.front().get();
    for (const auto& Node : All->Children)
      Titles << static_cast<TPassGroup*>(static_cast<TZELKItem*>(Node->Item))->FSubject;
    return Titles;
  }

  TPassCommands* Commands = nullptr;
  TPassGroupMenu* Menu = nullptr;
};
}

// The sort items sort the tree: a second choice of the same item reverses it, and the checked
// item shows the direction.
TEST_F(PassGroupMenuTest, TheSortItemsSortTheTreeAndShowTheDirection)
{
  // Without a choice the tree sorts by name.
  Menu->GroupPMPopup();
  EXPECT_EQ(GroupTitles(), (QStringList{"Alpha", "Beta"}));
  EXPECT_TRUE(Menu->SortNameMI->isChecked());
  EXPECT_TRUE(Menu->SortNameMI->text().endsWith(" \u2191"));
  Menu->SortNameMI->trigger();
  Menu->GroupPMPopup();
  EXPECT_EQ(GroupTitles(), (QStringList{"Beta", "Alpha"}));
  EXPECT_TRUE(Menu->SortNameMI->text().endsWith(" \u2193"));
  Menu->SortNameMI->trigger();
  EXPECT_EQ(GroupTitles(), (QStringList{"Alpha", "Beta"}));

  const struct
  {
    QAction* Item;
    int32_t Sort;
    const char* Arrow;
  } Cases[] = {{Menu->SortModifMI, 2, " \u2193"}, {Menu->SortCreatMI, 4, " \u2193"}, {Menu->SortCustomMI, 0, ""}};
  for (const auto& Case : Cases)
  {
    Case.Item->trigger();
    Menu->GroupPMPopup();
    EXPECT_EQ(Form->GroupSort(), Case.Sort);
    EXPECT_TRUE(Case.Item->isChecked());
    EXPECT_EQ(Case.Item->text(), GetLangStr(ActionTag(Case.Item)) + Case.Arrow);
    for (QAction* Other : {Menu->SortNameMI, Menu->SortModifMI, Menu->SortCreatMI, Menu->SortCustomMI})
      if (Other != Case.Item)
      {
        EXPECT_FALSE(Other->text().contains(u'\u2191') || Other->text().contains(u'\u2193'));
      }
  }
  Menu->SortNameMI->trigger();
  Menu->GroupPM->popup(Form->GroupsVT->mapToGlobal(QPoint(20, 20)));
  Menu->GrSortMI->popup(Menu->GroupPM->geometry().topRight());
  Menu->GroupPM->grab().save(ArtifactPath("passwords-group-menu.png"));
  Menu->GrSortMI->grab().save(ArtifactPath("passwords-group-sort-menu.png"));
  Menu->GrSortMI->close();
  Menu->GroupPM->close();
}

// The counts go and come back; the tree hidden from its menu comes back from the tool bar's
// layout menu.
TEST_F(PassGroupMenuTest, CountsAndTheHiddenTreeComeBack)
{
  AddEntry("Bank", "u", "p", "");
  Form->UpdateData();
  const TTreeNode& All = *Form->GroupsVT->Model().Root().Children.front();
  ASSERT_EQ(Form->GroupCountText(All), "1");
  Menu->ShowNumber->trigger();
  EXPECT_EQ(Form->GroupCountText(All), "");
  Menu->GroupPMPopup();
  EXPECT_FALSE(Menu->ShowNumber->isChecked());
  Menu->ShowNumber->trigger();
  EXPECT_EQ(Form->GroupCountText(All), "1");

  auto* Toolbar = new TPassToolbar(*Form, *Commands);
  ASSERT_TRUE(Menu->GroupPM->actions().contains(Commands->HideGroup));
  Commands->HideGroup->trigger();
  EXPECT_TRUE(Form->GroupsVT->isHidden());
  ASSERT_TRUE(Toolbar->LayoutMenu->actions().contains(Commands->HideGroup));
  EXPECT_TRUE(Commands->HideGroup->isChecked());
  Commands->HideGroup->trigger();
  EXPECT_FALSE(Form->GroupsVT->isHidden());
  EXPECT_FALSE(Params::Passwords.HideGroups);
}

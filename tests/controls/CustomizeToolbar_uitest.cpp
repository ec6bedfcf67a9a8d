#include "controls/CustomizeToolbar.h"

#include "SettingsSandbox.h"
#include "foundation/settings/LangStr.h"
#include "TestSupport.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/ToolbarOrder.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// A tool bar with a fixed button, its separator and the movable buttons -1 to -4.
class CustomizeToolbarTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());  // English captions for the screenshot
    Toolbar.addAction("fixed");
    Toolbar.addSeparator();
    for (int Tag = 1; Tag <= 4; ++Tag)
    {
      QAction* Button = Toolbar.addAction(QStringLiteral("&B%1").arg(Tag));
      SetActionTag(Button, -Tag);
      SetActionGroupIndex(Button, 3);
    }
    OrderToolbar(&Toolbar, "-1,-2,2,-3");
  }
  static QStringList Texts(const QListWidget* List)
  {
    QStringList Result;
    for (int I = 0; I < List->count(); ++I)
      Result << List->item(I)->text();
    return Result;
  }

  SettingsSandbox Sandbox;
  QToolBar Toolbar;
};
}

TEST_F(CustomizeToolbarTest, TheListsShowTheToolbarsOrderAndGiveBackTheEditedOne)
{
  TCustomizeToolbarDlg Dialog(&Toolbar, "-4,-3");
  Dialog.show();
  Dialog.grab().save(ArtifactPath("customize-toolbar.png"));
  const QString Separator = Dialog.ShownLB->item(2)->text();
  EXPECT_EQ(Texts(Dialog.ShownLB), (QStringList{"B1", "B2", Separator, "B3"}));
  EXPECT_EQ(Texts(Dialog.HiddenLB), (QStringList{"B4"}));
  EXPECT_EQ(Dialog.Order(), "-1,-2,2,-3");

  struct TStep
  {
    const char* Name;
    std::function<void()> Do;
    QString Order;
  };
  const TStep Steps[] = {
    {"hide the second",
     [&] {
       Dialog.ShownLB->setCurrentRow(1);
       Dialog.HideClick();
     },
     "-1,2,-3"},
    {"a hidden separator goes away",
     [&] {
       Dialog.ShownLB->setCurrentRow(1);
       Dialog.HideClick();
     },
     "-1,-3"},
    {"show the fourth after the first",
     [&] {
       Dialog.ShownLB->setCurrentRow(0);
       Dialog.HiddenLB->setCurrentRow(Texts(Dialog.HiddenLB).indexOf("B4"));
       Dialog.ShowClick();
     },
     "-1,-4,-3"},
    {"move it up", [&] { Dialog.MoveClick(-1); }, "-4,-1,-3"},
    {"not above the top", [&] { Dialog.MoveClick(-1); }, "-4,-1,-3"},
    {"a separator after it", [&] { Dialog.AddSeparatorClick(); }, "-4,0,-1,-3"},
    {"hide everything",
     [&] {
       while (Dialog.ShownLB->count() > 0)
       {
         Dialog.ShownLB->setCurrentRow(0);
         Dialog.HideClick();
       }
     },
     "empty"},
    {"reset", [&] { Dialog.ResetBtn->click(); }, "-4,-3"},
  };
  for (const TStep& Step : Steps)
  {
    Step.Do();
    EXPECT_EQ(Dialog.Order(), Step.Order) << Step.Name;
  }
  EXPECT_EQ(Texts(Dialog.HiddenLB), (QStringList{"B1", "B2"}));

  OrderToolbar(&Toolbar, Dialog.Order());
  EXPECT_EQ(ToolbarOrderString(&Toolbar), "-4,-3");
}

// A partner button (825 to 827) goes wherever the button with its negative tag goes: the dialog
// lists only that one, and the order it gives back keeps the two together, shown or hidden.
TEST_F(CustomizeToolbarTest, APartnerButtonIsNoEntryOfItsOwn)
{
  QAction* Lead = Toolbar.addAction("Lead");
  QAction* Partner = Toolbar.addAction("Partner");
  SetActionTag(Lead, -825);
  SetActionTag(Partner, 825);
  for (QAction* Button : {Lead, Partner})
    SetActionGroupIndex(Button, 3);
  OrderToolbar(&Toolbar, "-1,-825");
  TCustomizeToolbarDlg Dialog(&Toolbar, "-1");
  EXPECT_EQ(Texts(Dialog.ShownLB), (QStringList{"B1", "Lead"}));
  EXPECT_EQ(Texts(Dialog.HiddenLB), (QStringList{"B2", "B3", "B4"}));

  Dialog.ShownLB->setCurrentRow(1);
  Dialog.HideClick();
  EXPECT_EQ(Texts(Dialog.HiddenLB), (QStringList{"B2", "B3", "B4", "Lead"}));
  OrderToolbar(&Toolbar, Dialog.Order());
  EXPECT_FALSE(Lead->isVisible());
  EXPECT_FALSE(Partner->isVisible());

  Dialog.HiddenLB->setCurrentRow(3);
  Dialog.ShownLB->setCurrentRow(-1);
  Dialog.ShowClick();
  EXPECT_EQ(Dialog.Order(), "-825,-1");
  OrderToolbar(&Toolbar, Dialog.Order());
  EXPECT_TRUE(Partner->isVisible());
  EXPECT_EQ(IndexOfTag(&Toolbar, 825), IndexOfTag(&Toolbar, -825) + 1);
  EXPECT_EQ(ToolbarOrderString(&Toolbar), "-825,-1");
}

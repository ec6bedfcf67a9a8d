#include "app/passwords/PassCommands.h"
#include "app/passwords/PassToolbar.h"
#include "app/passwords/PasswordsForm.h"

#include "ModelTestVault.h"
#include "ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "foundation/settings/LangStr.h"
#include "TestSupport.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/ToolbarOrder.h"

#include <QAction>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
class PassToolbarTest : public ::testing::Test
{
protected:
  // The form owns what is made.
  TPassToolbar* Make()
  {
    EXPECT_TRUE(InitLang());  // English captions for the screenshot
    Form = std::make_unique<TPasswordsForm>(Vault.DB());
    Commands = new TPassCommands(*Form);
    return new TPassToolbar(*Form, *Commands);
  }
  // The tags of the shown buttons, 0 for a separator.
  static QList<int> Shown(const QToolBar& Bar)
  {
    QList<int> Tags;
    for (const QAction* Item : Bar.actions())
      if (Item->isVisible())
        Tags << (Item->isSeparator() ? 0 : ActionTag(Item));
    return Tags;
  }

  void TearDown() override
  {
    Form.reset();
    TDBEvents::DoEvent(dbeAfterClose);  // the views' shared undo stack goes with the vault
  }

  SettingsSandbox Sandbox;
  TScopedAccessState AccessState;
  TModelTestVault Vault;
  std::unique_ptr<TPasswordsForm> Form;
  TPassCommands* Commands = nullptr;
};
}

TEST_F(PassToolbarTest, TheStoredOrderIsLaidOutAndOnlyACustomOneIsKept)
{
  struct TCase
  {
    const char* Name;
    QString Stored;
    QList<int> Shown;
  };
  const TCase Cases[] = {
    {"default", "", {0, -6807, -6808, 0, -6809, -6810, -6831, -1924, -6042, 0}},
    {"custom", "-6831,-6807", {0, -6831, -6807, 0}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Params::Passwords.MainToolbarOrder = Case.Stored;
    TPassToolbar* Toolbar = Make();
    QList<int> Tags = Shown(*Toolbar->TopTB);
    ASSERT_FALSE(Tags.isEmpty());
    EXPECT_EQ(Tags.takeFirst(), 0);  // the add button, fixed
    EXPECT_EQ(Tags, Case.Shown);
  }
}

TEST_F(PassToolbarTest, RemovingAButtonHidesItAndStoresTheOrderThatANewViewFollows)
{
  Params::Passwords.MainToolbarOrder.clear();
  TPassToolbar* Toolbar = Make();
  QToolBar& Bar = *Toolbar->TopTB;
  QAction* CopyPassword = Bar.actions()[IndexOfTag(&Bar, -6810)];
  Toolbar->RemoveTBItemClick(CopyPassword);
  EXPECT_FALSE(CopyPassword->isVisible());
  EXPECT_EQ(Params::Passwords.MainToolbarOrder, "-6807,-6808,2,-6809,-6831,-1924,-6042");
  // A new view lays it out the same way.
  QToolBar& Again = *Make()->TopTB;
  EXPECT_FALSE(Again.actions()[IndexOfTag(&Again, -6810)]->isVisible());
}

TEST_F(PassToolbarTest, TheRemoveItemIsOfferedOnlyOverAMovableButton)
{
  TPassToolbar* Toolbar = Make();
  Form->resize(900, 400);
  Form->show();
  Form->UpdateData();
  QToolBar& Bar = *Toolbar->TopTB;
  Form->grab().save(ArtifactPath("passwords-view-toolbar.png"));
  const auto Centre = [&](QAction* Item) { return Bar.actionGeometry(Item).center(); };
  Toolbar->CustToolbarPMPopup(Centre(Toolbar->AddBtn));
  EXPECT_FALSE(Toolbar->RemoveTBItem->isVisible());
  Toolbar->CustToolbarPMPopup(Centre(Toolbar->EditBtn));
  EXPECT_TRUE(Toolbar->RemoveTBItem->isVisible());
  EXPECT_EQ(Toolbar->RemoveTBItem->data().value<QAction*>(), Toolbar->EditBtn);
}

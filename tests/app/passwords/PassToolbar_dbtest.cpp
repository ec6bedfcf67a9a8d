/*
 * Tests the passwords view's tool bar together with the settings and commands behind it. Make
 * builds a form, its commands and the tool bar from the current parameters, so a test sets the
 * parameters first and reads them again after working the bar. Buttons and menu items are found by
 * their tags. The tests cover the button order, the filter and layout menus, the letter bar and
 * the enabled state of the buttons.
 */
#include "controls/LetterBar.h"
#include "app/passwords/PassCommands.h"
#include "app/passwords/PassFindFilters.h"
#include "app/passwords/PassToolbar.h"
#include "app/passwords/PasswordsForm.h"

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "foundation/settings/LangStr.h"
#include "TestSupport.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/ToolbarOrder.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/PassEntryList.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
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
    // This has to be EXPECT and not ASSERT, because a fatal assertion cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(InitLang());  // English captions for the screenshot
    // A second Make in the same test builds the new form first and then destroys the old one with
    // its commands and tool bar. Pointers and references from the earlier call must not be used
    // after it.
    Form = std::make_unique<TPasswordsForm>(Vault.DB());
    Commands = new TPassCommands(*Form);
    return new TPassToolbar(*Form, *Commands);
  }
  // The item of the menu with that tag.
  static QAction* Item(const QMenu* Menu, int Tag)
  {
    for (QAction* Each : Menu->actions())
      if (ActionTag(Each) == Tag)
        return Each;
    // Null when no item has the tag; the filter test asserts on that before it uses the items.
    return nullptr;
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
    // The form goes while the vault it was built on still exists; the event follows when no view
    // is left.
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
  // An empty setting gives the full default layout. A custom one shows just the listed buttons in
  // the listed order: "-6831,-6807" puts -6831 first and leaves the others out. The 0 at each end
  // is there in both cases.
  const TCase Cases[] = {
    {"default", "", {0, -6807, -6808, 0, -6809, -6810, -6831, -1924, -6042, 0}},
    {"custom", "-6831,-6807", {0, -6831, -6807, 0}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Set before Make, since the bar is laid out while it is built.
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
  // The 2 stands for the separator between -6808 and -6809, which Shown reports as 0. The
  // separators at the two ends are not written, and neither is the removed -6810.
  EXPECT_EQ(Params::Passwords.MainToolbarOrder, "-6807,-6808,2,-6809,-6831,-1924,-6042");
  // A new view lays it out the same way.
  QToolBar& Again = *Make()->TopTB;
  EXPECT_FALSE(Again.actions()[IndexOfTag(&Again, -6810)]->isVisible());
}

TEST_F(PassToolbarTest, TheRemoveItemIsOfferedOnlyOverAMovableButton)
{
  TPassToolbar* Toolbar = Make();
  // The form must have a size and be shown before the buttons have real positions, which the popup
  // calls below depend on.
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
  // The menu item carries the button under the mouse in its data.
  EXPECT_EQ(Toolbar->RemoveTBItem->data().value<QAction*>(), Toolbar->EditBtn);
}

// The tool bar's filter menu is a twin of the one beside the find box: either filters the list,
// and each shows the filter that the other set.
TEST_F(PassToolbarTest, TheFilterMenuFiltersTheListLikeTheOneBesideTheFindBox)
{
  constexpr int WithAttachments = 7133, ClearFilter = 7134;
  {
    // The block ends the list's life before the view is made; the view loads the entries from the
    // vault itself.
    TPassEntryList Entries(Vault.DB());
    for (const char* Title : {"Bank", "Mail"})
    {
      TPassEntry* Entry = Entries.AddNew();
      Entry->SetFieldByID(801, Title);
      Entry->Store(false);
    }
  }
  TPassToolbar* Toolbar = Make();
  Form->UpdateData();
  QMenu* Own = Form->FindFilters->FilterTBSMI;
  QMenu* Bar = Toolbar->FilterMenu;
  ASSERT_NE(Item(Bar, WithAttachments), nullptr);
  ASSERT_NE(Item(Bar, ClearFilter), nullptr);
  ASSERT_EQ(Bar->actions().size(), Own->actions().size());
  // The menus bring their items up to date when they are about to show. Emitting the signal does
  // that without opening a menu.
  const auto Shows = [&](QMenu* Menu, bool Filtered) {
    emit Menu->aboutToShow();
    EXPECT_EQ(Item(Menu, WithAttachments)->isChecked(), Filtered) << Menu->objectName().toStdString();
    EXPECT_EQ(Item(Menu, ClearFilter)->isEnabled(), Filtered) << Menu->objectName().toStdString();
  };

  // Neither entry has an attachment, so the filter takes the count from 2 to 0, and clearing it
  // brings back 2. Setting and clearing are each done once from either menu, so both directions
  // are covered.
  Item(Bar, WithAttachments)->trigger();
  EXPECT_EQ(Form->GetPassCount(), 0);
  Shows(Own, true);
  Shows(Bar, true);
  Item(Own, ClearFilter)->trigger();
  EXPECT_EQ(Form->GetPassCount(), 2);
  Shows(Bar, false);
  Item(Own, WithAttachments)->trigger();
  Shows(Bar, true);
  Item(Bar, ClearFilter)->trigger();
  EXPECT_EQ(Form->GetPassCount(), 2);
  Shows(Own, false);
  Bar->popup(QPoint(0, 0));
  EXPECT_TRUE(Bar->grab().save(ArtifactPath("passwords-toolbar-filter-menu.png")));
  Bar->hide();
}

// The letter index switch of the layout menu: it hides and shows the bar and keeps that; a bar
// hidden from the start comes back with its stored alphabets; one without an alphabet gets
// English's.
TEST_F(PassToolbarTest, TheLetterIndexSwitchShowsAndHidesTheBar)
{
  // The language id is hexadecimal in the file and decimal in the setting: 0419 is 1049. The file
  // is written before Make, which initialises the languages.
  WriteFile(Sandbox.Path("program/Languages/Cyrillic.lng"),
            "[Info]\nLanguageName=Cyrillic\nLanguageID=0419\nLetters=\xd0\xb0\xd0\xb1\xd0\xb2\n[Texts]\n");
  struct TCase
  {
    const char* Name;
    bool Shown;
    QString Stored;
    bool NoAlphabet;  // the user unchose the last one
    bool ShownAfter;
    QStringList LangsAfter;
  };
  // In the third case the bar starts with alphabet 1049 and then loses it. The switch reads as off
  // although the setting still says shown, so triggering it shows the bar, with 9 and not with the
  // earlier 1049. The second case also checks that the stored order "1049,9" is kept.
  const TCase Cases[] = {
    {"shown: hides", true, "9", false, false, {"9"}},
    {"hidden: shows its alphabets", false, "1049,9", false, true, {"1049", "9"}},
    {"without alphabet: English's", true, "1049", true, true, {"9"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Params::Passwords.ShowLetters = Case.Shown;
    Params::Passwords.LettersLangs = Case.Stored;
    TPassToolbar* Toolbar = Make();
    Form->resize(900, 500);
    Form->show();
    Form->UpdateData();
    TLetterBar& Bar = *Form->LetterBar;
    // Done after the form is shown, so it acts on a bar already in use, as a user's choice would.
    if (Case.NoAlphabet)
      Bar.SetLettersLangs({});
    emit Toolbar->LayoutMenu->aboutToShow();
    EXPECT_EQ(Toolbar->ViewLetters->isChecked(), Case.Shown && !Case.NoAlphabet);
    Toolbar->ViewLetters->trigger();
    EXPECT_EQ(Bar.isVisible(), Case.ShownAfter);
    EXPECT_EQ(Params::Passwords.ShowLetters, Case.ShownAfter);
    EXPECT_EQ(Bar.LettersLangs(), Case.LangsAfter);
    EXPECT_EQ(Params::Passwords.LettersLangs, Case.LangsAfter.join(u','));
    // The tick is checked after a fresh signal, as it would be when the menu is opened again.
    emit Toolbar->LayoutMenu->aboutToShow();
    EXPECT_EQ(Toolbar->ViewLetters->isChecked(), Case.ShownAfter);
    if (Case.ShownAfter)
    {
      // A visible bar without buttons would pass the checks above.
      EXPECT_FALSE(Bar.ColumnButtons(0).isEmpty());
    }
  }
  QMenu* Menu = Make()->LayoutMenu;
  Menu->popup(QPoint(0, 0));
  EXPECT_TRUE(Menu->grab().save(ArtifactPath("passwords-layout-menu.png")));
  Menu->hide();
}

// A command's button is enabled as its command is from the first moment, not only after the
// command's state first changes.
TEST_F(PassToolbarTest, EveryCommandButtonIsEnabledAsItsCommandFromTheStart)
{
  {
    // The entry gets a user name, a password and an address besides its title, so that every
    // command checked below has something to work on.
    TPassEntryList Entries(Vault.DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(801, "Bank");
    Entry->SetFieldByID(802, "ann");
    Entry->SetFieldByID(803, "pw");
    Entry->SetFieldByID(805, "https://bank.example");
    Entry->Store(false);
  }
  TPassToolbar* Toolbar = Make();
  QToolBar& Bar = *Toolbar->TopTB;
  // Pairs each button's tag with a pointer to the command member, so that one loop can compare the
  // two.
  const std::pair<int, QAction * TPassCommands::*> Buttons[] = {{-6807, &TPassCommands::Edit},
                                                                {-6808, &TPassCommands::Delete},
                                                                {-6809, &TPassCommands::CopyUsername},
                                                                {-6810, &TPassCommands::CopyPassword},
                                                                {-6831, &TPassCommands::AutoType}};
  const auto Check = [&](bool Enabled) {
    for (const auto& [Tag, Command] : Buttons)
    {
      const QAction* Button = Bar.actions()[IndexOfTag(&Bar, Tag)];
      EXPECT_EQ((Commands->*Command)->isEnabled(), Enabled) << Tag;
      EXPECT_EQ(Button->isEnabled(), Enabled) << Tag;
    }
  };
  // Must come before anything is shown or selected: it checks the state the buttons were built
  // with, not one set by a later change.
  Check(false);  // nothing focused yet

  Form->resize(900, 400);
  Form->show();
  Form->UpdateData();
  // The window is made active first, because a widget takes the keyboard focus only in an active
  // window. Then the entry is selected and the commands are updated explicitly, so the check need
  // not wait for an update from elsewhere.
  QApplication::setActiveWindow(Form.get());
  Form->PassEntriesVT->setFocus();
  VTSelectNodes(*Form->PassEntriesVT, QString::number(Form->PassEntries().Items(0)->FidItem));
  Commands->UpdateActions();
  Check(true);
}

/*
 * Drives a real main window, with the passwords and contacts modules installed, through key
 * presses and an item link, and checks what the window then shows. The fixture builds the window
 * and copies a new vault into the sandbox, but each test opens that copy itself before it stores
 * any records. Records go straight into the window's own database through the model lists, not
 * through the forms. Key presses and links take effect through the event loop, so waits stand
 * between an action and its checks.
 */
#include "app/contacts/ContactsModule.h"

#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "app/contacts/ContactsForm.h"
#include "app/passwords/PasswordsForm.h"
#include "app/passwords/PasswordsModule.h"
#include "app/shell/MainForm.h"
#include "app/shell/MainStatusBar.h"
#include "controls/SearchEdit.h"
#include "foundation/core/LangTexts.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemURL.h"
#include "model/types/ContactList.h"
#include "model/types/PassEntryList.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The contacts view in the main window beside the passwords view: the module keys, the menus
// and tool bar items that come and go with it, the status bar's count, the find key and an item
// link handed to the running program.
namespace
{
class ContactsModuleTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The settings are put in place before the window is constructed and the modules are
    // installed, so both start out from these values.
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Options.EnabledModules[Params::mContacts] = true;
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallPasswordsModule(*FForm);
    InstallContactsModule(*FForm);
    FForm->AppIdle();
    FVault = CopyOfNewVault(FSandbox.Path("data/contacts.zelk"));
  }
  void TearDown() override
  {
    // The vault is closed while the window that owns the database still exists; DB() must not be
    // used after the reset.
    FForm->DBClose(true);
    FForm.reset();
  }
  TDB& DB() { return FForm->DB(); }
  int64_t NewContact(const QString& Name)
  {
    // The list is local to this call, so callers get the id to find the contact by, not the
    // pointer.
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, Name);
    Contact->Store(false);
    return Contact->GetidItem();
  }
  int64_t NewGroup(const QString& Name, const QStringList& Members)
  {
    // The members are contact ids written as decimal text. The group record is stored first, and
    // its membership is then written separately by StoreContacts.
    TContactList Groups(DB(), 0, false, true);
    auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
    Group->SetFieldByID(80, Name);
    Group->Store(false);
    for (const QString& Member : Members)
      Group->AddContact(Member);
    Group->StoreContacts(false);
    return Group->GetidItem();
  }
  // A key typed into the active window, as its shortcuts see it.
  void Key(int KeyCode, Qt::KeyboardModifiers Modifiers = Qt::ControlModifier)
  {
    // A failed assertion here only leaves this helper, so the calling test runs on. The loop
    // afterwards processes events for about 50 × 5 = 250 ms, time for the view to switch.
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    QTest::keyClick(FForm->windowHandle(), Qt::Key(KeyCode), Modifiers);
    for (int I = 0; I < 50; ++I)
      QTest::qWait(5);
  }
  // Null while another kind of form is active, so tests assert it after switching, before they use
  // it.
  TContactsForm* Contacts() const { return qobject_cast<TContactsForm*>(FForm->ActiveForm()); }
  // Whether a merged menu's item shows in the window's menu bar.
  bool MenuShown(const char* Name) const
  {
    // False covers both a menu that is present but hidden and one that is not in the bar at all.
    for (QAction* Top : FForm->menuBar()->actions())
      if (Top->menu() && Top->menu()->objectName() == Name)
        return Top->isVisible();
    return false;
  }

  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  std::unique_ptr<TMainForm> FForm;
  QString FVault;
};
}

TEST_F(ContactsModuleTest, CtrlFourShowsTheContactsWithTheirMenusAndCtrlSixReturnsToTheSamePasswords)
{
  ASSERT_TRUE(FForm->DBOpen(FVault));
  TPassEntryList Entries(DB());
  for (const char* Title : {"bank", "mail"})
  {
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(1, Title);
    Entry->Store(false);
  }
  NewContact("Ann");
  NewContact("Bob");
  FForm->show();
  FForm->activateWindow();
  // The records were stored after the vault was opened, so the form is refreshed before one of
  // them is selected.
  FForm->ActiveForm()->UpdateData();
  auto* Passwords = qobject_cast<TPasswordsForm*>(FForm->ActiveForm());
  ASSERT_NE(Passwords, nullptr);
  Passwords->SelectRecord(QString(), Entries.Get(1)->GetidItem());
  const int64_t Chosen = FForm->GetSelected(itPassEntry);
  ASSERT_EQ(Chosen, Entries.Get(1)->GetidItem());

  Key(Qt::Key_4);
  ASSERT_EQ(FForm->ViewMode(), Params::mContacts);
  ASSERT_NE(Contacts(), nullptr);
  EXPECT_TRUE(FForm->findChild<QAction*>("ModuleSwitch4")->isChecked());
  EXPECT_TRUE(MenuShown("ContEditMI"));
  EXPECT_TRUE(MenuShown("ContActionsMI"));
  EXPECT_TRUE(Contacts()->SplitModeActions[0]->isVisible());
  EXPECT_TRUE(Contacts()->TopPan->isVisibleTo(FForm.get()));
  EXPECT_EQ(FForm->StatusBar1->Caption(1), GetLangStr(244).arg(2));

  Key(Qt::Key_F);
  EXPECT_TRUE(Contacts()->FindCB->hasFocus());

  Key(Qt::Key_6);
  ASSERT_EQ(FForm->ViewMode(), Params::mPasswords);
  EXPECT_FALSE(MenuShown("ContEditMI"));
  EXPECT_FALSE(MenuShown("ContActionsMI"));
  // Contacts() is null once the passwords view is active, so the item and the panel are looked up
  // by object name from the main window.
  EXPECT_FALSE(FForm->findChild<QAction*>("SplitMode0MI")->isVisible());
  EXPECT_FALSE(FForm->findChild<QWidget*>("TopPan")->isVisibleTo(FForm.get()));
  EXPECT_EQ(FForm->GetSelected(itPassEntry), Chosen);
}

TEST_F(ContactsModuleTest, AContactsLinkHandedOverShowsItSelectedOutOfAGroupThatHidesIt)
{
  ASSERT_TRUE(FForm->DBOpen(FVault));
  const int64_t Ann = NewContact("Ann");
  const int64_t Bob = NewContact("Bob");
  NewGroup("Friends", {QString::number(Ann)});
  FForm->show();
  Key(Qt::Key_4);
  ASSERT_NE(Contacts(), nullptr);
  // The group of Ann alone is chosen.
  TTreeNode* Friends = nullptr;
  // Nodes without an item, or whose item has id 0, are passed over before the name is compared.
  Contacts()->GroupsVT->Model().ForEachNode([&](TTreeNode& Node) {
    if (Node.Item && static_cast<TZELKItem*>(Node.Item)->GetidItem() != 0 &&
        Contacts()->GroupsVT->Model().OnGetText(Node, 0) == "Friends")
      Friends = &Node;
  });
  ASSERT_NE(Friends, nullptr);
  Contacts()->GroupsVT->setCurrentIndex(Contacts()->GroupsVT->Model().IndexOf(Friends));
  QTest::qWait(200);
  // Two contacts are stored but only Ann is a member, so a count of 1 proves that the group hides
  // Bob.
  ASSERT_EQ(Contacts()->GetContCount(), 1);

  // Leaving the contacts view first means the link has to switch the view as well as select Bob.
  Key(Qt::Key_6);
  ASSERT_EQ(FForm->ViewMode(), Params::mPasswords);
  const QString Link = GetItemLink(DB(), itContact, Bob, 0);
  ASSERT_TRUE(FForm->HandOff(Link));
  for (int I = 0; I < 20; ++I)
    QTest::qWait(10);
  ASSERT_EQ(FForm->ViewMode(), Params::mContacts);
  // Bob is not in Friends, so he can be shown only once that group is no longer chosen.
  EXPECT_EQ(Contacts()->GetSelectedGroup(), nullptr);
  ASSERT_NE(Contacts()->GetSelectedContact(), nullptr);
  EXPECT_EQ(Contacts()->GetSelectedContact()->GetidItem(), Bob);
}

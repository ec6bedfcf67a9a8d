/*
 * Drives a real main window to check mail beside passwords: the view switch, the commands offered,
 * the tray's news and the mail listed for a password entry. The fixture fills the global Params,
 * builds the form, installs the modules and copies a new vault, which each test then opens itself.
 * Test data is written straight through the model lists on the form's database. Keys, clicks or
 * direct calls then drive the form, and its widgets are read back once events have run.
 */
#include "app/mail/MailModule.h"

#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "app/calendar/CalendarModule.h"
#include "app/calendar/ToDoModule.h"
#include "app/contacts/ContactsModule.h"
#include "app/mail/MailForm.h"
#include "app/notes/NotesModule.h"
#include "app/passwords/PassEntryCard.h"
#include "app/passwords/PasswordsModule.h"
#include "app/shell/MainForm.h"
#include "controls/SearchEdit.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/ui/ItemDropTree.h"
#include "foundation/settings/Params.h"
#include "mail/threads/NewMail.h"
#include "mail/ui/MessageForm.h"
#include "model/types/PassEntryList.h"
#include "relations/columns/AllItemsTree.h"
#include "relations/links/LinksFrame.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The mail view in the main window beside the passwords view, every module installed and only
// passwords and mail switched on.
namespace
{
class MailModuleTest : public ::testing::Test
{
protected:
  // Params is global state, so it is set before the form is built. All six modules are installed
  // although some stay off, which lets a test check that the kinds still off offer no commands.
  void SetUp() override
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Options.EnabledModules = Params::EditionModules;
    Params::Options.EnabledModules[Params::mMail] = true;
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallPasswordsModule(*FForm);
    InstallNotesModule(*FForm);
    InstallContactsModule(*FForm);
    InstallCalendarModule(*FForm);
    InstallToDoModule(*FForm);
    InstallMailModule(*FForm);
    FForm->AppIdle();
    FVault = CopyOfNewVault(FSandbox.Path("data/mail.zelk"));
  }
  // The vault is closed while the form still exists. The tray test has closed it already, so this
  // DBClose also runs with no vault open.
  void TearDown() override
  {
    FForm->DBClose(true);
    FForm.reset();
  }
  // Sends the key to the window rather than to a widget, so shortcuts and focus decide who gets
  // it, then lets events run for about 250 ms (50 waits of 5 ms). A failed ASSERT_TRUE leaves just
  // this helper; the calling test goes on.
  void Key(int KeyCode, Qt::KeyboardModifiers Modifiers = Qt::ControlModifier)
  {
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    QTest::keyClick(FForm->windowHandle(), Qt::Key(KeyCode), Modifiers);
    for (int I = 0; I < 50; ++I)
      QTest::qWait(5);
  }
  TMailForm* Mail() const { return qobject_cast<TMailForm*>(FForm->ActiveForm()); }
  // Matches the object name of the menu, not its caption. An unknown name gives false too, so
  // false does not tell a hidden menu from an absent one.
  bool MenuShown(const char* Name) const
  {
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
}  // namespace

TEST_F(MailModuleTest, CtrlFiveShowsTheMailViewWithItsMenuAndTheVaultReopensOnIt)
{
  ASSERT_TRUE(FForm->DBOpen(FVault));
  {
    TMailAccountList Accounts(FForm->DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Home");
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    Account->Store(false);
  }
  FForm->show();
  Key(Qt::Key_5);
  ASSERT_EQ(FForm->ViewMode(), Params::mMail);
  ASSERT_NE(Mail(), nullptr);
  EXPECT_TRUE(FForm->findChild<QAction*>("ModuleSwitch5")->isChecked());
  EXPECT_TRUE(MenuShown("MessageMI"));
  EXPECT_TRUE(Mail()->TopPan->isVisibleTo(FForm.get()));
  EXPECT_TRUE(Mail()->FoldersVT->isVisibleTo(FForm.get()));
  Key(Qt::Key_F);
  EXPECT_TRUE(Mail()->FindCB->hasFocus());

  Key(Qt::Key_6);
  ASSERT_EQ(FForm->ViewMode(), Params::mPasswords);
  EXPECT_FALSE(MenuShown("MessageMI"));
  // Mail must be the active view again when the vault closes. No key follows the second DBOpen, so
  // opening alone has to bring the view back.
  Key(Qt::Key_5);
  ASSERT_EQ(FForm->ViewMode(), Params::mMail);

  FForm->DBClose(true);
  ASSERT_TRUE(FForm->DBOpen(FVault));
  EXPECT_EQ(FForm->ViewMode(), Params::mMail);
}

TEST_F(MailModuleTest, WithMailOnNoCommandOfAKindStillOffIsOffered)
{
  ASSERT_TRUE(FForm->DBOpen(FVault));
  FForm->show();
  QApplication::processEvents();
  // Kinds still off: their new-item commands and module switches stay hidden.
  for (const char* Name : {"InsertContact", "InsertContactGroup", "InsertNote", "ModuleSwitch1", "ModuleSwitch2",
                           "ModuleSwitch3", "ModuleSwitch4"})
  {
    SCOPED_TRACE(Name);
    // An action passes when it is hidden or disabled, and a name without any action passes as
    // well. The next loop is stricter: there the action must exist.
    for (QAction* Action : FForm->findChildren<QAction*>(Name))
      EXPECT_FALSE(Action->isVisible() && Action->isEnabled());
  }
  for (const char* Name : {"InsertMessage", "ModuleSwitch5", "ModuleSwitch6"})
  {
    SCOPED_TRACE(Name);
    QAction* Action = FForm->findChild<QAction*>(Name);
    ASSERT_NE(Action, nullptr);
    EXPECT_TRUE(Action->isVisible());
  }
  for (TItemType Type : {itMessage, itMailFolder, itMailAccount, itMailIdentity, itSMTPServer})
    EXPECT_TRUE(Params::IsItemEnabled(Type)) << int(Type);
  for (TItemType Type : {itContact, itNote, itTask, itToDo})
    EXPECT_FALSE(Params::IsItemEnabled(Type)) << int(Type);
}

// New mail the receive runs announce shows in the tray while the user looks elsewhere; a click
// on the tray icon opens the mail view on the Inbox that holds the newest of it (rather than a
// newer message filed elsewhere), and looking at the account, or closing the vault, takes the
// count away.
TEST_F(MailModuleTest, NewMailShowsInTheTrayAndAClickOpensTheInboxHoldingIt)
{
  ASSERT_TRUE(FForm->DBOpen(FVault));
  int32_t Inbox = 0, Work = 0;
  {
    TMailAccountList Accounts(FForm->DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Home");
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    // Work is added before StoreFolders, so one call stores it along with the default folders.
    // Both ids are read after that.
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName("Work");
    Account->StoreFolders(false);
    Account->Store(false);
    Inbox = Account->GetSpecialFolders(mftInbox);
    Work = int32_t(Folder->GetidItem());
  }
  FForm->show();
  QApplication::processEvents();
  ASSERT_EQ(FForm->ViewMode(), Params::mPasswords);
  ASSERT_NE(GetNewMail(), nullptr);
  // Plays the part of a receive run: the message is stored first and announced by hand afterwards,
  // so it is already in the database when the news goes out. The account id is looked up from the
  // folder, which keeps the two consistent.
  const auto Arrive = [&](int32_t idFolder, const QByteArray& Subject) {
    TMessageList List(FForm->DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText("From: a@example.test\r\nSubject: " + Subject + "\r\n\r\nbody\r\n");
    Message->SetidAccount(GetidAccount(FForm->DB(), idFolder));
    Message->SetidFolder(idFolder);
    Message->SetUnread(true);
    Message->Store(false, true, true);
    GetNewMail()->OnNewMessage(*Message);
    QApplication::processEvents();
  };
  Arrive(Inbox, "first");
  Arrive(Work, "second");
  EXPECT_EQ(FForm->TrayNewsCount(), 2);
  auto* Tray = FForm->findChild<QSystemTrayIcon*>("TrayIcon");
  ASSERT_NE(Tray, nullptr);
  // News adds a line to the tooltip, so a line break tells news from none. The icons are compared
  // as rendered 32 by 32 images because QIcon has no equality operator.
  EXPECT_TRUE(Tray->toolTip().contains(u'\n')) << Tray->toolTip().toStdString();
  EXPECT_NE(Tray->icon().pixmap(32, 32).toImage(), FForm->windowIcon().pixmap(32, 32).toImage());

  FForm->TrayIconClick();
  QApplication::processEvents();
  ASSERT_EQ(FForm->ViewMode(), Params::mMail);
  ASSERT_NE(Mail(), nullptr);
  EXPECT_EQ(Mail()->ShownFolder(), Inbox);
  // Both messages are counted off, although the second lies in Work and the Inbox is the folder
  // shown.
  EXPECT_EQ(FForm->TrayNewsCount(), 0) << "the account was looked at";
  EXPECT_EQ(Tray->toolTip().contains(u'\n'), false);

  Arrive(Work, "third");
  // The count starts again from zero, giving 1 and not 3, and it rises even with the mail view
  // open on the Inbox.
  EXPECT_EQ(FForm->TrayNewsCount(), 1);
  FForm->DBClose(true);
  QApplication::processEvents();
  EXPECT_EQ(FForm->TrayNewsCount(), 0);
  EXPECT_EQ(GetNewMail()->GetCount(), 0);
}

// An entry whose field holds a sender's address lists that sender's messages on its card's
// links page under the mail tab, and Enter there opens the focused one in the message window
// (the card opened every item it listed as an entry).
TEST_F(MailModuleTest, TheLinksPageOfAnEntryListsItsSendersMailAndEnterOpensAMessage)
{
  ASSERT_TRUE(FForm->DBOpen(FVault));
  int32_t Inbox = 0;
  {
    TMailAccountList Accounts(FForm->DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Home");
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    Account->Store(false);
    Inbox = Account->GetSpecialFolders(mftInbox);
  }
  std::vector<int64_t> FromSender3;
  for (const char* From : {"Sender Three <sender3@example.test>", "other@example.test", "sender3@example.test",
                           "SENDER3@example.test"})
  {
    TMessageList List(FForm->DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText(QByteArray("From: ") + From + "\r\nTo: me@example.test\r\nSubject: s\r\n\r\nbody\r\n");
    Message->SetidAccount(GetidAccount(FForm->DB(), Inbox));
    Message->SetidFolder(Inbox);
    Message->Store(false, true, true);
    if (QByteArray(From).toLower().contains("sender3"))
      FromSender3.push_back(Message->GetidItem());
  }
  int64_t idEntry = 0;
  {
    TPassEntryList Entries(FForm->DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, "Shop");
    Entry->SetFieldByID(PassField::UserName, "sender3@example.test");
    Entry->Store(false);
    idEntry = Entry->GetidItem();
  }
  FForm->show();
  FForm->SelectRecord(Params::mPasswords, QString(), idEntry);
  QApplication::processEvents();
  auto* Card = FForm->findChild<TPassEntryCard*>();
  ASSERT_NE(Card, nullptr);
  TLinksFrame& Links = *Card->LinksFrame1;
  // The card follows the list's focus after a moment, then searches in the background.
  for (int I = 0; I < 1000 && (Links.Count() == 0 || Links.MailSearching()); ++I)
    QTest::qWait(10);
  // The wait above needs both conditions: before the search begins nothing is searching and the
  // count is 0, and once something is listed the search may still be running. It gives up after
  // 1000 rounds of 10 ms, about ten seconds.
  ASSERT_FALSE(Links.MailSearching());
  Links.SelectModuleTab(Params::mMail);
  QApplication::processEvents();
  QTreeWidget* Rows = Links.ItemsVT;
  ASSERT_EQ(Rows->topLevelItemCount(), int(FromSender3.size()));

  Card->ReferencesTabBtn->click();
  ASSERT_EQ(Card->ActivePage(), TPassEntryCard::pgLinks);
  Rows->setCurrentItem(Rows->topLevelItem(0));
  Rows->topLevelItem(0)->setSelected(true);
  // The test does not rely on which message comes first: the id is checked against the expected
  // ones, then used to recognise the opened window.
  const int64_t Focused = TAllItemsTree::IDOf(Rows->currentItem());
  EXPECT_NE(std::find(FromSender3.begin(), FromSender3.end(), Focused), FromSender3.end());
  FForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
  // Return goes to the window, so the window must be active and the list focused for the key to
  // reach the current row.
  Rows->setFocus();
  QTest::keyClick(FForm->windowHandle(), Qt::Key_Return);
  QApplication::processEvents();
  TMessageForm* Opened = nullptr;
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Form = qobject_cast<TMessageForm*>(Window); Form && Form->Message())
      Opened = Form;
  ASSERT_NE(Opened, nullptr);
  EXPECT_EQ(Opened->Message()->GetidItem(), Focused);
  Opened->close();
  QApplication::processEvents();
}

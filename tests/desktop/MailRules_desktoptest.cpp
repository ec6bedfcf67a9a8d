// Mail rules in the program, by keys alone: Tools > Mail rules lists none, New opens the
// editor, where the first condition becomes "Title contains Invoice" and the action moves to
// Archive, picked in the folder pop-up by typing its name; run now on the Inbox is ticked and
// Enter saves. The three invoices leave the Inbox for Archive and the rule is listed. The
// editor is narrowed and widened on the way. The vault is read back afterwards.
#include "VaultDesktop.h"

#include "DesktopMailAccount.h"

#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

namespace
{
class MailRulesOnDesktop : public TVaultDesktop
{
protected:
  // The Inbox: "Invoice 1" to "Invoice 3" among "Note 1" to "Note 5"; an empty "Archive".
  void AddInbox(TDB& DB)
  {
    AddDesktopMailAccount(DB);
    TMailAccountList Accounts(DB);
    Accounts.LoadAll();
    Accounts.LoadFolders();
    TMailAccount* Account = Accounts.Get(Accounts.Count() - 1);
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName("Archive");
    Account->StoreFolders(false);
    Archive = int32_t(Folder->GetidItem());
    Inbox = Account->GetSpecialFolders(mftInbox);
    TMessageList List(DB);
    for (int I = 0; I < 8; ++I)
    {
      const QString Subject = I % 3 == 1 ? QStringLiteral("Invoice %1").arg(I / 3 + 1) : QStringLiteral("Note %1").arg(I);
      TMessage* Message = List.AddNew();
      Message->SetSourceText(QStringLiteral("From: Shop <shop%1@example.test>\r\nTo: ann@home.example\r\n"
                                            "Subject: %2\r\nMessage-ID: <r%1@example.test>\r\n\r\nText.\r\n")
                               .arg(I)
                               .arg(Subject)
                               .toUtf8());
      Message->SetidAccount(Account->GetidAccount());
      Message->SetidFolder(Inbox);
      Message->Store(false, true, true);
    }
  }
  void Resize(const TWindow& Window, int Width, int Height)
  {
    const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
    Xdotool(
      {"windowsize", "--sync", Window, QString::number(int(Width * Scale)), QString::number(int(Height * Scale))});
    Pause(800);
  }
  int32_t Inbox = 0, Archive = 0;
};

TEST_F(MailRulesOnDesktop, ARuleMadeByKeysRunsNowAndMovesTheInvoicesToArchive)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "56");
  SetEnvironment("QTWEBENGINE_DISABLE_SANDBOX", "1");
  SetEnvironment("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  const QString File = DataFolder() + "test.zelk";
  {
    TDatabase DB;
    ZelkTest::OpenVault(DB, File);
    AddInbox(DB);
  }
  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(800);
  Keys("ctrl+5");
  Pause(1200);
  Shot("inbox-before");

  // Tools > Mail rules...
  Keys("alt+t");
  Pause(500);
  Shot("tools-menu");
  Keys("r");
  const TWindow Rules = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Rules.isEmpty()) << "Tools > Mail rules opened nothing\n" << VaultState().toStdString();
  Pause(500);
  Shot("rules-empty");

  // New: the editor, its first condition's value focused.
  Keys("alt+n");
  const TWindow Editor = WaitForActiveWindowOtherThan(Rules);
  ASSERT_FALSE(Editor.isEmpty()) << "New opened no editor\n" << VaultState().toStdString();
  Pause(800);
  EXPECT_TRUE(Screen().contains(Frame(Editor)));
  Shot("editor-new");
  // Back to the field list (over the check list): five rows down from From is Title.
  Keys("shift+Tab shift+Tab");
  Keys("Down Down Down Down Down");
  Keys("Tab Tab");
  Type("Invoice");
  Pause(300);
  // On to the action row: its list, then the folder picker, which opens on Space; typing
  // narrows it to Archive and Enter takes it.
  Keys("Tab Tab Tab");
  Pause(300);
  Shot("action-focused");
  Keys("space");
  Pause(800);
  Type("arch");
  Pause(500);
  Shot("folder-popup");
  Keys("Return");
  Pause(500);
  // Run now, on the Inbox the editor preselects.
  Keys("alt+r");
  Pause(300);
  Shot("editor-filled");
  Resize(Editor, 480, 360);
  Shot("editor-narrow");
  Resize(Editor, 1100, 640);
  Shot("editor-wide");
  Xdotool({"windowactivate", "--sync", Editor});
  Keys("Return");
  EXPECT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(Editor); }))
    << "the editor stays open\n" << VaultState().toStdString();
  Pause(2000);
  Shot("rules-listed");
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(1000);
  Shot("inbox-after");
  ASSERT_TRUE(EndVault());

  TDatabase DB;
  ZelkTest::OpenVault(DB, File);
  EXPECT_EQ(FolderSubjects(DB, Archive), QStringList({"Invoice 1", "Invoice 2", "Invoice 3"}));
  EXPECT_EQ(FolderSubjects(DB, Inbox).size(), 5);
  TMailRuleList Stored(DB);
  Stored.LoadAll();
  Stored.LoadCondActions();
  ASSERT_EQ(Stored.Count(), 1);
  TMailRule& Rule = *Stored.Get(0);
  ASSERT_EQ(Rule.ConditionsCount(), 1);
  EXPECT_EQ(Rule.GetCondition(0)->Field, mrfSubject);
  EXPECT_EQ(Rule.GetCondition(0)->Check, 0);
  EXPECT_EQ(Rule.GetCondition(0)->Text, "Invoice");
  ASSERT_EQ(Rule.ActionsCount(), 1);
  EXPECT_EQ(Rule.GetAction(0)->Action, mraMove);
  EXPECT_EQ(Rule.GetAction(0)->idFolder, Archive);
  EXPECT_FALSE(Rule.GetName().isEmpty());
}
}  // namespace

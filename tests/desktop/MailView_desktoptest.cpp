// The mail view in the program, by keys alone: View's key shows an account's Inbox of twenty
// messages, the find box narrows it to the three invoices, Enter opens one in the message
// window, its key answers it in the compose window, whose draft is kept; back in the view Del
// deletes a message and Ctrl+J files another as spam; the window is narrowed and widened on the
// way; neither the list nor a plain message loads the browser engine. The vault is read back
// afterwards.
#include "VaultDesktop.h"

#include "DesktopMailAccount.h"

#include "FirebirdTools.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

#include <QDateTime>
#include <QFile>

namespace
{
class MailViewOnDesktop : public TVaultDesktop
{
protected:
  // The Inbox's messages, oldest first: "Invoice 1" to "Invoice 3" among "Note 1" to "Note 17".
  void AddInbox(TDB& DB)
  {
    AddDesktopMailAccount(DB);
    TMailAccountList Accounts(DB);
    Accounts.LoadAll();
    Accounts.LoadFolders();
    TMailAccount* Account = Accounts.Get(Accounts.Count() - 1);
    TMailFolder* Work = Account->GetFolders().AddNew();
    Work->SetName("Work");
    Account->StoreFolders(false);
    Inbox = Account->GetSpecialFolders(mftInbox);
    Trash = Account->GetSpecialFolders(mftDeletedItems);
    Drafts = Account->GetSpecialFolders(mftDrafts);
    TMessageList List(DB);
    int Invoice = 0, Note = 0;
    for (int I = 0; I < 20; ++I)
    {
      const QString Subject =
        I % 7 == 3 ? QStringLiteral("Invoice %1").arg(++Invoice) : QStringLiteral("Note %1").arg(++Note);
      TMessage* Message = List.AddNew();
      // Dated a day apart: the list goes newest first by the Date header, and messages without
      // one are dated when stored, several within one tick of the clock.
      const QDateTime Sent(QDate(1899, 12, 30).addDays(46000 + I), QTime(10, 0), Qt::UTC);
      Message->SetSourceText(QStringLiteral("From: Sender %1 <sender%1@example.test>\r\nTo: ann@home.example\r\n"
                                            "Subject: %2\r\nMessage-ID: <m%1@example.test>\r\nDate: %3\r\n\r\n"
                                            "Text of %2.\r\n")
                               .arg(I)
                               .arg(Subject, Sent.toString(Qt::RFC2822Date))
                               .toUtf8());
      Message->SetidAccount(Account->GetidAccount());
      Message->SetidFolder(Inbox);
      Message->FReceived = TDateTime(46000.0 + I);
      Message->SetUnread(true);
      Message->Store(false, true, true);
    }
  }
  // Whether the running program has the browser engine's library mapped.
  bool MapsWebEngine() const
  {
    QFile Maps(QStringLiteral("/proc/%1/maps").arg(Pid()));
    return Maps.open(QIODevice::ReadOnly) && Maps.readAll().contains("libQt6WebEngineCore");
  }
  void Resize(const TWindow& Window, int Width, int Height)
  {
    const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
    Xdotool(
      {"windowsize", "--sync", Window, QString::number(int(Width * Scale)), QString::number(int(Height * Scale))});
    Pause(800);
  }

  int32_t Inbox = 0, Trash = 0, Drafts = 0;
};

TEST_F(MailViewOnDesktop, AFolderIsNarrowedAMessageOpenedAndAnsweredAndOthersDeletedAndFiledAsSpamByKeys)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "56");
  // The tests run as root in CI, where the browser engine's sandbox refuses to start, and on a
  // virtual screen without a graphics processor; the program keeps its sandbox for its users.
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

  // Ctrl+5: the mail view on the account's Inbox.
  Keys("ctrl+5");
  Pause(1200);
  Shot("inbox");
  Resize(MainWindow(), 620, 460);
  Shot("inbox-narrow");
  Resize(MainWindow(), 1200, 720);
  Shot("inbox-wide");
  // The list needs no browser engine: it comes with the first window that shows web content.
  EXPECT_FALSE(MapsWebEngine()) << "the engine is mapped before any message window";

  // The find box narrows the list as the word is typed; Down goes on to the list, whose first
  // row is the newest invoice, and Enter opens it.
  Keys("ctrl+f");
  Pause(300);
  Type("invoice");
  Pause(800);
  Shot("found");
  Keys("Down");
  Pause(300);
  Keys("Return");
  const TWindow Message = WaitForActiveWindowNamed("Invoice 3");
  ASSERT_FALSE(Message.isEmpty()) << "no message window; " << VaultState().toStdString();
  Pause(1500);
  Shot("message");
  // A plain message is shown without it too.
  EXPECT_FALSE(MapsWebEngine()) << "the engine is mapped for a plain message";

  // Ctrl+R answers it: the compose window comes, the message window goes (the main window may
  // have the keyboard in between).
  Keys("ctrl+r");
  const TWindow Compose = WaitForActiveWindowOtherThan(QStringList{Message, MainWindow()});
  ASSERT_FALSE(Compose.isEmpty()) << "no compose window; " << VaultState().toStdString();
  Pause(1500);
  Shot("reply");
  EXPECT_FALSE(VaultWindows().contains(Message)) << "the message window stays open";
  Type("Paid today.");
  Pause(300);
  Keys("ctrl+s");
  Pause(1500);
  Keys("Escape");
  EXPECT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(Compose); })) << "the compose window stays open";

  // Back in the view: the find box emptied, Del takes the newest note to Deleted Items and
  // Ctrl+J files the next one as spam.
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(500);
  Keys("ctrl+f");
  Keys("ctrl+a BackSpace");
  Pause(600);
  Keys("Down");
  Pause(300);
  Keys("Delete");
  Pause(800);
  Keys("ctrl+j");
  Pause(1000);
  Shot("after-delete-and-spam");

  // The Message menu by its keys: the list by conversation, then grouped by the title, then
  // neither again.
  Keys("alt+m");
  Pause(400);
  Keys("w");
  Pause(800);
  Shot("conversations");
  Keys("alt+m");
  Pause(400);
  Keys("w");
  Pause(600);
  Keys("alt+m");
  Pause(400);
  Keys("y");
  Pause(400);
  Keys("Down Down Return");
  Pause(800);
  Shot("grouped");
  Keys("alt+m");
  Pause(400);
  Keys("y");
  Pause(400);
  Keys("Return");
  Pause(600);
  ASSERT_TRUE(EndVault());

  // Another program finds the answer among the drafts and the deleted note in Deleted Items.
  EXPECT_EQ(ZelkTest::IsqlRows(File, QStringLiteral("select count(*) from Messages where idFolder=%1;").arg(Drafts)),
            QStringList{"1"});
  EXPECT_EQ(ZelkTest::IsqlRows(File, QStringLiteral("select count(*) from Messages where idFolder=%1;").arg(Trash)),
            QStringList{"1"});
  TDatabase DB;
  ZelkTest::OpenVault(DB, File);
  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  TMailAccount* Account = Accounts.Get(Accounts.Count() - 1);
  TMessageList All(DB);
  All.LoadFromAccount(Account->GetidAccount(), false);
  const auto FolderOf = [&](const QString& Subject) {
    for (int I = 0; I < All.Count(); ++I)
      if (All.Get(I)->GetSubject() == Subject)
        return All.Get(I)->GetidFolder();
    return -1;
  };
  // Newest first: "Note 17" was deleted, "Note 16" filed as spam.
  EXPECT_EQ(FolderOf("Note 17"), Trash);
  const int32_t Spam = Account->GetSpecialFolders(mftSpam);
  EXPECT_NE(Spam, 0);
  EXPECT_EQ(FolderOf("Note 16"), Spam);
  EXPECT_EQ(FolderOf("Invoice 3"), Inbox);
  // The answer waits in Drafts with what was typed.
  TMessageList Draft(DB);
  Draft.LoadFromFolder(Drafts, false);
  ASSERT_EQ(Draft.Count(), 1);
  EXPECT_TRUE(Draft.Get(0)->GetSubject().contains("Invoice 3")) << Draft.Get(0)->GetSubject().toStdString();
  EXPECT_TRUE(Draft.Get(0)->GetBodyHTML().contains("Paid today.") ||
              Draft.Get(0)->GetBodyText().contains("Paid today."));
}
}  // namespace

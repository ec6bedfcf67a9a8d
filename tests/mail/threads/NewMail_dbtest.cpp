/*
 * Exercises the list of newly arrived messages on a test vault: which arrivals become entries,
 * which notifications go out, when the sound plays, which folder is offered for opening and how
 * entries are removed. The fixture builds and stores the accounts and folder trees first, because
 * messages are filed by folder id. Tests then pass messages straight to OnNewMessage, with no mail
 * thread involved. Entries can be checked at once, while the notifier's signals are checked after
 * the event loop has run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ModelTestVault.h"
#include "TestSupport.h"
#include "foundation/core/Notifier.h"
#include "mail/threads/NewMail.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

namespace
{
// Two accounts with their special folders, a folder below Deleted Items, one below Spam, one
// below the Inbox, and one that does not show its unread count.
class NewMailTest : public ::testing::Test
{
protected:
  // The accounts come first because their special folders serve as parents for the folders made
  // below. Folder() has already stored Quiet when its unread flag changes, hence the extra
  // StoreFolders at the end.
  void SetUp() override
  {
    A = MakeAccount();
    B = MakeAccount();
    BelowDeleted = Folder(A, "Old", A->GetSpecialFolders(mftDeletedItems));
    BelowSpam = Folder(A, "Junk below", A->GetSpecialFolders(mftSpam));
    BelowInbox = Folder(A, "Projects", A->GetSpecialFolders(mftInbox));
    Quiet = Folder(A, "Quiet", 0);
    A->GetFolders().FindFolder(Quiet)->SetShowUnread(false);
    A->StoreFolders(false);
  }
  TMailAccount* MakeAccount()
  {
    TMailAccount* Account = Accounts.AddNew();
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    // The special slots name the folders' ids, given as they were stored.
    Account->Store(false);
    // The spam slot is pointed at a folder made here, so the Spam cases have a stored folder to
    // file into. The Store after it writes the changed slot.
    Account->SetSpecialFolders(mftSpam, Folder(Account, "Junk", 0));
    Account->Store(false);
    return Account;
  }
  // The folder is stored before its id is read, so callers get the id under which the vault knows
  // it. A parent of 0 puts the folder below no other.
  static int32_t Folder(TMailAccount* Account, const QString& Name, int64_t Parent)
  {
    TMailFolder* Made = Account->FindFolder(Name, Parent, true, QString(), false, nullptr);
    Account->StoreFolders(false);
    return int32_t(Made->GetidItem());
  }
  // The defaults describe a message that qualifies for an entry, unread and open to notification,
  // so a test names only what differs.
  TMessage* Message(int32_t idFolder, TMailAccount* Account, bool Unread = true, bool DoNotNotify = false)
  {
    TMessage* Made = Messages.AddNew();
    Made->SetSourceText("From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n");
    Made->SetidAccount(Account->GetidAccount());
    Made->SetidFolder(idFolder);
    Made->SetUnread(Unread);
    Made->FDoNotNotify = DoNotNotify;
    return Made;
  }

  // The vault must stay the first member: the lists and NewMail are built on its database, and
  // members are destroyed in reverse order, so it outlives them.
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMessageList Messages{Vault.DB()};
  TMailAccount* A = nullptr;
  TMailAccount* B = nullptr;
  int32_t BelowDeleted = 0, BelowSpam = 0, BelowInbox = 0, Quiet = 0;
  TNewMail NewMail{Vault.DB()};
};

TEST_F(NewMailTest, OnlyUnreadMessagesToBeAnnouncedOfShownFoldersMakeEntries)
{
  struct TCase
  {
    const char* Name;
    int32_t idFolder;  // -1: none the vault knows
    bool Unread, DoNotNotify;
    // Two separate outcomes: unread mail in Deleted Items or Spam, or from a first download,
    // raises the signal without making an entry. A folder that hides its unread count gets
    // neither.
    bool Entry, NewMailSignal;
  };
  const int32_t Inbox = A->GetSpecialFolders(mftInbox);
  const TCase Cases[] = {
    {"unread in the Inbox", Inbox, true, false, true, true},
    {"read", Inbox, false, false, false, false},
    {"in Deleted Items", A->GetSpecialFolders(mftDeletedItems), true, false, false, true},
    {"below Deleted Items", BelowDeleted, true, false, false, true},
    {"in Spam", A->GetSpecialFolders(mftSpam), true, false, false, true},
    {"below Spam", BelowSpam, true, false, false, true},
    {"first download", Inbox, true, true, false, true},
    {"folder without unread count", Quiet, true, false, false, false},
    {"unknown folder", 987654, true, false, false, false},
    {"below the Inbox", BelowInbox, true, false, true, true},
  };
  for (const TCase& Case : Cases)
  {
    QList<int32_t> Folders;
    int NewMailChanged = 0;
    // Serves as the connections' context and dies at the end of each pass, which disconnects the
    // lambdas before the locals they capture are gone.
    QObject Receiver;
    QObject::connect(&Notifier(), &TNotifier::MailFolderChanged, &Receiver, [&](int32_t idFolder) { Folders << idFolder; });
    QObject::connect(&Notifier(), &TNotifier::NewMailChanged, &Receiver, [&] { ++NewMailChanged; });
    TMessage* Made = Message(Case.idFolder, A, Case.Unread, Case.DoNotNotify);
    NewMail.OnNewMessage(*Made);
    // Checked before events are processed: the entry has to exist as soon as OnNewMessage returns.
    EXPECT_EQ(NewMail.HasMessage(Made->GetidItem()), Case.Entry) << Case.Name;
    QCoreApplication::processEvents();
    // The folder signal is expected exactly once in each case, even for a read message or a folder
    // id the vault does not know.
    EXPECT_EQ(Folders, QList<int32_t>{Case.idFolder}) << Case.Name;
    EXPECT_EQ(NewMailChanged, Case.NewMailSignal ? 1 : 0) << Case.Name;
  }
  // The list is not cleared between cases, so it holds the two arrivals that made entries: the
  // first case at index 0 and the last at index 1.
  EXPECT_EQ(NewMail.GetCount(), 2);
  const TNewMailData Entry = NewMail.GetItem(1);
  EXPECT_EQ(Entry.idAccount, A->GetidAccount());
  EXPECT_EQ(Entry.idFolder, BelowInbox);
  // Projects is no special folder, so its own type is negative, while the high type comes from the
  // Inbox above it.
  EXPECT_EQ(Entry.HighFolderType, int(mftInbox));
  EXPECT_LT(Entry.FolderType, 0);
}

TEST_F(NewMailTest, ABatchPlaysTheSoundOnceAndLookingAtAnAccountHidesItsEntriesFromTheTray)
{
  TempDir Dir;
  NewMail.SoundFile = Dir.File("new.wav");
  // The callback below only checks the name and counts, so these four bytes need not be a playable
  // sound.
  WriteFile(NewMail.SoundFile, "RIFF");
  NewMail.PlaySound = true;
  int Played = 0;
  NewMail.OnPlaySound = [&](const QString& File) {
    EXPECT_EQ(File, NewMail.SoundFile);
    ++Played;
  };
  const int32_t InboxA = A->GetSpecialFolders(mftInbox), InboxB = B->GetSpecialFolders(mftInbox);
  TMessage* First = Message(InboxA, A);
  NewMail.OnNewMessage(*First);
  NewMail.OnNewMessage(*Message(InboxA, A));
  NewMail.OnNewMessage(*Message(InboxB, B));
  // One batch spans accounts: three arrivals in two Inboxes give a single sound.
  EXPECT_EQ(Played, 1);
  EXPECT_EQ(NewMail.GetTrayCount(), 3);

  // One message id, passed as text, is enough to hide every entry of its account: both of A's
  // leave the tray, 3 - 2 = 1, and B's remains.
  NewMail.OnMessage(QString::number(First->GetidItem()));
  EXPECT_EQ(NewMail.GetTrayCount(), 1);
  EXPECT_EQ(NewMail.GetCount(), 3) << "hidden entries stay";
  EXPECT_TRUE(NewMail.HasMessage(First->GetidItem()));

  // Emptied and filled again: a new batch, a new sound; a quiet switch silences it.
  NewMail.Clear();
  NewMail.OnNewMessage(*Message(InboxA, A));
  EXPECT_EQ(Played, 2);
  NewMail.Clear();
  // This is the list's own switch, not the fixture's folder of the same name. Clear has to come
  // first, or the silence could be due to the batch already under way.
  NewMail.Quiet = true;
  NewMail.OnNewMessage(*Message(InboxA, A));
  EXPECT_EQ(Played, 2);
}

TEST_F(NewMailTest, TheFolderToOpenPrefersTheNewestInboxMessage)
{
  const int32_t InboxA = A->GetSpecialFolders(mftInbox), InboxB = B->GetSpecialFolders(mftInbox);
  const int32_t Sent = A->GetSpecialFolders(mftSentItems);
  struct TCase
  {
    const char* Name;
    std::vector<int32_t> Arrivals;
    int32_t Expected;
  };
  // Arrivals run from oldest to newest. The ranks are Inbox, then below an Inbox, then the rest,
  // and age decides only within a rank: InboxA wins the second case although it arrived first.
  const TCase Cases[] = {
    {"none", {}, 0},
    {"an Inbox before newer other folders", {InboxA, BelowInbox, Sent}, InboxA},
    {"the newest of two Inboxes", {InboxA, InboxB, Sent}, InboxB},
    {"below an Inbox before other folders", {Sent, BelowInbox, Sent}, BelowInbox},
    {"otherwise the newest", {Sent}, Sent},
  };
  for (const TCase& Case : Cases)
  {
    NewMail.Clear();
    // Of the folders used here only InboxB belongs to B, so the account can be told from the
    // folder id.
    for (int32_t idFolder : Case.Arrivals)
      NewMail.OnNewMessage(*Message(idFolder, idFolder == InboxB ? B : A));
    EXPECT_EQ(NewMail.GetNewMailFolder(), Case.Expected) << Case.Name;
  }
}

TEST_F(NewMailTest, EntriesGoByMessageFolderAndAccount)
{
  const int32_t InboxA = A->GetSpecialFolders(mftInbox), InboxB = B->GetSpecialFolders(mftInbox);
  std::vector<int64_t> IDs;
  // The first and last entries share InboxA, so one can be deleted by id while the other is left
  // for ClearFolder. The first pair is spelled out because the element type is deduced from it.
  for (auto [idFolder, Account] : {std::pair{InboxA, A}, {BelowInbox, A}, {InboxB, B}, {InboxA, A}})
  {
    TMessage* Made = Message(idFolder, Account);
    NewMail.OnNewMessage(*Made);
    IDs.push_back(Made->GetidItem());
  }
  // Parts that are no number or match no entry are skipped without stopping the rest: only IDs[0]
  // goes, 4 - 1 = 3.
  NewMail.Delete(QString("%1,not-a-number,%2").arg(IDs[0]).arg(12345));
  EXPECT_FALSE(NewMail.HasMessage(IDs[0]));
  EXPECT_EQ(NewMail.GetCount(), 3);
  NewMail.ClearFolder(InboxA, B->GetidAccount());  // not B's folder: nothing
  EXPECT_EQ(NewMail.GetCount(), 3);
  // Folder and account must both match, unlike DeleteFolder below, which takes the folder alone.
  // The count goes from 3 to 2 here and to 1 there, leaving B's message.
  NewMail.ClearFolder(InboxA, A->GetidAccount());
  EXPECT_FALSE(NewMail.HasMessage(IDs[3]));
  EXPECT_TRUE(NewMail.HasFolder(BelowInbox));
  NewMail.DeleteFolder(BelowInbox);
  EXPECT_FALSE(NewMail.HasFolder(BelowInbox));
  EXPECT_EQ(NewMail.GetCount(), 1);
  EXPECT_TRUE(NewMail.HasMessage(IDs[2]));
}
}

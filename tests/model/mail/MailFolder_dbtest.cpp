/*
 * Exercises an account's mail folders against a temporary vault: what their columns hold, how sync
 * settings spread along the tree, deletion, message counts, matching a server's list, and the
 * records of received messages. The fixture gives each test a fresh account with folders, and
 * helpers that add folders and messages. Changes made through the model are mostly checked with
 * plain SQL or through a second account list loaded from the same vault, so that a value merely
 * held in memory does not pass as stored.
 */
#include <gtest/gtest.h>

#include "MailTestSupport.h"

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"
#include "model/views/MailFolderView.h"

// Mail folders of an account: stored flags, switching off, deletion, counts, the folder tree.
namespace
{
class MailFolderTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Account = MailTest::AddAccountWithFolders(Accounts);
  }
  TDB& DB() { return Vault.DB(); }
  int64_t Count(const QString& SQL) { return DB().ReadFieldAsInt64(SQL); }
  TMailFolder* Slot(TMailFolderType Type) { return Account->FindFolder(Account->GetSpecialFolders(Type)); }
  TMailFolder* Add(const QString& Name, TMailFolder* Parent = nullptr)
  {
    // The folder is stored at once, so its row exists for tests that go on with SQL. Setters
    // called on it afterwards need a Store of their own to reach the vault.
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName(Name);
    if (Parent)
      Folder->SetidParent(Parent->GetidItem());
    Folder->Store(false);
    return Folder;
  }
  // The row goes straight into MessageView without telling the folder object, so a test that looks
  // at the folder's counts has to call UpdateUnreadCount first.
  void AddMessage(TMailFolder* Folder, bool Unread)
  {
    DB().StartTransaction(1);
    TSQL& SQL = DB().PrepareWriteSQL(
      1, "insert into MessageView (idMessage,idParent,idFolder,idAccount,Unread) values(:P0,0,:P1,:P2,:P3)");
    SQL.Params(0).SetAsInt64(CreateID(itMessage));
    SQL.Params(1).SetAsInt64(Folder->GetidItem());
    SQL.Params(2).SetAsInteger(Account->GetidAccount());
    SQL.Params(3).SetAsInteger(Unread ? 1 : 0);
    SQL.ExecQuery();
    DB().CommitTransaction(1);
  }
  // The account's folders read again from the vault.
  TMailAccount* Reloaded()
  {
    // A second list is loaded so that the values come from the rows and not from the objects in
    // Accounts, which may hold something else.
    Fresh.LoadAll();
    Fresh.LoadFolders();
    return Fresh.FindAccount(Account->GetidAccount());
  }

  // Members are built in this order and destroyed in reverse. Both account lists take their
  // database from Vault, so it must stay declared before them.
  ZelkTest::TModelTestVault Vault;
  TMailAccountList Accounts{DB()};
  TMailAccountList Fresh{DB()};
  TMailAccount* Account = nullptr;
};

TEST_F(MailFolderTest, StoredFlagsReadBack)
{
  struct TCase
  {
    int DeleteDays, InToday;
    int Days;
    bool AutoArchive, Today, ShowUnread, Favorite;
  };
  // The sign of DeleteDays carries the auto-archive flag: -30 reads as 30 days with archiving, 30
  // as 30 days without, and 0 as no days with archiving. InToday is a set of bits: 1 turns Today
  // on, while 6 leaves Today off, hides the unread count and marks a favorite.
  const TCase Cases[] = {
    {0, 0, 0, true, false, true, false}, {-30, 1, 30, true, true, true, false}, {30, 6, 30, false, false, false, true}};
  TMailFolder* Folder = Add("Work");
  for (const TCase& C : Cases)
  {
    // The columns are written behind the model's back, so Folder itself still has its old values
    // and only a reloaded folder can show them.
    DB().ExecSQLStrings(1,
                        QString("update MAILFOLDERS set DeleteDays=%1, InToday=%2 where idFolder=%3")
                          .arg(C.DeleteDays)
                          .arg(C.InToday)
                          .arg(Folder->GetidItem()),
                        false);
    TMailFolder* Back = Reloaded()->FindFolder(Folder->GetidItem());
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Back->GetDeleteDays(), C.Days) << C.DeleteDays;
    EXPECT_EQ(Back->GetAutoArchive(), C.AutoArchive) << C.DeleteDays;
    EXPECT_EQ(Back->GetInToday(), C.Today) << C.InToday;
    EXPECT_EQ(Back->GetShowUnread(), C.ShowUnread) << C.InToday;
    EXPECT_EQ(Back->GetFavorite(), C.Favorite) << C.InToday;
    // Stored again, the columns come back as they were.
    Back->SetName("Work2");
    Back->Store(false);
    EXPECT_EQ(Count(QString("select DeleteDays from MAILFOLDERS where idFolder=%1").arg(Folder->GetidItem())),
              C.DeleteDays == 0 ? 0 : C.DeleteDays);
    EXPECT_EQ(Count(QString("select InToday from MAILFOLDERS where idFolder=%1").arg(Folder->GetidItem())), C.InToday);
  }
}

TEST_F(MailFolderTest, SpecialFoldersShowTheirTranslatedNames)
{
  ZelkTest::TTestLanguage Language({}, {{6000, "In|Out|Sent|Bin|Draft|Tmpl|Junk|Arch"}});
  TMailFolder* Inbox = Slot(mftInbox);
  EXPECT_EQ(Inbox->GetName(), "In");
  // Stored first, so that the GetModified check below sees only what SetName does.
  Inbox->Store(false);
  Inbox->SetName("In");
  // The translated name is shown but not kept as the folder's own. Setting that same name must
  // leave the subject empty, or the folder would stop following the language.
  EXPECT_EQ(Inbox->FSubject, "");
  EXPECT_FALSE(Inbox->GetModified());
  EXPECT_EQ(Inbox->GetType(), mftInbox);
  EXPECT_EQ(Add("Plain")->GetType(), -1);
}

TEST_F(MailFolderTest, SwitchingOffReachesDownAndSwitchingOnReachesUp)
{
  TMailFolder* A = Add("A");
  TMailFolder* B = Add("B", A);
  TMailFolder* C = Add("C", B);
  // -1 switches a folder off and takes everything below it along, here B and C.
  A->SetSyncType(-1);
  EXPECT_EQ(B->GetSyncType(), -1);
  EXPECT_EQ(C->GetSyncType(), -1);
  // A folder that is on needs parents that are on. B and A go from -1 to 0; they do not take over
  // C's 4.
  C->SetSyncType(4);
  EXPECT_EQ(C->GetSyncType(), 4);
  EXPECT_EQ(B->GetSyncType(), 0);
  EXPECT_EQ(A->GetSyncType(), 0);
}

TEST_F(MailFolderTest, TemplatesComeAfterDraftsAndGoToDeletedItemsUnderTheirName)
{
  TMailFolderList& Folders = Account->GetFolders();
  for (int I = 0; I < Folders.Count(); ++I)
    Folders.Get(I)->SetIndex(I);
  TMailFolder* Later = Add("Later");
  // Later takes the place right behind Drafts, which is at 4, so the new templates folder has to
  // push it aside: Templates gets 4 + 1 = 5 and Later moves from 5 to 6.
  Later->SetIndex(5);
  Account->StoreFolders(false);
  ASSERT_EQ(Slot(mftDrafts)->FIndex, 4);
  Account->CreateTemplatesFolder();
  TMailFolder* Templates = Slot(mftTemplates);
  ASSERT_NE(Templates, nullptr);
  EXPECT_EQ(Templates->FIndex, 5);
  EXPECT_EQ(Later->FIndex, 6);
  EXPECT_EQ(Templates->GetSyncType(), 3);
  // The slot is also written to the account's row, which has to follow both the creation here and
  // the deletion below.
  EXPECT_EQ(
    Count(QString("select TemplatesFolder from MailAccountView where idAccount=%1").arg(Account->GetidAccount())),
    Templates->GetidItem());

  const int64_t idTemplates = Templates->GetidItem();
  // The first deletion only moves the folder: its row stays, with Deleted Items as parent, and the
  // slot goes back to 0 in memory and in the vault.
  Folders.DeleteFolder(idTemplates);
  EXPECT_EQ(Account->GetSpecialFolders(mftTemplates), 0);
  EXPECT_EQ(
    Count(QString("select TemplatesFolder from MailAccountView where idAccount=%1").arg(Account->GetidAccount())), 0);
  EXPECT_EQ(Count(QString("select idParent from MailFolderView where idFolder=%1").arg(idTemplates)),
            Account->GetSpecialFolders(mftDeletedItems));
  // Without the slot the folder's type no longer supplies its name, so the name has to be written
  // into the row.
  EXPECT_EQ(DB().ReadFieldAsUTF8String(QString("select Name from MailFolderView where idFolder=%1").arg(idTemplates)),
            MailFolderTypeName(mftTemplates));

  // Inside Deleted Items a folder goes for good, with what is below it and their messages.
  TMailFolder* Trashed = Folders.FindFolder(idTemplates);
  TMailFolder* Below = Add("Below", Trashed);
  AddMessage(Trashed, false);
  AddMessage(Below, true);
  const int64_t idBelow = Below->GetidItem();
  Folders.DeleteFolder(idTemplates);
  EXPECT_EQ(Folders.FindFolder(idTemplates), nullptr);
  EXPECT_EQ(Folders.FindFolder(idBelow), nullptr);
  EXPECT_EQ(
    Count(QString("select count(*) from MailFolderView where idFolder in (%1,%2)").arg(idTemplates).arg(idBelow)), 0);
  EXPECT_EQ(Count(QString("select count(*) from MessageView where idFolder in (%1,%2)").arg(idTemplates).arg(idBelow)),
            0);
  Folders.DeleteFolder(idTemplates);  // again: nothing
  // Storing the remaining folders must not write the deleted one back.
  Account->StoreFolders(false);
  EXPECT_EQ(Count(QString("select count(*) from MailFolderView where idFolder=%1").arg(idTemplates)), 0);
}

TEST_F(MailFolderTest, LastUIDsAboveTwoToTheThirtyFirstRoundTrip)
{
  const int32_t Inbox = int32_t(Slot(mftInbox)->GetidItem());
  // The values lie on both sides of 2147483648, the first that no longer fits a signed 32-bit
  // integer. 4294967295 is the hardest: read as signed it would be -1, which is the answer for an
  // unknown folder.
  for (uint32_t UID : {0u, 1u, 2147483647u, 2147483648u, 4000000000u, 4294967295u})
  {
    FolderSetLastUID(DB(), Inbox, UID);
    EXPECT_EQ(FolderGetLastUID(DB(), Inbox), int64_t(UID));
  }
  // An unknown folder gives -1 and not 0, since 0 is a UID that can be stored.
  EXPECT_EQ(FolderGetLastUID(DB(), 12345), -1);
}

TEST_F(MailFolderTest, CountsMatchTheVault)
{
  TMailFolder* Inbox = Slot(mftInbox);
  TMailFolder* Hidden = Add("Hidden");
  Hidden->SetShowUnread(false);
  Hidden->Store(false);
  // Both folders get two unread messages and a read one, so each has a total of 3. Inbox shows 2
  // unread, Hidden shows 0 because its unread count is switched off.
  for (bool Unread : {true, true, false})
  {
    AddMessage(Inbox, Unread);
    AddMessage(Hidden, Unread);
  }
  // With 0 in place of a folder id the call refreshes all three folders checked below; further
  // down it is given the id of a single one.
  Account->UpdateUnreadCount(0);
  for (TMailFolder* Folder : {Inbox, Hidden, Slot(mftOutbox)})
  {
    const QString id = QString::number(Folder->GetidItem());
    EXPECT_EQ(Folder->FTotalCount, Count("select count(*) from MessageView where idFolder=" + id));
    EXPECT_EQ(Folder->FUnreadCount, Folder->GetShowUnread()
                                      ? Count("select count(*) from MessageView where Unread=1 and idFolder=" + id)
                                      : 0);
  }
  EXPECT_EQ(Inbox->FUnreadCount, 2);
  EXPECT_EQ(Hidden->FUnreadCount, 0);
  Account->UpdateUnreadCount(int32_t(Inbox->GetidItem()));
  EXPECT_EQ(Inbox->FTotalCount, 3);
  EXPECT_EQ(IsFolderEmpty(DB(), int32_t(Slot(mftOutbox)->GetidItem())), true);
  EXPECT_EQ(IsFolderEmpty(DB(), int32_t(Inbox->GetidItem())), false);
  EXPECT_EQ(GetidFolder(DB(), Account->GetidAccount(), mftInbox), Inbox->GetidItem());
  // The answers for something not found differ: 0 when looking up a slot by account, -1 when
  // looking up by a single id.
  EXPECT_EQ(GetidFolder(DB(), 999999, mftInbox), 0);
  EXPECT_EQ(GetidAccount(DB(), 999999), -1);
  EXPECT_EQ(GetidFolder(DB(), int64_t(123456789)), -1);
}

// The folders a server lists (IMAP LIST lines: attributes, separator, name), as dovecot lists
// mailboxes with SPECIAL-USE.
const std::tuple<const char*, const char*> ServerFolders[] = {
  {"\\HasNoChildren", "INBOX"},
  {"\\HasChildren", "INBOX/Work"},
  {"\\HasNoChildren \\Sent", "Sent"},
  {"\\HasNoChildren \\Trash", "Trash"},
  {"\\HasNoChildren \\Junk", "Bulk"},
  {"\\HasNoChildren \\Drafts", "Drafts"},
  {"\\HasNoChildren \\Archive", "Archive"},
  {"\\HasChildren", "Work"},
  {"\\HasNoChildren", "Work/2024"},
  {"\\HasNoChildren", "Gesendete Objekte"},
  {"\\HasNoChildren \\Junk", "Junk"},
};

TEST_F(MailFolderTest, AServerFolderListBuildsTheTreeOnceAndSorts)
{
  TMailAccount* Imap = Accounts.AddNew();
  Imap->SetInProtocol(1);
  // The list has 11 entries but makes 9 folders, because Sent and Gesendete Objekte share one slot
  // and Bulk and Junk another. No records are passed, so the second round has to find the folders
  // by slot or path alone and must add none.
  for (int Round = 0; Round < 2; ++Round)
  {
    for (const auto& [Attributes, Name] : ServerFolders)
      ASSERT_NE(Imap->FindFolder(QString(Name), u'/', true, QString(Attributes), nullptr), nullptr) << Name;
    Imap->Store(false);
    Imap->SortFolders();
    EXPECT_EQ(Imap->GetFolders().Count(), 9) << Round;
  }
  const auto Name = [&](TMailFolderType Type) { return Imap->FindFolder(Imap->GetSpecialFolders(Type))->FSubject; };
  EXPECT_EQ(Name(mftInbox), "INBOX");
  EXPECT_EQ(Name(mftSentItems), "Gesendete Objekte");  // the last listed takes the slot's name
  EXPECT_EQ(Name(mftDeletedItems), "Trash");
  EXPECT_EQ(Name(mftSpam), "Junk");
  EXPECT_EQ(Name(mftDrafts), "Drafts");
  EXPECT_EQ(Name(mftArchive), "Archive");
  EXPECT_EQ(Imap->GetSpecialFolders(mftOutbox), 0);
  // The third argument is false here, so the lookup may not create the folder and a null result
  // would show that it is missing.
  TMailFolder* Work2024 = Imap->FindFolder(QString("Work/2024"), u'/', false, QString(), nullptr);
  ASSERT_NE(Work2024, nullptr);
  EXPECT_EQ(Work2024->GetParent()->FSubject, "Work");
  TMailFolder* InboxWork = Imap->FindFolder(QString("INBOX/Work"), u'/', false, QString(), nullptr);
  ASSERT_NE(InboxWork, nullptr);
  EXPECT_EQ(InboxWork->GetidParent(), Imap->GetSpecialFolders(mftInbox));

  QStringList Order;
  for (int I = 0; I < Imap->GetFolders().Count(); ++I)
    Order << Imap->GetFolders().Get(I)->FSubject + "@" + QString::number(Imap->GetFolders().Get(I)->FIndex);
  // The index follows the list position. Top-level special folders come first by slot (0 to 5),
  // then the ordinary Work (6), then the second level with 2024 (7) and the Work below INBOX (8).
  // FSubject holds just the last part of the path, hence two folders called Work.
  EXPECT_EQ(Order, QStringList({"INBOX@0", "Gesendete Objekte@1", "Trash@2", "Drafts@3", "Junk@4", "Archive@5",
                                "Work@6", "2024@7", "Work@8"}));
  EXPECT_EQ(Count(QString("select count(*) from MailFolderView where idAccount=%1").arg(Imap->GetidAccount())), 9);
}

TEST_F(MailFolderTest, SyncRecordsKeepOneLocalFolderPerServerFolder)
{
  TMailAccount* Imap = Accounts.AddNew();
  Imap->Store(false);
  TSyncInfoList Records(DB(), stZELKSync);
  // No attributes are given, so the name alone must lead to the Sent slot.
  TMailFolder* Sent = Imap->FindFolder(QString("Gesendete Objekte"), u'/', true, QString(), &Records);
  EXPECT_EQ(Imap->GetSpecialFolders(mftSentItems), Sent->GetidItem());
  // This record ties the local folder to its server name. The next lookup therefore may not hand
  // it out for Sent as well and makes an ordinary folder instead.
  Records.Add(1, Sent->GetidItem(), QString("Gesendete Objekte"));
  TMailFolder* Other = Imap->FindFolder(QString("Sent"), u'/', true, QString(), &Records);
  EXPECT_NE(Other, Sent);
  EXPECT_EQ(Other->GetType(), -1);
  // Without records the lookup of "Sent" is the Sent folder, which takes the server's name.
  EXPECT_EQ(Imap->FindFolder(QString("Sent"), u'/', true, QString(), nullptr), Sent);
  EXPECT_EQ(Sent->FSubject, "Sent");
}
}

namespace
{
TEST_F(MailFolderTest, TheFolderViewOrdersEachAccountsFoldersAndCountsFavorites)
{
  TMailFolder* Parent = Add("Parent");
  TMailFolder* Child = Add("Child", Parent);
  // The indexes contradict the levels on purpose: Child has 0 and Parent 9, yet Child must end up
  // last because it is deeper.
  Child->SetIndex(0);
  Parent->SetIndex(9);
  Parent->SetFavorite(true);
  Child->SetFavorite(true);
  // The view below loads accounts of its own from the vault, so the indexes and favorite flags
  // have to be stored before that.
  Account->StoreFolders(false);
  TMailFolderView View(DB());
  View.GetAccounts().LoadAll();
  View.GetAccounts().LoadFolders();
  View.Sort();
  TMailFolderList& Folders = View.GetAccounts().Get(0)->GetFolders();
  EXPECT_EQ(Folders.Get(Folders.Count() - 1)->FSubject, "Child");  // deeper, though first by index
  EXPECT_EQ(Folders.Get(Folders.Count() - 2)->FSubject, "Parent");
  EXPECT_EQ(View.FavoritesCount(), 2);
  EXPECT_EQ(View.GetDataList().Count(), 0);
}

TEST_F(MailFolderTest, ReceivedMessageRecordsBelongToTheirAccount)
{
  TMailAccount* Other = Accounts.AddNew();
  Other->Store(false);
  const TDateTime Day(46091.25);
  StoreRetrievedMessageInfo(DB(), Account->GetidAccount(), "uid-1", Day);
  StoreRetrievedMessageInfo(DB(), Account->GetidAccount(), "uid-2", Day + 1);
  // The same server id is stored for a second account, so that deleting it for the first one shows
  // whether the account is part of the key.
  StoreRetrievedMessageInfo(DB(), Other->GetidAccount(), "uid-1", Day);
  TRetrievedMessageInfoList Records;
  LoadRetrievedMessageInfo(DB(), Account->GetidAccount(), Records);
  ASSERT_EQ(Records.size(), 2u);
  EXPECT_EQ(Records[1]->ID, "uid-2");
  EXPECT_EQ(Records[1]->Date, Day + 1);

  DeleteRetrievedMessageInfo(DB(), Account->GetidAccount(), "uid-1");
  // Records is reused and still holds two entries; a size of 1 afterwards shows that loading
  // replaces the contents and does not append.
  LoadRetrievedMessageInfo(DB(), Account->GetidAccount(), Records);
  ASSERT_EQ(Records.size(), 1u);
  EXPECT_EQ(Records[0]->ID, "uid-2");
  LoadRetrievedMessageInfo(DB(), Other->GetidAccount(), Records);
  ASSERT_EQ(Records.size(), 1u) << "the same server id of another account was deleted";
  EXPECT_EQ(Records[0]->ID, "uid-1");
}

TEST_F(MailFolderTest, AnAccountHasMessagesOnceOneIsStoredForIt)
{
  TMailAccount* Other = Accounts.AddNew();
  Other->Store(false);
  EXPECT_FALSE(AccountHasMessages(DB(), Account->GetidAccount()));
  // AddMessage stores the row under Account's id, so Other, which has no message, must still
  // answer false.
  AddMessage(Slot(mftInbox), true);
  EXPECT_TRUE(AccountHasMessages(DB(), Account->GetidAccount()));
  EXPECT_FALSE(AccountHasMessages(DB(), Other->GetidAccount()));
}
}

/*
 * Builds one stored account with special, nested and unsynchronised folders and checks which of
 * them the sweep visits and in what order.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "ModelTestVault.h"
#include "mail/threads/SweepOrder.h"
#include "model/mail/MailAccount.h"

namespace
{
TEST(SweepOrderFoldersTest, AnAccountsSynchronisedFoldersGoSpecialTreesFirstThenByPath)
{
  ZelkTest::TModelTestVault Vault;
  TMailAccountList Accounts(Vault.DB());
  TMailAccount* Account = Accounts.AddNew();
  Account->SetName("Sweep");
  Account->CreateDefaultFolders();
  Account->Store(false);
  Account->StoreFolders(false);
  TMailFolderList& Folders = Account->GetFolders();
  // The default sync type 4 counts as synchronised; -1 and 0 do not, so "Left out" and "Parent
  // only" must be missing from the result.
  const auto Add = [&](const char* Name, int64_t idParent, int32_t SyncType = 4) {
    TMailFolder* Folder = Folders.AddNew();
    Folder->SetName(Name);
    Folder->SetidParent(idParent);
    Folder->SetSyncType(SyncType);
    Folder->Store(false);
    return Folder->GetidItem();
  };
  const int64_t Inbox = Account->GetSpecialFolders(mftInbox);
  Add("zeta", Inbox);
  Add("Alpha", Inbox);
  Add("Work", 0);
  // The inner call runs first and supplies the parent id. "[Gmail]" also gets type 4, yet the
  // sweep is expected to pass over it and keep its child.
  Add("Sent Mail", Add("[Gmail]", 0));
  Add("Left out", 0, -1);
  Add("Parent only", 0, 0);
  // Being special does not help a folder that is not synchronised: no number for Drafts appears
  // below.
  Account->FindFolder(Account->GetSpecialFolders(mftDrafts))->SetSyncType(-1);

  QStringList Order;
  for (int32_t id : Mail::SweepOrder(Folders))
  {
    TMailFolder* Folder = Folders.FindFolder(id);
    // Special folders are noted by type number, so the expectation does not depend on their
    // default names.
    Order << (Folder->GetType() >= 0 ? QString::number(Folder->GetType()) : Folder->GetName());
  }
  EXPECT_EQ(Order, (QStringList{"0", "Alpha", "zeta", "1", "2", "3", "Work", "Sent Mail"}))
    << "Gmail's root holds nothing to sync";
}
}  // namespace

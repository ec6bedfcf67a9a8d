#include <gtest/gtest.h>

#include <map>

#include "FolderCloudStore.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "model/items/SyncInfo.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/PassEntriesSync.h"

using namespace ZelkTest;
using namespace CloudPassEntries;

// The password entries of vaults that share one cloud folder.
namespace
{
constexpr int32_t Profile = 9;

class PassEntriesSyncTest : public ::testing::Test
{
protected:
  void Run(TModelTestVault& Vault, bool DeleteItems = false)
  {
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, SyncInfoDatabase);
    TCloudMergeSettings Settings;
    Settings.DeleteItems = DeleteItems;
    EXPECT_TRUE(SyncPassEntries(Vault.DB(), Store, Records, {}, Settings));
  }
  static int64_t Add(TModelTestVault& Vault, const QString& Title, const QString& User, const QString& Password)
  {
    TPassEntryList List(Vault.DB());
    TPassEntry* Entry = List.AddNew();
    TPassEntryFieldList& Defs = Entry->GetFieldDefs();
    Entry->SetField(Defs.IndexOfField(PassField::Title, true), Title);
    Entry->SetField(Defs.IndexOfField(PassField::UserName, true), User);
    Entry->SetField(Defs.IndexOfField(PassField::Password, true), Password);
    Entry->SetTags("work");
    List.Store(false);
    return Entry->FidItem;
  }
  // "title/user" → "password|tags" of the vault's live entries.
  static std::map<QString, QString> Entries(TModelTestVault& Vault)
  {
    TPassEntryList List(Vault.DB());
    List.LoadAll();
    std::map<QString, QString> Result;
    for (int I = 0; I < List.Count(); ++I)
    {
      TPassEntry* Entry = List.Items(I);
      const TPassEntryFieldList& Defs = Entry->GetFieldDefs();
      const QString Key = Entry->GetField(Defs.IndexOfField(PassField::Title, true)) + "/" +
                          Entry->GetField(Defs.IndexOfField(PassField::UserName, true));
      EXPECT_EQ(Result.count(Key), 0u) << "duplicated: " << Key.toStdString();
      Result[Key] = Entry->GetField(Defs.IndexOfField(PassField::Password, true)) + "|" + Entry->GetTags();
    }
    return Result;
  }

  TTestClock Clock;
  TFolderCloudStore Store;
  TModelTestVault A, B;
};
}

TEST(PassEntriesFileTest, TheFileHasItsHeaderAndAnOlderOneWithFieldsAloneReads)
{
  const QByteArray Written = WriteWDPassEntries({{5, TDateTime(45000.0), true, {}, false, "a, b", "801=x\\ny\r\n", 3}});
  EXPECT_TRUE(Written.startsWith(
    "\xEF\xBB\xBFID;LastChanged;IsPrivate;Fields;ReadOnly;Tags;FieldsHTML;IconIndex\r\n5;"));
  const std::vector<TWDPassEntry> Back = ReadWDPassEntries(Written);
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_TRUE(Back[0].Fields.isEmpty());
  EXPECT_EQ(Back[0].FieldsHTML, "801=x\\ny\r\n");
  EXPECT_EQ(Back[0].Tags, "a, b");

  const std::vector<TWDPassEntry> Old =
    ReadWDPassEntries("ID;LastChanged;IsPrivate;Fields;\r\n7;20240102T030405Z;0;\"801=Bank\r\n802=me\r\n\";\r\n");
  ASSERT_EQ(Old.size(), 1u);
  EXPECT_EQ(Old[0].Fields, "801=Bank\r\n802=me\r\n");
  EXPECT_EQ(Old[0].IconIndex, -1);
}

TEST_F(PassEntriesSyncTest, EntriesReachTheOtherVaultAndOneItHoldsAlreadyPairsByTitleAndUserName)
{
  Add(B, "Bank", "me", "old");
  Clock.Advance(60000);
  Add(A, "Bank", "me", "s3cret;\"1\"");
  Add(A, "Mail", "me@home", "pw");
  Run(A);
  const std::vector<TWDPassEntry> Sent = ReadWDPassEntries(Store.Load(CloudFiles::PassEntriesFile, true));
  ASSERT_EQ(Sent.size(), 2u);
  for (const TWDPassEntry& Row : Sent)
    EXPECT_TRUE(Row.Fields.isEmpty());
  Run(B);
  // B's own "Bank" is older: the cloud's wins, and it is not duplicated.
  const std::map<QString, QString> Expected = {{"Bank/me", "s3cret;\"1\"|work"}, {"Mail/me@home", "pw|work"}};
  EXPECT_EQ(Entries(B), Expected);
  Run(A);
  EXPECT_EQ(Entries(A), Expected);

  // Nothing changed: nothing is written.
  Store.Stored.clear();
  Run(A);
  Run(B);
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
}

TEST_F(PassEntriesSyncTest, AnEntryDeletedInOneVaultLeavesTheOtherWithDelAndStaysWithout)
{
  const int64_t Mail = Add(A, "Mail", "me@home", "pw");
  Add(A, "Bank", "me", "pw");
  Run(A);
  Run(B);
  ASSERT_EQ(Entries(B).size(), 2u);
  {
    TPassEntryList List(A.DB());
    List.LoadAll();
    List.DeleteItem(List.FindItem(Mail), true, nullptr, false);
  }
  Run(A, true);
  Run(B, false);
  EXPECT_EQ(Entries(B).size(), 2u) << "without Del it stays";
  Run(B, true);
  EXPECT_EQ(Entries(B).size(), 1u) << "with Del it goes";
}

/*
 * Syncs the note trees of two test vaults through one CSV file in a shared store. Run loads a
 * vault's trees and sync records afresh and merges them with the file; the tests then compare
 * Trees, read from a vault, with Remote, read from the file. No list is kept between calls, so
 * what lasts from one run to the next lies in the vaults and the store. The clock is moved on
 * between edits because the merge lets the newer side win.
 */
#include <gtest/gtest.h>

#include <map>

#include "FolderCloudStore.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "model/items/SyncInfo.h"
#include "model/types/TreeInfo.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/TreeInfosSync.h"

using namespace ZelkTest;
using namespace CloudTreeInfos;

// Note trees of vaults that share one cloud folder: the merge every cloud kind runs, on its
// smallest kind.
namespace
{
constexpr int32_t Profile = 9;
constexpr int32_t TreesDatabase = -10;

class TreeInfosSyncTest : public ::testing::Test
{
protected:
  void Run(TModelTestVault& Vault, int Direction = 0)
  {
    TNoteTreeInfoList Local(Vault.DB());
    Local.Load();
    TSyncInfoList SyncInfo(Vault.DB(), stOwnCloud);
    SyncInfo.Load(Profile, TreesDatabase);
    TCloudMergeSettings Settings;
    Settings.Direction = Direction;
    EXPECT_TRUE(SyncTreeInfos(Vault.DB(), Local, Store, "NoteTrees.csv", SyncInfo, Settings));
  }
  static void Add(TModelTestVault& Vault, const QString& Name, int32_t Color)
  {
    TNoteTreeInfoList Local(Vault.DB());
    Local.Load();
    TTreeInfo* Tree = Local.AddNew();
    Tree->SetName(Name);
    Tree->SetColor(Color);
    Local.Store(false);
  }
  // Name → colour of the vault's trees.
  static std::map<QString, int32_t> Trees(TModelTestVault& Vault)
  {
    TNoteTreeInfoList Local(Vault.DB());
    Local.Load();
    std::map<QString, int32_t> Result;
    for (int I = 0; I < Local.Count(); ++I)
      Result[Local.Items(I)->GetName()] = Local.Items(I)->GetColor();
    return Result;
  }
  // Rows of one name fall together in the map, so a duplicate row shows only when the file's row
  // count is compared with the map's size.
  std::map<QString, int32_t> Remote()
  {
    std::map<QString, int32_t> Result;
    for (const TWDTreeInfo& Row : ReadWDTreeInfos(Store.Load("NoteTrees.csv", false)))
      Result[Row.Name] = Row.Color;
    return Result;
  }

  TTestClock Clock;
  TFolderCloudStore Store;
  TModelTestVault A, B;
};
}

TEST(TreeInfosFileTest, ANameWithQuotesAndSemicolonsComesBackAndReadOnlyIsOptional)
{
  // The name holds both the separator and the quote character, so it would break into more columns
  // if written without escaping.
  const std::vector<TWDTreeInfo> Rows{{0, TDateTime(45000.5), "a \"b\"; c", 255, true, true}};
  const std::vector<TWDTreeInfo> Back = ReadWDTreeInfos(WriteWDTreeInfos(Rows));
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_EQ(Back[0].Name, Rows[0].Name);
  EXPECT_EQ(Back[0].Color, 255);
  EXPECT_TRUE(Back[0].IsPrivate);
  EXPECT_TRUE(Back[0].ReadOnly);
  EXPECT_TRUE(WriteWDTreeInfos({}).startsWith("\xEF\xBB\xBF" "ID;LastChanged;Name;Color;IsPrivate;ReadOnly;\r\n"));

  // A header without ReadOnly still loads, with the flag false; one that also lacks Color and
  // IsPrivate throws.
  const std::vector<TWDTreeInfo> Older = ReadWDTreeInfos("ID;LastChanged;Name;Color;IsPrivate;\r\n5;20261213;Old;7;0;\r\n");
  ASSERT_EQ(Older.size(), 1u);
  EXPECT_EQ(Older[0].Name, "Old");
  EXPECT_FALSE(Older[0].ReadOnly);
  EXPECT_THROW(ReadWDTreeInfos("ID;LastChanged;Name;\r\n5;20261213;Old;\r\n"), ETextDBError);
}

TEST_F(TreeInfosSyncTest, AFirstRunSendsEveryTreeOnceAndTheOtherVaultGetsThem)
{
  // A vault may hold trees before the test adds its own, so the size is checked against this count
  // plus two.
  const std::map<QString, int32_t> Before = Trees(A);
  Add(A, "Work", 1);
  Add(A, "Home", 2);
  Run(A);
  EXPECT_EQ(Remote(), Trees(A));
  EXPECT_EQ(Store.Stored, QStringList({"NoteTrees.csv"}));
  EXPECT_GE(Trees(A).size(), Before.size() + 2);
  Clock.Advance(60000);
  Run(B);
  EXPECT_EQ(Trees(B)["Work"], 1);
  EXPECT_EQ(Trees(B)["Home"], 2);
}

TEST_F(TreeInfosSyncTest, TreesNamedAlikePairAndTheNewerSideWins)
{
  // A's tree is a minute older than B's. The first run sends colour 1, B's run pairs by name and
  // sends 2, and A's second run fetches 2.
  Add(A, "Work", 1);
  Clock.Advance(60000);
  Add(B, "Work", 2);
  Clock.Advance(60000);
  Run(A);
  Run(B);
  Run(A);
  EXPECT_EQ(Remote().count("Work"), 1u);
  EXPECT_EQ(ReadWDTreeInfos(Store.Load("NoteTrees.csv", false)).size(), Remote().size()) << "no duplicate";
  EXPECT_EQ(Remote()["Work"], 2);
  EXPECT_EQ(Trees(A)["Work"], 2);
  EXPECT_EQ(Trees(B)["Work"], 2);
}

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "FolderCloudStore.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "model/items/SyncInfo.h"
#include "model/items/Template.h"
#include "sync/cloud/TemplatesSync.h"

using namespace ZelkTest;
using namespace CloudTemplates;

// The templates of vaults that share one cloud folder, merged through their sync records.
namespace
{
constexpr int32_t Profile = 7;

class TemplatesSyncTest : public ::testing::Test
{
protected:
  // Runs vault's merge; the log lines of the run.
  QStringList Run(TModelTestVault& Vault, int Direction = 0, bool DeleteItems = false,
                  std::function<bool()> Cancelled = nullptr)
  {
    QStringList Lines;
    TCloudMergeSettings Settings;
    Settings.Direction = Direction;
    Settings.DeleteItems = DeleteItems;
    Settings.Cancelled = std::move(Cancelled);
    Settings.Log = [&Lines](const QString& Line) { Lines << Line; };
    SyncTemplates(Vault.DB(), Store, stOwnCloud, Profile, Settings);
    return Lines;
  }
  static void Add(TModelTestVault& Vault, const QString& Name, const QString& Text)
  {
    TTemplateList List(Vault.DB());
    List.LoadAll();
    TTemplate* Template = List.AddNew();
    Template->SetType(ttSearch);
    Template->SetName(Name);
    Template->FText.SetText(Text);
    List.Store(false);
  }
  static void Edit(TModelTestVault& Vault, const QString& Name, const QString& Text)
  {
    TTemplateList List(Vault.DB());
    List.LoadAll();
    List.FindTemplate(Name, false)->FText.SetText(Text);
    List.Store(false);
  }
  static void Remove(TModelTestVault& Vault, const QString& Name)
  {
    TTemplateList List(Vault.DB());
    List.LoadAll();
    List.DeleteTemplate(List.FindTemplate(Name, false)->FidTemplate, false);
  }
  // Name → text of the vault's templates.
  static std::map<QString, QString> Templates(TModelTestVault& Vault)
  {
    TTemplateList List(Vault.DB());
    List.LoadAll();
    std::map<QString, QString> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result[List.Get(I)->FName] = List.Get(I)->FText.Text();
    return Result;
  }
  std::map<QString, QString> Remote()
  {
    std::map<QString, QString> Result;
    for (const TWDTemplate& Row : ReadWDTemplates(Store.Load("Templates.csv", false)))
      Result[Row.Name] = Row.Text;
    return Result;
  }
  static int Records(TModelTestVault& Vault)
  {
    TSyncInfoList List(Vault.DB(), stOwnCloud);
    List.Load(Profile, SyncInfoDatabase);
    return List.Count();
  }

  TTestClock Clock;
  TFolderCloudStore Store;
  TModelTestVault A, B;
};
}

TEST_F(TemplatesSyncTest, AFirstRunSendsEveryTemplateAndTheOtherVaultReceivesThem)
{
  Add(A, "Work", "w\r\n");
  Add(A, "Home", "say \"hi\"; then\r\nbye\r\n");
  const QStringList Log = Run(A);
  EXPECT_TRUE(Log.contains("SyncTemplates OK")) << Log.join('\n').toStdString();
  EXPECT_EQ(Remote(), Templates(A));
  EXPECT_EQ(Records(A), 2);
  EXPECT_EQ(Store.Stored, QStringList({"Templates.csv"}));

  Clock.Advance(60000);
  Run(B);
  EXPECT_EQ(Templates(B), Templates(A));
  EXPECT_EQ(Records(B), 2);
  EXPECT_EQ(Store.Stored.size(), 1) << "nothing new for the file";
}

TEST_F(TemplatesSyncTest, TemplatesNamedAlikePairAndTheNewerWinsUnlessWithinFiveSeconds)
{
  // B's edit predates A's run, yet reaches A: what changed in the file is told by its content.
  const struct
  {
    const char* Name;
    qint64 BLater;  // ms after A's edit
    QString File, InA, InB;
  } Cases[] = {{"B newer", 60000, "from B\r\n", "from B\r\n", "from B\r\n"},
               {"within 5 s: nothing moves", 4000, "from A\r\n", "from A\r\n", "from B\r\n"}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TModelTestVault VaultA, VaultB;
    Add(VaultA, "Work", "from A\r\n");
    Clock.Advance(Case.BLater);
    Add(VaultB, "Work", "from B\r\n");
    Clock.Advance(60000);
    TFolderCloudStore Folder;
    TCloudMergeSettings Settings;
    SyncTemplates(VaultA.DB(), Folder, stOwnCloud, Profile, Settings);
    SyncTemplates(VaultB.DB(), Folder, stOwnCloud, Profile, Settings);
    SyncTemplates(VaultA.DB(), Folder, stOwnCloud, Profile, Settings);
    const std::vector<TWDTemplate> Rows = ReadWDTemplates(Folder.Load("Templates.csv", false));
    ASSERT_EQ(Rows.size(), 1u) << "one row for both";
    EXPECT_EQ(Rows[0].Text, Case.File);
    EXPECT_EQ(Templates(VaultA)["Work"], Case.InA);
    EXPECT_EQ(Templates(VaultB)["Work"], Case.InB);
  }
}

TEST_F(TemplatesSyncTest, ChangesTravelBothWaysAndADeletionWithDelReachesTheOtherVault)
{
  Add(A, "Work", "1\r\n");
  Add(A, "Gone", "x\r\n");
  Run(A);
  Clock.Advance(60000);
  Run(B);
  Clock.Advance(60000);
  Edit(B, "Work", "2\r\n");
  Remove(A, "Gone");
  Clock.Advance(60000);
  Run(B, 0, true);
  Run(A, 0, true);
  Clock.Advance(60000);
  Run(B, 0, true);
  EXPECT_EQ(Templates(A), (std::map<QString, QString>{{"Work", "2\r\n"}}));
  EXPECT_EQ(Templates(B), Templates(A));
  EXPECT_EQ(Remote(), Templates(A));
  EXPECT_EQ(Records(A), 1);
  EXPECT_EQ(Records(B), 1);
}

TEST_F(TemplatesSyncTest, WithNoTemplatesAnywhereNothingIsWritten)
{
  Run(A);
  EXPECT_TRUE(Store.Stored.isEmpty());
  EXPECT_FALSE(QFile::exists(Store.Path("Templates.csv")));
}

// What happens to a pair one of whose sides is gone, by direction and the delete flag.
TEST_F(TemplatesSyncTest, APairWithOneSideGoneFollowsTheDirectionAndTheDeleteFlag)
{
  enum TGone
  {
    LocalGone,
    RemoteGone
  };
  const struct
  {
    TGone Gone;
    int Direction;
    bool Del;
    bool Local;    // the template is in the vault after the run
    bool Remote;   // it is in the file
    int Records;   // sync records stored
  } Cases[] = {
    // Deleted locally: the cloud's copy goes with Del (both ways, to the cloud), else stays.
    {LocalGone, 0, true, false, false, 0},
    {LocalGone, 0, false, false, true, 1},
    {LocalGone, 1, true, false, false, 0},
    {LocalGone, 1, false, false, true, 1},
    // From the cloud only: fetched again.
    {LocalGone, 2, false, true, true, 1},
    {LocalGone, 2, true, true, true, 1},
    // Deleted in the cloud: the vault's copy goes with Del, else it stays and is not sent again.
    {RemoteGone, 0, true, false, false, 0},
    {RemoteGone, 0, false, true, false, 1},
    {RemoteGone, 2, true, false, false, 0},
    {RemoteGone, 2, false, true, false, 1},
    // To the cloud only: sent again.
    {RemoteGone, 1, false, true, true, 1},
    {RemoteGone, 1, true, true, true, 1},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(testing::Message() << "gone " << (Case.Gone == LocalGone ? "locally" : "remotely") << ", D "
                                    << Case.Direction << ", Del " << Case.Del);
    TModelTestVault Vault;
    TFolderCloudStore Folder;
    // A second template keeps the file from ending empty, which would be no evidence of a
    // deletion.
    Add(Vault, "Kept", "k\r\n");
    Add(Vault, "Only", "x\r\n");
    TCloudMergeSettings Settings;
    SyncTemplates(Vault.DB(), Folder, stOwnCloud, Profile, Settings);
    Clock.Advance(60000);
    if (Case.Gone == LocalGone)
      Remove(Vault, "Only");
    else
    {
      std::vector<TWDTemplate> Rows = ReadWDTemplates(Folder.Load("Templates.csv", false));
      std::erase_if(Rows, [](const TWDTemplate& Row) { return Row.Name == "Only"; });
      Folder.Store("Templates.csv", WriteWDTemplates(Rows), false);
    }
    Settings.Direction = Case.Direction;
    Settings.DeleteItems = Case.Del;
    SyncTemplates(Vault.DB(), Folder, stOwnCloud, Profile, Settings);
    EXPECT_EQ(Templates(Vault).count("Only"), Case.Local ? 1u : 0u);
    const std::vector<TWDTemplate> Rows = ReadWDTemplates(Folder.Load("Templates.csv", false));
    EXPECT_EQ(std::count_if(Rows.begin(), Rows.end(), [](const TWDTemplate& Row) { return Row.Name == "Only"; }),
              Case.Remote ? 1 : 0);
    EXPECT_EQ(Records(Vault), Case.Records + 1);
  }
}

TEST_F(TemplatesSyncTest, ACancelLeavesTheFileAndTheRecordsUntouched)
{
  Add(A, "Work", "1\r\n");
  int Checks = 0;
  // Cancelled at the third check: after the file was read, during the merge.
  Run(A, 0, false, [&Checks] { return ++Checks >= 3; });
  EXPECT_TRUE(Store.Stored.isEmpty());
  EXPECT_EQ(Records(A), 0);
  EXPECT_EQ(Templates(A).size(), 1u);
}

/*
 * Merges field definitions between two test vaults, A and B, through one cloud folder kept on
 * disk. A test adds a field to a vault, Run merges that vault's stored list with the file in
 * Store, and the result is read either from the file through Rows or from a field list opened anew
 * on the vault. The order of runs matters: a field of A reaches B only if A runs first.
 */
#include <gtest/gtest.h>

#include "FolderCloudStore.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/SyncInfo.h"
#include "model/types/PassEntryField.h"
#include "model/types/TaskField.h"
#include "platform/core/Exception.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/FieldsSync.h"

using namespace ZelkTest;
using namespace CloudFields;

// The password field definitions of vaults that share one cloud folder: stock fields keep
// their ids, the user's own are paired by name and numbered anew in each vault.
namespace
{
// Sync records are kept per profile, so a test that loads them must pass the same number the merge
// was given.
constexpr int32_t Profile = 9;

class FieldsSyncTest : public ::testing::Test
{
protected:
  bool Run(TModelTestVault& Vault, int Direction = 0, bool DeleteItems = false)
  {
    // Loaded afresh on each run, so the merge sees whatever AddOwnField or an earlier run stored
    // in the database.
    TPassEntryFieldList Local(Vault.DB());
    TCloudMergeSettings Settings;
    Settings.Direction = Direction;
    Settings.DeleteItems = DeleteItems;
    Settings.OnLocalStored = [this] { ++Stored; };
    return SyncFields(Vault.DB(), Local, Store, CloudFiles::PassFieldsFile, PassSyncInfoDatabase, stOwnCloud, Profile,
                      Settings);
  }
  std::vector<TWDField> Rows() { return ReadWDFields(Store.Load(CloudFiles::PassFieldsFile, false)); }
  // The result points into the vector passed in, so the caller must keep that vector in a
  // variable: RowOf(Rows(), 801) would return a dangling pointer. Null means no row has the ID.
  static const TWDField* RowOf(const std::vector<TWDField>& Rows, int32_t ID)
  {
    for (const TWDField& Row : Rows)
      if (Row.ID == ID)
        return &Row;
    return nullptr;
  }
  static int32_t AddOwnField(TModelTestVault& Vault, const QString& Name)
  {
    TPassEntryFieldList Local(Vault.DB());
    const int Index = Local.AddNewField(Name);
    // For a password field the kind is its masked flag.
    Local.Items(Index)->SetType(TFieldType(1));
    // The type has to be set before this call to be stored along with the name.
    Local.Store(false);
    return Local.Items(Index)->GetidField();
  }

  // Members are built in this order and destroyed in reverse, so the clock, the access state and
  // the store exist before both vaults and outlast them.
  TTestClock Clock;
  TScopedAccessState Rights;
  TFolderCloudStore Store;
  TModelTestVault A, B;
  // Counts the OnLocalStored calls of both vaults, unlike Store.Stored, which lists the files
  // written.
  int Stored = 0;
};
}

TEST(FieldsFileTest, TheFileHasItsHeaderAndAnOlderOneWithoutTypeAndValuesReadsAsText)
{
  // The name holds quotes and the column separator, and the values hold line breaks, so the row
  // comes back whole only if writing escapes them and reading undoes it.
  const QByteArray Written = WriteWDFields({{1001, TDateTime(45000.5), "Pin; \"code\"", 4, ftComboBox, "a\r\nb\r\n"}});
  EXPECT_TRUE(Written.startsWith("\xEF\xBB\xBFID;LastChanged;Name;Index;Type;Values;\r\n")) << Written.constData();
  const std::vector<TWDField> Back = ReadWDFields(Written);
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_EQ(Back[0].Name, "Pin; \"code\"");
  EXPECT_EQ(Back[0].FieldType, ftComboBox);
  EXPECT_EQ(Back[0].Values, "a\r\nb\r\n");

  const std::vector<TWDField> Old = ReadWDFields("ID;LastChanged;Name;Index;\r\n1002;20240102T030405;'Old';2;\r\n");
  ASSERT_EQ(Old.size(), 1u);
  EXPECT_EQ(Old[0].ID, 1002);
  EXPECT_EQ(Old[0].Index, 2);
  EXPECT_EQ(Old[0].FieldType, ftText);
  EXPECT_TRUE(Old[0].Values.isEmpty());
}

TEST_F(FieldsSyncTest, StockFieldsKeepTheirIdsAndAnOwnFieldReachesTheOtherVaultUnderAnIdOfItsOwn)
{
  const int32_t Pin = AddOwnField(A, "PIN");
  ASSERT_TRUE(Run(A));
  // Even the first run, with no file in the cloud yet, reports one local store.
  EXPECT_EQ(Stored, 1);
  const std::vector<TWDField> Sent = Rows();
  // A stock field never changed goes without its name and choices.
  const TWDField* Site = RowOf(Sent, 801);
  ASSERT_NE(Site, nullptr);
  EXPECT_TRUE(Site->Name.isEmpty());
  EXPECT_TRUE(Site->Values.isEmpty());
  const auto Own = std::find_if(Sent.begin(), Sent.end(), [](const TWDField& Row) { return Row.Name == "PIN"; });
  ASSERT_NE(Own, Sent.end());
  EXPECT_GE(Own->ID, FirstOwnID);
  EXPECT_EQ(Own->FieldType, 1);

  ASSERT_TRUE(Run(B));
  TPassEntryFieldList InB(B.DB());
  const int Index = InB.IndexOfFieldByName("PIN");
  ASSERT_GE(Index, 0);
  EXPECT_LT(Index, InB.EnabledCount()) << "in use";
  const TBaseField* Field = InB.Items(Index);
  EXPECT_GE(Field->GetidField(), FirstOwnID);
  EXPECT_EQ(Field->GetType(), TFieldType(1));
  TSyncInfoList Records(B.DB(), stOwnCloud);
  Records.Load(Profile, PassSyncInfoDatabase);
  const int Record = Records.IndexOfSyncInfo(true, Field->GetidField());
  ASSERT_GE(Record, 0) << "paired by a sync record of the field partition";
  // The record is looked up by B's own id and holds the id of the file's row, which is how two
  // differently numbered definitions stay paired.
  EXPECT_EQ(Records.Get(Record)->FidRecord, Own->ID);
  // The stock fields paired by id: no second "Site", no new definitions besides PIN.
  EXPECT_EQ(InB.EnabledCount(), TPassEntryFieldList(A.DB()).EnabledCount());
  EXPECT_NE(Field->GetidField(), Pin) << "numbered anew";

  // Running both again changes nothing and writes nothing.
  Store.Stored.clear();
  // The list was emptied first because it still named the file from the earlier runs. Running A
  // again also shows that B's run left nothing for A to take up or send back.
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
}

TEST_F(FieldsSyncTest, AStockRowTheVaultDoesNotUseCreatesThatField)
{
  TPassEntryFieldList Before(A.DB());
  // Without this check the test could pass on a field the vault had from the start.
  ASSERT_EQ(Before.FindField(12), nullptr);
  // Puts the file in place by hand, as if another vault had sent it.
  Store.Store(CloudFiles::PassFieldsFile, WriteWDFields({{12, TDateTime(45000.0), "Notes 2", 5, ftText, {}}}), false);
  ASSERT_TRUE(Run(A));
  TPassEntryFieldList After(A.DB());
  const int Index = After.IndexOfField(12, true);
  ASSERT_GE(Index, 0);
  EXPECT_EQ(After.Items(Index)->GetName(), "Notes 2");
}

TEST_F(FieldsSyncTest, WithoutTheRightToEditFieldsNothingChangesLocallyAndTheFileIsStillWritten)
{
  AddOwnField(A, "PIN");
  ASSERT_TRUE(Run(A));
  // Set only after A has run, so that PIN is already in the file and B alone merges without the
  // right.
  Access::NoEditContField = true;
  const QString Before = TPassEntryFieldList(B.DB()).GetEnabledID();
  ASSERT_TRUE(Run(B, 0, true));
  EXPECT_EQ(TPassEntryFieldList(B.DB()).GetEnabledID(), Before);
  EXPECT_EQ(TPassEntryFieldList(B.DB()).IndexOfFieldByName("PIN"), -1);
  const std::vector<TWDField> After = Rows();
  EXPECT_NE(std::find_if(After.begin(), After.end(), [](const TWDField& Row) { return Row.Name == "PIN"; }),
            After.end())
    << "with Del and no right, the row of a field B lacks stays";
}

// Each kind's definitions travel in a file and a record partition of their own: a to-do field
// never shows up among the password fields, nor the other way round.
TEST_F(FieldsSyncTest, ToDoAndPasswordFieldsTravelInTheirOwnFilesAndRecords)
{
  TTaskFieldList ToDoFields(A.DB(), itToDo);
  const int Index = ToDoFields.AddNewField("PIN");
  ToDoFields.Items(Index)->SetType(ftCheckList);
  ToDoFields.Items(Index)->GetValues().SetText("milk\r\nbread\r\n");
  ToDoFields.Store(false);
  // The two fields have different names, so one that lands in the wrong file or list shows up by
  // name.
  AddOwnField(A, "Vault code");
  TCloudMergeSettings Settings;
  for (const TItemType Kind : {itToDo, itPassEntry})
    ASSERT_TRUE(SyncItemFields(A.DB(), Kind, Store, stOwnCloud, Profile, Settings));
  for (const TItemType Kind : {itToDo, itPassEntry})
    ASSERT_TRUE(SyncItemFields(B.DB(), Kind, Store, stOwnCloud, Profile, Settings));

  // Stock fields have rows in these files too; keeping only ids from FirstOwnID up leaves the
  // user's own, and comparing whole lists also catches a duplicate.
  const auto Names = [this](const char* File) {
    QStringList Result;
    for (const TWDField& Row : ReadWDFields(Store.Load(File, false)))
      if (Row.ID >= FirstOwnID)
        Result << Row.Name;
    return Result;
  };
  EXPECT_EQ(Names(CloudFiles::TaskFieldsFile), QStringList{"PIN"});
  EXPECT_EQ(Names(CloudFiles::PassFieldsFile), QStringList{"Vault code"});

  TTaskFieldList InB(B.DB(), itToDo);
  const int Found = InB.IndexOfFieldByName("PIN");
  ASSERT_GE(Found, 0);
  EXPECT_LT(Found, InB.EnabledCount());
  EXPECT_EQ(InB.Items(Found)->GetType(), ftCheckList);
  EXPECT_EQ(InB.Items(Found)->GetValues().Text(), "milk\r\nbread\r\n");
  EXPECT_EQ(TPassEntryFieldList(B.DB()).IndexOfFieldByName("PIN"), -1);
  EXPECT_EQ(InB.IndexOfFieldByName("Vault code"), -1);
  TSyncInfoList Records(B.DB(), stOwnCloud);
  // To-do records are loaded from their own partition, not the one Run uses for password fields.
  Records.Load(Profile, ToDoSyncInfoDatabase);
  EXPECT_GE(Records.IndexOfSyncInfo(true, InB.Items(Found)->GetidField()), 0);

  // A kind other than the two synced above, here a note, is refused with an exception.
  EXPECT_THROW(FieldsKindOf(itNote), Exception);
}

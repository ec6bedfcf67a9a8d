/*
 * Runs sync record lists against a real vault: a list is loaded for one device and partition,
 * records are added or changed, Store writes them, and a second list loaded from the same vault
 * shows what arrived. The fixture counts commits through a hook on the connection and reads the
 * engine's own row counters, so the tests can tell a store that wrote nothing from one that did. A
 * test clock is set up before the stores whose times are compared. The last tests cover the item
 * snapshots in the same way, on a single vault.
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "ScopedCodePage.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "model/items/ItemInfoList.h"
#include "foundation/core/StatusDisplay.h"
#include "model/items/SyncInfo.h"

using namespace ZelkTest;

// Sync records stored in the vault and loaded back, on a plain and an encrypted vault.
namespace
{
class SyncInfoTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  SyncInfoTest() : Vault(GetParam())
  {
    // The hook sees the commits of this connection, whichever transaction they end, so a helper
    // that commits has to take its own commit back out of the count.
    Vault.DB().OnCommitTransaction = [this](TDB&) { ++Commits; };
  }

  TDB& DB() { return Vault.DB(); }

  // A loaded, empty list of device 3, partition 1, with three records added.
  void AddThree(TSyncInfoList& List)
  {
    // Load comes first because it sets the device and partition the records are stored under. The
    // three records differ on purpose: one has both ids and two text ids, one has a negative hash
    // and a non-ASCII text id, and one has a local id alone.
    List.Load(3, 1);
    List.Add(101, 1001, 11, "uid-1", "etag-1");
    List.Add(0, 1002, -12, QString::fromUtf8("caf\u00e9/2.ics"));
    List.AddNew()->FidLocalRecord = 1003;
  }

  // Rows inserted and updated by this connection so far, as the engine counts them.
  int64_t RowsWritten()
  {
    // Firebird freezes the monitoring tables at their first use in a transaction, so each call
    // needs a transaction of its own to see fresh counts. Number 2 keeps it apart from transaction
    // 1, which the stores use.
    DB().StartTransaction(2);
    TSQL& SQL = DB().PrepareWriteSQL(
      2, "select coalesce(sum(R.mon$record_inserts + R.mon$record_updates), 0) from mon$attachments A "
         "join mon$record_stats R on R.mon$stat_id=A.mon$stat_id where A.mon$attachment_id=current_connection");
    SQL.ExecQuery();
    const int64_t Rows = SQL.Fields(0).AsInt64();
    SQL.Close();
    DB().CommitTransaction(2);
    // Undoes what the hook added for the commit just above, so that calling this helper does not
    // disturb a test's count.
    --Commits;
    return Rows;
  }

  TModelTestVault Vault;
  int Commits = 0;
};

TEST_P(SyncInfoTest, RecordsStoredAndLoadedAgainAreEqual)
{
  TTestClock TestClock;
  TSyncInfoList List(DB(), stOwnCloud);
  AddThree(List);
  List.Store(false, false);
  EXPECT_EQ(Commits, 1);
  for (int I = 0; I < List.Count(); ++I)
  {
    EXPECT_FALSE(List[I]->FIsNew);
    EXPECT_FALSE(List[I]->FChanged);
  }

  TSyncInfoList Loaded(DB(), stOwnCloud);
  Loaded.Load(3, 1);
  ASSERT_EQ(Loaded.Count(), 3);
  for (int I = 0; I < 3; ++I)
  {
    // Nothing here relies on the order in which records load, so each one is looked up by its
    // local id.
    const int J = Loaded.IndexOfSyncInfo(true, List[I]->FidLocalRecord);
    ASSERT_GE(J, 0);
    EXPECT_EQ(Loaded[J]->FidRecord, List[I]->FidRecord);
    EXPECT_EQ(Loaded[J]->FHash, List[I]->FHash);
    EXPECT_EQ(Loaded[J]->FIDStr, List[I]->FIDStr);
    EXPECT_EQ(Loaded[J]->FID2Str, List[I]->FID2Str);
    EXPECT_EQ(Loaded[J]->FLastChanged, TestClock.Now());  // the moment of the store
    EXPECT_FALSE(Loaded[J]->FIsNew || Loaded[J]->FChanged);
  }
  // Other peers, partitions and kinds do not see them.
  for (auto [Type, Device, Partition] : {std::tuple{stOwnCloud, 3, 2}, {stOwnCloud, 4, 1}, {stCalDav, 3, 1}})
  {
    // Each of the three keys differs from the stored one in a single part: the partition, the
    // device, or the kind. A query that left out one of them would find the records.
    TSyncInfoList Other(DB(), Type);
    Other.Load(Device, Partition);
    EXPECT_EQ(Other.Count(), 0);
  }
}

TEST_P(SyncInfoTest, TheTextIDIsStoredEncryptedOnAnEncryptedVault)
{
  TSyncInfoList List(DB(), stOwnCloud);
  AddThree(List);
  List.Store(false, false);
  const QByteArray Raw = Vault.RawValue("select IDStr from SyncInfo where idLocalRecord=1001");
  // Both kinds of vault hold 12 bytes here, so encrypting this text does not lengthen it; only the
  // content differs.
  EXPECT_EQ(Raw.size(), QByteArray("uid-1,etag-1").size());
  if (Vault.Encrypted())
    EXPECT_NE(Raw, "uid-1,etag-1");
  else
    EXPECT_EQ(Raw, "uid-1,etag-1");
}

TEST_P(SyncInfoTest, AStoreWithNothingChangedWritesNothingAndCommitsOnce)
{
  TTestClock TestClock;
  TSyncInfoList List(DB(), stOwnCloud);
  AddThree(List);
  List.Store(false, false);
  // The baseline is taken after the first store, whose inserts would otherwise be counted as
  // writes of the second one.
  const int64_t Written = RowsWritten();
  Commits = 0;

  List.Store(false, false);
  EXPECT_EQ(RowsWritten(), Written);
  EXPECT_EQ(Commits, 1);

  // One change: one row updated, and only that one, stamped with the moment of this store.
  const TDateTime Stored = TestClock.Now();
  // Moves the clock 90 minutes on, so that the record written now can be told from the two that
  // must keep their first time.
  TestClock.Advance(90 * 60 * 1000);
  List[1]->SetHash(99);
  List.Store(false, false);
  EXPECT_EQ(RowsWritten(), Written + 1);
  TSyncInfoList Loaded(DB(), stOwnCloud);
  Loaded.Load(3, 1);
  EXPECT_EQ(Loaded[Loaded.IndexOfSyncInfo(true, 1002)]->FHash, 99);
  EXPECT_EQ(Loaded[Loaded.IndexOfSyncInfo(true, 1002)]->FLastChanged, TestClock.Now());
  EXPECT_EQ(Loaded[Loaded.IndexOfSyncInfo(true, 1001)]->FLastChanged, Stored);

  // An empty list does not even open a transaction.
  Commits = 0;
  TSyncInfoList Empty(DB(), stOwnCloud);
  Empty.Load(9, 9);
  Empty.Store(false, false);
  EXPECT_EQ(Commits, 0);
}

TEST_P(SyncInfoTest, ARecordGivenTheTimeOfItsItemVersionIsStoredWithThatTimeInsteadOfTheMoment)
{
  TTestClock TestClock;
  // Times are counted in days, so this is the same time one day earlier.
  const TDateTime Version = TestClock.Now() - 1.0;
  TSyncInfoList List(DB(), stOwnCloud);
  AddThree(List);
  List[0]->SetLastChanged(Version);
  TestClock.Advance(60 * 1000);
  List.Store(false, false);
  // Reads both times from the vault through a fresh list, because the list under test could show a
  // time that was never written. The first of the pair belongs to record 1001, the second to 1002.
  const auto StoredTimes = [this] {
    TSyncInfoList Loaded(DB(), stOwnCloud);
    Loaded.Load(3, 1);
    return std::pair{Loaded[Loaded.IndexOfSyncInfo(true, 1001)]->FLastChanged,
                     Loaded[Loaded.IndexOfSyncInfo(true, 1002)]->FLastChanged};
  };
  // Record 1001 keeps the day-old time it was given, while 1002 takes the clock as it stood at the
  // store, a minute after the records were added.
  EXPECT_EQ(StoredTimes(), std::pair(Version, TestClock.Now()));

  // An update keeps the time given, even when only the hash changed; a new time alone is a change.
  const TDateTime Inserted = TestClock.Now();
  // The clock moves again, so a store that stamped the moment on record 1001, or rewrote the
  // unchanged 1002, would show up as a later time.
  TestClock.Advance(60 * 1000);
  List[0]->SetHash(77);
  List.Store(false, false);
  EXPECT_EQ(StoredTimes(), std::pair(Version, Inserted));
  List[1]->SetLastChanged(Version + 0.5);
  EXPECT_TRUE(List[1]->FChanged);
  List.Store(false, false);
  EXPECT_EQ(StoredTimes(), std::pair(Version, Version + 0.5));
}

TEST_P(SyncInfoTest, ARecordGivenTheItemVersionItHandledIsStoredByWhetherTheVaultStillHoldsIt)
{
  TTestClock TestClock;
  // One millisecond as a fraction of a day, which has 86,400,000 of them.
  constexpr double Ms = 1.0 / 86400000.0;
  const TDateTime Now = TestClock.Now();
  // The record's time decides whether the item later counts as changed. In the third case the
  // vault's copy is at -10 ms and the run handled the one from -60000 ms; the record keeps -60000,
  // so the newer copy still stands out. In the second case stepping back a millisecond would put
  // the record before the very version it handled, so it stays at 0.
  const struct
  {
    const char* Name;
    bool InVault;
    double VaultMs;    // the item's stored time, milliseconds from now
    double VersionMs;  // the time of the version the run handled
    double RecordMs;   // the record's stored time
    bool ItemID = true;
  } Cases[] = {
    {"the vault holds the version handled long ago: a millisecond before the store", true, -60000, -60000, -1},
    {"the version handled is of the store's millisecond: that version", true, 0, 0, 0},
    {"changed in the vault while the run went on: the version handled", true, -10, -60000, -60000},
    {"not in the vault, as one the run has not committed: the version handled", false, 0, -60000, -60000},
    {"no item id: the vault is not read", true, -10, -60000, -1, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Outside the vault the id is a valid one for an entry, but no row carries it, so there is no
    // stored time to compare with.
    const int64_t id = Case.InVault ? Vault.AddEntry("Bank") : CreateID(itPassEntry);
    if (Case.InVault)
      WriteRow(DB(), "update PassEntryEditView set LastChanged=:P0 where idPassEntry=:P1", [&](TSQL& SQL) {
        // Replaces the time AddEntry left on the item, which would not lie at the distance from
        // now that the case asks for.
        SetAsDateTime(SQL.Params(0), Now + Case.VaultMs * Ms);
        SQL.Params(1).SetAsInt64(id);
      });
    TSyncInfoList List(DB(), stiPhone);
    List.Load(3, 1);
    List.Get(List.Add(101, id, 0, QString()))->SetHandledVersion(Now + Case.VersionMs * Ms, Case.ItemID);
    List.Store(false, false);
    TSyncInfoList Loaded(DB(), stiPhone);
    Loaded.Load(3, 1);
    const int Index = Loaded.IndexOfSyncInfo(true, id);
    ASSERT_GE(Index, 0);
    // The times are fractions of a day in floating point, so they are compared within a tenth of a
    // millisecond rather than exactly.
    EXPECT_NEAR(Loaded[Index]->FLastChanged - Now, Case.RecordMs * Ms, Ms / 10);
    // Removes the record from the vault as well, so the next case again loads an empty list for
    // the same device and partition.
    List.Delete(List.IndexOfSyncInfo(true, id), false);
  }
}

TEST_P(SyncInfoTest, ATextIDWithACommaSplitsWhenLoaded)
{
  TSyncInfoList List(DB(), stiCalFeed);
  List.Load(1, 1);
  List.Add(0, 5, "a,b,c");
  List.Store(false, false);
  // The split happens on loading, at the first comma only: both text ids share one column, joined
  // by a comma, so a,b,c comes back as a and b,c.
  List.Load(1, 1);
  EXPECT_EQ(List[0]->FIDStr, "a");
  EXPECT_EQ(List[0]->FID2Str, "b,c");
}

// A remote id in any script comes back as it went in and still finds its record; a vault that
// keeps the windows-1252 page of a Windows installation refuses one that page cannot hold.
TEST_P(SyncInfoTest, ATextIDInAnyScriptLoadsBackUnchanged)
{
  TTestLanguage Language;
  const QString Japanese = QString::fromUtf8("/cal/\xE6\x97\xA5\xE6\x9C\xAC.ics");
  const QString Cyrillic = QString::fromUtf8("/cal/\xD0\xB4\xD0\xB5\xD0\xBD\xD1\x8C.ics");
  TSyncInfoList List(DB(), stCalDav);
  List.Load(3, 1);
  List.Add(0, 2001, 1, Japanese, "etag");
  List.Add(0, 2002, 2, Cyrillic);
  List.Store(false, false);
  TSyncInfoList Loaded(DB(), stCalDav);
  Loaded.Load(3, 1);
  ASSERT_EQ(Loaded.Count(), 2);
  const int J = Loaded.IndexOfSyncInfo(true, 2001);
  ASSERT_GE(J, 0);
  EXPECT_EQ(Loaded[J]->FIDStr, Japanese);
  EXPECT_EQ(Loaded[J]->FID2Str, "etag");
  EXPECT_EQ(Loaded[Loaded.IndexOfSyncInfo(true, 2002)]->FIDStr, Cyrillic);

  // From here to the end of the test the windows-1252 page applies. It has the accented letter of
  // record 2003, which is stored, but not the Japanese characters of 2004.
  TScopedCodePage Windows("windows-1252");
  List.Add(0, 2003, 3, QString::fromUtf8("/cal/caf\xC3\xA9.ics"));
  List.Store(false, false);
  List.Add(0, 2004, 4, Japanese);
  try
  {
    List.Store(false, false);
    ADD_FAILURE() << "stored";
  }
  catch (const Exception& E)
  {
    // The message names what the page lacks, not the whole text.
    EXPECT_TRUE(E.Message().startsWith(QString::fromUtf8("T3328 \xE6\x97\xA5\xE6\x9C\xAC windows-1252 "))) << E.Message().toStdString();
  }
  // The failed store must not leave its transaction open, or the next one on this connection would
  // start inside it.
  EXPECT_FALSE(DB().InTransaction(1));
}

TEST_P(SyncInfoTest, AFailedStoreKeepsTheRecordsUnwritten)
{
  TSyncInfoList List(DB(), stOwnCloud);
  AddThree(List);
  // Set on the field directly, one character over the limit; the record is still new, so the store
  // will try to insert it along with two valid ones.
  List[2]->FIDStr = QString(501, 'x');  // the column holds 500
  EXPECT_THROW(List.Store(false, false), Exception);
  EXPECT_FALSE(DB().InTransaction(1));
  // If the valid records lost their new flag although the transaction was undone, the second store
  // would pass them over and they would never reach the vault.
  for (int I = 0; I < 3; ++I)
    EXPECT_TRUE(List[I]->FIsNew) << I;

  List[2]->FIDStr = "fits";
  List.Store(false, false);
  TSyncInfoList Loaded(DB(), stOwnCloud);
  Loaded.Load(3, 1);
  EXPECT_EQ(Loaded.Count(), 3);
}

TEST_P(SyncInfoTest, ARecordStoredAloneCanMoveToAnotherPartition)
{
  TSyncInfoList List(DB(), stAndroid);
  List.Load(3, 1);
  TSyncInfo* Info = List.AddNew();
  Info->FidLocalRecord = 77;
  Info->Store(2);  // a new record goes straight to partition 2
  EXPECT_FALSE(Info->FIsNew);
  // Loading replaces the records in the list, so Info is not used after this point.
  List.Load(3, 2);
  ASSERT_EQ(List.Count(), 1);

  List[0]->SetHash(5);
  List[0]->Store(4);  // changed, and moved
  // Partition 2 must now be empty and partition 4 hold the record, which shows that it was moved
  // and not copied.
  List.Load(3, 2);
  EXPECT_EQ(List.Count(), 0);
  List.Load(3, 4);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->FHash, 5);

  Commits = 0;
  List[0]->Store();  // neither new nor changed: an empty transaction
  EXPECT_EQ(Commits, 1);
}

TEST_P(SyncInfoTest, DeletesReachTheVaultAtOnce)
{
  TSyncInfoList List(DB(), stOwnCloud);
  AddThree(List);
  List.Store(false, false);

  // A search that finds nothing returns -1, so its result can be passed straight to Delete, which
  // then does nothing.
  List.Delete(-1, false);
  EXPECT_EQ(List.Count(), 3);
  List.Delete(List.IndexOfSyncInfo(true, 1001), false);
  EXPECT_EQ(List.Count(), 2);
  // The text form takes local ids separated by commas, with blanks allowed between them.
  List.Delete("1003, 4444", false);  // 4444 has no record
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->FidLocalRecord, 1002);

  TSyncInfoList Loaded(DB(), stOwnCloud);
  Loaded.Load(3, 1);
  ASSERT_EQ(Loaded.Count(), 1);
  EXPECT_EQ(Loaded[0]->FidLocalRecord, 1002);

  List.DeleteAll(3, 1);
  EXPECT_EQ(List.Count(), 1);  // the list in memory stays
  Loaded.Load(3, 1);
  EXPECT_EQ(Loaded.Count(), 0);
}

TEST_P(SyncInfoTest, TheProgressCountsBothPasses)
{
  struct TDisplay : IStatusDisplay
  {
    void NextStep() override { Steps << "step"; }
    void Progress(int Position, int Maximum) override { Steps << QString("%1/%2").arg(Position).arg(Maximum); }
    QStringList Steps;
  } Display;
  // The display is registered for the whole program and lives on this test's stack, so it has to
  // be taken out again before the test ends.
  SetStatusDisplay(&Display);
  TSyncInfoList List(DB(), stOwnCloud);
  AddThree(List);
  List.Store(true, false);
  SetStatusDisplay(nullptr);
  EXPECT_EQ(Display.Steps.join(" "), "step 1/5 2/5 3/5 4/5 5/5 6/5");
}

INSTANTIATE_TEST_SUITE_P(Vaults, SyncInfoTest, BothVaultKinds(), VaultKindName);

// The item snapshots the synchronisers compare with their records.
class ItemInfoListTest : public ::testing::Test
{
protected:
  TModelTestVault Vault;
};

TEST_F(ItemInfoListTest, SnapshotsCarryParentsAndFindIDsThroughTheIndex)
{
  const int64_t Group = CreateID(itPassGroup);
  Vault.DB().ExecWriteSQL(
    1, QString("insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject,LastChanged) values(%1,0,-1,-1,'g',current_timestamp)")
         .arg(Group),
    false);
  const int64_t Child = CreateID(itPassGroup);
  Vault.DB().ExecWriteSQL(
    1, QString("insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject,LastChanged) values(%1,%2,-1,-1,'c',current_timestamp)")
         .arg(Child)
         .arg(Group),
    false);

  TZELKItemInfoList List;
  List.Load(Vault.DB(), itPassGroup, true);
  const int I = List.IndexOfItem(Child);
  ASSERT_GE(I, 0);
  EXPECT_EQ(List[I]->idParent, Group);
  EXPECT_GT(List[I]->LastChanged, 0);
  EXPECT_EQ(List.IndexOfItem(12345), -1);

  // Loading again replaces the earlier contents, and the condition narrows the select, so the
  // child group is gone from the list.
  List.Load(Vault.DB(), itPassGroup, false, QString("idPassGroup=%1").arg(Group));
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->idItem, Group);

  // A select of its own: two columns, no parent.
  const int64_t Entry = Vault.AddEntry("e");
  List.Load(Vault.DB(), "select idPassEntry,LastChanged from PassEntryEditView");
  EXPECT_GE(List.IndexOfItem(Entry), 0);
  EXPECT_EQ(List[List.IndexOfItem(Entry)]->idParent, 0);
  // Records added after a look-up are found too.
  List.Add(TZELKItemInfo{42, 0, 0, 0});
  // The look-ups above have already used the index; one that was not brought up to date after Add
  // would miss this record and return -1.
  EXPECT_EQ(List.IndexOfItem(42), List.Count() - 1);
}

TEST_F(ItemInfoListTest, ATypeWithoutAFullViewIsRefused)
{
  TZELKItemInfoList List;
  // A refusal is an exception, because an empty list would look the same as a vault without such
  // items.
  EXPECT_THROW(List.Load(Vault.DB(), itMailFolder, true), Exception);
  EXPECT_THROW(List.Load(Vault.DB(), itMailAccount, true), Exception);
}
}

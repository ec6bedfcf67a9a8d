/*
 * Checks FollowMoves, which brings sync records into line with items that changed collection
 * between two runs. The fixture stores one record of an item in Home, describes where the vault
 * and the server now have it, and passes in actions that write down what they are asked to do. The
 * tests compare that log and the records read back from the database. Seed puts the starting
 * record back, so a test with several cases calls it before each.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/SyncInfo.h"
#include "sync/cloud/CollectionFolders.h"

using namespace ZelkTest;
using namespace CloudFolders;

// Items that changed folder between runs, before each folder's merge sees its one collection:
// the record follows the item, one record an item.
namespace
{
constexpr int32_t Device = 11;
constexpr int32_t Kind = -1;
constexpr int64_t Home = 101, Work = 102;
constexpr int64_t Dentist = 7001;
const QString HomeURL = QStringLiteral("http://h:8/dav/zelk/home/");
const QString WorkURL = QStringLiteral("http://h:8/dav/zelk/work/");
const QString InHome = QStringLiteral("/dav/zelk/home/dentist.ics");
const QString InWork = QStringLiteral("/dav/zelk/work/dentist.ics");
constexpr int64_t DentistRemote = 5005;

class CollectionMovesTest : public ::testing::Test
{
protected:
  CollectionMovesTest() : Records(Vault.DB(), stOwnCloud)
  {
    Seed();
    Pairs = {{Home, HomeURL, "Home", "c1", false, false}, {Work, WorkURL, "Work", "c2", false, false}};
  }
  // The one record: the dentist's event in Home.
  void Seed()
  {
    // Clearing the stored records before loading leaves the list empty, so that Get(0) below is
    // the record just added.
    Records.DeleteAll(Device, Kind);
    Records.Load(Device, Kind);
    Records.Add(DentistRemote, Dentist, 77, QStringLiteral("fingerprint"), InHome);
    // A fixed time that a stamp made during the run would not equal, which lets Stored tell "kept"
    // from "moved".
    Records.Get(0)->SetLastChanged(EncodeDateTime(2031, 1, 2, 3, 4, 5, 0));
    Records.Store(false, false);
  }

  // Runs the moves; what they asked of the server and of the vault, in order.
  QStringList Follow(int64_t FolderNow, const QString& ListedIn, bool ServerMoves = true)
  {
    TFolderOf FolderOf{{Dentist, FolderNow}};
    TListedIn Listed;
    // With an empty ListedIn the resource gets no entry at all, which is how one gone from the
    // server looks.
    if (!ListedIn.isEmpty())
      Listed.insert(DentistRemote, ListedIn);
    QStringList Done;
    TMoveActions Actions;
    // The answer chooses the outcome: after true the record lives on under its new address, after
    // false DeleteResource follows and the record goes.
    Actions.MoveResource = [&](const QString& HRef, const QString& URL) {
      Done << "MOVE " + HRef + " " + URL;
      return ServerMoves;
    };
    Actions.DeleteResource = [&](const QString& HRef) { Done << "DELETE " + HRef; };
    Actions.SetFolder = [&](int64_t Item, int64_t Folder) { Done << QStringLiteral("FOLDER %1 %2").arg(Item).arg(Folder); };
    FollowMoves(Records, Pairs, FolderOf, Listed, Actions);
    return Done;
  }
  // The stored records: "<local> <remote> <address> <time>".
  QStringList Stored()
  {
    // Read through a second list, so that a change made in Records but not stored would be
    // noticed.
    TSyncInfoList Read(Vault.DB(), stOwnCloud);
    Read.Load(Device, Kind);
    QStringList Result;
    for (int I = 0; I < Read.Count(); ++I)
      Result << QStringLiteral("%1 %2 %3 %4")
                  .arg(Read.Get(I)->FidLocalRecord)
                  .arg(Read.Get(I)->FidRecord)
                  .arg(Read.Get(I)->FID2Str)
                  .arg(Read.Get(I)->FLastChanged.Value() == EncodeDateTime(2031, 1, 2, 3, 4, 5, 0).Value() ? "kept"
                                                                                                          : "moved");
    return Result;
  }

  TScopedAccessState AccessState;
  TModelTestVault Vault;
  // Has to stay below Vault: members are built in the order of declaration, and this one takes the
  // vault's database.
  TSyncInfoList Records;
  std::vector<TPairedCollection> Pairs;
};
}

TEST_F(CollectionMovesTest, AnItemMovedHereTakesItsResourceAlongUnderTheSameName)
{
  EXPECT_EQ(Follow(Work, HomeURL), QStringList{"MOVE " + InHome + " " + WorkURL});
  EXPECT_EQ(Stored(), QStringList{QStringLiteral("%1 %2 %3 kept").arg(Dentist).arg(DentistRemote).arg(InWork)})
    << "its time kept, so that an edit made before the run still goes up";
}

TEST_F(CollectionMovesTest, AServerThatRefusesTheMoveGetsADeletionAndTheItemGoesUpAsNew)
{
  EXPECT_EQ(Follow(Work, HomeURL, false), (QStringList{"MOVE " + InHome + " " + WorkURL, "DELETE " + InHome}));
  EXPECT_EQ(Stored(), QStringList()) << "its new collection's merge sends it as new";
  // Stored sees the database alone; the list in memory must have lost the record too.
  EXPECT_EQ(Records.Count(), 0);
}

TEST_F(CollectionMovesTest, ResourcesMovedElsewhereOrGoneAreFollowedOrLeftToTheMerges)
{
  struct TCase
  {
    const char* Name;
    int64_t FolderNow;
    QString ListedIn;
    QStringList Done;
    QStringList Stored;
  };
  // The two arg calls fill %1 and %2 and leave %3 open, for each case to fill with the address it
  // expects.
  const QString Kept = QStringLiteral("%1 %2 %3 kept").arg(Dentist).arg(DentistRemote);
  // The recorded address is in Home, and both sides are judged against it. Home with WorkURL means
  // that the server side moved, so the item's folder is set to Work; Work with WorkURL means that
  // both did, so just the address changes. Without a listing, the record stays if the folder is
  // still Home and goes if it is Work.
  const TCase Cases[] = {
    {"another client moved it", Home, WorkURL, {QStringLiteral("FOLDER %1 %2").arg(Dentist).arg(Work)}, {Kept.arg(InWork)}},
    {"both moved it the same way", Work, WorkURL, {}, {Kept.arg(InWork)}},
    {"nothing moved", Home, HomeURL, {}, {Kept.arg(InHome)}},
    {"gone from the cloud: the merge's to judge", Home, QString(), {}, {Kept.arg(InHome)}},
    {"moved here, gone from the cloud: sent as new", Work, QString(), {}, {}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Seed();
    EXPECT_EQ(Follow(Case.FolderNow, Case.ListedIn), Case.Done);
    EXPECT_EQ(Stored(), Case.Stored);
  }
}

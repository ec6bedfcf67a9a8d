/*
 * Two vaults, A and B, sync their password entries through one in-memory or folder-like store, and
 * the tests compare what each vault and the store hold after every run. A change travels by
 * running the vault that made it and then the other, so the order of runs in a test is the path of
 * the data. Sync records are reloaded from the vault's own database for each run, which makes them
 * the memory between runs. A clock that moves only when told decides which stamp is newer.
 * Repeated runs with an emptied log of stored files show that an unchanged vault writes nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "FolderCloudStore.h"
#include "PassGroupTree.h"
#include "PassLinksRun.h"
#include "StatusBarRecorder.h"
#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "foundation/core/Status.h"
#include "model/items/SyncInfo.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/PassEntriesSync.h"
#include "sync/cloud/PassGroupsSync.h"
#include "sync/cloud/LinksSync.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;
using namespace CloudPassEntries;

// The password entries of vaults that share one cloud folder.
namespace
{
// Both vaults keep their sync records under this one profile id; as each has its own database, the
// records don't mix.
constexpr int32_t Profile = 9;

// Holds what the tests share: one store between two vaults. Tests that also need groups go through
// RunWithGroups instead of Run, with the same store and vaults.
class PassEntriesSyncTest : public ::testing::Test
{
protected:
  void Run(TModelTestVault& Vault, bool DeleteItems = false, bool ShowProgress = false,
           std::function<void()> OnLocalStored = {})
  {
    // Loading afresh on each call means a run sees just what earlier runs left in the database, as
    // separate starts of the program would.
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, SyncInfoDatabase);
    TCloudMergeSettings Settings;
    Settings.DeleteItems = DeleteItems;
    Settings.ShowProgress = ShowProgress;
    Settings.OnLocalStored = std::move(OnLocalStored);
    // The user agrees to many deletions at once; the tests of that question are the merge's.
    Settings.ConfirmDeletions = [](const QString&, int, int) { return true; };
    // The same collector gives the sync its links and ids and is finished after it with the same
    // records, so both objects must outlive the sync call.
    TPassLinksRun Links(Vault.DB(), Store);
    EXPECT_TRUE(SyncPassEntries(Vault.DB(), Store, Records, {}, Settings, Links.Links, Links.SyncIDs));
    Links.Finish(Records);
  }
  // Stores an entry tagged "work" and returns its id, read after the list is stored. Tests keep
  // the id to delete the entry or to link to it.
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
  // Gives the vault's entry of that title a new password, as the user does.
  static void SetPassword(TModelTestVault& Vault, const QString& Title, const QString& Password)
  {
    // Changes every entry whose subject equals the title, and changes nothing, without failing,
    // when there is none. Tests that edit therefore check the new password afterwards.
    TPassEntryList List(Vault.DB());
    List.LoadAll();
    for (int I = 0; I < List.Count(); ++I)
      if (TPassEntry* Entry = List.Items(I); Entry->FSubject == Title)
        Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Password, true), Password);
    List.Store(false);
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
      // The map would silently overwrite a second entry with the same key, so a duplicate made by
      // a sync has to be caught before the assignment.
      EXPECT_EQ(Result.count(Key), 0u) << "duplicated: " << Key.toStdString();
      Result[Key] = Entry->GetField(Defs.IndexOfField(PassField::Password, true)) + "|" + Entry->GetTags();
    }
    return Result;
  }

  // Declared before the vaults, so it is set up before they are and destroyed after them.
  TTestClock Clock;
  TFolderCloudStore Store;
  TModelTestVault A, B;
};
}

TEST(PassEntriesFileTest, TheFileHasItsHeaderAndAnOlderOneWithFieldsAloneReads)
{
  // The fields text holds a backslash followed by the letter n and ends in a real line break; both
  // must come back unchanged, and the break must not split the row.
  const QByteArray Written = WriteWDPassEntries({{5, TDateTime(45000.0), true, {}, false, "a, b", "801=x\\ny\r\n", 3}});
  EXPECT_TRUE(
    Written.startsWith("\xEF\xBB\xBFID;LastChanged;IsPrivate;Fields;ReadOnly;Tags;FieldsHTML;IconIndex\r\n5;"));
  const std::vector<TWDPassEntry> Back = ReadWDPassEntries(Written);
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_TRUE(Back[0].Fields.isEmpty());
  EXPECT_EQ(Back[0].FieldsHTML, "801=x\\ny\r\n");
  EXPECT_EQ(Back[0].Tags, "a, b");

  // This header has four columns. The ones it lacks take defaults, so the icon index reads as -1,
  // not as 0, which could be an icon.
  const std::vector<TWDPassEntry> Old =
    ReadWDPassEntries("ID;LastChanged;IsPrivate;Fields;\r\n7;20240102T030405Z;0;\"801=Bank\r\n802=me\r\n\";\r\n");
  ASSERT_EQ(Old.size(), 1u);
  EXPECT_EQ(Old[0].Fields, "801=Bank\r\n802=me\r\n");
  EXPECT_EQ(Old[0].IconIndex, -1);
}

TEST_F(PassEntriesSyncTest, EntriesReachTheOtherVaultAndOneItHoldsAlreadyPairsByTitleAndUserName)
{
  Add(B, "Bank", "me", "old");
  // Makes B's "Bank" a minute older than A's, so that A's password must win when the two are
  // paired.
  Clock.Advance(60000);
  // The password contains the file's separator and its quote character, so it arrives whole only
  // if the writer escapes them and the reader undoes that.
  Add(A, "Bank", "me", "s3cret;\"1\"");
  Add(A, "Mail", "me@home", "pw");
  Run(A);
  const std::vector<TWDPassEntry> Sent = ReadWDPassEntries(Store.Load(CloudFiles::PassEntriesFile, true));
  ASSERT_EQ(Sent.size(), 2u);
  // The values travel in the FieldsHTML column; the plain Fields column is read from older files
  // but left empty on writing.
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
  // A's run takes the deletion to the cloud. B's next run, without deletions, must keep the entry
  // and also not forget that it is due to go, or the run after it would have nothing to delete.
  Run(A, true);
  Run(B, false);
  EXPECT_EQ(Entries(B).size(), 2u) << "without Del it stays";
  Run(B, true);
  EXPECT_EQ(Entries(B).size(), 1u) << "with Del it goes";
  // To the trash, from where the user takes it back.
  TPassEntryList Trash(B.DB(), true);
  Trash.LoadAll();
  ASSERT_EQ(Trash.Count(), 1);
  EXPECT_EQ(Trash.Items(0)->FSubject, "Mail");
  UndeletePassEntries(B.DB(), Trash.GetID());
  // Entries loads the list without the trash, so finding the entry there again proves that it is
  // live.
  EXPECT_EQ(Entries(B).count("Mail/me@home"), 1u);
}

namespace
{
// Entries, then groups, as a run does them.
void RunWithGroups(TFolderCloudStore& Store, TModelTestVault& Vault)
{
  TSyncInfoList Entries(Vault.DB(), stOwnCloud);
  Entries.Load(Profile, SyncInfoDatabase);
  TPassLinksRun Links(Vault.DB(), Store);
  // A failed assertion leaves only this function, not the test that called it; the test goes on
  // and reports its own mismatches too.
  ASSERT_TRUE(SyncPassEntries(Vault.DB(), Store, Entries, {}, {}, Links.Links, Links.SyncIDs));
  TSyncInfoList Groups(Vault.DB(), stOwnCloud);
  Groups.Load(Profile, CloudPassGroups::SyncInfoDatabase);
  // Groups come second because their members are entry ids, which belong to one vault. The
  // entries' records passed here must already cover what this run sent or fetched.
  ASSERT_TRUE(CloudPassGroups::SyncPassGroups(Vault.DB(), Store, Groups, Entries, nullptr, {}));
  Links.Finish(Entries, &Groups);
}

// "parent/name" → the titles of the members, of the vault's groups.
std::map<QString, QStringList> Tree(TModelTestVault& Vault)
{
  TPassGroupList Groups(Vault.DB());
  Groups.LoadAll();
  TPassEntryList Entries(Vault.DB());
  Entries.LoadAll();
  std::map<QString, QStringList> Result;
  for (int I = 0; I < Groups.Count(); ++I)
  {
    TPassGroup* Group = Groups.Items(I);
    // A top group has no parent to find, so its key starts with the slash. Keys name the direct
    // parent only: Old under Banks under Money is "Banks/Old", not "Money/Banks/Old".
    const TZELKItem* Parent = Groups.FindItem(Group->GetidParent());
    QStringList Members;
    for (const QString& ID : Group->PassEntries())
      if (const TZELKItem* Entry = Entries.FindItem(ID.toLongLong()))
        Members << Entry->FSubject;
    // Sorted so that the comparison doesn't depend on the order in which a vault keeps its
    // members.
    Members.sort();
    Result[(Parent ? Parent->FSubject : QString()) + "/" + Group->FSubject] = Members;
  }
  return Result;
}
}

TEST_F(PassEntriesSyncTest, AThreeLevelGroupTreeArrivesWithItsParentsAndMembers)
{
  const int64_t Bank = Add(A, "Bank", "me", "pw");
  AddGroupTree(A, {QString::number(Bank)});
  RunWithGroups(Store, A);
  const std::vector<TWDPassGroup> Sent =
    CloudPassGroups::ReadWDPassGroups(Store.Load(CloudFiles::PassGroupsFile, true));
  ASSERT_EQ(Sent.size(), 3u);
  RunWithGroups(Store, B);
  const std::map<QString, QStringList> Expected = {{"/Money", {}}, {"Money/Banks", {"Bank"}}, {"Banks/Old", {}}};
  EXPECT_EQ(Tree(B), Expected);

  // Nothing changed: nothing written.
  Store.Stored.clear();
  RunWithGroups(Store, A);
  RunWithGroups(Store, B);
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
  EXPECT_EQ(Tree(A), Expected);
}

TEST(PassGroupsFileTest, TheFileHasItsHeaderAndAMemberListKeepsIdsAlone)
{
  // The name holds a semicolon and must stay one column. ReadOnly, the last column, is set so that
  // a row cut short would show.
  const QByteArray Written =
    CloudPassGroups::WriteWDPassGroups({{5, 0, TDateTime(45000.0), "Banks; old", false, 3, true, 1, "11,12", true}});
  EXPECT_TRUE(Written.startsWith(
    "\xEF\xBB\xBFID;idParent;LastChanged;Name;IsPrivate;IconIndex;Expanded;Index;PassEntries;ReadOnly;\r\n"));
  const std::vector<TWDPassGroup> Back = CloudPassGroups::ReadWDPassGroups(Written);
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_EQ(Back[0].Name, "Banks; old");
  EXPECT_EQ(Back[0].PassEntries, "11,12");
  EXPECT_TRUE(Back[0].ReadOnly);
  // A member list that is no list of ids is written back as one, on its own line.
  const std::vector<TWDPassGroup> Damaged =
    CloudPassGroups::ReadWDPassGroups("ID;idParent;LastChanged;Name;IsPrivate;IconIndex;Expanded;Index;PassEntries;\r\n"
                                      "5;0;20240102;x;0;0;0;0;\"11,\r\n12;x\";\r\n");
  ASSERT_EQ(Damaged.size(), 1u);
  EXPECT_EQ(Damaged[0].PassEntries, "11,12");
  // From "11,", a line break and "12;x" only 11 and 12 are left. Reading the rewritten file must
  // give one row, which it would not if the break had gone out unquoted.
  EXPECT_EQ(CloudPassGroups::ReadWDPassGroups(CloudPassGroups::WriteWDPassGroups(Damaged)).size(), 1u);
}

TEST_F(PassEntriesSyncTest, ALinkToAnotherEntryArrivesNamingThatEntryOfTheOtherVault)
{
  const int64_t BankInA = Add(A, "Bank", "me", "pw");
  // A web link beside the internal one, with an escaped ampersand: it must pass through untouched
  // and must not be counted among the links sent.
  const QString Web = "<a href=\"https://example.org/?a=1&amp;b=2\">site</a>";
  {
    TPassEntryList List(A.DB());
    TPassEntry* Card = List.AddNew();
    TPassEntryFieldList& Defs = Card->GetFieldDefs();
    Card->SetField(Defs.IndexOfField(PassField::Title, true), "Card");
    Card->SetFieldHTML(Defs.IndexOfField(PassField::Notes, true),
                       QString("Pay from <a href=\"zelk://%1/passwords/%2\">Bank</a>, %3")
                         .arg(A.DB().DatabaseName())
                         .arg(BankInA)
                         .arg(Web));
    List.Store(false);
  }
  Run(A);
  TWDLinkList Links(A.DB().DatabaseName());
  Links.Read(Store.Load(CloudFiles::PassLinksFile, true));
  ASSERT_EQ(Links.Count(), 1);
  // The link is sent without the scheme and the database name, since both the name and the entry
  // id have to be replaced by those of the receiving vault.
  EXPECT_TRUE(Links.Get(0).Link.startsWith("/passwords/")) << Links.Get(0).Link.toStdString();

  Run(B);
  TPassEntryList InB(B.DB());
  InB.LoadAll();
  // B gives its own id to the fetched entry, so it is looked up by title and the expected link is
  // built from it.
  int64_t BankInB = 0;
  TPassEntry* CardInB = nullptr;
  for (int I = 0; I < InB.Count(); ++I)
  {
    if (InB.Items(I)->FSubject == "Bank")
      BankInB = InB.Items(I)->FidItem;
    if (InB.Items(I)->FSubject == "Card")
      CardInB = InB.Items(I);
  }
  ASSERT_NE(CardInB, nullptr);
  ASSERT_NE(BankInB, 0);
  EXPECT_EQ(CardInB->GetFieldHTML(CardInB->GetFieldDefs().IndexOfField(PassField::Notes, true)),
            QString("Pay from <a href=\"zelk://%1/passwords/%2\">Bank</a>, %3")
              .arg(B.DB().DatabaseName())
              .arg(BankInB)
              .arg(Web));

  // Nothing changed since: nothing is written, the links file included.
  Store.Stored.clear();
  Run(A);
  Run(B);
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
}

TEST_F(PassEntriesSyncTest, TheStatusBarMovesForwardWithEveryPassAndEndsFull)
{
  for (int I = 0; I < 5; ++I)
    Add(A, QString("Site %1").arg(I), "me", "pw");
  // Each run on a worker thread of its own, which opens its entry of seven steps as a cloud
  // worker does; the entry counts the records each pass handles.
  const auto Bar = [this](TModelTestVault& Vault, bool DeleteItems) {
    // The entry of the thread that moves the bar: each run's worker.
    TStatusBarRecorder Recorder([] { return GetStatus(CurrentStatusThreadID()); });
    std::thread Worker([&] {
      ShowStatusText("Cloud", "Passwords", true);
      StatusProgressCount(7);
      Run(Vault, DeleteItems, true);
      TStatus* Entry = GetStatus(CurrentStatusThreadID());
      StatusFree(Entry);
    });
    // Waiting here before reading the fractions makes sure that the list holds the complete run,
    // and keeps the recorder alive as long as the worker.
    Worker.join();
    return Recorder.Fractions();
  };
  // The cases build on each other and must stay in this order: A fills the cloud with five
  // entries, B fetches them, then two deletions made in A reach B.
  const struct
  {
    const char* Name;
    TModelTestVault& Vault;
    bool DeleteItems;
    std::function<void()> Before;
    size_t Records;  // the records the run's busiest pass handles
  } Cases[] = {
    {"new entries go up", A, false, [] {}, 5},
    {"the cloud's entries come down", B, false, [] {}, 5},
    {"deletions carried over", B, true,
     [this] {
       TPassEntryList List(A.DB());
       List.LoadAll();
       List.DeleteItem(List.Items(0), true, nullptr, false);
       List.DeleteItem(List.Items(1), true, nullptr, false);
       // Runs outside the recorder and without progress, so only B's run is measured.
       Run(A, true);
     },
     5},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Case.Before();
    const std::vector<double> Fractions = Bar(Case.Vault, Case.DeleteItems);
    ASSERT_FALSE(Fractions.empty()) << "the bar never moved";
    EXPECT_TRUE(std::is_sorted(Fractions.begin(), Fractions.end())) << "the bar moved back";
    EXPECT_GE(Fractions.back(), 1.0) << "the bar did not end full";
    // Keeps the distinct positions strictly between empty and full: 0, 0.2, 0.2, 0.6, 1 gives 0.2
    // and 0.6, so two. Both searches rely on the ascending order checked above.
    const std::set<double> Inside(std::upper_bound(Fractions.begin(), Fractions.end(), 0.0),
                                  std::lower_bound(Fractions.begin(), Fractions.end(), 1.0));
    EXPECT_GE(Inside.size(), Case.Records) << "the bar moved less often than records were handled";
  }
  // Five entries less the two deleted in A.
  EXPECT_EQ(Entries(B).size(), 3u);
}

TEST_F(PassEntriesSyncTest, AnEditMadeInTheRunsMillisecondOrWhileItRunsIsSentByTheNextRun)
{
  // The clock stands still unless the test moves it: an edit right after a run has the stamp
  // the run's records would have had.
  const struct
  {
    const char* Name;
    bool InFetchingVault;  // else in the vault that sent the entry
    bool WhileRunning;     // a millisecond after the run stored its local changes, before it wrote its records
  } Cases[] = {
    {"in the sending vault, in the run's millisecond", false, false},
    {"in the sending vault, while the run goes on", false, true},
    {"in the fetching vault, while the run goes on", true, true},
  };
  int Round = 0;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // A new title each round keeps the entry from pairing with one of an earlier round, as pairing
    // goes by title and user name.
    const QString Title = QString("Site %1").arg(++Round);
    TModelTestVault& Editor = Case.InFetchingVault ? B : A;
    TModelTestVault& Other = Case.InFetchingVault ? A : B;
    const auto Edit = [&] {
      if (Case.WhileRunning)
        Clock.Advance(1);
      SetPassword(Editor, Title, "new");
    };
    Add(A, Title, "me", "old");
    Clock.Advance(1000);
    // The edit runs inside A's run only in the second case. In the first it follows the run with
    // the clock unmoved, so edit and run share a millisecond; in the third it waits for B's run.
    Run(A, false, false, Case.WhileRunning && !Case.InFetchingVault ? std::function<void()>(Edit) : nullptr);
    if (!Case.WhileRunning)
      Edit();
    Clock.Advance(1000);
    if (Case.InFetchingVault)
      Run(B, false, false, Edit);
    // The run under way must not have overwritten the edit in the vault where it was made;
    // otherwise the last check would fail for another reason.
    ASSERT_EQ(Entries(Editor)[Title + "/me"], "new|work");
    Clock.Advance(1000);
    // The editor runs first to send the edit, then the other vault fetches it. Had the edit been
    // taken for already synced, the other vault would end with "old".
    Run(Editor);
    Run(Other);
    EXPECT_EQ(Entries(Other)[Title + "/me"], "new|work");
  }
}

TEST_F(PassEntriesSyncTest, WhatARunSentOrFetchedIsNotSentAgainAsTheClockMovesOn)
{
  Add(A, "Bank", "me", "pw");
  Clock.Advance(1000);
  Run(A);
  Clock.Advance(1000);
  Run(B);
  Clock.Advance(1000);
  Store.Stored.clear();
  Run(A);
  Run(B);
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();

  // Records stamped with the moment of their run, later than the entries they cover, as older
  // versions of the program wrote them: still nothing to send, and a later edit is sent.
  Clock.Advance(1000);
  // Moves every record's stamp past the entry it covers. A run that compared the two for mere
  // difference would now send the entry again.
  for (TModelTestVault* Vault : {&A, &B})
    WriteRow(Vault->DB(), "update SyncInfoView set LastChanged=:P0",
             [this](TSQL& SQL) { SetAsDateTime(SQL.Params(0), Clock.Now()); });
  Clock.Advance(1000);
  Run(A);
  Run(B);
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
  // The clock is a second past the rewritten records, so this edit is newer than they are and has
  // to be sent, although the runs before it happened at the same moment.
  SetPassword(A, "Bank", "new");
  Run(A);
  Run(B);
  EXPECT_EQ(Entries(B)["Bank/me"], "new|work");
}

#include <gtest/gtest.h>

#include <functional>
#include <QRegularExpression>
#include <map>

#include "FolderCloudStore.h"
#include "PassGroupTree.h"
#include "PassLinksRun.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "model/items/History.h"
#include "model/items/SyncFingerprint.h"
#include "model/items/SyncInfo.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/PassEntriesSync.h"
#include "sync/cloud/PassGroupsSync.h"

using namespace ZelkTest;

// The three-way merge as two vaults on one cloud folder meet it: what each side changed since
// the last sync survives, whichever vault runs first and whatever the clocks say.
namespace
{
constexpr int32_t Profile = 9;

struct TRunResult
{
  int Conflicts = 0;
  int DeletedHere = 0;
  QStringList ConflictDetails;
};

// Entries, then groups, as a run does them, with deletions on; Between runs between the two.
TRunResult RunWithGroups(TFolderCloudStore& Store, TModelTestVault& Vault, const std::function<void()>& Between = {})
{
  TRunResult Result;
  TCloudMergeSettings Settings;
  Settings.DeleteItems = true;
  Settings.OnChange = [&](const TCloudChange& Change) {
    Result.Conflicts += Change.What == TCloudChange::Conflict;
    if (Change.What == TCloudChange::Conflict)
      Result.ConflictDetails << Change.Detail;
    Result.DeletedHere += Change.What == TCloudChange::Deleted && !Change.InCloud;
  };
  TSyncInfoList Entries(Vault.DB(), stOwnCloud);
  Entries.Load(Profile, CloudPassEntries::SyncInfoDatabase);
  TPassLinksRun Links(Vault.DB(), Store);
  QSet<int64_t> Gone;
  CloudPassEntries::TPassEntriesPairs Pairs;
  Pairs.Gone = &Gone;
  EXPECT_TRUE(
    CloudPassEntries::SyncPassEntries(Vault.DB(), Store, Entries, Pairs, Settings, Links.Links, Links.SyncIDs));
  if (Between)
    Between();
  TSyncInfoList Groups(Vault.DB(), stOwnCloud);
  Groups.Load(Profile, CloudPassGroups::SyncInfoDatabase);
  EXPECT_TRUE(CloudPassGroups::SyncPassGroups(Vault.DB(), Store, Groups, Entries, nullptr, Settings, false, &Gone));
  Links.Finish(Entries, &Groups);
  return Result;
}

TPassEntry* FindEntry(TPassEntryList& List, const QString& Title)
{
  for (int I = 0; I < List.Count(); ++I)
    if (List.Items(I)->FSubject == Title)
      return List.Items(I);
  return nullptr;
}

void SetField(TModelTestVault& Vault, const QString& Title, int32_t Field, const QString& Value)
{
  TPassEntryList List(Vault.DB());
  List.LoadAll();
  TPassEntry* Entry = FindEntry(List, Title);
  ASSERT_TRUE(Entry) << Title.toStdString();
  Entry->SetField(Entry->GetFieldDefs().IndexOfField(Field, true), Value);
  List.Store(false);
}

void SetTags(TModelTestVault& Vault, const QString& Title, const QString& Tags)
{
  TPassEntryList List(Vault.DB());
  List.LoadAll();
  FindEntry(List, Title)->SetTags(Tags);
  List.Store(false);
}

void DeleteEntry(TModelTestVault& Vault, const QString& Title)
{
  TPassEntryList List(Vault.DB());
  List.LoadAll();
  List.DeleteItem(FindEntry(List, Title), true, nullptr, false);
}

// The members of group "Banks" become Titles.
void SetMembers(TModelTestVault& Vault, const QStringList& Titles)
{
  TPassEntryList Entries(Vault.DB());
  Entries.LoadAll();
  QStringList IDs;
  for (const QString& Title : Titles)
    IDs << QString::number(FindEntry(Entries, Title)->FidItem);
  TPassGroupList Groups(Vault.DB());
  Groups.LoadAll();
  for (int I = 0; I < Groups.Count(); ++I)
    if (Groups.Items(I)->FSubject == "Banks")
      Groups.Items(I)->SetPassEntries(IDs);
}

// "title: user|password|URL|tags" of every entry and "Banks: members" of the group.
QStringList Dump(TModelTestVault& Vault)
{
  QStringList Lines;
  TPassEntryList List(Vault.DB());
  List.LoadAll();
  std::map<QString, QString> Titles;
  for (int I = 0; I < List.Count(); ++I)
  {
    TPassEntry* Entry = List.Items(I);
    const TPassEntryFieldList& Defs = Entry->GetFieldDefs();
    const auto Field = [&](int32_t id) { return Entry->GetField(Defs.IndexOfField(id, true)); };
    QStringList Tags = Entry->GetTagList();
    Tags.sort();
    Lines << Entry->FSubject + ": " + Field(PassField::UserName) + "|" + Field(PassField::Password) + "|" +
               Field(PassField::URL) + "|" + Tags.join(',');
    Titles[QString::number(Entry->FidItem)] = Entry->FSubject;
  }
  TPassGroupList Groups(Vault.DB());
  Groups.LoadAll();
  for (int I = 0; I < Groups.Count(); ++I)
    if (TPassGroup* Group = Groups.Items(I); Group->FSubject == "Banks")
    {
      QStringList Members;
      for (const QString& ID : Group->PassEntries())
        Members << Titles[ID];
      Members.sort();
      Lines << "Banks: " + Members.join(',');
    }
  Lines.sort();
  return Lines;
}

// Two vaults that share Bank, Mail and Shop (Bank in group Banks, every entry tagged "work")
// through one cloud folder.
struct TShared
{
  explicit TShared(TTestClock& Clock)
  {
    QStringList IDs;
    {
      TPassEntryList List(A.DB());
      for (const char* Title : {"Bank", "Mail", "Shop"})
      {
        TPassEntry* Entry = List.AddNew();
        const TPassEntryFieldList& Defs = Entry->GetFieldDefs();
        Entry->SetField(Defs.IndexOfField(PassField::Title, true), Title);
        Entry->SetField(Defs.IndexOfField(PassField::UserName, true), "me");
        Entry->SetField(Defs.IndexOfField(PassField::Password, true), "pw");
        Entry->SetField(Defs.IndexOfField(PassField::URL, true), "https://old");
        Entry->SetTags("work");
      }
      List.Store(false);
      IDs << QString::number(FindEntry(List, "Bank")->FidItem);
    }
    AddGroupTree(A, IDs);
    Clock.Advance(10000);
    RunWithGroups(Store, A);
    Clock.Advance(10000);
    RunWithGroups(Store, B);
    EXPECT_EQ(Dump(B), Dump(A));
    Clock.Advance(60000);
  }

  // A sets Bank's password to InA and B to InB Apart ms later; then the run of the vault that
  // goes first (A when AFirst) takes its edit up, and the other's run meets the conflict: the
  // result of that run.
  TRunResult ConflictingPasswords(TTestClock& Clock, const QString& InA, const QString& InB, int64_t Apart, bool AFirst)
  {
    SetField(A, "Bank", PassField::Password, InA);
    Clock.Advance(Apart);
    SetField(B, "Bank", PassField::Password, InB);
    Clock.Advance(10000);
    EXPECT_EQ(RunWithGroups(Store, AFirst ? A : B).Conflicts, 0);
    Clock.Advance(10000);
    return RunWithGroups(Store, AFirst ? B : A);
  }

  TFolderCloudStore Store;
  TModelTestVault A, B;
};

class CloudMergeRulesTest : public ::testing::Test
{
protected:
  TTestClock Clock;
};
}

TEST_F(CloudMergeRulesTest, WhatEachSideChangedSinceTheLastSyncSurvivesInBoth)
{
  using TEdit = std::function<void(TModelTestVault&)>;
  const auto Password = [](const QString& Value) {
    return [Value](TModelTestVault& V) { SetField(V, "Bank", PassField::Password, Value); };
  };
  const auto URL = [](const QString& Value) {
    return [Value](TModelTestVault& V) { SetField(V, "Bank", PassField::URL, Value); };
  };
  const TEdit Nothing = [](TModelTestVault&) {};
  const struct
  {
    const char* Name;
    TEdit InA;  // first
    TEdit InB;  // a minute later
    QStringList Bank;  // the entry's line, or none when it is gone
    QString Members;
    int Conflicts;  // reported over the runs
  } Cases[] = {
    {"only A changed", Password("pA"), Nothing, {"Bank: me|pA|https://old|work"}, "Bank", 0},
    {"only B changed", Nothing, URL("https://b"), {"Bank: me|pw|https://b|work"}, "Bank", 0},
    {"different fields", Password("pA"), URL("https://b"), {"Bank: me|pA|https://b|work"}, "Bank", 0},
    {"the same field: the newer wins", Password("pA"), Password("pB"), {"Bank: me|pB|https://old|work"}, "Bank", 1},
    {"tags added on both sides", [](TModelTestVault& V) { SetTags(V, "Bank", "work, a"); },
     [](TModelTestVault& V) { SetTags(V, "Bank", "work, b"); }, {"Bank: me|pw|https://old|a,b,work"}, "Bank", 0},
    {"a tag removed on one side, one added on the other", [](TModelTestVault& V) { SetTags(V, "Bank", ""); },
     [](TModelTestVault& V) { SetTags(V, "Bank", "work, b"); }, {"Bank: me|pw|https://old|b"}, "Bank", 0},
    {"members added on both sides", [](TModelTestVault& V) { SetMembers(V, {"Bank", "Mail"}); },
     [](TModelTestVault& V) { SetMembers(V, {"Bank", "Shop"}); }, {"Bank: me|pw|https://old|work"},
     "Bank,Mail,Shop", 0},
    {"a member removed on one side, one added on the other", [](TModelTestVault& V) { SetMembers(V, {}); },
     [](TModelTestVault& V) { SetMembers(V, {"Bank", "Shop"}); }, {"Bank: me|pw|https://old|work"}, "Shop", 0},
    {"deleted in A, changed in B: kept with B's change", [](TModelTestVault& V) { DeleteEntry(V, "Bank"); },
     Password("pB"), {"Bank: me|pB|https://old|work"}, "Bank", 1},
    {"changed in A, deleted in B: kept with A's change", Password("pA"),
     [](TModelTestVault& V) { DeleteEntry(V, "Bank"); }, {"Bank: me|pA|https://old|work"}, "", 1},
    {"deleted in A, unchanged in B: gone", [](TModelTestVault& V) { DeleteEntry(V, "Bank"); }, Nothing, {}, "", 0},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TShared Shared(Clock);
    Case.InA(Shared.A);
    Clock.Advance(60000);
    Case.InB(Shared.B);
    Clock.Advance(10000);
    int Conflicts = 0;
    for (TModelTestVault* Vault : {&Shared.A, &Shared.B, &Shared.A})
    {
      Conflicts += RunWithGroups(Shared.Store, *Vault).Conflicts;
      Clock.Advance(10000);
    }
    const QStringList InA = Dump(Shared.A);
    EXPECT_EQ(Dump(Shared.B), InA);
    EXPECT_EQ(InA.filter(QRegularExpression("^Bank:")), Case.Bank) << InA.join('\n').toStdString();
    EXPECT_EQ(InA.filter("Mail: me|pw|https://old|work").size(), 1) << "an entry nobody touched";
    EXPECT_EQ(InA.filter("Banks: ").value(0), "Banks: " + Case.Members);
    EXPECT_EQ(Conflicts, Case.Conflicts);
  }
}

// A vault's run reads the entries, and before it reads the groups another vault adds an entry to
// a group and stores both: the group goes up with the member whose entry the first vault has not
// fetched yet, and that vault's next run takes it in. A member the vault took out, or whose entry
// it deleted, still leaves.
TEST_F(CloudMergeRulesTest, AMemberWhoseEntryArrivedAfterTheEntriesWereReadStaysInItsGroup)
{
  const struct
  {
    const char* Name;
    std::function<void(TModelTestVault& B)> InB;  // before B's run
    QString Members;
  } Cases[] = {
    {"B adds a member too", [](TModelTestVault& B) { AddBanksMember(B, "FromB"); }, "Bank,FromA,FromB"},
    {"B takes a member out", [](TModelTestVault& B) { SetMembers(B, {}); }, "FromA"},
    {"B deletes a member's entry", [](TModelTestVault& B) { DeleteEntry(B, "Bank"); }, "FromA"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TShared Shared(Clock);
    Case.InB(Shared.B);
    Clock.Advance(10000);
    RunWithGroups(Shared.Store, Shared.B, [&] {
      AddBanksMember(Shared.A, "FromA");
      Clock.Advance(10000);
      RunWithGroups(Shared.Store, Shared.A);
      Clock.Advance(10000);
    });
    for (TModelTestVault* Vault : {&Shared.A, &Shared.B, &Shared.A, &Shared.B})
    {
      Clock.Advance(10000);
      RunWithGroups(Shared.Store, *Vault);
    }
    for (TModelTestVault* Vault : {&Shared.A, &Shared.B})
      EXPECT_EQ(Dump(*Vault).filter("Banks: ").value(0), "Banks: " + Case.Members) << Dump(*Vault).join('\n').toStdString();
  }
}

// An index file whose store fails after the merge took the cloud's changes: the vault stays as
// it was before the run (nothing of a merge the cloud never got), its own edit still to send; a
// vault that joins meanwhile takes the cloud as it is, and the next run carries the edit to all.
TEST_F(CloudMergeRulesTest, AStoreThatFailsLeavesTheVaultAsItWasAndTheNextRunCarriesItsEdit)
{
  TShared Shared(Clock);
  SetField(Shared.B, "Mail", PassField::Password, "pB");
  Clock.Advance(10000);
  RunWithGroups(Shared.Store, Shared.B);
  Clock.Advance(10000);
  SetField(Shared.A, "Bank", PassField::Password, "pA");
  Clock.Advance(10000);
  const QStringList Before = Dump(Shared.A);
  Shared.Store.FailNext << CloudFiles::PassEntriesFile;
  EXPECT_THROW(RunWithGroups(Shared.Store, Shared.A), EWebDAV);
  EXPECT_EQ(Dump(Shared.A), Before) << "the failed run left part of its merge";
  TModelTestVault Joined;
  Clock.Advance(10000);
  RunWithGroups(Shared.Store, Joined);
  EXPECT_EQ(Dump(Joined).filter(QRegularExpression("^(Bank|Mail):")),
            QStringList({"Bank: me|pw|https://old|work", "Mail: me|pB|https://old|work"}));
  for (TModelTestVault* Vault : {&Shared.A, &Joined, &Shared.B})
  {
    Clock.Advance(10000);
    RunWithGroups(Shared.Store, *Vault);
  }
  for (TModelTestVault* Vault : {&Shared.A, &Shared.B, &Joined})
    EXPECT_EQ(Dump(*Vault).filter(QRegularExpression("^(Bank|Mail):")),
              QStringList({"Bank: me|pA|https://old|work", "Mail: me|pB|https://old|work"}));
}

// The same value changed on both sides: the version that lost stays in the history of the vault
// that settled the conflict, whether that vault's own version lost or the cloud's did, and the
// entry itself holds the winner.
TEST_F(CloudMergeRulesTest, TheLosingVersionOfAConflictStaysInTheHistoryWhicheverSideLost)
{
  // The passwords of the versions in the history of Bank, newest first.
  const auto History = [](TModelTestVault& Vault) {
    TPassEntryList List(Vault.DB());
    List.LoadAll();
    THistoryList Versions(Vault.DB());
    Versions.Load(FindEntry(List, "Bank")->FidItem);
    QStringList Passwords;
    for (int I = 0; I < Versions.Count(); ++I)
    {
      TPassEntryList Version(Vault.DB());
      Version.LoadHistory(Versions.Get(I)->idHistory);
      TPassEntry* Entry = Version.Items(0);
      Passwords << Entry->GetField(Entry->GetFieldDefs().IndexOfField(PassField::Password, true));
    }
    return Passwords;
  };
  const struct
  {
    const char* Name;
    bool AFirst;      // A's older edit reaches the cloud first: B's newer one beats the cloud's
    QString Settler;  // "A" or "B": the vault whose run meets the conflict
  } Cases[] = {{"the cloud's version lost", true, "B"}, {"this vault's version lost", false, "A"}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TShared Shared(Clock);
    EXPECT_EQ(Shared.ConflictingPasswords(Clock, "older", "newer", 60000, Case.AFirst).Conflicts, 1);
    TModelTestVault& Settler = Case.Settler == "A" ? Shared.A : Shared.B;
    EXPECT_EQ(Dump(Settler).filter(QRegularExpression("^Bank:")), QStringList{"Bank: me|newer|https://old|work"});
    const QStringList Versions = History(Settler);
    ASSERT_FALSE(Versions.isEmpty());
    EXPECT_EQ(Versions.first(), "older") << Versions.join(',').toStdString();
    EXPECT_FALSE(Versions.contains("newer")) << "the winner is the entry, no earlier version of it";
  }
}

// The conflict list says why a version was kept: the newer one wins, and two edits within one
// second, which the cloud's files cannot tell apart, keep the cloud's without calling it newer.
TEST_F(CloudMergeRulesTest, TheConflictListSaysWhetherTheKeptVersionWasNewerOrATie)
{
  const TTestLanguage Language({}, {{4357, "T4357 %s"}, {4358, "T4358 %s"}, {4361, "T4361 %s"}});
  const struct
  {
    const char* Name;
    int64_t Apart;  // ms between A's edit and B's
    bool AFirst;    // A's run meets the cloud first, B's settles the conflict
    QString Kept;   // the password in the entry afterwards
    QString Detail;
  } Cases[] = {
    {"the cloud's newer", 60000, false, "pB", "T4357 "},
    {"this vault's newer", 60000, true, "pB", "T4358 "},
    {"both in one second", 0, true, "pA", "T4361 "},
    {"both in one second, the other way round", 0, false, "pB", "T4361 "},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TShared Shared(Clock);
    const QStringList Details = Shared.ConflictingPasswords(Clock, "pA", "pB", Case.Apart, Case.AFirst).ConflictDetails;
    ASSERT_EQ(Details.size(), 1);
    EXPECT_TRUE(Details[0].startsWith(Case.Detail)) << Details[0].toStdString();
    EXPECT_EQ(Dump(Case.AFirst ? Shared.B : Shared.A).filter(QRegularExpression("^Bank:")),
              QStringList{"Bank: me|" + Case.Kept + "|https://old|work"});
  }
}

// A vault that changed nothing never sends its old copy back, however late its own copy was
// stored: B fetched the entry after A's edit was made, A sent the edit only afterwards.
TEST_F(CloudMergeRulesTest, AnEditSentLateIsTakenByAVaultThatFetchedTheOldVersionAfterIt)
{
  TShared S(Clock);
  SetField(S.A, "Bank", PassField::Password, "pending");
  Clock.Advance(60000);
  TModelTestVault H;
  RunWithGroups(S.Store, H);  // joins with the old version, stored later than A's edit
  Clock.Advance(60000);
  RunWithGroups(S.Store, S.A);
  for (TModelTestVault* Vault : {&H, &S.B, &S.A})
  {
    Clock.Advance(10000);
    RunWithGroups(S.Store, *Vault);
  }
  for (TModelTestVault* Vault : {&S.A, &S.B, &H})
    EXPECT_EQ(Dump(*Vault).filter("Bank:").value(0), "Bank: me|pending|https://old|work");
}

// Edits that fall in the same second as the other vault's run: the file keeps whole seconds,
// and nothing may depend on comparing times that close.
TEST_F(CloudMergeRulesTest, EditsInTheSecondOfTheOtherVaultsRunAreKept)
{
  TShared S(Clock);
  SetField(S.A, "Bank", PassField::Password, "pA");
  RunWithGroups(S.Store, S.A);
  Clock.Advance(300);
  SetField(S.B, "Mail", PassField::Password, "pB");
  RunWithGroups(S.Store, S.B);
  Clock.Advance(300);
  SetField(S.A, "Shop", PassField::Password, "pA2");
  RunWithGroups(S.Store, S.A);
  RunWithGroups(S.Store, S.B);
  const QStringList Expected = {"Bank: me|pA|https://old|work", "Banks: Bank", "Mail: me|pB|https://old|work",
                                "Shop: me|pA2|https://old|work"};
  EXPECT_EQ(Dump(S.A), Expected);
  EXPECT_EQ(Dump(S.B), Expected);
}

// Records an older version wrote carry no fingerprint of the values: they still pair and merge,
// and the next run keeps one in each.
TEST_F(CloudMergeRulesTest, RecordsWithoutAFingerprintStillMergeAndGetOne)
{
  TShared S(Clock);
  const auto Fingerprints = [](TModelTestVault& Vault) {
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, CloudPassEntries::SyncInfoDatabase);
    int Count = 0;
    for (int I = 0; I < Records.Count(); ++I)
      Count += TSyncFingerprint::FromText(Records.Get(I)->FIDStr).IsValid();
    return Count;
  };
  ASSERT_EQ(Fingerprints(S.B), 3);
  {
    TSyncInfoList Records(S.B.DB(), stOwnCloud);
    Records.Load(Profile, CloudPassEntries::SyncInfoDatabase);
    for (int I = 0; I < Records.Count(); ++I)
      Records.Get(I)->SetIDStr(QString());
    Records.Store(false, false);
  }
  ASSERT_EQ(Fingerprints(S.B), 0);
  SetField(S.A, "Bank", PassField::Password, "pA");
  Clock.Advance(10000);
  SetField(S.B, "Mail", PassField::URL, "https://b");
  Clock.Advance(10000);
  for (TModelTestVault* Vault : {&S.A, &S.B, &S.A})
  {
    RunWithGroups(S.Store, *Vault);
    Clock.Advance(10000);
  }
  const QStringList Expected = {"Bank: me|pA|https://old|work", "Banks: Bank", "Mail: me|pw|https://b|work",
                                "Shop: me|pw|https://old|work"};
  EXPECT_EQ(Dump(S.A), Expected);
  EXPECT_EQ(Dump(S.B), Expected);
  EXPECT_EQ(Fingerprints(S.B), 3);
}

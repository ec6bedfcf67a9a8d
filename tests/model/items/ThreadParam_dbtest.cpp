#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "ScopedCodePage.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "model/items/SyncInfo.h"
#include "model/items/SyncThreads.h"
#include "model/items/ThreadParam.h"

using namespace ZelkTest;

// Sync profiles stored per user, loaded back, and deleted with what they created.
namespace
{
class ThreadParamTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  ThreadParamTest() : Vault(GetParam()) {}

  TDB& DB() { return Vault.DB(); }

  // Adds a profile to the list without storing it. The delete flag is set to false because a new
  // profile starts with true, so a value that was not stored would show. The pointer is good only
  // until the list loads again, since loading frees its profiles.
  TThreadParam* NewProfile(TThreadParamList& List)
  {
    TThreadParam* Param = List.AddNew();
    Param->SetSyncType(stOwnCloud);
    Param->SetName(QString::fromUtf8("Cloud \u00e9t\u00e9"));
    Param->SetURL("https://dav.example.invalid/remote.php");
    Param->SetItemTypes(ItemTypeBit(itContact) | ItemTypeBit(itPassEntry));
    Param->SetLogin("anna");
    Param->SetPassword("se|cr|et");
    Param->SetRun(ThreadRunBit(trOnExit));
    Param->SetRunEvery(30);
    Param->SetDirection(sdToZELK);
    Param->SetDeleteItems(false);
    Param->FParams.SetValue("Folder", "/passwords");
    return Param;
  }

  TModelTestVault Vault;
};

TEST_P(ThreadParamTest, AStoredProfileLoadsBackWithItsStoredTime)
{
  TThreadParamList List(DB());
  TThreadParam* Param = NewProfile(List);
  // The id is there as soon as the profile is added, so it can be used before the store.
  EXPECT_GE(Param->FidThreadParam, 100);
  Param->FLastChanged = TDateTime(45000.5);  // a time that "now" cannot be
  List.Store(false);
  EXPECT_FALSE(Param->FModified);

  TThreadParamList Loaded(DB());
  Loaded.LoadAll();
  ASSERT_EQ(Loaded.Count(), 1);
  const TThreadParam& L = *Loaded[0];
  EXPECT_EQ(L.FidThreadParam, Param->FidThreadParam);
  EXPECT_EQ(L.FSyncType, stOwnCloud);
  EXPECT_EQ(L.FName, Param->FName);
  EXPECT_EQ(L.FURL, Param->FURL);
  EXPECT_EQ(L.FItemTypes, Param->FItemTypes);
  EXPECT_EQ(L.FLogin, "anna");
  EXPECT_EQ(L.FPassword, "se|cr|et");  // only the first "|" splits
  EXPECT_EQ(L.FRun, ThreadRunBit(trOnExit));
  EXPECT_EQ(L.FRunEvery, 30);
  EXPECT_EQ(L.FDirection, sdToZELK);
  EXPECT_FALSE(L.FDeleteItems);
  EXPECT_EQ(L.FParams.Value("folder"), "/passwords");
  EXPECT_EQ(L.FLastChanged, TDateTime(45000.5));
  EXPECT_FALSE(L.FModified);

  // Login and password share one column, joined by a bar. The raw value is read to show that an
  // encrypted vault does not hold this text as it stands.
  const QByteArray Login = Vault.RawValue("select Login from Threads");
  if (Vault.Encrypted())
    EXPECT_NE(Login, "anna|se|cr|et");
  else
    EXPECT_EQ(Login, "anna|se|cr|et");
}

// A profile's parameters in Cyrillic or CJK come back as they were; under the windows-1252
// page of a Windows installation they are refused, not stored as question marks.
TEST_P(ThreadParamTest, ParametersInAnyScriptLoadBackUnchanged)
{
  TTestLanguage Language;
  const QString Folder = QString::fromUtf8("/\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/\xE6\x97\xA5\xE6\x9C\xAC");
  TThreadParamList List(DB());
  TThreadParam* Param = NewProfile(List);
  Param->FParams.SetValue("Folder", Folder);
  List.Store(false);
  TThreadParamList Loaded(DB());
  Loaded.Load(Param->FidThreadParam);
  ASSERT_EQ(Loaded.Count(), 1);
  EXPECT_EQ(Loaded[0]->FParams.Value("Folder"), Folder);

  {
    // The page applies to this block only, so the load after it does not run under windows-1252.
    TScopedCodePage Windows("windows-1252");
    // The value has to differ from the stored one: an unmodified profile is not written, and then
    // nothing would be thrown.
    Param->FParams.SetValue("Folder", Folder + "2");
    EXPECT_THROW(Param->Store(false), Exception);
  }
  Loaded.Load(Param->FidThreadParam);
  ASSERT_EQ(Loaded.Count(), 1);
  EXPECT_EQ(Loaded[0]->FParams.Value("Folder"), Folder) << "the stored row is left as it was";
}

TEST_P(ThreadParamTest, ALoginWithABarDoesNotSurvive)
{
  TThreadParamList List(DB());
  TThreadParam* Param = NewProfile(List);
  // The column becomes "a|b|p" and is split at its first bar, giving "a" and "b|p". A bar is
  // therefore kept in a password but moves the border when it is in a login.
  Param->SetLogin("a|b");
  Param->SetPassword("p");
  List.Store(false);
  List.Load(Param->FidThreadParam);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->FLogin, "a");
  EXPECT_EQ(List[0]->FPassword, "b|p");
}

TEST_P(ThreadParamTest, OnlyAModifiedProfileIsWrittenAndAMissingRowIsInserted)
{
  TThreadParamList List(DB());
  TThreadParam* Param = NewProfile(List);
  List.Store(false);

  // The same values again leave the profile unmodified.
  Param->SetName(Param->FName);
  // Setters compare with the present value before they mark the profile, and so does the settings
  // text.
  Param->SetRunEvery(30);
  Param->FParams.SetValue("Folder", "/passwords");
  EXPECT_FALSE(Param->FModified);

  // Unmodified: a changed row stays as it is.
  WriteRow(DB(), "update ThreadView set Name=:P0",
           [](TSQL& SQL) { SQL.Params(0).SetAsUTF8String("changed elsewhere"); });
  // The store returns without touching the row, so the name written by SQL is still there.
  Param->Store(false);
  EXPECT_EQ(DB().ReadFieldAsUTF8String("select Name from ThreadView"), "changed elsewhere");

  // Modified, with its row gone: inserted again.
  DB().ExecWriteSQL(1, "delete from ThreadView", false);
  // A change in the settings text marks the profile that owns it. The store then finds no row to
  // update and inserts one under the same id.
  Param->FParams.SetValue("Folder", "/other");
  EXPECT_TRUE(Param->FModified);
  Param->Store(false);
  List.Load(Param->FidThreadParam);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->FParams.Value("Folder"), "/other");
}

TEST_P(ThreadParamTest, ProfilesWithoutASyncTypeAreNotListed)
{
  TThreadParamList List(DB());
  NewProfile(List);
  TThreadParam* Blank = List.AddNew();
  Blank->SetName("no type");
  List.Store(false);
  // Loading frees the profiles the list held, Blank among them.
  const int32_t BlankID = Blank->FidThreadParam;
  List.LoadAll();
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->FSyncType, stOwnCloud);
  // Loading by id does not filter on the type. That the profile is found here proves that its row
  // was stored and that LoadAll left it out.
  List.Load(BlankID);
  EXPECT_EQ(List.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Vaults, ThreadParamTest, BothVaultKinds(), VaultKindName);

TEST(ThreadParamItemTypes, OnlyTheTypesThisEditionOffersAreGiven)
{
  // No vault is opened: adding a profile and setting its values need no stored data.
  TDB DB;
  TThreadParamList List(DB);
  TThreadParam* Param = List.AddNew();
  EXPECT_FALSE(Param->FModified);  // a new profile is not modified until a value is set
  EXPECT_TRUE(Param->FDeleteItems);
  // Three types go in and one comes back: contact and task are left out.
  Param->SetItemTypes(ItemTypeBit(itContact) | ItemTypeBit(itPassEntry) | ItemTypeBit(itTask));
  EXPECT_EQ(Param->GetItemTypes(), ItemTypeBit(itPassEntry));
}

// Deleting a profile: its threads are told to stop, its row and what it filled go.
class DeleteParamTest : public ::testing::Test
{
protected:
  // Takes the place of the running sync threads and notes each id it is asked to stop, in order.
  struct TThreads : ISyncThreads
  {
    void TerminateThread(int32_t id) override { Terminated.push_back(id); }
    std::vector<int32_t> Terminated;
  } Threads;

  // The pointer is registered outside the fixture, so the destructor has to clear it before
  // Threads is destroyed; otherwise a later deletion would call through a dangling pointer.
  DeleteParamTest() { SetSyncThreads(&Threads); }
  ~DeleteParamTest() override { SetSyncThreads(nullptr); }

  TDB& DB() { return Vault.DB(); }
  // Takes what follows "from": a table alone counts all its rows, a table with a condition only
  // the matching ones.
  int Count(const QString& Where) { return DB().ReadFieldAsInteger("select count(*) from " + Where); }

  void AddCalendar(int32_t id, int32_t Account)
  {
    DB().ExecWriteSQL(
      1, QString("insert into CalendarEditView (idCalendar,idAccount,ReadAccess,WriteAccess,Name) values(%1,%2,-1,-1,'c')")
           .arg(id)
           .arg(Account),
      false);
  }

  // A stored profile with these settings.
  int32_t StoredProfile(TThreadParamList& List, const QStringList& Settings)
  {
    // The type matters for deletion, which removes only the sync records of the profile's own
    // type. The settings are added as raw lines, so a test can pass any text as a value.
    TThreadParam* Param = List.AddNew();
    Param->SetSyncType(stiCalFeed);
    for (const QString& Line : Settings)
      Param->FParams.Add(Line);
    List.Store(false);
    return Param->FidThreadParam;
  }

  TModelTestVault Vault;
};

TEST_F(DeleteParamTest, TheCalendarGoesUnlessItIsALocalOneWithoutColour)
{
  // Account 1 stands for a local calendar and 500 for one of another account. Only the local
  // calendar without a Color line outlives its profile.
  struct TCase
  {
    const char* Name;
    int32_t Account;
    bool WithColor;
    bool CalendarStays;
  } Cases[] = {
    {"account calendar", 500, false, false},
    {"local calendar", 1, false, true},
    {"local calendar with colour", 1, true, false},
  };
  int32_t idCalendar = 1000;
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    // Each case has its own calendar, 1001 to 1003, because the second one stays in the vault and
    // must not be counted in the third case.
    ++idCalendar;
    AddCalendar(idCalendar, C.Account);
    TThreadParamList List(DB());
    QStringList Settings{QString("idCalendar=%1").arg(idCalendar)};
    if (C.WithColor)
      Settings << "Color=255";
    const int32_t id = StoredProfile(List, Settings);
    EXPECT_TRUE(List.DeleteParam(id));
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(Count(QString("CalendarEditView where idCalendar=%1").arg(idCalendar)), C.CalendarStays ? 1 : 0);
    // The profile's row goes in every case, also when the calendar stays.
    EXPECT_EQ(Count("ThreadView"), 0);
  }
}

TEST_F(DeleteParamTest, ItsCategoryListAndFeedRecordsGoAndNothingElse)
{
  // Category 777 belongs to the profile that is deleted; 778 and its task are the control that has
  // to stay.
  DB().ExecWriteSQL(1, "insert into Categories (idCategory,Name) values(777,'feed')", false);
  DB().ExecWriteSQL(1, "insert into Categories (idCategory,Name) values(778,'other')", false);
  for (int Category : {777, 778})
    DB().ExecWriteSQL(1,
                      QString("insert into TaskEditView (idTask,ReadAccess,WriteAccess,Title,Category) values(%1,-1,-1,'t',%2)")
                        .arg(CreateID(itTask))
                        .arg(Category),
                      false);
  DB().ExecWriteSQL(1, "insert into ToDoListEditView (idToDoList,idAccount,ReadAccess,WriteAccess,Name) values(880,500,-1,-1,'l')",
                    false);
  TThreadParamList List(DB());
  const int32_t id = StoredProfile(List, {"CategoryID=777", "TreeID=880", "Other=1"});
  const int32_t Kept = StoredProfile(List, {"CategoryID=778"});

  // Its calendar-feed records go; its records of another kind and another profile's stay.
  for (auto [Type, Device] : {std::pair{stiCalFeed, id}, {stOwnCloud, id}, {stiCalFeed, Kept}})
  {
    // The second and third records each differ from the first in one key, the type or the profile.
    // A deletion that ignored either key would take one of them too.
    TSyncInfoList Records(DB(), Type);
    Records.Load(Device, 1);
    Records.Add(1, 2, "x");
    Records.Store(false, false);
  }

  EXPECT_TRUE(List.DeleteParam(id));
  // Exactly one stop is expected, for the deleted profile and not for the one that is kept.
  EXPECT_EQ(Threads.Terminated, std::vector<int32_t>{id});
  EXPECT_EQ(Count("Categories where idCategory=777"), 0);
  EXPECT_EQ(Count("TaskEditView where Category=777"), 0);
  EXPECT_EQ(Count("Categories where idCategory=778"), 1);
  EXPECT_EQ(Count("TaskEditView where Category=778"), 1);
  EXPECT_EQ(Count("ToDoListEditView where idToDoList=880"), 0);
  EXPECT_EQ(Count(QString("SyncInfoView where SyncType=26 and idDevice=%1").arg(id)), 0);
  EXPECT_EQ(Count(QString("SyncInfoView where SyncType=24 and idDevice=%1").arg(id)), 1);
  EXPECT_EQ(Count(QString("SyncInfoView where idDevice=%1").arg(Kept)), 1);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->FidThreadParam, Kept);
}

TEST_F(DeleteParamTest, StoredValuesAreBoundAsNumbersNeverPastedIntoTheStatement)
{
  DB().ExecWriteSQL(1, "insert into Categories (idCategory,Name) values(777,'feed')", false);
  AddCalendar(1001, 500);
  TThreadParamList List(DB());
  // A value that would widen a pasted statement to every row.
  const int32_t id = StoredProfile(List, {"CategoryID=0 or 1=1", "idCalendar=1001 or 1=1"});
  // Values that are not numbers do not make the deletion fail: the profile still goes, but no
  // category or calendar goes with it.
  EXPECT_TRUE(List.DeleteParam(id));
  EXPECT_EQ(Count("Categories where idCategory=777"), 1);
  // The text starts with the real id 1001, yet the calendar stays. The whole value has to be a
  // number; its leading digits are not taken.
  EXPECT_EQ(Count("CalendarEditView where idCalendar=1001"), 1);
  EXPECT_EQ(Count("ThreadView"), 0);
}

TEST_F(DeleteParamTest, AnUnknownProfileIsNotDeleted)
{
  TThreadParamList List(DB());
  const int32_t id = StoredProfile(List, {});
  // An unknown id gives false before anything happens: no thread is stopped and no row is removed.
  EXPECT_FALSE(List.DeleteParam(id + 1));
  EXPECT_TRUE(Threads.Terminated.empty());
  EXPECT_EQ(Count("ThreadView"), 1);
}
}

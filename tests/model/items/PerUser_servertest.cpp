/*
 * Opens one served vault under two logins and checks that records stored under equal keys stay
 * separate, then that repeated stores of the user list do not multiply its rows. Each test gets a
 * new vault and two open connections from SetUp, and data passes between the lists only through
 * the database.
 */
#include <gtest/gtest.h>

#include "FirebirdServer.h"
#include "FirebirdTools.h"
#include "ModelTestVault.h"
#include "VaultTestSupport.h"
#include "model/items/ParamStore.h"
#include "model/items/SyncInfo.h"
#include "model/items/Template.h"
#include "model/items/ThreadParam.h"
#include "model/items/User.h"

using namespace ZelkTest;

// A vault shared through a Firebird server on 127.0.0.1 by two users: what each keeps for
// itself stays its own, and the user list is stored once per user.
namespace
{
class PerUserTest : public TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    // USER2 is the vault's second user, with the rights its grants would give it.
    FRemote =
      ServedNewVault(FDir, "create or alter user USER2 password 'second';\n"
                           "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,UserActive) "
                           "values ('USER2',2,2,2,0,1);\n"
                           "grant all on SyncInfoView to USER2; grant all on Param2View to USER2;\n"
                           "grant all on ThreadView to USER2; grant all on TemplateView to USER2;\n"
                           "commit;\n");
    // The second user needs both a server login and a row in Users; the script above creates the
    // two together and commits them before anyone connects.
    Connect(Admin, "SYSDBA", TFirebirdServer::SYSDBAPassword);
    Connect(Second, "USER2", "second");
  }

  // The login must be in DBParams before Open, which uses it. The assignment replaces the whole
  // list of parameters.
  void Connect(TDB& DB, const QString& User, const QString& Password)
  {
    DB.DBParams() = QStringList{"user_name=" + User, "password=" + Password};
    DB.Open(FRemote);
  }

  // Declared first and so destroyed last: the directory outlives both connections.
  TempDir FDir;
  QString FRemote;
  TDB Admin, Second;
};

TEST_F(PerUserTest, WhatOneUserKeepsForItselfIsInvisibleToTheOther)
{
  // The rest proves nothing unless the two connections really count as different users.
  ASSERT_EQ(Admin.UserID(), 1);
  ASSERT_EQ(Second.UserID(), 2);

  // The same keys for both users, different values.
  for (auto [DB, Mark] : {std::pair<TDB*, QString>{&Admin, "admin"}, {&Second, "second"}})
  {
    TSyncInfoList Records(*DB, stOwnCloud);
    Records.Load(3, 1);
    Records.Add(1, 10, Mark);
    Records.Store(false, false);
    StoreParam(*DB, "Locations", Mark);
    TThreadParamList Profiles(*DB);
    TThreadParam* Profile = Profiles.AddNew();
    Profile->SetSyncType(stOwnCloud);
    Profile->SetName(Mark);
    Profiles.Store(false);
    TTemplateList Templates(*DB);
    Templates.AddNew()->SetName(Mark);
    Templates.Store(false);
  }

  // Reading starts only after both users have stored, so a store that overwrote the other user's
  // record would show here as a wrong mark or count.
  for (auto [DB, Mark] : {std::pair<TDB*, QString>{&Admin, "admin"}, {&Second, "second"}})
  {
    SCOPED_TRACE(Mark.toStdString());
    TSyncInfoList Records(*DB, stOwnCloud);
    Records.Load(3, 1);
    ASSERT_EQ(Records.Count(), 1);
    EXPECT_EQ(Records[0]->FIDStr, Mark);
    EXPECT_EQ(LoadParam(*DB, "Locations"), Mark);
    TThreadParamList Profiles(*DB);
    Profiles.LoadAll();
    ASSERT_EQ(Profiles.Count(), 1);
    EXPECT_EQ(Profiles[0]->FName, Mark);
    TTemplateList Templates(*DB);
    Templates.LoadAll();
    ASSERT_EQ(Templates.Count(), 1);
    EXPECT_EQ(Templates[0]->FName, Mark);

    // Deleting one's own records leaves the other's.
    Records.DeleteAll(3, 1);
    // An empty value deletes the parameter. Admin's pass comes first, so the second user's pass
    // reads after Admin's deletions and its counts of 1 show that they did not reach across.
    StoreParam(*DB, "Locations", "");
  }
  // A new connection counts the rows of both users in the tables themselves. Zero means that each
  // user's deletion removed its own row.
  TDB Check;
  Connect(Check, "SYSDBA", TFirebirdServer::SYSDBAPassword);
  EXPECT_EQ(Check.ReadFieldAsInteger("select count(*) from SyncInfo"), 0);
  EXPECT_EQ(Check.ReadFieldAsInteger("select count(*) from Params2"), 0);
}

TEST_F(PerUserTest, StoringTheUserListTwiceLeavesOneRowPerUser)
{
  // The server login must exist before the vault's user list can name it and before USER3 can
  // connect below.
  const TToolRun Run =
    Isql(FRemote, "create or alter user USER3 password 'third';\ncommit;\n", "SYSDBA", TFirebirdServer::SYSDBAPassword);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output.toStdString();

  TUserList Users(Admin);
  Users.Load();
  TUser* Third = Users.AddNew();
  Third->SetName("USER3");
  Third->SetActive(1);
  Users.Store();
  // Third was inserted by the first store. Changing it now makes the second store update that row,
  // and the third store has nothing new to write.
  Third->SetFullName("Third");
  Users[1]->SetFullName("Second");  // USER2, loaded
  Users.Store();
  Users.Store();

  // Each user owns one bit. 1 and 2 are taken, so the new user gets 4, and the mask of all used
  // bits is 1 + 2 + 4 = 7.
  EXPECT_EQ(Third->FMask, 4);
  TUserList Loaded(Admin);
  Loaded.Load();
  ASSERT_EQ(Loaded.Count(), 3);
  for (const char* Name : {"SYSDBA", "USER2", "USER3"})
    EXPECT_NE(Loaded.FindUser(QString(Name)), nullptr) << Name;
  EXPECT_EQ(Loaded.FindUser(QString("USER3"))->FFullName, "Third");
  EXPECT_EQ(Loaded.UsedMask(), 7);

  // The new user is a user of the vault: its own connection knows it.
  TDB ThirdDB;
  Connect(ThirdDB, "USER3", "third");
  EXPECT_EQ(ThirdDB.UserID(), Third->FidUser);
}
}

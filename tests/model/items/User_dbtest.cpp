/*
 * Checks how users get their mask bits, how their rights are stored, and what is left when one is
 * deleted. Every user holds one bit of a 64-bit mask, and the access fields of an item combine
 * these bits. A new vault already has its first user, with id 1 and bit 1, so the masks and counts
 * expected below include that user. A user added to a list has no row until Store, which also
 * picks the bit.
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "model/items/ParamStore.h"
#include "model/items/User.h"

using namespace ZelkTest;

// The database users of a vault: their mask bits, their rows, and what deleting one removes.
namespace
{
class UserTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  int Count(const QString& Where) { return DB().ReadFieldAsInteger("select count(*) from " + Where + " /*$NoCr*/"); }

  // The refusal of one user too many is recognised by text 3405, which comes out as "T3405".
  TTestLanguage Language{3405};
  TModelTestVault Vault;
};

TEST_F(UserTest, ANewUserTakesTheLowestFreeBitOnceAndGetsOneRow)
{
  AddUserRow(DB(), "BEA", 2);
  AddUserRow(DB(), "CARL", 4);
  TUserList Users(DB());
  Users.Load();
  // The first user's 1 with 2 and 4 makes 7, so the lowest free bit is 8.
  EXPECT_EQ(Users.UsedMask(), 7);

  TUser* Anna = Users.AddNew();
  Anna->SetName("ANNA");
  Anna->SetFullName(QString::fromUtf8("Anna \u00d6berg"));
  Users.Store();
  EXPECT_EQ(Anna->FMask, 8);
  EXPECT_EQ(Anna->FReadAccessMask, 8);
  EXPECT_EQ(Anna->FWriteAccessMask, 8);
  EXPECT_GT(Anna->FidUser, 1);
  EXPECT_FALSE(Anna->FModified);

  // A second store of the list changes the row instead of adding another with a new bit.
  Anna->SetEditCategory(true);
  Users.Store();
  Users.Store();
  EXPECT_EQ(Anna->FMask, 8);
  EXPECT_EQ(Count("Users where Name='ANNA'"), 1);
  EXPECT_EQ(Users.UsedMask(), 15);

  TUserList Loaded(DB());
  Loaded.Load();
  const TUser* L = Loaded.FindUser(QString("ANNA"));
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->FidUser, Anna->FidUser);
  EXPECT_EQ(L->FMask, 8);
  EXPECT_TRUE(L->FEditCategory);
  EXPECT_FALSE(L->FFullAccess);
  EXPECT_EQ(L->FFullName, Anna->FFullName);
  EXPECT_EQ(Loaded.FindMask(8), L);
  EXPECT_EQ(Loaded.FindUser(Anna->FidUser), L);
  EXPECT_EQ(Loaded.FindUser(QString("anna")), nullptr);
}

TEST_F(UserTest, AReadOnlyUserStoresWriteMaskZeroAndClearedAgainItsReadMask)
{
  TUserList Users(DB());
  Users.Load();
  TUser* User = Users.AddNew();
  User->SetName("RO");
  User->SetReadOnly(true);
  Users.Store();
  EXPECT_TRUE(User->GetReadOnly());
  EXPECT_EQ(DB().ReadFieldAsInt64("select WriteAccessMask from Users where Name='RO' /*$NoCr*/"), 0);

  // The user's own bit is 2 here, so the read mask becomes 2 | 1 = 3. Clearing read-only copies
  // that whole mask to the write mask, not just the user's own bit.
  User->SetReadAccessMask(User->FMask | 1);
  User->SetReadOnly(false);
  Users.Store();
  EXPECT_EQ(User->FWriteAccessMask, User->FReadAccessMask);
  EXPECT_EQ(DB().ReadFieldAsInt64("select WriteAccessMask from Users where Name='RO' /*$NoCr*/"), User->FMask | 1);
}

TEST_F(UserTest, WhenEveryBitIsTakenNoUserIsAdded)
{
  // Bits 1 to 63 join the first user's bit 0, so all 64 are set and the mask reads as -1. The
  // shift is done unsigned because bit 63 is the sign bit.
  for (int Bit = 1; Bit < 64; ++Bit)
    AddUserRow(DB(), QString("U%1").arg(Bit), int64_t(uint64_t(1) << Bit));
  TUserList Users(DB());
  Users.Load();
  EXPECT_EQ(Users.UsedMask(), -1);
  TUser* User = Users.AddNew();
  User->SetName("ONE_TOO_MANY");
  try
  {
    Users.Store();
    FAIL() << "a 65th user was added";
  }
  catch (const Exception& E)
  {
    EXPECT_EQ(E.Message(), "T3405");
  }
  // The failed store must not leave its transaction open, nor a row for the refused user.
  EXPECT_FALSE(DB().InTransaction(1));
  EXPECT_EQ(Count("Users"), 64);
  EXPECT_EQ(Count("Users where UserMask=" + QString::number(std::numeric_limits<int64_t>::min())), 1);
}

TEST_F(UserTest, DeletingAUserRemovesItsRowsAndItsBit)
{
  AddUserRow(DB(), "BEA", 2);
  const int32_t Bea = DB().ReadFieldAsInteger("select idUser from Users where Name='BEA' /*$NoCr*/");
  // Bea's own rows: a parameter and a sync record (written for user 1, then handed over).
  StoreParam(DB(), "Secret", "bea's");
  DB().ExecWriteSQL(1, "insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,idLocalRecord) values(24,1,1,0,5)", false);
  DB().ExecWriteSQL(1, QString("update Params2 set idUser=%1").arg(Bea), false);
  DB().ExecWriteSQL(1, QString("update SyncInfo set idUser=%1").arg(Bea), false);
  // This has to come after the two updates: they have no condition and would hand this parameter
  // to Bea as well.
  StoreParam(DB(), "Mine", "user 1's");
  // Read access 3 is bits 1 and 2. Without Bea's bit 2 it becomes 1, and write access 2 becomes 0.
  const int64_t Shared = Vault.AddEntry("shared", 3, 2);
  // Here -1 means everyone and has to stay whole; clearing bit 2 in it would give -3.
  const int64_t Public = Vault.AddEntry("public", -1, -1);

  TUserList Users(DB());
  Users.Load();
  // Neither call removes anyone, so both users are still counted.
  Users.DeleteUser(1);  // the administrator stays
  Users.DeleteUser(999);
  EXPECT_EQ(Users.Count(), 2);

  Users.DeleteUser(Bea);
  EXPECT_EQ(Users.Count(), 1);
  EXPECT_EQ(Users.FindUser(Bea), nullptr);
  EXPECT_EQ(Count("Users"), 1);
  EXPECT_EQ(Count(QString("Params2 where idUser=%1").arg(Bea)), 0);
  EXPECT_EQ(Count(QString("SyncInfo where idUser=%1").arg(Bea)), 0);
  EXPECT_EQ(LoadParam(DB(), "Mine"), "user 1's");
  EXPECT_EQ(DB().ReadFieldAsString(QString("select ReadAccess||','||WriteAccess from PassEntries where idPassEntry=%1")
                                     .arg(Shared)),
            "1,0");
  EXPECT_EQ(DB().ReadFieldAsString(QString("select ReadAccess||','||WriteAccess from PassEntries where idPassEntry=%1")
                                     .arg(Public)),
            "-1,-1");
  // The bit is free again.
  EXPECT_EQ(Users.GetNewMask(), 2);
}

TEST_F(UserTest, TheSharingListLeavesOutTheFirstAndTheInactiveUsers)
{
  AddUserRow(DB(), "BEA", 2, 1, QString::fromUtf8("B\u00e9atrice"));
  AddUserRow(DB(), "CARL", 4, 1);
  AddUserRow(DB(), "GONE", 8, 0, "Gone");
  // Of the four users, the first one and the inactive GONE are left out. CARL has no full name and
  // is listed with the name in its place.
  TUserInfoList Infos;
  Infos.Load(DB());
  ASSERT_EQ(Infos.Count(), 2);
  QStringList Names;
  for (int I = 0; I < Infos.Count(); ++I)
    Names << QString("%1:%2:%3").arg(Infos[I]->Name).arg(Infos[I]->Mask).arg(Infos[I]->FullName);
  // Sorted because the test does not depend on the order in which the users are loaded.
  Names.sort();
  EXPECT_EQ(Names.join(" "), QString::fromUtf8("BEA:2:B\u00e9atrice CARL:4:CARL"));
}
}

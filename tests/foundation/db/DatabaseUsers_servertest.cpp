/*
 * Checks, through a running Firebird server, what a granted account can read, that an account
 * without grants cannot open the vault, and which accounts the security service lists. The fixture
 * serves a new vault for each test and fills it with two server accounts, a Users row for each and
 * two entries with different access masks. An administrator connection grants rights or asks for
 * the account names, and the accounts then log in with their own passwords. The grants must come
 * before such a login, because without them the open itself raises.
 */
#include <gtest/gtest.h>

#include "FirebirdServer.h"
#include "FirebirdTools.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/db/DatabaseUsers.h"

using namespace ZelkTest;

// Accounts of a vault shared through the Firebird server on 127.0.0.1: what the rights the
// program grants let them do, and the account list of the security service.
namespace
{
// The quote inside the name tests the quoting: as an SQL identifier it is written "Q""UOTE", as a
// value in the Users table plain Q"UOTE.
const QString QuoteName = "Q\"UOTE";

class DatabaseUsersServerTest : public TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    // This override hides the suite's own SetUp, so it has to be called by hand, before the vault
    // is served.
    TFirebirdServerSuite::SetUp();
    // Two accounts of the server, each a user of the vault; one entry shared with USER2, one
    // kept by user 1.
    FRemote =
      ServedNewVault(FDir, "create or alter user USER2 password 'second';\n"
                           "create or alter user \"Q\"\"UOTE\" password 'third';\n"
                           "insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,"
                           "UserActive) values (2,'USER2',2,2,2,0,1);\n"
                           "insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,"
                           "UserActive) values (3,'Q\"UOTE',4,4,4,0,1);\n"
                           "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess,Subject) values (1,2,2,'s');\n"
                           "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess,Subject) values (2,1,1,'p');\n"
                           "commit;\n");
  }

  void OpenAsAdministrator(TDatabase& Database)
  {
    // A failing ASSERT_TRUE returns from this helper alone; the test that called it runs on.
    ASSERT_TRUE(Database.Open(FRemote, "SYSDBA", TFirebirdServer::SYSDBAPassword, ""))
      << FPrompt.Messages.join(" / ").toStdString();
  }

  TTestLanguage FLanguage;
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FRemote;
};
}

TEST_F(DatabaseUsersServerTest, AGrantedAccountReadsTheViewsButNotTheTables)
{
  {
    TDatabase Admin;
    OpenAsAdministrator(Admin);
    Admin.Grant("USER2", false, false, false, false);
    Admin.Grant("USER2", false, false, false, false);  // twice is no error
    Admin.Grant(QuoteName, false, false, false, false);
  }
  // The passwords and ids repeat what SetUp gave the accounts, so both places must change
  // together.
  const struct
  {
    QString Name;
    const char* Password;
    int idUser;
  } Accounts[] = {{"USER2", "second", 2}, {QuoteName, "third", 3}};
  for (const auto& Account : Accounts)
  {
    SCOPED_TRACE(Account.Name.toStdString());
    TDatabase Database;
    ASSERT_TRUE(Database.Open(FRemote, Account.Name, Account.Password, ""))
      << FPrompt.Messages.join(" / ").toStdString();
    EXPECT_EQ(Database.UserID(), Account.idUser);
    EXPECT_TRUE(Access::MultiUser);
    // USER2 holds mask 2 and entry 1 has ReadAccess 2, so it is listed; entry 2 has 1, which
    // shares no bit with 2. The other account holds 4, which matches neither entry, so its list is
    // empty.
    EXPECT_EQ(Database.ReadFieldAsString("select list(idPassEntry) from PassEntryEditView").toStdString(),
              Account.idUser == 2 ? "1" : "");
    EXPECT_EQ(Database.ReadFieldAsInteger("select count(*) from CurrentUserView"), 1);
    for (const char* Table : {"PassEntries", "Users", "Params2", "HistPassEntries"})
      EXPECT_THROW(Database.ReadFieldAsInteger(QString("select count(*) from %1").arg(Table)), Exception) << Table;
  }
}

TEST_F(DatabaseUsersServerTest, AnAccountWithoutGrantsCannotOpenTheVault)
{
  // The account exists and the password is right, so only the absent grants stand in the way.
  TDatabase Database;
  EXPECT_ANY_THROW(Database.Open(FRemote, "USER2", "second", ""));
  EXPECT_FALSE(Database.Connected());
}

TEST_F(DatabaseUsersServerTest, TheSecurityServiceListsTheServersAccounts)
{
  TDatabase Admin;
  OpenAsAdministrator(Admin);
  EXPECT_TRUE(Admin.FSecurityServiceEnabled);
  const QStringList Names = Admin.GetServerUserNames();
  // Tested with contains, not as a whole list, so further accounts on the server do no harm.
  EXPECT_TRUE(Names.contains("SYSDBA")) << Names.join(",").toStdString();
  EXPECT_TRUE(Names.contains("USER2")) << Names.join(",").toStdString();
  EXPECT_TRUE(Names.contains(QuoteName)) << Names.join(",").toStdString();
}

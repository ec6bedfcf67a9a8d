#include <gtest/gtest.h>

#include "FirebirdTools.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "foundation/db/DatabaseUsers.h"

using namespace ZelkTest;

// Rights of server accounts and the removal of a user, on an embedded vault: the engine keeps
// grants for any name, and trusts the name a connection gives, so a test can act as the user.
namespace
{
class DatabaseUsersTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FVault = CopyOfNewVault(FDir.File("vault.zelk"));
    OpenVault(FDB, FVault);
  }

  void Exec(const QString& Script) { FDB.ExecSQLStrings(1, Script, false); }
  int Count(const QString& Query) { return FDB.ReadFieldAsInteger(Query); }

  // The privileges an account holds on an object, as the engine letters them (S, I, U, D, R, X).
  QString Privileges(const QString& Account, const QString& Object)
  {
    return FDB
      .ReadFieldAsString(QString("select list(distinct trim(rdb$privilege),'') from rdb$user_privileges where "
                                 "rdb$user='%1' and rdb$relation_name='%2'")
                           .arg(QString(Account).replace('\'', "''"), Object))
      .trimmed();
  }

  TempDir FDir;
  QString FVault;
  TDB FDB;
};
}

TEST_F(DatabaseUsersTest, QuotedAccountName)
{
  const std::pair<const char*, const char*> Good[] = {
    {"ANNA", "\"ANNA\""}, {"O\"BRIEN", "\"O\"\"BRIEN\""}, {"a b", "\"a b\""}, {"\"", "\"\"\"\""},
    {"ÄNNE", "\"ÄNNE\""}, {"X234567890123456789012345678901", "\"X234567890123456789012345678901\""}};
  for (const auto& [Name, Quoted] : Good)
    EXPECT_EQ(Data::QuotedAccountName(QString::fromUtf8(Name)).toStdString(), Quoted) << Name;
  // Empty, blank, 32 bytes (also as 16 two-byte characters), a line break, a NUL.
  const QString Bad[] = {"", "   ", "X2345678901234567890123456789012", QString(16, QChar(0xC4)), "A\nB",
                         QString("A") + QChar(0) + "B"};
  for (const QString& Name : Bad)
  {
    EXPECT_FALSE(Data::IsAccountName(Name)) << Name.toStdString();
    EXPECT_THROW(Data::QuotedAccountName(Name), Exception) << Name.toStdString();
  }
}

TEST_F(DatabaseUsersTest, GrantGivesTheFixedListAndTheEditRightsAsked)
{
  Data::Grant(FDB, "ANNA", false, true, false, false);
  // Twice is no error.
  Data::Grant(FDB, "ANNA", false, true, false, false);
  Data::Grant(FDB, "O\"BRIEN", true, false, true, false);

  EXPECT_EQ(Privileges("ANNA", "PASSENTRYEDITVIEW").toStdString(), "DIRSU");
  EXPECT_EQ(Privileges("ANNA", "PASSENTRYFULLVIEW").toStdString(), "S");
  EXPECT_EQ(Privileges("ANNA", "EDITCHECK").toStdString(), "X");
  EXPECT_EQ(Privileges("ANNA", "CATEGORIES").toStdString(), "S");
  EXPECT_EQ(Privileges("ANNA", "CONTACTFIELDS").toStdString(), "DIRSU");
  EXPECT_EQ(Privileges("ANNA", "NOTEICONS").toStdString(), "S");
  // Never the tables behind the views.
  for (const char* Table : {"PASSENTRIES", "USERS", "PARAMS2"})
    EXPECT_EQ(Privileges("ANNA", Table).toStdString(), "") << Table;
  EXPECT_EQ(Count("select count(distinct rdb$relation_name) from rdb$user_privileges where rdb$user='ANNA'"),
            Data::GrantScript().size());

  EXPECT_EQ(Privileges("O\"BRIEN", "PASSENTRYEDITVIEW").toStdString(), "DIRSU");
  EXPECT_EQ(Privileges("O\"BRIEN", "CATEGORIES").toStdString(), "DIRSU");
  EXPECT_EQ(Privileges("O\"BRIEN", "NOTEICONS").toStdString(), "DIRSU");
  EXPECT_EQ(Privileges("O\"BRIEN", "CONTACTFIELDS").toStdString(), "DIRSU");  // in the fixed list too
}

TEST_F(DatabaseUsersTest, AGrantOfTheFixedListThatFailsIsSkippedButAnEditRightRaises)
{
  // A vault without one of the listed views.
  Exec("DROP VIEW TRASHVIEW");
  FDB.FreeReadSQLs();
  Data::Grant(FDB, "ANNA", false, false, false, false);
  EXPECT_EQ(Privileges("ANNA", "VIEWPARAMVIEW").toStdString(), "DIRSU");

  Exec("DROP VIEW USERVIEW;\nCOMMIT;\nDROP TABLE NOTEICONS");
  EXPECT_THROW(Data::Grant(FDB, "BEA", false, false, true, false), Exception);
  // Nothing of it stays: the grants ran in the transaction that failed.
  EXPECT_EQ(Count("select count(*) from rdb$user_privileges where rdb$user='BEA'"), 0);
  EXPECT_FALSE(FDB.InTransaction(1));
}

TEST_F(DatabaseUsersTest, GrantRefusesANameNoAccountCanHave)
{
  EXPECT_THROW(Data::Grant(FDB, "A\"; DROP TABLE USERS; --\n", false, false, false, false), Exception);
  EXPECT_FALSE(FDB.InTransaction(1));
  EXPECT_EQ(Count("select count(*) from rdb$user_privileges where rdb$user starting with 'A\"'"), 0);
}

TEST_F(DatabaseUsersTest, DeleteUserRemovesTheUsersRowsAndClearsItsBitEverywhere)
{
  // ANNA holds bit 2, BEA bit 4; SYSDBA (user 1) bit 1.
  Exec("insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values (2,'ANNA',2,2,2,1);"
       "insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values (3,'BEA',4,4,4,1);"
       // The user data triggers give a row to the connection's user; these rows are ANNA's and BEA's.
       "insert into PassEntryUserData (idPassEntry,idUser,SelPage) values (1,1,0);"
       "update PassEntryUserData set idUser=2 where idPassEntry=1;"
       "insert into PassEntryUserData (idPassEntry,idUser,SelPage) values (2,1,0);"
       "update PassEntryUserData set idUser=3 where idPassEntry=2;"
       "insert into Params2 (idUser,Name,idParent,Text) values (2,'X',0,'anna');"
       "update Params2 set idUser=2 where Name='X';"
       "insert into ViewParams (idUser,idView,idParent) values (2,1,0);"
       "update ViewParams set idUser=2 where idView=1");
  // Each mask table gets rows whose masks are -1, ANNA and BEA, ANNA alone, ANNA and user 1.
  const struct
  {
    const char* Table;
    const char* Insert;  // %1 the id, %2 ReadAccess, %3 WriteAccess
    const char* Order;   // the rows inserted here come first
  } Tables[] = {
    {"PassEntries", "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess) values (%1,%2,%3)", "idPassEntry"},
    {"PassGroups", "insert into PassGroups (idPassGroup,ReadAccess,WriteAccess) values (%1,%2,%3)", "idPassGroup"},
    {"Calendars", "insert into Calendars (idCalendar,idAccount,ReadAccess,WriteAccess) values (%1,1,%2,%3)",
     "idCalendar"},
    {"Contacts", "insert into Contacts (idContact,idAccount,ReadAccess,WriteAccess) values (%1,1,%2,%3)", "idContact"},
    {"ToDoLists", "insert into ToDoLists (idToDoList,idAccount,ReadAccess,WriteAccess) values (%1,1,%2,%3)",
     "idToDoList"},
    {"HistPassEntries",
     "insert into HistPassEntries (idPassEntry,ReadAccess,WriteAccess,idEditor) values (%1,%2,%3,1)", "idHistory"},
    {"HistContacts", "insert into HistContacts (idContact,ReadAccess,WriteAccess,idEditor) values (%1,%2,%3,1)",
     "idHistory"},
  };
  const std::pair<int64_t, int64_t> Masks[] = {{-1, -1}, {6, 6}, {2, 0}, {3, 2}};
  for (const auto& T : Tables)
    for (int I = 0; I < 4; ++I)
      Exec(QString(T.Insert).arg(100 + I).arg(Masks[I].first).arg(Masks[I].second));

  FDB.StartTransaction(1);
  Data::DeleteUser(FDB, 2, 2);
  FDB.CommitTransaction(1);

  EXPECT_EQ(Count("select count(*) from Users where idUser=2"), 0);
  EXPECT_EQ(Count("select count(*) from PassEntryUserData where idUser=2"), 0);
  EXPECT_EQ(Count("select count(*) from PassEntryUserData where idUser=3"), 1);
  EXPECT_EQ(Count("select count(*) from Params2 where idUser=2"), 0);
  EXPECT_EQ(Count("select count(*) from ViewParams where idUser=2"), 0);
  const char* Expected = "100:-1/-1 101:4/4 102:0/0 103:1/0";
  for (const auto& T : Tables)
  {
    const QString Id = QString(T.Insert).section('(', 1, 1).section(',', 0, 0);
    EXPECT_EQ(FDB
                .ReadFieldAsString(QString("select list(%1||':'||ReadAccess||'/'||WriteAccess,' ') from (select "
                                           "first 4 * from %2 order by %3)")
                                     .arg(Id, T.Table, T.Order))
                .toStdString(),
              Expected)
      << T.Table;
    // Nor does any history row that clearing the masks added hold the bit.
    EXPECT_EQ(Count(QString("select count(*) from %1 where (ReadAccess<>-1 and bin_and(ReadAccess,2)<>0) or "
                            "(WriteAccess<>-1 and bin_and(WriteAccess,2)<>0)")
                      .arg(T.Table)),
              0)
      << T.Table;
  }
  // One history row for each entry whose masks changed.
  EXPECT_EQ(Count("select count(*) from HistPassEntries where idPassEntry between 100 and 103"), 4 + 3);
}

TEST_F(DatabaseUsersTest, DeleteUserWithoutABitChangesNoMask)
{
  Exec("insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values (2,'ANNA',0,0,0,1);"
       "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess) values (100,3,2)");
  // The entry was last edited by ANNA.
  Exec("ALTER TRIGGER PASSENTRIES_BU0 INACTIVE;\nCOMMIT;\nupdate PassEntries set idEditor=2;\nCOMMIT;\n"
       "ALTER TRIGGER PASSENTRIES_BU0 ACTIVE");
  FDB.StartTransaction(1);
  Data::DeleteUser(FDB, 2, 0);
  FDB.CommitTransaction(1);
  EXPECT_EQ(Count("select count(*) from Users where idUser=2"), 0);
  EXPECT_EQ(FDB.ReadFieldAsString("select ReadAccess||'/'||WriteAccess||'/'||idEditor from PassEntries").toStdString(),
            "3/2/1");
}

TEST_F(DatabaseUsersTest, TheFirstUserIsNeverDeleted)
{
  FDB.StartTransaction(1);
  EXPECT_THROW(Data::DeleteUser(FDB, 1, 1), Exception);
  FDB.RollbackTransaction(1);
  EXPECT_EQ(Count("select count(*) from Users where idUser=1"), 1);
}

/*
 * Stores two messages by plain SQL, one in an ordinary folder and one in the account's deleted
 * folder, and looks them up by Message-ID. It runs once for each kind of vault, as the lookup must
 * work in both.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "model/mail/MailText.h"

// Finding a stored message by its Message-ID, in plain and encrypted vaults.
namespace
{
class MailTextDBTest : public ::testing::TestWithParam<ZelkTest::TVaultKind>
{
protected:
  // Runs one statement in a transaction of its own and commits it, so the lookup sees the row.
  // Strings are bound as text and all other values as 64-bit integers.
  void Exec(const QString& SQL, const std::vector<QVariant>& Params)
  {
    TDB& DB = Vault.DB();
    DB.StartTransaction(1);
    TSQL& Statement = DB.PrepareWriteSQL(1, SQL);
    for (size_t I = 0; I < Params.size(); ++I)
      if (Params[I].typeId() == QMetaType::QString)
        Statement.Params(I).SetAsString(Params[I].toString());
      else
        Statement.Params(I).SetAsInt64(Params[I].toLongLong());
    Statement.ExecQuery();
    Statement.Close();
    DB.CommitTransaction(1);
  }

  ZelkTest::TModelTestVault Vault{GetParam()};
};

TEST_P(MailTextDBTest, GetIdMessageFindsMessagesOutsideDeletedItems)
{
  // DelFolder names folder 11 as the account's deleted folder, which is why the message stored
  // there is not found.
  Exec("insert into MAILACCOUNTS (idAccount, idUser, Name, DelFolder) values (100, "
       "(select idUser from Users where Name=USER), :P0, 11)",
       {QString("account")});
  Exec("insert into MailFolderView (idFolder, idParent, idAccount, Name) values (:P0, 0, 100, :P1)",
       {10, QString("Inbox")});
  Exec("insert into MailFolderView (idFolder, idParent, idAccount, Name) values (:P0, 0, 100, :P1)",
       {11, QString("Deleted")});
  const int64_t Kept = CreateID(itMessage), Deleted = CreateID(itMessage);
  const char* Insert = "insert into MessageView (idMessage, idParent, idFolder, idAccount, idMessageStr) "
                       "values (:P0, 0, :P1, 100, :P2)";
  Exec(Insert, {qlonglong(Kept), 10, QString("kept@x.org")});
  Exec(Insert, {qlonglong(Deleted), 11, QString("deleted@x.org")});

  TDB& DB = Vault.DB();
  EXPECT_EQ(GetIdMessage(DB, "kept@x.org", 100), Kept);
  EXPECT_EQ(GetIdMessage(DB, "deleted@x.org", 100), -1);
  EXPECT_EQ(GetIdMessage(DB, "kept@x.org", 101), -1);
  EXPECT_EQ(GetIdMessage(DB, "other@x.org", 100), -1);
  // A blank id gives 0, while an id that was looked for and not found gives -1.
  EXPECT_EQ(GetIdMessage(DB, " ", 100), 0);
}

INSTANTIATE_TEST_SUITE_P(Vaults, MailTextDBTest,
                         ::testing::Values(ZelkTest::TVaultKind::Plain, ZelkTest::TVaultKind::Encrypted));
}

/*
 * Checks which user a dialog's history list names for old versions of an entry that two logins
 * have edited through a Firebird server. Each test gets a newly made vault with one connection as
 * SYSDBA and one as USER2. Edits go in through both, then a dialog built on the first connection
 * is read row by row, so SYSDBA is the viewer.
 */
#include "controls/PropertiesDialog.h"

#include "FirebirdServer.h"
#include "ModelTestRows.h"
#include "TestLanguage.h"
#include "VaultTestSupport.h"
#include "foundation/db/DB.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ZelkTest;

// Where several users share a vault through a server, the versions say who made them.
namespace
{
class PropertiesDialogServerTest : public TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    // USER2 is the vault's second user, allowed to change entries.
    FRemote =
      ServedNewVault(FDir, "create or alter user USER2 password 'second';\n"
                           "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,UserActive) "
                           "values ('USER2',2,2,2,0,1);\n"
                           "grant all on PassEntryEditView to USER2;\n"
                           "commit;\n");
    Connect(FDB, "SYSDBA", TFirebirdServer::SYSDBAPassword);
    // This login exists only because the script above created it, so the vault has to be made
    // before the connection opens.
    Connect(FSecond, "USER2", "second");
  }
  void Connect(TDB& DB, const QString& User, const QString& Password)
  {
    DB.DBParams() = QStringList{"user_name=" + User, "password=" + Password};
    DB.Open(FRemote);
  }
  static void Rename(TDB& DB, int64_t entry, const char* subject)
  {
    WriteRow(DB, QString("update PassEntryEditView set Subject='%1',LastChanged=current_timestamp where "
                         "idPassEntry=:P0")
                   .arg(subject),
             [&](TSQL& SQL) { SQL.Params(0).SetAsInt64(entry); });
  }

  TTestLanguage FLanguage{179};  // "me"
  TempDir FDir;
  QString FRemote;
  // Members are destroyed in reverse order, so both connections go before the directory the vault
  // was made in. Keep them below FDir.
  TDB FDB, FSecond;
};
}

TEST_F(PropertiesDialogServerTest, TheEditorColumnShowsWhoMadeEachVersion)
{
  const int64_t entry = AddEntryRow(FDB, {"first"});
  Rename(FDB, entry, "second");
  Rename(FSecond, entry, "third");
  TItemProperties item;
  item.DB = &FDB;
  item.idItem = entry;
  item.Subject = "second";
  TPropertiesDialog dialog(nullptr, item);
  ASSERT_TRUE(dialog.HistoryVT);
  EXPECT_FALSE(dialog.HistoryVT->isColumnHidden(2));
  // Three subjects were written but two rows are expected, as the current "third" is not a past
  // version. Column 2 names whoever replaced the row's text, and the viewer's own edits show text
  // 179 instead of a login.
  ASSERT_EQ(dialog.HistoryVT->topLevelItemCount(), 2);
  // Newest first: "second" was replaced by USER2, "first" by this user.
  EXPECT_EQ(dialog.HistoryVT->topLevelItem(0)->text(0), "second");
  EXPECT_EQ(dialog.HistoryVT->topLevelItem(0)->text(2), "USER2");
  EXPECT_EQ(dialog.HistoryVT->topLevelItem(1)->text(0), "first");
  EXPECT_EQ(dialog.HistoryVT->topLevelItem(1)->text(2), "T179");
}

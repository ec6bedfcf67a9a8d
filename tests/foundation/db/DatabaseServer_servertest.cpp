#include <gtest/gtest.h>

#include <QFile>

#include "FirebirdServer.h"
#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"

using namespace ZelkTest;

// The vault shared through a Firebird server on 127.0.0.1: opened as "localhost:/path", event
// alerts between connections, and what a second account sees.
namespace
{
QStringList Received;
void RecordAlert(const QString& Name) { Received << Name; }

class DatabaseServerTest : public TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    FRemote = ServedNewVault(FDir);
    Login("SYSDBA", TFirebirdServer::SYSDBAPassword);
  }

  // The stored server login, as the settings keep it.
  static void Login(const QString& User, const QString& Password)
  {
    Params::Logins.ServerUser = User;
    Params::Logins.ServerPassword = Password;
  }

  // Runs statements over the server as SYSDBA.
  void AsAdministrator(const QString& Statements)
  {
    const TToolRun Run = IsqlAsSYSDBA(FRemote, Statements);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Output.toStdString();
  }

  // Compaction writes its backup log into the logs folder: the sandbox keeps it out of the
  // folder the tests run from.
  SettingsSandbox FSettings;
  TTestLanguage FLanguage;
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FRemote;
};

TEST_F(DatabaseServerTest, TheVaultOpensThroughTheServer)
{
  TDatabase Database;
  QString Name = FRemote;
  ASSERT_TRUE(Database.Open(Name, "")) << FPrompt.Messages.join(" / ").toStdString();
  EXPECT_EQ(Database.UserID(), 1);
  EXPECT_EQ(Database.ReadFieldAsInteger("select count(*) from PassEntryFields"), 4);
  // Over the network every attachment has a process id.
  EXPECT_EQ(Database.GetConnectionsCount(), 1);
  EXPECT_TRUE(Database.FBackupServiceEnabled);
  EXPECT_TRUE(Database.FSecurityServiceEnabled);
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
  // Its only user shares nothing with anyone.
  EXPECT_TRUE(Access::IsNetworked);
  EXPECT_FALSE(Access::MultiUser);
}

TEST_F(DatabaseServerTest, AnAlertPostedByOneConnectionReachesAnother)
{
  TDatabase Database;
  QString Name = FRemote;
  ASSERT_TRUE(Database.Open(Name, ""));
  Received.clear();
  Database.AddEventAlert("PASSENTRY", RecordAlert);

  std::unique_ptr<TDB> Writer = CreateDB(Database);
  ArmEventAlerts(Database, *Writer);
  Writer->ExecWriteSQL(
    1,
    QString("insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values(%1,-1,-1,'e')")
      .arg(CreateID(itPassEntry)),
    false);

  WaitUntil([] { return !Received.isEmpty(); });
  EXPECT_EQ(Received.join(",").toStdString(), "PASSENTRY");
}

TEST_F(DatabaseServerTest, ASecondUserSeesOnlyWhatTheViewsAllow)
{
  // USER2 reads and writes with bit 2; user 1 shares one entry with bit 2 and keeps one to
  // itself with bit 1.
  AsAdministrator(
    "create or alter user USER2 password 'second';\n"
    "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,UserActive) "
    "values ('USER2',2,2,2,0,1);\n"
    "grant all on PassEntryEditView to USER2; grant all on PassEntryUserDataView to USER2;\n"
    "grant all on ParamView to USER2; grant all on FieldEditView to USER2; grant all on DBParams to USER2;\n"
    "grant select on FieldFullView to USER2; grant all on Param2View to USER2; grant select on UserView to USER2;\n"
    "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (1,2,1,'shared');\n"
    "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (2,1,1,'private');");
  // No stored password: the login prompt asks, and the answer is kept as the settings say.
  Login("", "");
  FPrompt.LoginAnswer = {"user2", "second", "remember"};
  TDatabase Database;
  QString Name = FRemote;
  ASSERT_TRUE(Database.Open(Name, "")) << FPrompt.Messages.join(" / ").toStdString();
  EXPECT_EQ(Params::Logins.ServerUser.toStdString(), "USER2");
  EXPECT_EQ(Params::Logins.ServerPassword.toStdString(), "second");
  EXPECT_EQ(Database.UserID(), 2);
  EXPECT_EQ(Access::WriteAccessMask.load(), 2);
  EXPECT_FALSE(Access::FullAccess);
  EXPECT_TRUE(Access::IsNetworked);
  EXPECT_TRUE(Access::MultiUser);
  EXPECT_FALSE(Database.FBackupServiceEnabled);
  EXPECT_EQ(Database.ReadFieldAsString("select list(idPassEntry) from PassEntryEditView").toStdString(), "1");

  // Its own entry goes through the triggers that act for it (creator, editor).
  Database.ExecWriteSQL(1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (3,2,2,'own')",
                        false);
  EXPECT_EQ(Database.ReadFieldAsString("select idCreator||','||idEditor from PassEntryEditView where idPassEntry=3")
              .toStdString(),
            "2,2");
  EXPECT_THROW(Database.ExecWriteSQL(1, "update PassEntryEditView set Subject='x' where idPassEntry=1", false), Exception);
}

TEST_F(DatabaseServerTest, CompactionMovesTheVaultToTheRestoredNameButNeverOverAnotherFile)
{
  // The server holds another database of the restored name, which the client cannot see.
  const QString Taken = FDir.File("vault_restored.zelk");
  CopyOfNewVault(Taken);
  TFirebirdServer::PrepareForServer(FDir.Path(), Taken);
  const QString TakenRemote = "localhost:" + Taken;
  const TToolRun Mark = Isql(TakenRemote, "insert into TagColors (Tag,Color) values ('keep me',1);\ncommit;\n", "SYSDBA",
                             TFirebirdServer::SYSDBAPassword);
  ASSERT_EQ(Mark.ExitCode, 0) << Mark.Output.toStdString();
  const auto Tags = [](const QString& Remote) {
    return Isql(Remote, "set heading off;\nselect cast(list(Tag) as varchar(200)) from TagColors;\n", "SYSDBA", TFirebirdServer::SYSDBAPassword)
      .Output.trimmed();
  };

  TDatabase Database;
  QString Name = FRemote;
  ASSERT_TRUE(Database.Open(Name, ""));
  Database.ExecWriteSQL(1, "insert into TagColors (Tag,Color) values ('vault',2)", false);
  EXPECT_FALSE(Database.Compress(0));
  EXPECT_TRUE(Database.Connected());
  EXPECT_EQ(Database.DatabaseName(), FRemote);
  EXPECT_EQ(Tags(TakenRemote).toStdString(), "keep me");
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_TRUE(FPrompt.Messages[0].contains(Taken)) << FPrompt.Messages[0].toStdString();  // the engine says why

  ASSERT_TRUE(QFile::remove(Taken));
  EXPECT_TRUE(Database.Compress(0));
  EXPECT_TRUE(Database.Connected());
  EXPECT_EQ(Database.DatabaseName(), TakenRemote);
  EXPECT_EQ(Database.ReadFieldAsString("select list(Tag) from TagColors").toStdString(), "vault");
}

TEST_F(DatabaseServerTest, TheSameUserTwiceIsAskedWhetherToGoOn)
{
  TDatabase First;
  QString Name = FRemote;
  ASSERT_TRUE(First.Open(Name, ""));
  TDatabase Second;
  EXPECT_FALSE(Second.Open(Name, ""));  // the test's answer is No
  EXPECT_EQ(FPrompt.Messages.join(" / ").toStdString(), "T3307");
  EXPECT_FALSE(Second.Connected());
}
}

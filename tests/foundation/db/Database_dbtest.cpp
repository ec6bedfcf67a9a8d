/*
 * Opens and creates vaults on the embedded engine and checks the outcome: passwords, schema
 * versions, default rows, connection records, backup copies, damaged, foreign and read-only files,
 * code pages. The fixture copies a new vault into a temporary folder for each test; the test
 * changes that file through a plain TDB, isql-fb or raw bytes, then opens it with TDatabase.
 * Prompts and status texts are recorded, so answers are queued before the open and messages
 * compared after it. A vault this process holds cannot be opened by isql-fb and the reverse, which
 * is why many blocks end a TDatabase before isql-fb reads the file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

#include "FirebirdTools.h"
#include "ScopedCodePage.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultDamage.h"
#include "VaultTestSupport.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/db/DatabaseOpening.h"
#include "foundation/db/ResourceScript.h"
#include "foundation/settings/Params.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbDatabase.h"

using namespace ZelkTest;

namespace
{
// Pure ASCII, so its bytes are the same in UTF-8, windows-1252 and KOI8-U; the code page test
// relies on that.
const char* const Horse = "correct horse";

// Runs statements on a closed vault through a connection of our own.
void Exec(const QString& Vault, const QString& Script)
{
  TDB DB;
  OpenVault(DB, Vault);
  DB.ExecSQLStrings(1, Script, false);
  // Closing releases the file for the isql-fb process or the TDatabase that comes next.
  DB.Close();
}

// Records what the status window would show, while it lives.
struct TRecordedStatus : IStatusDisplay
{
  // The display registers itself for its lifetime and leaves none behind. The tests declare it
  // before their TDatabase, so it is destroyed after it and the database never outlives the
  // display it reports to.
  TRecordedStatus() { SetStatusDisplay(this); }
  ~TRecordedStatus() override { SetStatusDisplay(nullptr); }
  void ShowText(const QString& Title, const QString& Text, bool CanCancel) override
  {
    // Title and text are joined without a separator, so a lone "T3324 (no cancel)" does not tell
    // which of the two carried it.
    Shown << Title + Text + (CanCancel ? "" : " (no cancel)");
  }
  void Hide() override { Shown << "hidden"; }
  // Steps and progress are not recorded; otherwise the expected lists would depend on how many of
  // them a restore reports.
  void NextStep() override {}
  void Progress(int, int) override {}
  QStringList Shown;
};

class DatabaseOpenTest : public ::testing::Test
{
protected:
  // Each test gets its own copy, so damage or a changed row cannot reach another test.
  void SetUp() override { FVault = CopyOfNewVault(FDir.File("vault.zelk")); }

  // Opens File, which must fail without raising and leave the vault closed; the one message
  // shown on the way (empty when there was not exactly one).
  QString OpenFails(const QString& File)
  {
    // A test may call this helper for several files, so messages of an earlier call must not count
    // here.
    FPrompt.Messages.clear();
    TDatabase Database;
    QString Name = File;
    // Starts as true, so an open that raises also fails the check that it returned false.
    bool Opened = true;
    EXPECT_NO_THROW(Opened = Database.Open(Name, ""));
    EXPECT_FALSE(Opened);
    EXPECT_FALSE(Database.Connected());
    EXPECT_EQ(FPrompt.Messages.size(), 1) << FPrompt.Messages.join(" / ").toStdString();
    // With no message at all, indexing the list would be invalid; the empty string makes the
    // caller's comparison fail instead.
    return FPrompt.Messages.size() == 1 ? FPrompt.Messages[0] : QString();
  }

  TTestLanguage FLanguage{3324, 3331, 3332, 3333, 3334, 3336};
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FVault;
};

// One row of the table in OpenCases: the state the vault is put in, what the caller and the user
// supply, and what must come of it.
struct TOpenCase
{
  const char* Name;
  const char* StoredPassword;  // nullptr: the vault has none
  int StoredVersion;
  const char* DataPassword;
  std::vector<QString> Answers;  // what the user types into the password prompt, in order
  bool Opens;
  int PasswordPrompts;
  QStringList Messages;  // texts shown; "%f" stands for the file name
};

TEST_F(DatabaseOpenTest, OpenCases)
{
  // In "wrong answer, then cancel" the password passed to Open is wrong, so prompt 1 appears
  // without a message; "also wrong" brings T93 and prompt 2, and with no answer left that one
  // counts as cancelled: two prompts, one message. The last two rows put the schema version one
  // above and one below 193, and both are refused without a password prompt.
  const TOpenCase Cases[] = {
    {"no check value", nullptr, 193, "", {}, true, 0, {}},
    {"right password", Horse, 193, Horse, {}, true, 0, {}},
    {"wrong password, right answer", Horse, 193, "wrong", {Horse}, true, 1, {}},
    {"wrong answer, then cancel", Horse, 193, "wrong", {"also wrong"}, false, 2, {"T93"}},
    {"no password given, cancel", Horse, 193, "", {}, false, 1, {}},
    {"newer schema", nullptr, 194, "", {}, false, 0, {"T193 12.5 %f 12 2"}},
    {"older schema, no steps for it", nullptr, 192, "", {}, false, 0, {"T3345 12.0 12.1 %f"}},
  };
  for (const TOpenCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    // The loop variable is a reference into the array, so the pointer difference is the row's
    // index; a copy in its place would break this. Each row thus gets its own file.
    const QString Vault = CopyOfNewVault(FDir.File(QString("case-%1.zelk").arg(&C - Cases)));
    if (C.StoredPassword)
      SetMasterPassword(Vault, C.StoredPassword, 0);
    // A new vault already has version 193, so only the rows that differ need the update.
    if (C.StoredVersion != 193)
      Exec(Vault, QString("update DBParams set DBVersion=%1").arg(C.StoredVersion));
    FPrompt.Messages.clear();
    FPrompt.PasswordPrompts = 0;
    // The prompt uses up the answers in order. Assigning, rather than appending, drops what an
    // earlier row left over.
    FPrompt.PasswordAnswers.assign(C.Answers.begin(), C.Answers.end());

    TDatabase Database;
    QString Name = Vault;
    EXPECT_EQ(Database.Open(Name, C.DataPassword), C.Opens);
    EXPECT_EQ(Database.Connected(), C.Opens);
    EXPECT_EQ(FPrompt.PasswordPrompts, C.PasswordPrompts);
    // The expected list is copied first because replaceInStrings changes the list it is called on,
    // and the table is const.
    EXPECT_EQ(FPrompt.Messages.join(" / ").toStdString(),
              QStringList(C.Messages).replaceInStrings("%f", Vault).join(" / ").toStdString());
    if (C.Opens)
    {
      EXPECT_EQ(Database.Password().isEmpty(), C.StoredPassword == nullptr);
      if (C.StoredPassword)
      {
        // The field reads correctly only if the accepted password also became the key, so this
        // catches an open that checks the password but decrypts with something else.
        EXPECT_EQ(Database.ReadFieldAsString("select FieldsData from PassEntryEditView").toStdString(),
                  "000003210005hello");
      }
    }
  }
}

TEST_F(DatabaseOpenTest, ReadsTheUsersRightsAndAddsTheDefaultRows)
{
  TDatabase Database;
  QString Name = FVault;
  ASSERT_TRUE(Database.Open(Name, ""));
  EXPECT_EQ(Access::UserMask.load(), 1);
  EXPECT_EQ(Access::WriteAccessMask.load(), 1);
  EXPECT_TRUE(Access::FullAccess);
  // Holds only if all three restrictions are off.
  EXPECT_FALSE(Access::NoEditCategory || Access::NoEditContField || Access::NoEditNoteIcon);
  EXPECT_EQ(Database.ReadFieldAsInteger("select ToDosViewMode from ParamView"), 1);
  EXPECT_GT(Database.ReadFieldAsInteger("select count(*) from FieldEditView where idTable=1 and idParent=1"), 0);
  EXPECT_EQ(Database.ReadFieldAsInteger("select Visible from FieldEditView where idField=6 and idTable=1 and idParent=1"), 1);
  EXPECT_GT(Database.idDB(), 0);
  EXPECT_EQ(Database.GetConnectionsCount(), 0);  // the embedded engine reports no process ids
  EXPECT_TRUE(Database.FBackupServiceEnabled);
  EXPECT_FALSE(Database.FSecurityServiceEnabled);  // only a server has accounts to manage
  // Close must also reset the service flag, so that it does not outlast the connection it was set
  // for.
  Database.Close();
  EXPECT_FALSE(Database.FBackupServiceEnabled);
}

// The default rows are added only when missing: a later open leaves the user's own choices in
// them, such as a field hidden in the contact editor's layout.
TEST_F(DatabaseOpenTest, ALaterOpenKeepsTheUsersRowsAsTheUserLeftThem)
{
  {
    // The first open adds the default rows. The block ends it before the rows are changed as a
    // user would change them.
    TDatabase Database;
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, ""));
  }
  Exec(FVault, "update FieldEditView set Visible=0 where idField=6 and idTable=1 and idParent=1");
  Exec(FVault, "update ParamView set ToDosViewMode=0");
  TDatabase Database;
  QString Name = FVault;
  ASSERT_TRUE(Database.Open(Name, ""));
  // Still one row: the second open neither added another nor, as the next line shows, put the
  // default 1 back in place of 0.
  EXPECT_EQ(Database.ReadFieldAsInteger("select count(*) from ParamView"), 1);
  EXPECT_EQ(Database.ReadFieldAsInteger("select ToDosViewMode from ParamView"), 0);
  EXPECT_EQ(Database.ReadFieldAsInteger("select Visible from FieldEditView where idField=6 and idTable=1 and idParent=1"), 0);
}

TEST_F(DatabaseOpenTest, ALocalVaultIsNeitherNetworkedNorShared)
{
  // Left over from a server vault opened before.
  Access::IsNetworked = true;
  Access::MultiUser = true;
  // A second active user makes a vault on a server shared; a local vault must stay unshared even
  // with one.
  Exec(FVault, "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values ('ANNA',2,2,2,1)");
  TDatabase Database;
  QString Name = FVault;
  ASSERT_TRUE(Database.Open(Name, ""));
  EXPECT_FALSE(Access::IsNetworked);
  EXPECT_FALSE(Access::MultiUser);
}

TEST_F(DatabaseOpenTest, AParameterRowWithNullValuesIsKept)
{
  // The row is there before the first open, with nulls where an open would expect numbers. It must
  // count as present: replacing it or adding another would change the counts below.
  Exec(FVault, "insert into ParamView (ViewMode,ToDosViewMode) values(null,null)");
  TDatabase Database;
  QString Name = FVault;
  bool Opened = false;
  ASSERT_NO_THROW(Opened = Database.Open(Name, "")) << FPrompt.Messages.join(" / ").toStdString();
  EXPECT_TRUE(Opened);
  EXPECT_EQ(Database.ReadFieldAsInteger("select count(*) from ParamView"), 1);
  EXPECT_EQ(Database.ReadFieldAsInteger("select count(*) from ParamView where ViewMode is null"), 1);
}

TEST_F(DatabaseOpenTest, ReadsTheBackupStateFromTheUsersOwnParameters)
{
  // The parameters' names are stored encrypted like any text, so finding them needs the key.
  for (const char* Password : {"", Horse})
  {
    SCOPED_TRACE(Password);
    const QString Vault = CopyOfNewVault(FDir.File("params.zelk"));
    if (*Password)
      SetMasterPassword(Vault, Password, 4);
    {
      TDB DB;
      OpenVault(DB, Vault);
      // The key is set before the rows are written, with the same password and number as
      // SetMasterPassword got, so the open below can read them. In the first round the password is
      // empty and the vault has none.
      DB.SetPassword(Fb::ToAnsi(Password), 4);
      DB.StartTransaction(1);
      for (const auto& [Name, Value] : {std::pair{"BackupLast", "2880"}, std::pair{"BackupSize", "123456789"}})
      {
        TSQL& SQL = DB.PrepareWriteSQL(1, "insert into Param2View (Name,Text,idParent) values(:P0,:P1,0)");
        SQL.Params(0).SetAsString(Name);
        SQL.Params(1).SetAsString(Value);
        SQL.ExecQuery();
      }
      DB.CommitTransaction(1);
      DB.Close();
    }
    TDatabase Database;
    QString Name = Vault;
    ASSERT_TRUE(Database.Open(Name, Password));
    // BackupLast is counted in minutes from the start of 2020: 2880 / 1440 is 2 days, which gives
    // 3 January.
    EXPECT_EQ(Database.FBackupLast, TDateTime::FromQDate(QDate(2020, 1, 3)));
    EXPECT_EQ(Database.FBackupSize, 123456789);
  }
}

TEST_F(DatabaseOpenTest, AVaultWithoutTheConnectionTableGetsItAtTheFirstOpen)
{
  // The triggers refer to the table, so they have to be dropped and that committed before the
  // table itself can go.
  Exec(FVault, "DROP TRIGGER DB_CONNECT0;\nDROP TRIGGER DB_DISCONNECT0;\nCOMMIT;\nDROP TABLE CONNECTIONS");
  {
    TDatabase Database;
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, ""));
  }
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from rdb$triggers where rdb$trigger_name in ('DB_CONNECT0','DB_DISCONNECT0');")
              .toStdString(),
            "2");
  // The connection of isql-fb itself is recorded by the new trigger.
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from Connections where idConnection=current_connection;").toStdString(), "1");
}

// Every open of a local vault clears the rows no live process owns; the table's triggers and
// grants are made again whenever they are not as the connection script makes them.
TEST_F(DatabaseOpenTest, EachOpenClearsOrphanConnectionsAndMendsTheirTriggersAndGrants)
{
  // The source is a text of several lines; its hash is a single number that can be read as one
  // value and compared.
  const QString ConnectSource =
    "select hash(cast(rdb$trigger_source as varchar(2000))) from rdb$triggers where rdb$trigger_name='DB_CONNECT0';";
  const QString DisconnectSource =
    "select hash(cast(rdb$trigger_source as varchar(2000))) from rdb$triggers where "
    "rdb$trigger_name='DB_DISCONNECT0';";
  const QString Original = IsqlValue(FVault, DisconnectSource);
  // Makes sure that the text taken as the original really holds the trigger's statement. Were it
  // empty already, the comparisons in the loop would prove nothing.
  ASSERT_EQ(IsqlValue(FVault, "select count(*) from rdb$triggers where rdb$trigger_name='DB_DISCONNECT0' and "
                              "rdb$trigger_source containing 'idConnection=CURRENT_CONNECTION';")
              .toStdString(),
            "1");
  // Each change breaks one property that the check has to notice: active state, source text,
  // position, a grant to PUBLIC, a grant to a trigger. The empty change is the control, where
  // nothing needs mending.
  const struct
  {
    const char* Name;
    const char* Change;
  } Cases[] = {
    {"as the script makes them", ""},
    {"a trigger switched off", "ALTER TRIGGER DB_CONNECT0 INACTIVE;"},
    {"a trigger of another text",
     "SET TERM ^ ;\nCREATE OR ALTER TRIGGER DB_DISCONNECT0 ACTIVE ON DISCONNECT POSITION 0 AS\nBEGIN\nEND^\n"
     "SET TERM ; ^"},
    {"a trigger at another position", "ALTER TRIGGER DB_CONNECT0 POSITION 5;"},
    {"a grant taken back", "REVOKE SELECT ON CONNECTIONS FROM PUBLIC;"},
    {"a trigger's grant taken back", "REVOKE DELETE ON CONNECTIONS FROM TRIGGER DB_DISCONNECT0;"},
  };
  // Both originals have to be read before the loop starts to alter the triggers.
  const QString ConnectOriginal = IsqlValue(FVault, ConnectSource);
  // Asks through a plain TDB, which leaves the triggers as it finds them, so the same question can
  // be put before and after TDatabase mends them. It closes the vault, since isql-fb reads it
  // later in each round.
  const auto TriggersInPlace = [&] {
    TDB DB;
    OpenVault(DB, FVault);
    const bool InPlace = DatabaseOpening::ConnectionTriggersInPlace(DB, LoadResourceScript("ConnectionsScript"));
    DB.Close();
    return InPlace;
  };
  for (const auto& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    // The row has id 999, which is not this connection's, so the disconnect trigger leaves it
    // alone and only the clean-up of the next open removes it. The commit ends the insert before
    // the definitions are changed.
    Exec(FVault, QString("insert into Connections (idConnection,UserName) values(999,'GHOST');\nCOMMIT;\n") + C.Change);
    // Only a vault as the script leaves it is spared the script's definitions.
    EXPECT_EQ(TriggersInPlace(), *C.Change == 0);
    {
      TDatabase Database;
      QString Name = FVault;
      ASSERT_TRUE(Database.Open(Name, ""));
    }
    EXPECT_TRUE(TriggersInPlace());
    EXPECT_EQ(IsqlValue(FVault, "select count(*) from Connections where UserName='GHOST';").toStdString(), "0");
    // Counts only triggers that are active and at position 0, so one left switched off or at
    // position 5 would give 1 in place of 2.
    EXPECT_EQ(IsqlValue(FVault, "select count(*) from rdb$triggers where rdb$trigger_name starting 'DB_' and "
                                "rdb$trigger_inactive=0 and rdb$trigger_sequence=0;")
                .toStdString(),
              "2");
    EXPECT_EQ(IsqlValue(FVault, DisconnectSource), Original);
    EXPECT_EQ(IsqlValue(FVault, ConnectSource), ConnectOriginal);
    // The engine keeps one row for each privilege and grantee. Either revoke above takes the count
    // from 6 to 5, and the open has to bring it back.
    EXPECT_EQ(IsqlValue(FVault, "select count(*) from rdb$user_privileges where rdb$relation_name='CONNECTIONS' "
                                "and rdb$user in ('PUBLIC','DB_CONNECT0','DB_DISCONNECT0');")
                .toStdString(),
              "6");
    // isql-fb's own connection is recorded by the trigger, as any other.
    EXPECT_EQ(IsqlValue(FVault, "select count(*) from Connections where idConnection=current_connection;").toStdString(),
              "1");
  }
}

// The triggers' source is stored plain whatever the master password: a vault that has one finds
// them in place as one without does, so that its opens do not make them and their grants again.
TEST_F(DatabaseOpenTest, TheConnectionTriggersAreFoundInPlaceWithAndWithoutAMasterPassword)
{
  for (const char* Password : {"", Horse})
  {
    SCOPED_TRACE(Password);
    const QString Vault = CopyOfNewVault(FDir.File(QString("triggers%1.zelk").arg(*Password ? 1 : 0)));
    if (*Password)
      SetMasterPassword(Vault, Password, 4);
    TDB DB;
    OpenVault(DB, Vault);
    // The key is set before the check, so the second round fails if the check takes the plain
    // trigger source for encrypted text.
    DB.SetPassword(Fb::ToAnsi(Password), 4);
    EXPECT_TRUE(DatabaseOpening::ConnectionTriggersInPlace(DB, LoadResourceScript("ConnectionsScript")));
    DB.Close();
  }
}

TEST_F(DatabaseOpenTest, TheProgramVersionIsListedOnceHoweverOftenTheVaultOpens)
{
  // The first round writes the version; the second shows that an open which finds it listed does
  // not add it again.
  for (int Round = 0; Round < 2; ++Round)
  {
    TDatabase Database;
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, ""));
  }
  EXPECT_EQ(IsqlValue(FVault, "select DBVersions from DBParams;").toStdString(), "12.5");
  // A vault with a history from earlier versions: the current one must be added at the end and the
  // older ones kept.
  Exec(FVault, "update DBParams set DBVersions='12.0, 12.4'");
  {
    TDatabase Database;
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, ""));
  }
  EXPECT_EQ(IsqlValue(FVault, "select DBVersions from DBParams;").toStdString(), "12.0, 12.4, 12.5");
}

TEST_F(DatabaseOpenTest, ABackupCopyOpensAsANewRestoredFile)
{
  const QString Backup = FDir.File("x.backup_20251008_1530.zelk");
  const TToolRun Gbak = RunFirebirdTool("gbak", {"-b", "-user", "SYSDBA", "-password", "m", FVault, Backup});
  ASSERT_EQ(Gbak.ExitCode, 0) << Gbak.Output.toStdString();
  // Both rounds open the same backup. The first takes the plain name; the second finds
  // x_restored.zelk there and must move on to the -1 name rather than write over it.
  for (const char* Expected : {"x_restored.zelk", "x_restored-1.zelk"})
  {
    TRecordedStatus Status;
    TDatabase Database;
    QString Name = Backup;
    ASSERT_TRUE(Database.Open(Name, "")) << FPrompt.Messages.join(" / ").toStdString();
    // Open takes the name by reference and changes it to the file it really opened, so a caller
    // has to go on with the changed name.
    EXPECT_EQ(Name.toStdString(), FDir.File(Expected).toStdString());
    EXPECT_EQ(Database.ReadFieldAsInteger("select count(*) from PassEntryFields"), 4);
    // The status window says what takes the time, and is gone once the vault is open.
    EXPECT_EQ(Status.Shown.join(" / ").toStdString(), "T3324 (no cancel) / hidden");
  }
  EXPECT_TRUE(QFile::exists(Backup));
}

TEST_F(DatabaseOpenTest, AFailedRestoreSaysWhyAndLeavesNoFile)
{
  // What a cut-off backup of earlier versions left under a backup's name, and a stranger file.
  const struct
  {
    const char* Name;
    QByteArray Content;
  } Cases[] = {{"an empty leftover", ""}, {"not a backup at all", "not a backup at all"}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    FPrompt.Messages.clear();
    const QString Backup = FDir.File("y.backup_20251008_1530.zelk");
    // Both cases use the same backup name, so a file left behind by the first would also show in
    // the second.
    WriteFile(Backup, Case.Content);
    TRecordedStatus Status;
    TDatabase Database;
    QString Name = Backup;
    EXPECT_FALSE(Database.Open(Name, ""));
    // After a failed restore the name must still be the backup's, not that of a file that was
    // never finished.
    EXPECT_EQ(Name, Backup);
    EXPECT_EQ(Status.Shown.join(" / ").toStdString(), "T3324 (no cancel) / hidden");
    ASSERT_EQ(FPrompt.Messages.size(), 1);
    // The program's words first, the engine's as the detail.
    EXPECT_TRUE(FPrompt.Messages[0].startsWith("T3334")) << FPrompt.Messages[0].toStdString();
    EXPECT_TRUE(FPrompt.Messages[0].contains("backup")) << FPrompt.Messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(FDir.File("y_restored.zelk")));
  }
}

TEST_F(DatabaseOpenTest, ABackupCutShortNeverOpensAndTheWholeOneOpensWithEveryValue)
{
  // Enough rows that a cut lands in the data as well as in the indexes and triggers behind it.
  QString Rows;
  // The number makes each tag unique and the run of x varies its length from 0 to 36: row 40 gets
  // three, as 40 % 37 is 3. A lost, doubled or shortened row therefore shows up in the comparison.
  for (int I = 0; I < 400; ++I)
    Rows += QString("insert into TagColors (Tag,Color) values('tag %1 %2',%1);\n").arg(I).arg(QString(I % 37, 'x'));
  Exec(FVault, Rows);
  const QString Values = "select Tag,Color from TagColors order by Tag;";
  // Read before the backup is made, and sorted by tag, so the comparison does not depend on the
  // order in which a restore stores the rows.
  const QStringList Expected = IsqlRows(FVault, Values);
  ASSERT_EQ(Expected.size(), 400);
  const QString Whole = FDir.File("whole.backup_20251008_1530.zelk");
  const TToolRun Gbak = RunFirebirdTool("gbak", {"-b", "-user", "SYSDBA", "-password", "m", FVault, Whole});
  ASSERT_EQ(Gbak.ExitCode, 0) << Gbak.Output.toStdString();
  const QByteArray Backup = ReadFile(Whole);

  // Each cut gets a base name of its own, such as cut35 for 0.35, so the check for a leftover
  // _restored file looks at this round alone.
  for (const double Fraction : {0.1, 0.35, 0.56, 0.8, 0.97})
  {
    SCOPED_TRACE(Fraction);
    const QString Base = FDir.File(QString("cut%1").arg(qRound(Fraction * 100)));
    const QString Cut = Base + ".backup_20251008_1530.zelk";
    WriteFile(Cut, Backup.left(static_cast<qsizetype>(Backup.size() * Fraction)));
    FPrompt.Messages.clear();
    TDatabase Database;
    QString Name = Cut;
    EXPECT_FALSE(Database.Open(Name, ""));
    EXPECT_FALSE(Database.Connected());
    EXPECT_EQ(Name, Cut);
    ASSERT_EQ(FPrompt.Messages.size(), 1);
    EXPECT_TRUE(FPrompt.Messages[0].startsWith("T3334\n\n")) << FPrompt.Messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(Base + "_restored.zelk"));
    // The copy is only a source: a failed restore must leave it at the length it was given.
    EXPECT_EQ(ReadFile(Cut).size(), static_cast<qsizetype>(Backup.size() * Fraction));
  }

  // The last cut left its message here; cleared, a failure below prints only what belongs to the
  // whole backup.
  FPrompt.Messages.clear();
  {
    TDatabase Database;
    QString Name = Whole;
    ASSERT_TRUE(Database.Open(Name, "")) << FPrompt.Messages.join(" / ").toStdString();
    EXPECT_EQ(Name, FDir.File("whole_restored.zelk"));
  }
  EXPECT_EQ(IsqlRows(FDir.File("whole_restored.zelk"), Values), Expected);
  // Equal rows do not show that a restore got to its end, so the triggers, which lie behind the
  // data in the backup, are counted too.
  EXPECT_EQ(IsqlValue(FDir.File("whole_restored.zelk"), "select count(*) from rdb$triggers where rdb$system_flag=0;"),
            IsqlValue(FVault, "select count(*) from rdb$triggers where rdb$system_flag=0;"));
}

TEST_F(DatabaseOpenTest, AVaultThatAnotherProcessHoldsGivesTheInUseMessage)
{
  // isql-fb keeps the vault open while it waits for more input.
  QProcess Holder;
  Holder.setProcessChannelMode(QProcess::MergedChannels);
  Holder.start("isql-fb", {"-q", "-user", "SYSDBA", "-password", "m", FVault});
  ASSERT_TRUE(Holder.waitForStarted());
  Holder.write("select 'holding' from rdb$database;\n");
  // waitForStarted only tells that the process runs. The answer to the query proves that it has
  // the vault open, which the opens below depend on; 20 seconds without output end the test
  // instead of hanging it.
  while (!Holder.readAll().contains("holding"))
    ASSERT_TRUE(Holder.waitForReadyRead(20000));

  // The answer given to the in-use message, and how many messages must follow: Cancel stops after
  // one, OK tries again and meets the same holder, which makes two.
  struct Case
  {
    int Answer;
    int Shown;
  };
  for (const Case& C : {Case{IDCANCEL, 1}, Case{IDOK, 2}})
  {
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {C.Answer};
    TDatabase Database;
    QString Name = FVault;
    EXPECT_FALSE(Database.Open(Name, ""));
    EXPECT_FALSE(Database.Connected());
    ASSERT_EQ(FPrompt.Messages.size(), C.Shown);
    EXPECT_EQ(FPrompt.Messages[0].toStdString(), "T2628");
    if (C.Shown == 2)  // trying again failed as well: now the engine's own words
    {
      EXPECT_TRUE(FPrompt.Messages[1].contains("already opened")) << FPrompt.Messages[1].toStdString();
    }
  }
  // The end of its input makes isql-fb quit and release the vault.
  Holder.closeWriteChannel();
  ASSERT_TRUE(Holder.waitForFinished(20000));

  // The same file opens now, so the refusals above came from the other process and from nothing in
  // the vault.
  TDatabase Database;
  QString Name = FVault;
  EXPECT_TRUE(Database.Open(Name, ""));
}

TEST_F(DatabaseOpenTest, ARightPasswordWhoseKeyCannotDecryptIsRefused)
{
  // The password's check value does not depend on the code page, its key does.
  const QString Password = QString::fromUtf8("p\xC3\xA4sswort");
  // The key is made here under the code page in force before the test changes it.
  SetMasterPassword(FVault, Password, 0);
  EXPECT_TRUE(Data::PasswordSurvivesCodePage(Password));
  const QString Saved = Params::Options.AnsiCodePage;
  // KOI8-U has no letter ä, so the password cannot be turned into the bytes its key was made from,
  // although its check value still matches.
  Params::Options.AnsiCodePage = "KOI8-U";
  {
    TDatabase Database;
    QString Name = FVault;
    EXPECT_FALSE(Database.Open(Name, Password));
    EXPECT_FALSE(Database.Connected());
    // The password is right, so the user gets a message of its own and not T93, the one for a
    // wrong password.
    EXPECT_EQ(FPrompt.Messages.join(" / ").toStdString(), "T3326");
    EXPECT_FALSE(Data::PasswordSurvivesCodePage(Password));
    EXPECT_TRUE(Data::PasswordSurvivesCodePage(Horse));
  }
  // The setting is global and has to be put back for later tests. Here it also lets the last open
  // show that the vault and its password were in order.
  Params::Options.AnsiCodePage = Saved;
  TDatabase Database;
  QString Name = FVault;
  EXPECT_TRUE(Database.Open(Name, Password));
}

// A vault whose non-ASCII master password was set where texts were windows-1252 (a Windows
// installation): its key is the password's bytes in that page. It opens, and the user is told
// once which page it needs.
TEST_F(DatabaseOpenTest, AVaultMadeUnderWindows1252OpensAndTellsItsCodePage)
{
  const QString Password = QString::fromUtf8("p\xC3\xA4sswort");
  {
    // In windows-1252 ä is the single byte E4, in UTF-8 the two bytes C3 A4, so the two pages give
    // different keys. The block ends the page's scope, so the opens below run under the usual one
    // again.
    TScopedCodePage Windows("windows-1252");
    SetMasterPassword(FVault, Password, 0);
  }
  // The messages are deliberately not cleared between the rounds: the list must still hold exactly
  // one after the second open, or the user would be told twice.
  for (int Round = 0; Round < 2; ++Round)
  {
    SCOPED_TRACE(Round);
    TDatabase Database;
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, Password));
    EXPECT_EQ(Database.ReadFieldAsString("select FieldsData from PassEntryEditView"), "000003210005hello");
    EXPECT_EQ(FPrompt.Messages.join(" / ").toStdString(),
              ("T3329 " + FVault + " windows-1252 UTF-8 windows-1252").toStdString());
  }
  // Under the page it needs it opens without a word.
  FPrompt.Messages.clear();
  TScopedCodePage Windows("windows-1252");
  TDatabase Database;
  QString Name = FVault;
  EXPECT_TRUE(Database.Open(Name, Password));
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
}

namespace
{
// The vault's bytes with the page's flag of encrypted pages set, as a damage may set it.
QByteArray FlaggedEncrypted(QByteArray Vault, int Page)
{
  // Pages are 4096 bytes long and the flags are the second byte of a page: page 3 starts at 12288,
  // so byte 12289 is changed. The OR leaves the other flags as they were. The vault is taken by
  // value, so the caller's bytes stay whole.
  Vault[Page * 4096 + 1] = static_cast<char>(Vault[Page * 4096 + 1] | 0x80);
  return Vault;
}
}

TEST_F(DatabaseOpenTest, BadFilesGetTheProgramsOwnWordsWithTheEnginesAsDetail)
{
  // The bytes are computed from their index, not drawn at random, so the file is the same in every
  // run and a failure can be repeated.
  QByteArray Random(100000, Qt::Uninitialized);
  for (qsizetype I = 0; I < Random.size(); ++I)
    Random[I] = static_cast<char>((I * 7919) ^ (I >> 3));
  struct TCase
  {
    const char* Name;
    QByteArray Content;  // empty and Folder: a folder of that name
    bool Folder;
    const char* Text;
    const char* Detail;  // part of the engine's message
  };
  // The short text file and the vault cut short draw the same words from the engine but need
  // different texts, T3331 for something that is no vault and T3332 for a damaged one. The
  // engine's message alone therefore cannot decide the choice; the file's content has to count as
  // well.
  const TCase Cases[] = {
    {"random bytes", Random, false, "T3331", "is not a valid database"},
    {"a long text file", QByteArray(5000, 'x'), false, "T3331", "is not a valid database"},
    {"a short text file", "Notes for the trip\nbring the map\n", false, "T3331", "File size is less than expected"},
    {"an empty file", "", false, "T3332", "File size is less than expected"},
    {"a vault cut short", ReadFile(FVault).left(300000), false, "T3332", "File size is less than expected"},
    {"a folder", "", true, "T3333", "Is a directory"},
    {"a header page flagged encrypted", FlaggedEncrypted(ReadFile(FVault), 0), false, "T3332", "crypt"},
    {"a page flagged encrypted", FlaggedEncrypted(ReadFile(FVault), 3), false, "T3332", "crypt"},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    const QString File = FDir.File(QString("bad-%1.zelk").arg(&C - Cases));
    if (C.Folder)
      QDir().mkpath(File);
    else
      WriteFile(File, C.Content);
    const QString Shown = OpenFails(File);
    // The program's text comes first, then an empty line, then the engine's detail.
    EXPECT_TRUE(Shown.startsWith(QString(C.Text) + "\n\n")) << Shown.toStdString();
    EXPECT_TRUE(Shown.contains(C.Detail)) << Shown.toStdString();
    if (!C.Folder)
    {
      // A refused file must keep every byte, since it may be something else of the user's.
      EXPECT_EQ(ReadFile(File), C.Content);
    }
  }
}

TEST_F(DatabaseOpenTest, ADamagedPageMetWhileTheVaultIsReadSendsToABackupCopyAndWritesNothing)
{
  struct TCase
  {
    const char* Table;  // the table whose first data page is damaged
    bool BeforeWrites;  // the open meets it while it checks the vault, before it writes
  };
  // A parameter row that cannot be read is no version to refuse either.
  for (const TCase& C : {TCase{"DBPARAMS", true}, TCase{"USERS", true}, TCase{"CONNECTIONS", false}})
  {
    SCOPED_TRACE(C.Table);
    const QString Vault = CopyOfNewVault(FDir.File(QString("damaged-%1.zelk").arg(C.Table)));
    // A row of a connection that ended long ago: the open clears such rows once it may write.
    Exec(Vault, "insert into Connections (idConnection,UserName) values(999,'GHOST')");
    // The damage comes last: the statement above needs a vault that still works, and for
    // CONNECTIONS it uses the very table that is damaged.
    DamageTable(Vault, C.Table);
    const QString Shown = OpenFails(Vault);
    EXPECT_TRUE(Shown.startsWith("T3332")) << Shown.toStdString();
    // The open clears the GHOST row as soon as it writes, so finding it shows that the damage was
    // met before that. With CONNECTIONS itself damaged the row could not be read, so that case is
    // left out.
    if (C.BeforeWrites)
    {
      EXPECT_EQ(IsqlValue(Vault, "select count(*) from Connections where UserName='GHOST';").toStdString(), "1");
    }
  }
}

TEST_F(DatabaseOpenTest, AReadOnlyVaultSaysSoAndOpensACopyWhenTheUserWantsOne)
{
  // In this style the child starts the test program afresh and runs this test up to EXPECT_EXIT,
  // instead of going on from a fork of a process that may have threads of the engine. The lines
  // before EXPECT_EXIT therefore run in both processes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Root writes whatever the file's mode says: the open runs in a child process that, run by
  // root, becomes an ordinary user first. What that user needs is open to everyone.
  ASSERT_TRUE(QFile::setPermissions(FDir.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
  // The child points FIREBIRD_LOCK here, because as an ordinary user it needs a lock folder it can
  // write to.
  const QString Locks = FDir.File("locks");
  // The slash at the end belongs to the value: the copy's path is the folder and the file name
  // simply joined.
  const QString Data = FDir.File("data") + "/";
  for (const QString& Folder : {Locks, Data})
  {
    ASSERT_TRUE(QDir().mkpath(Folder));
    // Set explicitly, because the mode mkpath gives a folder is reduced by the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 0777), 0);
  }
  ASSERT_EQ(::chmod(QFile::encodeName(FVault).constData(), 0444), 0);
  const QByteArray Before = ReadFile(FVault);
  const QString SavedData = Params::DataFolder;
  Params::DataFolder = Data;
  // Failed expectations in the child do not reach the parent, so the child gathers its faults as
  // text and exits with 0 for none, 1 for some, or 3 if it could not change user. setgid comes
  // before setuid, since without root's rights the group could no longer be changed. T3336 is
  // expected twice: once answered No, which must leave no copy, and once Yes.
  EXPECT_EXIT(
    {
      qputenv("FIREBIRD_LOCK", QFile::encodeName(Locks));
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        std::_Exit(3);
      QStringList Faults;
      const auto Check = [&Faults](bool Ok, const QString& What) {
        if (!Ok)
          Faults << What;
      };
      {
        FPrompt.MessageAnswers = {IDNO};
        TDatabase Database;
        QString Name = FVault;
        Check(!Database.Open(Name, ""), "opened without a copy");
        Check(Name == FVault, "the name changed though no copy was wanted");
        Check(QDir(Data).isEmpty(), "a copy was made though none was wanted");
      }
      FPrompt.MessageAnswers = {IDYES};
      TDatabase Database;
      QString Name = FVault;
      Check(Database.Open(Name, ""), "the copy did not open: " + FPrompt.Messages.join(" / "));
      Check(Name == Data + "vault_copy.zelk", "the copy is " + Name);
      try
      {
        // The original has mode 0444; a copy that took over that mode would open but refuse this
        // insert.
        Database.ExecWriteSQL(1, "insert into TagColors (Tag,Color) values('in the copy',1)", false);
      }
      catch (const std::exception& E)
      {
        Faults << QString("the copy cannot be written: ") + E.what();
      }
      fprintf(stderr, "shown: %s\n", qPrintable(FPrompt.Messages.join(" / ")));
      fprintf(stderr, "faults: %s.\n", qPrintable(Faults.join("; ")));
      std::_Exit(Faults.isEmpty() ? 0 : 1);
    },
    ::testing::ExitedWithCode(0), "shown: T3336 / T3336\nfaults: \\.");
  Params::DataFolder = SavedData;
  EXPECT_EQ(ReadFile(FVault), Before);
}

TEST_F(DatabaseOpenTest, AnotherProgramsDatabaseIsRefusedBeforeAnythingIsWritten)
{
  // A sound Firebird database with a table of its own, so nothing but its content tells it from a
  // vault.
  const QString Foreign = FDir.File("foreign.fdb");
  {
    TFbDatabase Create;
    Create.DatabaseName = Foreign;
    Create.Params = QStringList{"user_name=SYSDBA"};
    Create.CreateDatabase();
    Create.Close();
    TDB DB;
    OpenVault(DB, Foreign);
    DB.ExecSQLStrings(1, "create table Recipes (id integer, Title varchar(80))", false);
  }
  // The whole text is compared: the engine opens this file without complaint, so there is no
  // detail to follow the program's words.
  EXPECT_EQ(OpenFails(Foreign).toStdString(), "T3331");
  // The one table made above is all there may be; the name is in capitals because it was created
  // without quotes. Any table the open had added would appear here too.
  EXPECT_EQ(IsqlRows(Foreign, "select trim(rdb$relation_name) from rdb$relations where rdb$system_flag=0;")
              .join(" ")
              .toStdString(),
            "RECIPES");
  EXPECT_EQ(IsqlValue(Foreign, "select count(*) from rdb$triggers where rdb$system_flag=0;").toStdString(), "0");
}

TEST_F(DatabaseOpenTest, AWorkerThreadRaisesInsteadOfAsking)
{
  SetMasterPassword(FVault, Horse, 0);
  std::string Error;
  bool Opened = true;
  // The exception has to be caught inside the thread: one that left the function would end the
  // whole program. Its text is handed out through Error.
  std::thread Worker([&] {
    try
    {
      TDatabase Database;
      QString Name = FVault;
      Opened = Database.Open(Name, "wrong");
    }
    catch (const Exception& E)
    {
      Error = E.Message().toStdString();
    }
  });
  // Error is written by the worker, so it may be read only after the join.
  Worker.join();
  EXPECT_EQ(Error, "T93");
  // The same wrong password on the main thread would bring up the prompt; here it must neither ask
  // nor show anything.
  EXPECT_EQ(FPrompt.PasswordPrompts, 0);
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
}

TEST(CreateDatabaseTest, APortableVaultInTheDataFolderEndsUpInPlaceWithNothingLeftInTheTemporaryFolder)
{
  SettingsSandbox Sandbox;
  Params::IsPortable = true;
  // Built after the sandbox is in place, so that the path lies in the sandbox's data folder.
  const QString Target = Params::DataFolder + "new.zelk";
  TDatabase Database;
  Database.CreateDatabase(Target);
  // The TDatabase is still alive here, so isql-fb can read the file only because CreateDatabase
  // keeps no connection to it.
  EXPECT_EQ(IsqlValue(Target, "select count(*) from PassEntryFields;").toStdString(), "4");
  EXPECT_TRUE(QDir(Params::TempFolder).isEmpty());
}

TEST(CreateDatabaseTest, ANewVaultIsItsOwnersAloneWhateverTheUmask)
{
  TempDir Dir;
  // Under umask 022 a file made with the usual mode would end up 0644, readable by everyone; the
  // 0600 below must therefore come from the program. The umask belongs to the whole process, so it
  // is put back before anything is checked.
  const mode_t Saved = ::umask(022);
  const QString Target = Dir.File("private.zelk");
  {
    TDatabase Database;
    Database.CreateDatabase(Target);
  }
  ::umask(Saved);
  struct stat Info{};
  ASSERT_EQ(::stat(QFile::encodeName(Target).constData(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  EXPECT_EQ(IsqlValue(Target, "select count(*) from PassEntryFields;").toStdString(), "4");
}

TEST(PasswordHashTest, IsTheFirstEightDigestBytesOfTheUtf16Form)
{
  // MD5 of the UTF-16LE code units, first 8 bytes read little-endian (computed with Python's
  // hashlib).
  struct Case
  {
    const char* Password;
    int64_t Expected;
  };
  // The empty password is a special case with the fixed value 0, since the MD5 of no bytes is not
  // zero. The one with ä shows that the value comes from the UTF-16 form and so does not change
  // with the code page.
  const Case Cases[] = {
    {"", 0},
    {"correct horse", 698809226677337993LL},
    {"p\xC3\xA4sswort", 4361184229363782931LL},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Data::GetPasswordHash(QString::fromUtf8(C.Password)), C.Expected) << C.Password;
}
}

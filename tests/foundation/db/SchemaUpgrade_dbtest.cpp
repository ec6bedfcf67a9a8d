#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "FirebirdTools.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "foundation/db/SchemaUpgrade.h"

using namespace ZelkTest;

// Opening a vault whose schema is older than the program's: the safety copy, the steps of the
// current version, and the versions that are refused.
namespace
{
// A vault as sub-version 4 left it: events without the repeat rule a calendar file gave them.
// The edit view names its columns, so that the column can go; the upgrade makes it "select *"
// again.
const QString WithoutRepeatRule =
  "DROP VIEW TASKFULLVIEW;\nCOMMIT;\n"
  "CREATE OR ALTER VIEW TASKEDITVIEW AS select IDTASK,IDPARENT,READACCESS,WRITEACCESS,CREATED,LASTCHANGED,DELETED,"
  "IDCREATOR,IDEDITOR,STATUS,TITLE,STARTTIME,ENDTIME,TEXT,TEXT2,LOCATION,PRIORITY,CATEGORY,COMPLETION,EXCLUSIVE,"
  "REPEATING,ALLDAY,COMPLETED,IDCONTACT,IDFIELD,TAGS,FIELDSDATA,FIELDSDATA2,PATH,CALENDAR,GOOGLEMEETING from TASKS "
  "where (Status=0 and (ReadAccess=-1 or bin_and(ReadAccess,(select ReadAccessMask from Users where Name=USER))<>0)) "
  "or idEditor=(select idUser from Users where Name=USER) or (select FullAccess from Users where Name=USER)=1;\n"
  "COMMIT;\nALTER TABLE TASKS DROP REPEATRULE;\nCOMMIT;\n"
  "CREATE VIEW TASKFULLVIEW AS select T.*,U.TaskIndex,R.idReminder,R.RemShowTime ShowTime,R.SoundType,R.SoundFile,"
  "R.MessageType,R.MessageText,R.RunProgram from TASKEDITVIEW T left join TASKUSERDATAVIEW U on U.idTask=T.idTask "
  "left join REMINDERFULLVIEW R on R.idTask=T.idTask and R.ItemType=3 and (R.Status is null or R.Status<>2);\n"
  "COMMIT;\n";
const QString SubVersion4 = WithoutRepeatRule + "update DBParams set DBSubVersion=4";

// A vault as version 12.1 left it at sub-version 0: password entries without their last use.
const QString SubVersion0 =
  WithoutRepeatRule +
  "DROP VIEW PASSENTRYFULLVIEW;\nDROP VIEW PASSENTRYEDITVIEW;\nCOMMIT;\n"
  "ALTER TABLE PASSENTRIES DROP LASTUSED;\nCOMMIT;\n"
  "CREATE VIEW PASSENTRYEDITVIEW AS select * from PASSENTRIES where (Status=0 and (ReadAccess=-1 or "
  "bin_and(ReadAccess,(select ReadAccessMask from Users where Name=USER))<>0)) or idEditor=(select idUser from Users "
  "where Name=USER) or (select FullAccess from Users where Name=USER)=1;\n"
  "CREATE VIEW PASSENTRYFULLVIEW (IDPASSENTRY,STATUS,CREATED,LASTCHANGED,SUBJECT,FIELDSDATA,SELPAGE,IDEDITOR,"
  "READACCESS,WRITEACCESS,FIELDSDATA2,TAGS,ICONINDEX) AS select P.idPassEntry,P.Status,P.Created,P.LastChanged,"
  "P.Subject,P.FieldsData,U.SelPage,P.idEditor,P.ReadAccess,P.WriteAccess,P.FieldsData2,P.Tags,P.IconIndex from "
  "PASSENTRYEDITVIEW P left join PASSENTRYUSERDATAVIEW U on U.idPassEntry=P.idPassEntry;\nCOMMIT;\n"
  "ALTER TABLE DBPARAMS DROP KEYPARAMS;\nCOMMIT;\n"
  "update DBParams set DBSubVersion=0";

// A vault as sub-version 3 left it: no place for a hardened master key.
const QString SubVersion3 =
  WithoutRepeatRule + "ALTER TABLE DBPARAMS DROP KEYPARAMS;\nCOMMIT;\nupdate DBParams set DBSubVersion=3";

// The status window of the safety copy: its Cancel, pressed or not, and the vault's bytes at
// the copy's first step, when the connection is closed.
struct TCopyStatus : IStatusDisplay
{
  TCopyStatus() { SetStatusDisplay(this); }
  ~TCopyStatus() override { SetStatusDisplay(nullptr); }
  void NextStep() override {}
  void Progress(int, int) override
  {
    if (AtCopy.isNull())
      AtCopy = ReadFile(Vault);
  }
  bool Cancelled() override { return Cancel; }
  bool Cancel = false;
  QString Vault;
  QByteArray AtCopy;
};

class SchemaUpgradeTest : public ::testing::Test
{
protected:
  void SetUp() override { FStatus.Vault = FVault = CopyOfNewVault(FDir.File("vault.zelk")); }

  void Exec(const QString& Script)
  {
    TDB DB;
    OpenVault(DB, FVault);
    DB.ExecSQLStrings(1, Script, false);
    DB.Close();
  }

  // The safety copies beside the vault.
  QStringList Copies() const { return QDir(FDir.Path()).entryList({"vault.backup_convert_*.zelk.bak"}); }

  bool Open(TDatabase& Database, const QString& User = "SYSDBA") { return Database.Open(FVault, User, "x", ""); }

  TTestLanguage FLanguage{2601, 3327};
  TTestPrompt FPrompt;
  TCopyStatus FStatus;
  TempDir FDir;
  QString FVault;
};
}

TEST_F(SchemaUpgradeTest, SafetyCopyName)
{
  const QDateTime Now(QDate(2026, 3, 4), QTime(5, 6, 59));
  EXPECT_EQ(Data::SafetyCopyName("/a/b/vault.zelk", Now).toStdString(),
            "/a/b/vault.backup_convert_20260304_0506.zelk.bak");
  EXPECT_EQ(Data::SafetyCopyName("/a/b.c/vault", Now).toStdString(),
            "/a/b.c/vault.backup_convert_20260304_0506.zelk.bak");
  EXPECT_EQ(Data::VersionText(193).toStdString(), "12.1");
  EXPECT_EQ(Data::VersionText(88).toStdString(), "5.8");
}

TEST_F(SchemaUpgradeTest, ACurrentVaultOpensWithoutAnyStep)
{
  TDatabase Database;
  ASSERT_TRUE(Open(Database)) << FPrompt.Messages.join(" / ").toStdString();
  EXPECT_TRUE(Copies().isEmpty());
  EXPECT_EQ(Database.ReadFieldAsString("select DBVersion||'/'||DBSubVersion from DBParams").toStdString(),
            "193/" + std::to_string(Data::SchemaSubVersion));
}

TEST_F(SchemaUpgradeTest, SubVersion0IsBroughtToTheCurrentOneWithASafetyCopy)
{
  Exec(SubVersion0);
  Exec("insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,EditCategory,UserActive) values "
       "(2,'ANNA',2,2,2,1,1);"
       "insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values (3,'GONE',4,4,4,0)");
  {
    TDatabase Database;
    ASSERT_TRUE(Open(Database)) << FPrompt.Messages.join(" / ").toStdString();
    EXPECT_EQ(Database.ReadFieldAsString("select DBVersion||'/'||DBSubVersion from DBParams").toStdString(),
              "193/" + std::to_string(Data::SchemaSubVersion));
    EXPECT_EQ(Database.ReadFieldAsInteger("select count(LastUsed) from PassEntryFullView"), 0);
  }
  const QStringList Made = Copies();
  ASSERT_EQ(Made.size(), 1);
  ASSERT_FALSE(FStatus.AtCopy.isEmpty());
  EXPECT_TRUE(ReadFile(FDir.File(Made[0])) == FStatus.AtCopy);
  // It is the vault as it was: an independent reader finds sub-version 0 without the column.
  EXPECT_EQ(IsqlValue(FDir.File(Made[0]), "select DBSubVersion||'/'||(select count(*) from rdb$relation_fields where "
                                          "rdb$relation_name='PASSENTRIES' and rdb$field_name='LASTUSED') from "
                                          "DBParams;"),
            "0/0");
  // The active users are granted again what the rebuilt views need; inactive ones nothing.
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from rdb$user_privileges where rdb$user='ANNA' and "
                              "rdb$relation_name='PASSENTRYEDITVIEW';"),
            "5");
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from rdb$user_privileges where rdb$user='ANNA' and "
                              "rdb$relation_name='CATEGORIES';"),
            "5");
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from rdb$user_privileges where rdb$user='GONE';"), "0");
}

TEST_F(SchemaUpgradeTest, SubVersion1RunsItsOwnStepAndTheLaterOnes)
{
  // The column its sub-version 0 step adds is there already: adding it again would fail.
  Exec(WithoutRepeatRule + "ALTER TABLE DBPARAMS DROP KEYPARAMS;\nCOMMIT;\nupdate DBParams set DBSubVersion=1");
  TDatabase Database;
  ASSERT_TRUE(Open(Database));
  EXPECT_EQ(Database.ReadFieldAsInteger("select DBSubVersion from DBParams"), Data::SchemaSubVersion);
  EXPECT_EQ(Copies().size(), 1);
}

// Sub-version 2 joined every reminder of an item, dismissed ones too, to its row; its step
// joins only the pending ones.
TEST_F(SchemaUpgradeTest, SubVersion2JoinsOnlyPendingRemindersToTheItemRows)
{
  Exec(WithoutRepeatRule +
       "CREATE OR ALTER VIEW TASKFULLVIEW AS select T.*,U.TaskIndex,R.idReminder,R.RemShowTime ShowTime,R.SoundType,"
       "R.SoundFile,R.MessageType,R.MessageText,R.RunProgram from TASKEDITVIEW T left join TASKUSERDATAVIEW U on "
       "U.idTask=T.idTask left join REMINDERFULLVIEW R on R.idTask=T.idTask and R.ItemType=3;\nCOMMIT;\n"
       "ALTER TABLE DBPARAMS DROP KEYPARAMS;\nCOMMIT;\nupdate DBParams set DBSubVersion=2");
  // The later step writes the same condition as "no user row that dismissed it".
  const QString Joins = "select count(*) from rdb$relations where rdb$relation_name in ('TASKFULLVIEW','TODOFULLVIEW') "
                        "and (rdb$view_source containing 'Status<>2' or rdb$view_source containing 'RU.Status=2');";
  ASSERT_EQ(IsqlValue(FVault, Joins), "1");
  {
    TDatabase Database;
    ASSERT_TRUE(Open(Database)) << FPrompt.Messages.join(" / ").toStdString();
    EXPECT_EQ(Database.ReadFieldAsInteger("select DBSubVersion from DBParams"), Data::SchemaSubVersion);
  }
  EXPECT_EQ(IsqlValue(FVault, Joins), "2");
  EXPECT_EQ(Copies().size(), 1);
}

// Sub-version 5 joined an item's reminders through the reminders' own view, which checks each
// reminder's item again; its step joins them by the item. An independent reader sees the same
// rows before and after: an event's pending reminder joined and its dismissed one not, a trashed
// event without its reminder, a to-do with its own.
TEST_F(SchemaUpgradeTest, SubVersion5JoinsRemindersByTheItemAndTheRowsStayTheSame)
{
  Exec("CREATE OR ALTER VIEW TASKFULLVIEW AS select T.*,U.TaskIndex,R.idReminder,R.RemShowTime ShowTime,R.SoundType,"
       "R.SoundFile,R.MessageType,R.MessageText,R.RunProgram from TASKEDITVIEW T left join TASKUSERDATAVIEW U on "
       "U.idTask=T.idTask left join REMINDERFULLVIEW R on R.idTask=T.idTask and R.ItemType=3 and (R.Status is null or "
       "R.Status<>2);\nCOMMIT;\n"
       "CREATE OR ALTER VIEW TODOFULLVIEW AS select T.*,U.Expanded,U.ToDoIndex,R.idReminder,R.RemShowTime ShowTime,"
       "R.SoundType,R.SoundFile,R.MessageType,R.MessageText,R.RunProgram from TODOEDITVIEW T left join "
       "TODOUSERDATAVIEW U on U.idToDo=T.idToDo left join REMINDERFULLVIEW R on R.idTask=T.idToDo and R.ItemType=4 "
       "and (R.Status is null or R.Status<>2);\nCOMMIT;\n"
       "insert into Tasks (idTask,ReadAccess,WriteAccess,idCreator,idEditor,Status,Title,StartTime,EndTime) values "
       "(101,-1,-1,1,1,0,'Standup','2026-03-02 10:00','2026-03-02 10:30');\n"
       "insert into Tasks (idTask,ReadAccess,WriteAccess,idCreator,idEditor,Status,Title,StartTime,EndTime) values "
       "(102,-1,-1,1,1,1,'Trashed','2026-03-03 10:00','2026-03-03 10:30');\n"
       "insert into ToDoLists (idToDoList,idAccount,ReadAccess,WriteAccess,idEditor,Name) values "
       "(104,1,-1,-1,1,'Home');\n"
       "insert into ToDos (idToDo,ReadAccess,WriteAccess,idCreator,idEditor,Status,Title,idList) values "
       "(103,-1,-1,1,1,0,'Call mum',104);\n"
       "insert into Reminders (idReminder,idTask,ShowTime) values (201,101,'2026-03-02 09:45');\n"
       "insert into Reminders (idReminder,idTask,ShowTime) values (202,101,'2026-03-02 09:00');\n"
       "insert into Reminders (idReminder,idTask,ShowTime) values (203,102,'2026-03-03 09:45');\n"
       "insert into Reminders (idReminder,idTask,ShowTime) values (204,103,'2026-03-04 09:45');\n"
       "insert into ReminderUserDataView (idReminder,Status) values (202,2);\n"
       "update DBParams set DBSubVersion=5");
  const QString Rows =
    "select cast(list(R, ';') as varchar(1000)) from (select 'T'||idTask||'|'||coalesce(idReminder,'-')||'|'||coalesce(ShowTime,'-') as R "
    "from TaskFullView union all select 'D'||idToDo||'|'||coalesce(idReminder,'-')||'|'||coalesce(ShowTime,'-') "
    "from ToDoFullView order by 1);";
  const QString Before = IsqlValue(FVault, Rows);
  ASSERT_EQ(Before, "D103|204|2026-03-04 09:45:00.0000;T101|201|2026-03-02 09:45:00.0000;T102|-|-");
  {
    TDatabase Database;
    ASSERT_TRUE(Open(Database)) << FPrompt.Messages.join(" / ").toStdString();
    EXPECT_EQ(Database.ReadFieldAsInteger("select DBSubVersion from DBParams"), Data::SchemaSubVersion);
  }
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from rdb$relations where rdb$relation_name in "
                              "('TASKFULLVIEW','TODOFULLVIEW') and rdb$view_source containing 'REMINDERFULLVIEW';"),
            "0");
  EXPECT_EQ(IsqlValue(FVault, Rows), Before);
  EXPECT_EQ(Copies().size(), 1);
}

// A vault of sub-version 3 under a legacy master password opens with it as before, and gets the
// place of a hardened key, empty: it stays legacy, value for value.
TEST_F(SchemaUpgradeTest, SubVersion3GetsThePlaceOfTheHardenedKeyAndStaysLegacy)
{
  Exec(SubVersion3);
  SetMasterPassword(FVault, "correct horse", 0);
  const QString Entry = "select FieldsData from PassEntries;";
  const QString Stored = IsqlValue(FVault, Entry);
  {
    TDatabase Database;
    ASSERT_TRUE(Database.Open(FVault, "SYSDBA", "x", "correct horse")) << FPrompt.Messages.join(" / ").toStdString();
    EXPECT_EQ(FPrompt.PasswordPrompts, 0);
    EXPECT_EQ(Database.KeyForm(), kfLegacy);
    EXPECT_EQ(Database.ReadFieldAsString("select FieldsData from PassEntries").toStdString(), "000003210005hello");
  }
  EXPECT_EQ(Copies().size(), 1);
  EXPECT_EQ(IsqlValue(FVault, "select DBSubVersion||'/'||coalesce(KeyParams,'-')||'/'||PasswordHash from DBParams;"),
            QString::number(Data::SchemaSubVersion) + "/-/" + QString::number(Data::GetPasswordHash("correct horse")));
  EXPECT_EQ(IsqlValue(FVault, Entry), Stored);
}

// Sub-version 4 kept no repeat rule of its own for an event: its step adds the column to the
// table and to the views the program reads events through, and the events stay.
TEST_F(SchemaUpgradeTest, SubVersion4GivesEventsAPlaceForTheirOwnRepeatRule)
{
  Exec(SubVersion4);
  Exec("insert into Tasks (idTask,Title,Status,ReadAccess,WriteAccess) values (7,'Kept',0,-1,-1)");
  const QString Columns = "select count(*) from rdb$relation_fields where rdb$field_name='REPEATRULE' and "
                          "rdb$relation_name in ('TASKS','TASKEDITVIEW','TASKFULLVIEW');";
  ASSERT_EQ(IsqlValue(FVault, Columns), "0");
  {
    TDatabase Database;
    ASSERT_TRUE(Open(Database)) << FPrompt.Messages.join(" / ").toStdString();
    EXPECT_EQ(Database.ReadFieldAsInteger("select DBSubVersion from DBParams"), Data::SchemaSubVersion);
    EXPECT_EQ(Database.ReadFieldAsString("select Title||'/'||coalesce(RepeatRule,'-') from TaskFullView"), "Kept/-");
  }
  EXPECT_EQ(IsqlValue(FVault, Columns), "3");
  EXPECT_EQ(Copies().size(), 1);
}

TEST_F(SchemaUpgradeTest, AFailingStepLeavesTheVaultAsItWas)
{
  // Sub-version 0 though the column is there: adding it fails.
  Exec("update DBParams set DBSubVersion=0");
  TDatabase Database;
  EXPECT_THROW(Open(Database), Exception);
  EXPECT_FALSE(Database.Connected());
  ASSERT_FALSE(FStatus.AtCopy.isEmpty());
  EXPECT_TRUE(ReadFile(FVault) == FStatus.AtCopy);
  ASSERT_EQ(Copies().size(), 1);
  EXPECT_TRUE(ReadFile(FDir.File(Copies()[0])) == FStatus.AtCopy);
  EXPECT_EQ(IsqlValue(FVault, "select DBSubVersion from DBParams;"), "0");
}

TEST_F(SchemaUpgradeTest, CancellingTheSafetyCopyChangesNothing)
{
  Exec(SubVersion0);
  FStatus.Cancel = true;
  TDatabase Database;
  EXPECT_FALSE(Open(Database));
  EXPECT_FALSE(Database.Connected());
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
  EXPECT_TRUE(Copies().isEmpty());
  EXPECT_EQ(IsqlValue(FVault, "select DBSubVersion||'/'||(select count(*) from rdb$relation_fields where "
                              "rdb$relation_name='PASSENTRIES' and rdb$field_name='LASTUSED') from DBParams;"),
            "0/0");
}

TEST_F(SchemaUpgradeTest, VersionsWhoseStepsTheProgramLacksAreRefusedUntouched)
{
  // The rows of every kind of table the refused open could have touched.
  const char* Counts = "select (select count(*) from Users)||'/'||(select count(*) from Params)||'/'||"
                       "(select count(*) from Fields)||'/'||(select count(*) from PassEntries)||'/'||"
                       "(select count(*) from Categories)||'/'||(select count(*) from NoteTrees) from DBParams;";
  const QString Before = IsqlValue(FVault, Counts);
  for (int Version : {192, 88, 32})
  {
    SCOPED_TRACE(Version);
    Exec(QString("update DBParams set DBVersion=%1").arg(Version));
    FPrompt.Messages.clear();
    TDatabase Database;
    EXPECT_FALSE(Open(Database));
    EXPECT_EQ(FPrompt.Messages.join(" / ").toStdString(),
              QString("T3345 %1 12.1 %2").arg(Data::VersionText(Version), FVault).toStdString());
    EXPECT_TRUE(Copies().isEmpty());
    EXPECT_EQ(IsqlValue(FVault, "select DBVersion||'/'||DBSubVersion from DBParams;").toStdString(),
              QString("%1/%2").arg(Version).arg(Data::SchemaSubVersion).toStdString());
    EXPECT_EQ(IsqlValue(FVault, Counts), Before);
  }
}

TEST_F(SchemaUpgradeTest, OtherUsersUseACurrentVaultAtAnySubVersionButNoOlderOne)
{
  Exec("insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values "
       "(2,'ANNA',2,2,2,1);\nCOMMIT;\nGRANT ALL ON DBPARAMS TO ANNA;\nGRANT ALL ON PARAMVIEW TO ANNA;\n"
       "GRANT ALL ON FIELDEDITVIEW TO ANNA;\nGRANT SELECT ON FIELDFULLVIEW TO ANNA;\nGRANT ALL ON PARAM2VIEW TO ANNA;\n"
       "GRANT ALL ON PASSENTRYEDITVIEW TO ANNA");
  for (int SubVersion : {0, 1})
  {
    SCOPED_TRACE(SubVersion);
    Exec(QString("update DBParams set DBSubVersion=%1").arg(SubVersion));
    TDatabase Database;
    EXPECT_TRUE(Open(Database, "ANNA")) << FPrompt.Messages.join(" / ").toStdString();
    EXPECT_EQ(Database.UserID(), 2);
  }
  EXPECT_TRUE(Copies().isEmpty());
  Exec("update DBParams set DBVersion=192");
  FPrompt.Messages.clear();
  TDatabase Database;
  EXPECT_FALSE(Open(Database, "ANNA"));
  EXPECT_EQ(FPrompt.Messages.join(" / ").toStdString(), "T2607");
}

TEST_F(SchemaUpgradeTest, AVaultWhoseUsersTableIsOpenToAllIsClosedAtItsAdministratorsOpen)
{
  Exec("DROP VIEW CURRENTUSERVIEW;\nCOMMIT;\nGRANT SELECT ON USERS TO PUBLIC");
  const QString Rights = "select count(*) from rdb$user_privileges where rdb$user='PUBLIC' and rdb$relation_name=";
  ASSERT_EQ(IsqlValue(FVault, Rights + "'USERS';"), "1");
  {
    TDatabase Database;
    ASSERT_TRUE(Open(Database));
  }
  EXPECT_EQ(IsqlValue(FVault, Rights + "'USERS';"), "0");
  EXPECT_EQ(IsqlValue(FVault, Rights + "'CURRENTUSERVIEW';"), "1");
  EXPECT_TRUE(Copies().isEmpty());
}

// Indexes that only speed reads up: the series of repeating events, the passwords' last change.
TEST_F(SchemaUpgradeTest, AVaultWithoutAnIndexOfSpeedGetsItAtOpenWithoutANewVersion)
{
  const QString Count = "select count(*) from rdb$indices where rdb$index_name in ('TASKS_IDX7','PASSENTRIES_IDX3');";
  ASSERT_EQ(IsqlValue(FVault, Count), "2") << "a new vault has them";
  Exec("DROP INDEX TASKS_IDX7");
  Exec("DROP INDEX PASSENTRIES_IDX3");
  {
    TDatabase Database;
    ASSERT_TRUE(Open(Database));
  }
  EXPECT_EQ(IsqlValue(FVault, Count), "2");
  EXPECT_EQ(IsqlValue(FVault, "select DBVersion||'/'||DBSubVersion from DBParams;").toStdString(),
            "193/" + std::to_string(Data::SchemaSubVersion));
  EXPECT_TRUE(Copies().isEmpty()) << "adding an index is no schema step";
}

// The record of transactions that changed which entries a list shows, kept by a trigger on the
// entries: an older vault gets both at open and keeps its entries; an open that no other
// connection shares empties the record, one beside another connection leaves it.
TEST_F(SchemaUpgradeTest, AVaultWithoutTheRecordOfEntrySetChangesGetsItAtOpenAndKeepsItsEntries)
{
  const QString Kept = "select (select count(*) from rdb$triggers where rdb$trigger_name='PASSENTRIES_AIUD9')||'/'||"
                       "(select count(*) from rdb$relations where rdb$relation_name='PASSENTRYSETCHANGES') "
                       "from rdb$database;";
  ASSERT_EQ(IsqlValue(FVault, Kept), "1/1") << "a new vault has them";
  Exec("insert into PassEntries (idPassEntry,LastChanged,ReadAccess,WriteAccess,Status) values "
       "(101,current_timestamp,-1,-1,0);\n"
       "insert into PassEntries (idPassEntry,LastChanged,ReadAccess,WriteAccess,Status) values "
       "(102,current_timestamp,-1,-1,0);\nCOMMIT;\n"
       "DROP TRIGGER PASSENTRIES_AIUD9;\nCOMMIT;\nDROP TABLE PASSENTRYSETCHANGES;\nCOMMIT;\n");
  ASSERT_EQ(IsqlValue(FVault, Kept), "0/0");
  const QString Record = "select count(*) from PassEntrySetChanges";
  {
    TDatabase Database;
    ASSERT_TRUE(Open(Database));
    EXPECT_EQ(Database.ReadFieldAsInteger("select count(*) from PassEntries where idPassEntry in (101,102)"), 2);
    // The trigger is at work: a deletion, and a move to the trash, each a transaction of its own.
    Database.ExecWriteSQL(1, "delete from PassEntries where idPassEntry=101", false);
    Database.ExecWriteSQL(1, "update PassEntries set Status=1 where idPassEntry=102", false);
    EXPECT_EQ(Database.ReadFieldAsInteger(Record), 2);
  }
  EXPECT_EQ(IsqlValue(FVault, Kept), "1/1");
  EXPECT_EQ(IsqlValue(FVault, "select DBVersion||'/'||DBSubVersion from DBParams;").toStdString(),
            "193/" + std::to_string(Data::SchemaSubVersion));
  EXPECT_TRUE(Copies().isEmpty()) << "adding the record is no schema step";

  {
    TDB Other;
    OpenVault(Other, FVault);
    TDatabase Database;
    ASSERT_TRUE(Open(Database));
    EXPECT_EQ(Database.ReadFieldAsInteger(Record), 2) << "another connection may be counting";
    Other.Close();
  }
  {
    TDatabase Database;
    ASSERT_TRUE(Open(Database));
    EXPECT_EQ(Database.ReadFieldAsInteger(Record), 0);
  }
}

// A vault that lacks every piece the open adds without a new version gets them all at one open:
// what is missing is looked up before the first of them is added.
TEST_F(SchemaUpgradeTest, AVaultLackingEveryPieceOfTheOpenGetsThemAllAtOnce)
{
  const QString Pieces =
    "select (select count(*) from rdb$user_privileges where rdb$user='PUBLIC' and rdb$relation_name='USERS')||'/'||"
    "(select count(*) from rdb$relations where rdb$relation_name='CURRENTUSERVIEW')||'/'||"
    "(select count(*) from rdb$indices where rdb$index_name in ('TASKS_IDX7','PASSENTRIES_IDX3'))||'/'||"
    "(select count(*) from rdb$triggers where rdb$trigger_name='PASSENTRIES_AIUD9')||'/'||"
    "(select count(*) from rdb$relations where rdb$relation_name='PASSENTRYSETCHANGES') from rdb$database;";
  ASSERT_EQ(IsqlValue(FVault, Pieces).toStdString(), "0/1/2/1/1") << "a new vault has them";
  Exec("DROP VIEW CURRENTUSERVIEW;\nCOMMIT;\nGRANT SELECT ON USERS TO PUBLIC;\nCOMMIT;\n"
       "DROP INDEX TASKS_IDX7;\nDROP INDEX PASSENTRIES_IDX3;\nCOMMIT;\n"
       "DROP TRIGGER PASSENTRIES_AIUD9;\nCOMMIT;\nDROP TABLE PASSENTRYSETCHANGES;\nCOMMIT;\n");
  ASSERT_EQ(IsqlValue(FVault, Pieces).toStdString(), "1/0/0/0/0");
  for (int Open = 1; Open <= 2; ++Open)
  {
    TDatabase Database;
    ASSERT_TRUE(this->Open(Database)) << "open " << Open;
    Database.Close();
    EXPECT_EQ(IsqlValue(FVault, Pieces).toStdString(), "0/1/2/1/1") << "after open " << Open;
  }
  EXPECT_EQ(IsqlValue(FVault, "select DBVersion||'/'||DBSubVersion from DBParams;").toStdString(),
            "193/" + std::to_string(Data::SchemaSubVersion));
  EXPECT_TRUE(Copies().isEmpty());
}

// The mail model above the database installs the rebuild of messages; an upgrade without one
// installed fails instead of leaving the messages unindexed.
TEST(SchemaUpgradeHooks, TheMessageRebuildRunsOnlyWhenInstalled)
{
  TDB DB;
  Data::SetUpdateMessages(nullptr);
  EXPECT_THROW(Data::RunUpdateMessages(DB), Exception);
  TDB* Rebuilt = nullptr;
  Data::SetUpdateMessages([&Rebuilt](TDB& Given) { Rebuilt = &Given; });
  Data::RunUpdateMessages(DB);
  EXPECT_EQ(Rebuilt, &DB);
  Data::SetUpdateMessages(nullptr);
}

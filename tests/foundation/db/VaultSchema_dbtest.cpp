/*
 * Checks new vaults from outside, by running SQL through isql-fb and validating files with gfix:
 * what a new vault contains, how it is created, and how its triggers treat history, group trees
 * and access rights. Each test works on its own copy of a new vault, and Exec commits every batch
 * so that the next tool run, a separate connection, can see it. Most expectations are whole query
 * results flattened to one string, with a space between columns and " | " between rows. Statements
 * run as SYSDBA unless a test names another user, and that choice decides which access masks
 * apply.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "FirebirdTools.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"

using namespace ZelkTest;

// A vault made by TDatabase::CreateDatabase, seen through isql-fb: the schema's tables, stock
// rows and trigger behaviour in plain SQL, with no code of ours between the test and the engine.
namespace
{
// The order is free, since the test sorts the list before comparing. The comparison is for
// equality, so a table added to or dropped from the schema has to be changed here too.
const QStringList ExpectedTables = {
  "ACCOUNTS", "ACCOUNTUSERDATA", "ANCHORS", "ASSIGNEES", "ATTACHMENTS", "CALENDARS", "CALENDARUSERDATA",
  "CATEGORIES", "CONNECTIONS", "CONTACTFIELDS", "CONTACTFIELDUSERDATA", "CONTACTS", "DBPARAMS", "FIELDS",
  "GROUPS", "GROUPUSERDATA", "HISTCONTACTS", "HISTGROUPS", "HISTNOTES", "HISTNOTETABS", "HISTPASSENTRIES",
  "HISTTASKS", "HISTTODOS", "INDICES", "LINKS", "MAILACCOUNTS", "MAILFOLDERS", "MAILICONS", "MAILIDENTITIES",
  "MAILSMTPSERVERS", "MESSAGES", "MESSAGESTRANS", "MESSAGEEMAILS", "MAILRULES", "MAILRULECONDITIONS",
  "MAILRULEACTIONS", "NOTES", "NOTEUSERDATA", "NOTETABS", "NOTETABUSERDATA", "NOTETREES", "NOTETREEUSERDATA",
  "NOTEICONS", "PARAMS", "PARAMS2", "PARTICIPANTS", "PASSENTRYFIELDS", "PASSENTRYFIELDUSERDATA", "PASSENTRIES",
  "PASSENTRYSETCHANGES", "PASSENTRYUSERDATA", "PASSGROUPS", "PASSGROUPUSERDATA", "PGPKEYS", "REMINDERS",
  "REMINDERUSERDATA",
  "REPEATINFO", "RECEIVEDMESSAGES", "SYNCINFO", "TAGCOLORS", "TASKFIELDS", "TASKFIELDUSERDATA", "TASKS",
  "TASKUSERDATA", "TEMPLATES", "THREADS", "TODOS", "TODOUSERDATA", "TODOLISTS", "TODOLISTUSERDATA", "USERS",
  "VIEWPARAMS"};

// A second server account with its own row: read and write mask 2, no full access, and the
// rights on the objects these tests touch.
const char* const SecondUserSQL = R"(
insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,UserActive) values ('USER2',2,2,2,0,1);
insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,UserActive) values ('USER3',4,4,0,0,1);
grant all on PassEntryEditView to USER2; grant all on PassEntryEditView to USER3;
grant all on PassGroupEditView to USER2; grant all on PassEntryUserDataView to USER2;
grant all on HistPassEntryView to USER2; grant all on TrashView to USER2;
grant select on PassEntryFullView to USER2;
commit;
)";

// The fixture is built anew for each test, so rows and users written by one test are not there in
// the next, and fixed ids such as 1 or 7 can be reused.
class VaultSchemaTest : public ::testing::Test
{
protected:
  void SetUp() override { FVault = CopyOfNewVault(FDir.File("vault.zelk")); }

  // Runs statements that must succeed.
  void Exec(const QString& Statements, const QString& User = "SYSDBA")
  {
    const TToolRun Run = Isql(FVault, Statements + "\ncommit;\n", User);
    // A failed ASSERT leaves only this helper, not the calling test: the test's later checks still
    // run and may fail as a consequence, so the first failure reported is the one to read.
    ASSERT_EQ(Run.ExitCode, 0) << Run.Output.toStdString();
  }
  std::string Value(const QString& Query, const QString& User = "SYSDBA")
  {
    return IsqlValue(FVault, Query, User).toStdString();
  }
  // The rows of a query joined with " | ", which reads well in a failure message.
  std::string Rows(const QString& Query, const QString& User = "SYSDBA")
  {
    return IsqlRows(FVault, Query, User).join(" | ").toStdString();
  }

  TempDir FDir;
  QString FVault;
};

TEST_F(VaultSchemaTest, CreatesEveryTableViewAndTriggerOnASoundFile)
{
  // The catalogue query returns every table that is not a system one, so an unexpected extra table
  // fails as surely as a missing one. The views are looked up by name instead, and others may
  // exist beside them. A view is told from a table by its rdb$view_blr, which is null for a table.
  QStringList Expected = ExpectedTables;
  Expected.sort();
  EXPECT_EQ(Rows("select rdb$relation_name from rdb$relations where rdb$system_flag=0 and rdb$view_blr is null "
                 "order by 1;"),
            Expected.join(" | ").toStdString());
  for (const char* View : {"PASSENTRYEDITVIEW", "PASSENTRYFULLVIEW", "PASSGROUPFULLVIEW", "PASSENTRYFIELDFULLVIEW",
                           "FIELDFULLVIEW", "ATTACHMENTFULLVIEW", "TRASHVIEW", "REMINDERFULLVIEW", "PARAMVIEW"})
    EXPECT_EQ(Value(QString("select count(*) from rdb$relations where rdb$relation_name='%1' and rdb$view_blr is not null;").arg(View)), "1")
      << View;
  EXPECT_EQ(Value("select count(*) from rdb$triggers where rdb$trigger_name in ('DB_CONNECT0','DB_DISCONNECT0');"), "2");
  const TToolRun Gfix = ValidateWithGfix(FVault);
  EXPECT_EQ(Gfix.ExitCode, 0);
  EXPECT_EQ(Gfix.Output.trimmed(), "");
}

// Leaves two new vaults in the build tree for anyone to inspect with isql-fb and gfix: a plain
// one and one with the master password "correct horse" under cipher choice 0.
TEST_F(VaultSchemaTest, LeavesNewVaultsToInspect)
{
  const QString Plain = ArtifactPath("created.zelk");
  const QString Encrypted = ArtifactPath("created-encrypted.zelk");
  for (const QString& Path : {Plain, Encrypted})
  {
    // The files stay in the build tree between runs, and CreateDatabase throws when its target
    // exists, so the last run's file has to go first.
    QFile::remove(Path);
    TDatabase Database;
    Database.CreateDatabase(Path);
  }
  SetMasterPassword(Encrypted, "correct horse", 0);
  EXPECT_EQ(IsqlValue(Plain, "select count(*) from PassEntryFields;").toStdString(), "4");
  // isql-fb sees the stored bytes: the entry's values are not plain text.
  EXPECT_EQ(IsqlValue(Encrypted, "select count(*) from PassEntries where FieldsData='000003210005hello';").toStdString(), "0");
  // The key is unknown to isql-fb, so the row is found by its length: 000003210005 is 12
  // characters and hello is 5, which makes 17. The check holds because the stored value is as long
  // as the plain one.
  EXPECT_EQ(IsqlValue(Encrypted, "select count(*) from PassEntries where char_length(FieldsData)=17;").toStdString(), "1");
  EXPECT_EQ(ValidateWithGfix(Encrypted).Output.trimmed().toStdString(), "");
}

TEST_F(VaultSchemaTest, ANewVaultIsTheScriptsVaultCopiedFromTheTemplateWithAnIdOfItsOwn)
{
  // The build places the template beside the test program; without it every vault would come
  // from the script and this test would compare the script with itself.
  ASSERT_TRUE(QFileInfo(TDatabase::VaultTemplateFile()).isFile()) << TDatabase::VaultTemplateFile().toStdString();
  // Scripted is the reference the two template copies are measured against. Two copies are needed
  // because one alone could not show that the template's ID is replaced each time.
  const QString Scripted = FDir.File("scripted.zelk");
  const QString First = FDir.File("first.zelk");
  const QString Second = FDir.File("second.zelk");
  {
    TDatabase Database;
    Database.CreateDatabase(Scripted, QString());
    Database.CreateDatabase(First);
    Database.CreateDatabase(Second);
  }
  const std::string Expected = IsqlMetadata(Scripted).toStdString();
  // Without this check two failed extracts, both empty, would compare as equal.
  EXPECT_NE(Expected.find("CREATE TABLE PASSENTRIES"), std::string::npos) << Expected;
  EXPECT_EQ(IsqlMetadata(First).toStdString(), Expected);
  const auto Id = [](const QString& Vault) { return IsqlValue(Vault, "select ID from DBParams;").toStdString(); };
  // A plain file copy would carry the template's ID into every vault. The first comparison sets a
  // copy against the scripted vault, and the second fails if two copies share an ID.
  EXPECT_NE(Id(First), Id(Scripted));
  EXPECT_NE(Id(First), Id(Second));
  EXPECT_NE(Id(First), "0");
  EXPECT_EQ(IsqlValue(First, "select count(*) from NoteIcons;").toStdString(), "73");
  // Its owner's alone, as a vault the script made.
  const QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // The mask covers all group and other bits and the owner's read and write. The result equals the
  // two owner bits only when both of those are set and none of the others is; the owner's execute
  // bit is left out of the comparison.
  EXPECT_EQ(QFileInfo(First).permissions() & (Others | QFileDevice::ReadOwner | QFileDevice::WriteOwner),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(ValidateWithGfix(First).Output.trimmed().toStdString(), "");
  // A copy's forced writes are on, as the script's vault leaves them.
  EXPECT_EQ(IsqlValue(First, "select MON$FORCED_WRITES from MON$DATABASE;").toStdString(), "1");
}

TEST_F(VaultSchemaTest, ATemplateTheEngineRefusesLeavesTheNewVaultToTheScript)
{
  const QString Damaged = FDir.File("damaged.template");
  {
    QFile File(Damaged);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The file exists and can be read and copied but is no database, so the refusal comes from the
    // engine and not from a missing template.
    File.write(QByteArray(8192, 'x'));
  }
  const QString Vault = FDir.File("vault-from-script.zelk");
  {
    TDatabase Database;
    Database.CreateDatabase(Vault, Damaged);
  }
  // The 73 icon rows are stock data, so their count shows that the script ran on past creating the
  // tables, and gfix shows that the failed attempt left no harm in the file.
  EXPECT_EQ(IsqlValue(Vault, "select count(*) from NoteIcons;").toStdString(), "73");
  EXPECT_EQ(ValidateWithGfix(Vault).Output.trimmed().toStdString(), "");
}

TEST_F(VaultSchemaTest, ANewVaultIsNeverWrittenOverAnExistingFile)
{
  const QString Existing = FDir.File("existing.zelk");
  {
    QFile File(Existing);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("someone's file");
  }
  TDatabase Database;
  EXPECT_ANY_THROW(Database.CreateDatabase(Existing));
  // The exception alone would not prove the point, since a create that emptied the file before
  // failing would throw as well. The content is therefore read back.
  QFile File(Existing);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), QByteArray("someone's file"));
}

TEST_F(VaultSchemaTest, WritesTheStockRows)
{
  struct Case
  {
    const char* Query;
    const char* Expected;
  };
  // The strings pin both values and order. In the Fields cases the rows come by FieldIndex, so
  // "892 1 28 | 891 0 28" means that column 892 stands first, visible and 28 wide, followed by the
  // hidden column 891. A null name is shown as "-" by coalesce, which keeps the number of columns
  // in the text constant. The ID differs from vault to vault, so only its sign is compared.
  const Case Cases[] = {
    {"select DBVersion, DBSubVersion, coalesce(PasswordHash,0), sign(ID) from DBParams;", "193 6 0 1"},
    {"select idUser, Name, UserMask, ReadAccessMask, WriteAccessMask, FullAccess, EditCategory, EditContField, "
     "EditNoteIcon, UserActive from Users;",
     "1 SYSDBA 1 1 1 1 1 1 1 1"},
    {"select idAccount from Accounts;", "1"},
    {"select idCategory, CategoryIndex, Color, coalesce(Name,'-') from Categories order by CategoryIndex;",
     "1 0 8688895 - | 2 1 15178884 - | 3 2 6545061 - | 4 3 14084071 - | 5 4 7583231 - | 6 5 16248708 - | "
     "7 6 8703702 - | 8 7 15051605 - | 9 8 13029029 - | 10 9 7596031 - | 11 10 16229830 -"},
    {"select idField, Enabled, coalesce(Name,'-'), FieldType, DefFieldIndex from PassEntryFields order by idField;",
     "801 1 - 0 0 | 802 1 - 0 1 | 803 1 - 1 2 | 805 1 - 0 3"},
    {"select count(*) from ContactFields;", "72"},
    {"select count(*), min(idNoteIcon), max(idNoteIcon) from NoteIcons;", "73 0 72"},
    {"select idField, Visible, Width from Fields where idUser=-1 and idTable=8 and idParent=0 order by FieldIndex;",
     "892 1 28 | 891 0 28 | 801 1 120 | 802 1 120 | 803 1 120 | 805 1 120 | 890 0 120 | 893 0 110 | "
     "894 0 110 | 899 1 400 | 895 0 120"},
    {"select idField, Visible, Width from Fields where idUser=-1 and idTable=4 and idParent=0 order by FieldIndex;",
     "401 1 28 | 405 1 400 | 404 1 110 | 406 1 120 | 403 0 110 | 402 0 110 | 407 0 28"},
    {"select idField, Visible, Width from Fields where idUser=-1 and idTable=10 and idParent=0 order by FieldIndex;",
     "1001 1 28 | 1002 1 220 | 1003 1 100 | 1004 1 120 | 1005 1 90 | 1006 0 28"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Rows(C.Query), C.Expected) << C.Query;
}

// The lists with columns have a default layout each; the group trees (6 and 9) show no columns
// and have none, nor do lists that no view reads.
TEST_F(VaultSchemaTest, EveryListWithColumnsHasADefaultLayout)
{
  // The grouped query below does not filter on idParent, so this check must hold for its counts to
  // mean one layout per list. There "4 7 0 0 1" reads: list 4 has 7 columns, 7-1 minus the highest
  // position 6 is 0, the lowest position is 0, and the highest Visible is 1. The last query relies
  // on integer division: 801/100 is 8 and 1006/100 is 10, while the contact list's ids below 100
  // give 0 and need the exception.
  EXPECT_EQ(Value("select count(*) from Fields where idUser=-1 and idParent<>0;"), "0");
  // Each layout fills the positions 0 to n-1 and shows a column.
  EXPECT_EQ(Rows("select idTable, count(*), count(*)-1-max(FieldIndex), min(FieldIndex), max(Visible) from Fields "
                 "where idUser=-1 group by idTable order by idTable;"),
            "1 39 0 0 1 | 2 20 0 0 1 | 3 24 0 0 1 | 4 7 0 0 1 | 5 5 0 0 1 | 7 17 0 0 1 | 8 11 0 0 1 | "
            "10 6 0 0 1 | 12 3 0 0 1");
  // A column id names its list: the contact list's ids lie below 100, every other list's in its
  // own hundred.
  EXPECT_EQ(Value("select count(*) from Fields where idUser=-1 and idField/100<>idTable "
                  "and not (idTable=1 and idField<100);"),
            "0");
}

TEST_F(VaultSchemaTest, GeneratorsNumberHistoryRowsAndUsersWithoutAnId)
{
  // Neither insert names its own key column. The history table is empty in a new vault and so
  // starts at 1, while user 1 is the stock SYSDBA row, so the next user becomes 2.
  Exec("insert into HistPassEntries (idPassEntry,ReadAccess,WriteAccess,idEditor) values (5,-1,-1,1);"
       "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask) values ('SECOND',2,2,2);");
  EXPECT_EQ(Value("select idHistory from HistPassEntries;"), "1");
  EXPECT_EQ(Value("select idUser from Users where Name='SECOND';"), "2");
}

TEST_F(VaultSchemaTest, ChangingAnEntryKeepsItsOldValuesAsHistory)
{
  // An access value of -1 has every bit set, so it matches any mask other than 0.
  Exec("insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject,IconIndex) values (7,-1,-1,'old',3);");
  Exec("update PassEntryEditView set Subject='new' where idPassEntry=7;");
  // One row after an insert and an update shows that the insert itself leaves no history. It
  // reads: entry 7, the old subject, icon 3, and editor 1, which is the idUser of SYSDBA.
  EXPECT_EQ(Rows("select idPassEntry, Subject, IconIndex, idEditor from HistPassEntries;"), "7 old 3 1");

  // Columns the history does not keep and the user's own settings leave no history row.
  Exec("update PassEntryEditView set LastUsed=current_timestamp where idPassEntry=7;"
       "insert into PassEntryUserDataView (idPassEntry,SelPage) values (7,2);");
  // The count is still 1, so neither the LastUsed update nor the settings row added to the
  // history.
  EXPECT_EQ(Value("select count(*) from HistPassEntries;"), "1");
  EXPECT_EQ(Value("select SelPage from PassEntryFullView where idPassEntry=7;"), "2");

  // Deleting the entry takes its history and per-user rows along.
  Exec("delete from PassEntryEditView where idPassEntry=7;");
  EXPECT_EQ(Value("select count(*) from HistPassEntries;"), "0");
  EXPECT_EQ(Value("select count(*) from PassEntryUserData;"), "0");
}

TEST_F(VaultSchemaTest, AGroupNeverBecomesItsOwnAncestor)
{
  // Groups 1, 2 and 3 form a chain, each under the one before. Group 4 names itself as parent and
  // group 5 one that does not exist, so the insert path is tested along with the update path.
  Exec("insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (1,0,-1,-1,'A');"
       "insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (2,1,-1,-1,'B');"
       "insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (3,2,-1,-1,'C');"
       "insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (4,4,-1,-1,'D');"
       "insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (5,99,-1,-1,'E');");
  // The first argument is the group, the second the ancestor looked for. A group counts as its own
  // ancestor here, which lets one test refuse both itself and a descendant as parent; group 3
  // reaches 1 by way of 2, but 1 does not reach 3. SelectSubPassGroups, in contrast, leaves the
  // starting group out.
  EXPECT_EQ(Value("select HasParent from PassGroupHasParent(2,2);"), "1");
  EXPECT_EQ(Value("select HasParent from PassGroupHasParent(3,1);"), "1");
  EXPECT_EQ(Value("select HasParent from PassGroupHasParent(1,3);"), "0");
  EXPECT_EQ(Rows("select IdItem from SelectSubPassGroups(1);"), "2 | 3");

  // Group 3 lies under 2 and 2 under 1, so giving 1 the parent 3 would close a ring. Group 3
  // itself is not touched and keeps its parent 2.
  Exec("update PassGroupEditView set idParent=3 where idPassGroup=1;"   // under its own grandchild
       "update PassGroupEditView set idParent=2 where idPassGroup=2;"); // under itself
  // Each parent that would close a cycle became 0, as did the unknown parent 99.
  EXPECT_EQ(Rows("select idPassGroup, idParent from PassGroups order by idPassGroup;"),
            "1 0 | 2 0 | 3 2 | 4 0 | 5 0");
}

TEST_F(VaultSchemaTest, AUserSeesWhatTheReadMaskAllows)
{
  Exec(SecondUserSQL);
  Exec("insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (1,3,1,'shares bit 2');"
       "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (2,4,1,'bit 3 only');"
       "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (3,-1,1,'everyone');"
       "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Status,Subject) values (4,-1,1,1,'trash');");
  Exec("insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (5,0,0,'private');", "USER2");

  // USER2 reads with mask 2. Entry 1 passes because 3 and 2 share bit 2, entry 2 fails because 4
  // and 2 share none, and entry 3 passes with all bits set. Entry 4 would pass by its mask too,
  // but its Status of 1 keeps it out. Entry 5 has ReadAccess 0, which matches no mask, and shows
  // because USER2 wrote it.
  EXPECT_EQ(Rows("select idPassEntry from PassEntryEditView order by 1;", "USER2"), "1 | 3 | 5");
  // User 1 has full access and sees every row, the other user's private one too.
  EXPECT_EQ(Rows("select idPassEntry from PassEntryEditView order by 1;"), "1 | 2 | 3 | 4 | 5");
  // History rows follow the same rule; each carries the editor who made the change.
  Exec("update PassEntryEditView set Subject='x' where idPassEntry=2;");
  // Both updates leave a history row, but the one of entry 2 carries ReadAccess 4 and stays hidden
  // from USER2.
  Exec("update PassEntryEditView set Subject='x' where idPassEntry=5;", "USER2");
  EXPECT_EQ(Rows("select idPassEntry from HistPassEntryView order by 1;", "USER2"), "5");
}

TEST_F(VaultSchemaTest, EditCheckRefusesChangesWithoutWriteRights)
{
  Exec(SecondUserSQL);
  Exec("insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (1,-1,1,'bit 1');"
       "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (2,-1,-1,'everyone');"
       "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (3,-1,3,'bits 1 and 2');");
  Exec("insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values (4,-1,0,'of USER3');", "USER3");
  struct Case
  {
    const char* User;
    const char* Statement;
    bool Refused;
  };
  // USER2 writes with mask 2: entry 1 has WriteAccess 1 and shares no bit with it, entry 2 has all
  // bits, and entry 3 has 3, which contains bit 2. SYSDBA has full access, so even the WriteAccess
  // 0 of entry 4 does not stop it.
  const Case Cases[] = {
    {"USER2", "update PassEntryEditView set Subject='y' where idPassEntry=1;", true},
    {"USER2", "delete from PassEntryEditView where idPassEntry=1;", true},
    {"USER2", "update PassEntryEditView set Subject='y' where idPassEntry=2;", false},
    {"USER2", "update PassEntryEditView set Subject='y' where idPassEntry=3;", false},
    // A write mask of 0 allows nothing, not even on the user's own entry.
    {"USER3", "update PassEntryEditView set Subject='y' where idPassEntry=4;", true},
    {"SYSDBA", "update PassEntryEditView set Subject='z' where idPassEntry=4;", false},
  };
  for (const Case& C : Cases)
  {
    // Isql is called directly because Exec would fail the test on a statement that is meant to be
    // refused. The refusal is recognised by the text NORIGHTS in the tool's output.
    const TToolRun Run = Isql(FVault, QString(C.Statement) + "\ncommit;\n", C.User);
    EXPECT_EQ(Run.Output.contains("NORIGHTS"), C.Refused) << C.User << ": " << C.Statement << "\n"
                                                          << Run.Output.toStdString();
  }
}

TEST_F(VaultSchemaTest, MakingAGroupPrivateMovesOtherUsersPrivateSubgroupsToTheTrash)
{
  Exec(SecondUserSQL);
  Exec("insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (10,0,-1,-1,'parent');"
       "insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (12,10,-1,-1,'shared');");
  // Group 11 has to be inserted by USER2, since it is the editor recorded on the row that makes
  // the private group that user's own.
  Exec("insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (11,10,0,2,'private');",
       "USER2");
  Exec("update PassGroupEditView set ReadAccess=0 where idPassGroup=10;");
  // The columns are id, parent, Status, ReadAccess and editor. Group 11 loses its parent and gets
  // Status 1, because its owner could no longer reach it below a group private to user 1. Group 12
  // belongs to user 1 and stays in place, with its ReadAccess narrowed from -1 to 0.
  EXPECT_EQ(Rows("select idPassGroup, idParent, Status, ReadAccess, idEditor from PassGroups order by 1;"),
            "10 0 0 0 1 | 11 0 1 0 2 | 12 10 0 0 1");
  // The moved group stays its owner's and shows in that owner's trash.
  EXPECT_EQ(Rows("select ItemType, idItem from TrashView;", "USER2"), "11 11");
}

TEST_F(VaultSchemaTest, ReadAccessOfAGroupWidensItsParentAndNarrowsItsChildren)
{
  Exec("insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (20,0,1,-1,'parent');"
       "insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (21,20,1,-1,'child');"
       "insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject) values (22,21,1,-1,'grandchild');");
  // The parent takes on the new bits, 1 or 3 giving 3, so whoever reads the child can also reach
  // it. The grandchild keeps only what it shares with its parent, 1 and 3 giving 1.
  Exec("update PassGroupEditView set ReadAccess=3 where idPassGroup=21;");
  EXPECT_EQ(Rows("select idPassGroup, ReadAccess from PassGroups order by 1;"), "20 3 | 21 3 | 22 1");
  // Narrowing does not travel upwards: the parent already holds bit 2 and stays at 3. The
  // grandchild had only bit 1, and 1 and 2 share nothing, so it ends at 0.
  Exec("update PassGroupEditView set ReadAccess=2 where idPassGroup=21;");
  EXPECT_EQ(Rows("select idPassGroup, ReadAccess from PassGroups order by 1;"), "20 3 | 21 2 | 22 0");
}
}

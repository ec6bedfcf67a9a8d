#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <csignal>
#include <unistd.h>
#include <map>

#include "FirebirdTools.h"
#include "ScopedCodePage.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "platform/firebird/FbClient.h"

using namespace ZelkTest;

namespace
{
// Cancels the operation once it has advanced CancelAtStep steps (0: never).
struct TCancellingStatus : IStatusDisplay
{
  TCancellingStatus() { SetStatusDisplay(this); }
  ~TCancellingStatus() override { SetStatusDisplay(nullptr); }
  void ShowText(const QString&, const QString& Text, bool) override { Shown << Text; }
  void NextStep() override
  {
    ++Steps;
    if (KillAtStep > 0 && Steps >= KillAtStep)
      ::kill(::getpid(), SIGKILL);
  }
  void Progress(int, int) override {}
  bool Cancelled() override { return CancelAtStep > 0 && Steps >= CancelAtStep; }
  QStringList Shown;
  int Steps = 0;
  int CancelAtStep = 0;
  int KillAtStep = 0;  // the process dies there, as in a power cut (0: never)
};

struct TColumn
{
  QString Name;
  int Type;    // the engine's field type: 7, 8, 16 integers, 35 time stamp, 14/37 text, 261 blob
  int Length;  // bytes of a text column
};
using TSchema = std::map<QString, std::vector<TColumn>>;

bool IsEncryptable(int Type)
{
  return Type == 14 || Type == 37 || Type == 261;
}

// Every table of the vault with its columns, read from the engine's own catalogue, leaving out
// the tables the program writes plain.
TSchema ReadSchema(TDB& DB)
{
  TSchema Schema;
  TSQL& SQL = DB.ExecReadSQL(
    "select trim(r.rdb$relation_name),trim(rf.rdb$field_name),f.rdb$field_type,f.rdb$field_length "
    "from rdb$relations r join rdb$relation_fields rf on rf.rdb$relation_name=r.rdb$relation_name "
    "join rdb$fields f on f.rdb$field_name=rf.rdb$field_source where coalesce(r.rdb$system_flag,0)=0 and "
    "r.rdb$view_blr is null and r.rdb$relation_name not in ('USERS','DBPARAMS','CONNECTIONS') "
    "order by 1,rf.rdb$field_position /*$NoCr*/");
  for (; !SQL.Eof(); SQL.Next())
    Schema[SQL.Fields(0).AsString()].push_back(
      {SQL.Fields(1).AsString(), SQL.Fields(2).AsInteger(), SQL.Fields(3).AsInteger()});
  SQL.Close();
  for (auto It = Schema.begin(); It != Schema.end();)
  {
    const bool Encrypted =
      std::any_of(It->second.begin(), It->second.end(), [](const TColumn& C) { return IsEncryptable(C.Type); });
    It = Encrypted ? std::next(It) : Schema.erase(It);
  }
  return Schema;
}

// Two rows in every table that holds encrypted columns, every column filled, and a second
// user's parameter with the same name as the first user's.
void FillEveryTable(TDB& DB)
{
  const TSchema Schema = ReadSchema(DB);
  // The insert triggers check parents and fill columns in: the rows go in as written.
  QStringList InsertTriggers;
  {
    TSQL& SQL = DB.ExecReadSQL("select trim(rdb$trigger_name) from rdb$triggers where rdb$trigger_type in (1,2) and "
                               "coalesce(rdb$system_flag,0)=0 and coalesce(rdb$trigger_inactive,0)=0");
    for (; !SQL.Eof(); SQL.Next())
      InsertTriggers << SQL.Fields(0).AsString();
    SQL.Close();
  }
  const auto SwitchTriggers = [&](const char* State) {
    QString Script;
    for (const QString& Trigger : InsertTriggers)
      Script += "ALTER TRIGGER " + Trigger + " " + State + ";\n";
    DB.FreeReadSQLs();
    DB.FreeWriteSQLs();
    DB.ExecSQLStrings(1, Script, false);
  };
  SwitchTriggers("INACTIVE");
  DB.StartTransaction(1);
  for (const auto& [Table, Columns] : Schema)
    for (int Row = 1; Row <= 2; ++Row)
    {
      QStringList Names, Places;
      for (const TColumn& Column : Columns)
      {
        Names << Column.Name;
        Places << ":P" + QString::number(Places.size());
      }
      TSQL& Insert =
        DB.PrepareWriteSQL(1, "insert into " + Table + " (" + Names.join(',') + ") values(" + Places.join(',') + ")");
      for (int I = 0; I < static_cast<int>(Columns.size()); ++I)
      {
        const TColumn& Column = Columns[I];
        if (IsEncryptable(Column.Type))
        {
          QByteArray Value = QString("%1%2 %3 é").arg(Row).arg(Table, Column.Name).toUtf8();
          // Packed field values begin with a field id and a length: an open checks them.
          if (Column.Name == "FIELDSDATA")
            Value = "00000321000" + QByteArray::number(Row) + Value;
          if (Column.Type != 261)
            Value = Value.left(Column.Length);
          Insert.Params(I).SetAsBytes(Value);
        }
        else if (Column.Type == 35)
          SetAsDateTime(Insert.Params(I), TDateTime(45000.5 + Row));
        else
          Insert.Params(I).SetAsInt64(7000 + Row);  // apart from the new vault's own rows
      }
      Insert.ExecQuery();
    }
  // The second user's parameter of the same name: written as user 1 under another parent,
  // then handed over.
  TSQL& Second = DB.PrepareWriteSQL(1, "insert into Params2 (idUser,idParent,Name,Text) values(7001,99,:P0,:P1)");
  Second.Params(0).SetAsBytes(QString("1PARAMS2 NAME é").toUtf8().left(20));
  Second.Params(1).SetAsString("second user's value");
  Second.ExecQuery();
  DB.ExecWriteSQL(1, "update Params2 set idUser=2,idParent=7001 where idParent=99", true);
  DB.CommitTransaction(1);
  SwitchTriggers("ACTIVE");
}

// Every encrypted column of every row, as read through DB (raw bytes when DB has no
// password), one sorted text line per row and table.
std::map<QString, QStringList> Dump(TDB& DB)
{
  std::map<QString, QStringList> Result;
  for (const auto& [Table, Columns] : ReadSchema(DB))
  {
    QStringList Names;
    for (const TColumn& Column : Columns)
      if (IsEncryptable(Column.Type))
        Names << Column.Name;
    TSQL& SQL = DB.ExecReadSQL("select " + Names.join(',') + " from " + Table);
    QStringList& Rows = Result[Table];
    for (; !SQL.Eof(); SQL.Next())
    {
      QStringList Values;
      for (int I = 0; I < SQL.FieldCount(); ++I)
        Values << (SQL.Fields(I).IsNull() ? QString("NULL") : QString::fromLatin1(SQL.Fields(I).AsBytes().toHex()));
      Rows << Values.join('|');
    }
    SQL.Close();
    Rows.sort();
  }
  return Result;
}

using TDump = std::map<QString, QStringList>;

// The tables whose rows differ between two dumps (a short failure message for large dumps).
QStringList Differing(const TDump& A, const TDump& B)
{
  QStringList Tables;
  for (const auto& [Table, Rows] : A)
    if (!B.count(Table) || B.at(Table) != Rows)
      Tables << Table;
  for (const auto& [Table, Rows] : B)
    if (!A.count(Table))
      Tables << Table;
  return Tables;
}

std::map<QString, QStringList> DumpOf(const QString& Vault, const QString& Password = {}, int CryptoAlg = 0)
{
  TDB DB;
  OpenVault(DB, Vault);
  if (!Password.isEmpty())
    DB.SetPassword(Fb::ToAnsi(Password), CryptoAlg);
  auto Result = Dump(DB);
  DB.Close();
  return Result;
}

class PasswordChangeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FVault = CopyOfNewVault(FDir.File("vault.zelk"));
    TDB DB;
    OpenVault(DB, FVault);
    FillEveryTable(DB);
    DB.Close();
    // The first open adds the user's own rows; the dumps compare what follows.
    Open();
    FDatabase.Close();
    FPlain = DumpOf(FVault);
  }

  void Open(const QString& Password = {})
  {
    QString Name = FVault;
    ASSERT_TRUE(FDatabase.Open(Name, Password));
  }

  int64_t StoredHash()
  {
    return FDatabase.ReadFieldAsInt64("select PasswordHash from DBParams");
  }

  SettingsSandbox FSettings;
  TTestLanguage FLanguage{98, 99, 2617, 3340, 3341};
  TTestPrompt FPrompt;
  TCancellingStatus FStatus;
  TempDir FDir;
  QString FVault;
  std::map<QString, QStringList> FPlain;
  TDatabase FDatabase;
};
}

TEST_F(PasswordChangeTest, FixtureFillsTheTablesWhoseColumnsWereOnceLeftPlain)
{
  for (const char* Table : {"PARTICIPANTS", "MAILICONS", "MAILRULEACTIONS", "MESSAGESTRANS", "NOTETABS", "PARAMS2",
                            "MESSAGEEMAILS", "RECEIVEDMESSAGES", "TAGCOLORS", "SYNCINFO", "VIEWPARAMS"})
    EXPECT_GE(FPlain[Table].size(), 2) << Table;
}

TEST_F(PasswordChangeTest, NewPasswordRewritesEveryValueAndReadsBackEqual)
{
  Open();
  FDatabase.ChangePassword("new secret", 0);
  EXPECT_EQ(FStatus.Shown.value(0), "T98");
  EXPECT_EQ(StoredHash(), Data::GetPasswordHash("new secret"));
  EXPECT_TRUE(FDatabase.Connected());
  FDatabase.Close();

  const auto Raw = DumpOf(FVault);
  for (const auto& [Table, Rows] : FPlain)
  {
    SCOPED_TRACE(Table.toStdString());
    ASSERT_EQ(Raw.at(Table).size(), Rows.size());
    for (const QString& Row : Raw.at(Table))
      if (!QString(Row).remove("NULL").remove('|').isEmpty())
      {
        EXPECT_FALSE(Rows.contains(Row)) << "a row kept its plain bytes: " << Row.toStdString();
      }
  }
  EXPECT_EQ(Differing(DumpOf(FVault, "new secret", 0), FPlain), QStringList());

  // The vault opens with the new password and asks for nothing else.
  Open("new secret");
  EXPECT_EQ(FPrompt.PasswordPrompts, 0);
}

TEST_F(PasswordChangeTest, CipherAloneChangesAndPasswordRemovalLeavesPlainValues)
{
  Open();
  FDatabase.ChangePassword("pw", 0);
  const auto FirstCipher = DumpOf(FVault, QString(), 0);
  FDatabase.ChangePassword("pw", 3);
  FDatabase.Close();
  const auto SecondCipher = DumpOf(FVault);
  EXPECT_NE(SecondCipher.at("PASSENTRIES"), FirstCipher.at("PASSENTRIES"));
  EXPECT_EQ(Differing(DumpOf(FVault, "pw", 3), FPlain), QStringList());

  Open("pw");
  FDatabase.ChangePassword(QString(), 0);
  EXPECT_EQ(FStatus.Shown.last(), "T99");
  EXPECT_EQ(StoredHash(), 0);
  FDatabase.Close();
  EXPECT_EQ(Differing(DumpOf(FVault), FPlain), QStringList()) << "every value is plain again, byte for byte";
  Open();
  EXPECT_EQ(FPrompt.PasswordPrompts, 0);
}

TEST_F(PasswordChangeTest, CancelAnywhereLeavesTheVaultAsItWas)
{
  Open();
  FDatabase.ChangePassword("old", 0);
  FDatabase.Close();
  const auto Before = DumpOf(FVault);
  for (int Step : {1, 20, 40})
  {
    SCOPED_TRACE(Step);
    Open("old");
    FStatus.Steps = 0;
    FStatus.CancelAtStep = Step;
    FDatabase.ChangePassword("new", 2);
    FStatus.CancelAtStep = 0;
    EXPECT_EQ(StoredHash(), Data::GetPasswordHash("old"));
    // The connection reads and writes with the old key again.
    EXPECT_EQ(FDatabase.ReadFieldAsString("select first 1 Tag from TagColors order by Color"),
              QString::fromUtf8("1TAGCOLORS TAG é"));
    FDatabase.Close();
    EXPECT_EQ(Differing(DumpOf(FVault), Before), QStringList());
  }
}

TEST_F(PasswordChangeTest, TriggersAreBackAfterwards)
{
  const auto ActiveUpdateTriggers = [this] {
    return FDatabase.ReadFieldAsInteger("select count(*) from rdb$triggers where rdb$trigger_type in (3,4) and "
                                        "coalesce(rdb$trigger_inactive,0)=0 and coalesce(rdb$system_flag,0)=0");
  };
  Open();
  const int Before = ActiveUpdateTriggers();
  ASSERT_GT(Before, 12);
  FDatabase.ChangePassword("pw", 0);
  EXPECT_EQ(ActiveUpdateTriggers(), Before);
  FStatus.CancelAtStep = 3;
  FDatabase.ChangePassword("other", 0);
  EXPECT_EQ(ActiveUpdateTriggers(), Before);
}

// A change killed half-way has committed its triggers' switching off, not the rewrite: the
// next open of the administrator switches them on again and logs it, and the old password
// reads every value as before.
using PasswordChangeDeathTest = PasswordChangeTest;

TEST_F(PasswordChangeDeathTest, TriggersLeftOffByAKilledChangeAreOnAgainAtTheNextOpen)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process runs this test again from its start, in a folder of its own: it takes
  // the parent's vault, named in the environment.
  const char* const SharedName = "ZELK_KILLED_CHANGE_VAULT";
  const QString Shared = qEnvironmentVariable(SharedName);
  const QString Vault = Shared.isEmpty() ? FVault : Shared;
  const auto InactiveTriggers = [&Vault] {
    return IsqlValue(Vault, "select count(*) from rdb$triggers where rdb$trigger_inactive=1;").toInt();
  };
  std::map<QString, QStringList> Before;
  if (Shared.isEmpty())
  {
    Open();
    FDatabase.ChangePassword("old", 0);
    FDatabase.Close();
    Before = DumpOf(Vault);
    ASSERT_EQ(InactiveTriggers(), 0);
    qputenv(SharedName, Vault.toLocal8Bit());
  }
  EXPECT_EXIT(
    {
      // The child's own folder would outlive its killing.
      QDir(FDir.Path()).removeRecursively();
      QString Name = Vault;
      if (!FDatabase.Open(Name, "old"))
        std::_Exit(1);
      FStatus.KillAtStep = 5;
      FDatabase.ChangePassword("new", 2);
      std::_Exit(2);
    },
    ::testing::KilledBySignal(SIGKILL), "");
  qunsetenv(SharedName);
  ASSERT_GT(InactiveTriggers(), 12);

  Open("old");
  EXPECT_EQ(FDatabase.ReadFieldAsInteger("select count(*) from rdb$triggers where rdb$trigger_inactive=1"), 0);
  EXPECT_TRUE(GetLogStack().contains("PASSENTRIES_BU0")) << GetLogStack().toStdString();
  EXPECT_EQ(FDatabase.ReadFieldAsString("select first 1 Tag from TagColors order by Color"),
            QString::fromUtf8("1TAGCOLORS TAG é"));
  EXPECT_EQ(StoredHash(), Data::GetPasswordHash("old"));
  FDatabase.Close();
  EXPECT_EQ(Differing(DumpOf(Vault), Before), QStringList());
}

TEST_F(PasswordChangeTest, RefusedWhileAnotherConnectionIsOpen)
{
  Open();
  TDB Other;
  OpenVault(Other, FVault);
  try
  {
    FDatabase.ChangePassword("pw", 0);
    FAIL() << "another connection would keep the old key";
  }
  catch (const Exception& E)
  {
    EXPECT_TRUE(E.Message().startsWith("T3341")) << E.Message().toStdString();
  }
  Other.Close();
  EXPECT_EQ(StoredHash(), 0);
  EXPECT_EQ(Differing(DumpOf(FVault), FPlain), QStringList());
  // Once the others are gone the change goes through: they are counted anew each time.
  FDatabase.ChangePassword("pw", 0);
  EXPECT_EQ(StoredHash(), Data::GetPasswordHash("pw"));
}

TEST_F(PasswordChangeTest, ProgramThreadsStopAroundTheChange)
{
  static QStringList Events;
  Events.clear();
  TDBEvents::RegisterEvent(dbeStopThreads, [] { Events << "stop"; });
  TDBEvents::RegisterEvent(dbeStartThreads, [] { Events << "start"; });
  Open();
  FDatabase.ChangePassword("pw", 0);
  EXPECT_EQ(Events, (QStringList{"stop", "start"}));
}

TEST_F(PasswordChangeTest, PasswordTheCodePageCannotHoldIsRefused)
{
  const TScopedCodePage Page("windows-1252");
  Open();
  try
  {
    FDatabase.ChangePassword(QString::fromUtf8("пароль"), 0);
    FAIL() << "the key would stand for another password";
  }
  catch (const Exception& E)
  {
    EXPECT_TRUE(E.Message().startsWith("T3340")) << E.Message().toStdString();
  }
  EXPECT_EQ(StoredHash(), 0);
  FDatabase.ChangePassword(QString::fromUtf8("Grüße"), 0);
  EXPECT_EQ(StoredHash(), Data::GetPasswordHash(QString::fromUtf8("Grüße")));
}

/*
 * Checks how a vault's master password is turned into a key and what the vault file holds
 * afterwards, by creating, opening, changing and damaging vaults. The first fixture builds tiny
 * vaults through TDatabase, closes them, and then looks at the file with raw TDB connections and
 * isql queries, so the program's own answers are compared with the stored state. The second builds
 * one large legacy template for the suite and compares table dumps of a copy before and after
 * hardening. Prompts and messages go to a test double, whose counters and lists show what a user
 * would have been asked.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultDump.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/crypto/MasterKey.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "platform/firebird/FbClient.h"

using namespace ZelkTest;

// The hardened master key: what a hardened vault stores, how it opens, and hardening a legacy one.
namespace
{
// One packed field: number 321, then the length 0005, then the five bytes "hello". Tests compare
// it byte for byte, so a value read with the wrong key shows up as a difference.
const QByteArray EntryFields = "000003210005hello";

// The legacy check value of a password as an independent witness computes it: the first
// 8 bytes of the MD5 digest of its UTF-16LE form, little-endian.
QString LegacyCheckValue(const QString& Password)
{
  // A separate interpreter shares no code with Data::GetPasswordHash, so agreement between the two
  // means something. The format '<q' is signed: a digest whose eighth byte has its top bit set
  // prints as a negative number, as a signed 64-bit column would.
  QProcess Python;
  Python.start("python3", {"-c",
                           "import hashlib,struct,sys;"
                           "print(struct.unpack('<q',hashlib.md5(sys.argv[1].encode('utf-16-le')).digest()[:8])[0])",
                           Password});
  // A failure comes back as text, which can't equal a number, so an equality check fails and
  // prints the reason.
  if (!Python.waitForFinished(30000) || Python.exitCode() != 0)
    return "python3 failed: " + QString::fromUtf8(Python.readAllStandardError());
  return QString::fromUtf8(Python.readAllStandardOutput()).trimmed();
}

// Gives each test its own directory, settings, language and prompt, since gtest builds a new
// fixture object per test; vault names may therefore repeat between tests.
class HardenedKeyTest : public ::testing::Test
{
protected:
  // A new vault with one password entry, given a master password by the program.
  QString MakeVault(const QString& Name, const QString& Password, std::optional<TKeyForm> Form = std::nullopt)
  {
    const QString Vault = CopyOfNewVault(FDir.File(Name));
    TDatabase Database;
    QString File = Vault;
    EXPECT_TRUE(Database.Open(File, ""));
    Database.FBackupServiceEnabled = false;  // no compaction: these vaults are tiny
    // The entry is written while the vault still has no password and is committed before
    // ChangePassword runs, so the change has a stored value to convert. Setting the password first
    // would test writing under a key instead.
    TSQL& Entry = Database.PrepareWriteSQL(
      1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject,FieldsData) "
         "values(:P0,-1,-1,'entry',:P1)");
    Database.StartTransaction(1);
    Entry.Params(0).SetAsInt64(CreateID(itPassEntry));
    Entry.Params(1).SetAsBytes(EntryFields);
    Entry.ExecQuery();
    Database.CommitTransaction(1);
    // Without a form the choice is left to ChangePassword, which is how the test of the
    // CompatibleVaults setting sees its effect; passing a form here would hide it.
    if (Form)
      Database.ChangePassword(Password, 0, *Form);
    else
      Database.ChangePassword(Password, 0);
    Database.Close();
    return Vault;
  }

  // The entry's packed fields as a connection keyed with Key reads them.
  static QByteArray EntryAs(const QString& Vault, const QByteArray& Key)
  {
    // Goes round the password check of TDatabase and sets the key directly on the connection. A
    // wrong key is expected to give a different value, not an error, and an empty key reads a
    // plain vault as it is.
    TDB DB;
    OpenVault(DB, Vault);
    DB.SetPassword(Key, 0);
    TSQL& SQL = DB.ExecReadSQL("select FieldsData from PassEntries");
    const QByteArray Value = SQL.Fields(0).AsBytes();
    SQL.Close();
    DB.Close();
    return Value;
  }

  // Returns the column as text, numbers included, and maps SQL null to "<null>", so an absent
  // value can be told from an empty one.
  static QString Stored(const QString& Vault, const QString& Column)
  {
    return IsqlValue(Vault, "select coalesce(" + Column + ",'<null>') from DBParams;");
  }

  SettingsSandbox FSettings;
  // The message numbers the tests may meet; a message then appears as "T" and its number, so 93 is
  // expected as "T93".
  TTestLanguage FLanguage{90, 93, 98, 99, 3360, 3363, 3384};
  TTestPrompt FPrompt;
  TempDir FDir;
};
}

TEST_F(HardenedKeyTest, NewPasswordsAreHardenedUnlessTheSettingsAskForTheOlderForm)
{
  struct Case
  {
    bool Compatible;
    bool Hardened;
  };
  // The two flags are opposites: with the setting off, KeyParams must be filled and the check
  // value must differ from the legacy one; with it on, KeyParams must be null and the check value
  // must be the legacy one.
  for (const Case C : {Case{false, true}, Case{true, false}})
  {
    SCOPED_TRACE(C.Compatible);
    // Has to be set before MakeVault, because the form is chosen when the password is given.
    Params::Security.CompatibleVaults = C.Compatible;
    const QString Vault = MakeVault(C.Compatible ? "compatible.zelk" : "default.zelk", "pw");
    const QString KeyParams = Stored(Vault, "KeyParams");
    EXPECT_EQ(KeyParams != "<null>", C.Hardened) << KeyParams.toStdString();
    EXPECT_EQ(Stored(Vault, "PasswordHash") == LegacyCheckValue("pw"), !C.Hardened);
  }
}

TEST_F(HardenedKeyTest, TwoVaultsWithOnePasswordStoreDifferentCheckValuesNoneOfThemTheLegacyOne)
{
  const QString First = MakeVault("first.zelk", "correct horse");
  const QString Second = MakeVault("second.zelk", "correct horse");
  const QString Legacy = LegacyCheckValue("correct horse");
  // Ties the witness to the program's own function first. If Legacy were wrong, the inequalities
  // below would pass without proving anything.
  ASSERT_EQ(Legacy, QString::number(Data::GetPasswordHash("correct horse")));
  const QString FirstCheck = Stored(First, "PasswordHash");
  const QString SecondCheck = Stored(Second, "PasswordHash");
  EXPECT_NE(FirstCheck, SecondCheck);
  EXPECT_NE(FirstCheck, Legacy);
  EXPECT_NE(SecondCheck, Legacy);
  EXPECT_NE(Stored(First, "KeyParams"), Stored(Second, "KeyParams")) << "each vault has a salt of its own";
  ASSERT_TRUE(MasterKey::TParams::FromText(Stored(First, "KeyParams")));

  // The stored values need the derived key: the legacy key of the same password gives garbage.
  EXPECT_NE(EntryAs(First, Fb::ToAnsi("correct horse")), EntryFields);
  // The key is derived from the password and the parameters stored in the first vault, so it opens
  // that one but not the second, though both have the same password.
  TDB DB;
  OpenVault(DB, First);
  const QByteArray Key = KeyOf(DB, "correct horse");
  DB.Close();
  EXPECT_EQ(EntryAs(First, Key), EntryFields);
  EXPECT_NE(EntryAs(Second, Key), EntryFields);
}

TEST_F(HardenedKeyTest, OpensWithItsPasswordAndAsksAgainAfterAWrongOne)
{
  const QString Vault = MakeVault("vault.zelk", "correct horse");
  {
    TDatabase Database;
    QString Name = Vault;
    ASSERT_TRUE(Database.Open(Name, "correct horse"));
    EXPECT_EQ(FPrompt.PasswordPrompts, 0);
    EXPECT_EQ(Database.KeyForm(), kfHardened);
    EXPECT_EQ(Database.ReadFieldAsString("select FieldsData from PassEntries").toUtf8(), EntryFields);
    EXPECT_NE(Database.Password(), Fb::ToAnsi("correct horse")) << "the connection keeps the key, not the password";
    // Worker connections are keyed from the derived key.
    const std::unique_ptr<TDB> Worker = CreateDB(Database);
    EXPECT_EQ(Worker->ReadFieldAsString("select FieldsData from PassEntries").toUtf8(), EntryFields);
    Worker->Close();
    EXPECT_TRUE(Database.PasswordMatches("correct horse"));
    // Differs from the real password in the case of its last letter alone.
    EXPECT_FALSE(Database.PasswordMatches("correct horsE"));
    EXPECT_FALSE(Database.PasswordMatches(""));
    // An open hardened vault proposes its own form for the next change; the legacy template in
    // HardeningALegacyVaultKeepsEveryValue proposes the legacy one.
    EXPECT_EQ(Database.DefaultKeyForm(), kfHardened);
  }
  {
    // A wrong password given by the caller asks without a message; a wrong answer shows one.
    FPrompt.PasswordAnswers = {"wrong", "correct horse"};
    TDatabase Database;
    QString Name = Vault;
    ASSERT_TRUE(Database.Open(Name, "Correct horse"));
    // "Correct horse" fails silently and leads to the first prompt; its answer "wrong" gives T93
    // and a second prompt; "correct horse" then opens the vault. That makes two prompts and one
    // message.
    EXPECT_EQ(FPrompt.PasswordPrompts, 2);
    EXPECT_EQ(FPrompt.Messages, QStringList{"T93"});
    EXPECT_EQ(Database.ReadFieldAsString("select FieldsData from PassEntries").toUtf8(), EntryFields);
  }
  {
    // The prompt object is shared by the blocks of this test, so the T93 left by the previous
    // block must go. With no answers queued, the prompt is declined and Open returns false without
    // a message.
    FPrompt.Messages.clear();
    FPrompt.PasswordAnswers = {};
    TDatabase Database;
    QString Name = Vault;
    EXPECT_FALSE(Database.Open(Name, ""));
    EXPECT_FALSE(Database.Connected());
    EXPECT_TRUE(FPrompt.Messages.isEmpty());
  }
}

TEST_F(HardenedKeyTest, AKeyFormThisVersionDoesNotKnowOrACostItNeverMakesIsRefusedUntouched)
{
  const QString Vault = MakeVault("vault.zelk", "pw");
  const struct
  {
    QString Form;
    QString Message;
  } Cases[] = {
    {"$argon2i$v=19$m=65536,t=3,p=1$AAECAwQFBgcICQoLDA0ODw", "T3360"},
    // A cost no calibration makes: a damaged or hostile vault, refused before any derivation.
    {"$argon2id$v=19$m=65536,t=999,p=1$AAECAwQFBgcICQoLDA0ODw", "T3384"},
    {"$argon2id$v=19$m=4194304,t=64,p=16$AAECAwQFBgcICQoLDA0ODw", "T3384"},
  };
  for (const auto& [Form, Message] : Cases)
  {
    SCOPED_TRACE(Form.toStdString());
    {
      // A raw connection replaces KeyParams alone and leaves the check value and the entry as they
      // were. One vault serves all cases because each round overwrites the text of the one before.
      TDB DB;
      OpenVault(DB, Vault);
      TSQL& SQL = DB.PrepareWriteSQL(1, "update DBParams set KeyParams=:P0 /*$NoCr*/");
      DB.StartTransaction(1);
      SQL.Params(0).SetAsString(Form);
      SQL.ExecQuery();
      DB.CommitTransaction(1);
      DB.Close();
    }
    FPrompt.Messages.clear();
    TDatabase Database;
    QString Name = Vault;
    EXPECT_FALSE(Database.Open(Name, "pw"));
    EXPECT_FALSE(Database.Connected());
    EXPECT_EQ(FPrompt.Messages, QStringList{Message});
    // The password given is the right one, so a prompt here would mean that the parameters were
    // judged after the password instead of before it.
    EXPECT_EQ(FPrompt.PasswordPrompts, 0);
  }
}

TEST_F(HardenedKeyTest, RemovingThePasswordOfAHardenedVaultLeavesItPlainAndLegacy)
{
  const QString Vault = MakeVault("vault.zelk", "pw");
  TDatabase Database;
  QString Name = Vault;
  ASSERT_TRUE(Database.Open(Name, "pw"));
  Database.FBackupServiceEnabled = false;
  // A null password removes the protection: the stored values become plain again, the check value
  // becomes 0 and KeyParams goes back to null.
  Database.ChangePassword(QString(), 0);
  EXPECT_EQ(Database.KeyForm(), kfLegacy);
  Database.Close();
  EXPECT_EQ(Stored(Vault, "KeyParams"), "<null>");
  EXPECT_EQ(Stored(Vault, "PasswordHash"), "0");
  EXPECT_EQ(EntryAs(Vault, QByteArray()), EntryFields);
}

// A user other than the administrator uses a vault whose structure predates the hardened key as
// it is; hardening it there is refused before anything changes.
TEST_F(HardenedKeyTest, AVaultWithoutThePlaceOfTheKeyIsNotHardened)
{
  const QString Vault = CopyOfNewVault(FDir.File("vault.zelk"));
  {
    TDB DB;
    OpenVault(DB, Vault);
    // Takes the structure back to one without the KeyParams column, then adds the user ANNA. Her
    // grants let her open the vault and reach the change of password, so that the refusal comes
    // from the absent column and not from absent rights. The dropped column is committed before
    // the rows are changed.
    DB.ExecSQLStrings(1,
                      "ALTER TABLE DBPARAMS DROP KEYPARAMS;\nCOMMIT;\nupdate DBParams set DBSubVersion=3;\n"
                      "insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values "
                      "(2,'ANNA',2,2,2,1);\nCOMMIT;\nGRANT ALL ON DBPARAMS TO ANNA;\nGRANT ALL ON PARAMVIEW TO ANNA;\n"
                      "GRANT ALL ON FIELDEDITVIEW TO ANNA;\nGRANT SELECT ON FIELDFULLVIEW TO ANNA;\n"
                      "GRANT ALL ON PARAM2VIEW TO ANNA;\nGRANT ALL ON PASSENTRYEDITVIEW TO ANNA",
                      false);
    DB.Close();
  }
  TDatabase Database;
  ASSERT_TRUE(Database.Open(Vault, "ANNA", "x", "")) << FPrompt.Messages.join(" / ").toStdString();
  try
  {
    // The form is given explicitly, so neither the settings nor the vault's default can turn this
    // into a legacy change that would succeed.
    Database.ChangePassword("pw", 0, kfHardened);
    FAIL() << "there is no place for the key's parameters";
  }
  catch (const Exception& E)
  {
    EXPECT_EQ(E.Message(), "T3363");
  }
  // Read over the same connection after the exception: it must still work, with the check value 0
  // of a vault without a password.
  EXPECT_EQ(Database.ReadFieldAsInt64("select PasswordHash from DBParams"), 0);
  EXPECT_EQ(Database.KeyForm(), kfLegacy);
}

// The cost is measured at its first use in a run, a few derivations' time: the calling thread
// (the window's) is served meanwhile; later uses take the measured cost without measuring again.
TEST_F(HardenedKeyTest, TheFirstMeasureOfTheCostLeavesTheCallerServed)
{
  // Registers itself as the status display for as long as it lives and counts the pulses sent
  // while the caller waits. The destructor unregisters it, so no pointer to this local object
  // remains after the test.
  struct TPulses : IStatusDisplay
  {
    TPulses() { SetStatusDisplay(this); }
    ~TPulses() override { SetStatusDisplay(nullptr); }
    void Pulse() override { ++Count; }
    void NextStep() override {}
    void Progress(int, int) override {}
    int Count = 0;
  } Pulses;
  // Zeros stand for a cost not yet measured. KeyCost measures then and stores the iterations in
  // the settings, which is why the second call returns the same cost without a pulse.
  Params::Security.KeyMemory = Params::Security.KeyIterations = 0;
  const MasterKey::TCost First = Data::KeyCost();
  EXPECT_GT(Pulses.Count, 0) << "the measure held the calling thread";
  EXPECT_EQ(First.MemoryKiB, MasterKey::DefaultMemoryKiB);
  EXPECT_GE(First.Iterations, 1u);
  EXPECT_EQ(Params::Security.KeyIterations, First.Iterations);
  Pulses.Count = 0;
  EXPECT_EQ(Data::KeyCost(), First);
  EXPECT_EQ(Pulses.Count, 0) << "measured again";
}

// Left in the build tree for anyone to inspect: two vaults made with the default cost, each with
// the master password "correct horse" and one password entry.
TEST_F(HardenedKeyTest, LeavesHardenedVaultsMadeWithTheDefaultCost)
{
  Params::Security.KeyMemory = Params::Security.KeyIterations = 0;  // measured, as on a first use
  for (const char* Name : {"hardened.zelk", "hardened2.zelk"})
  {
    SCOPED_TRACE(Name);
    const QString Made = MakeVault(Name, "correct horse");
    const QString Artifact = ArtifactPath(Name);
    // QFile::copy doesn't overwrite, so an artifact left by an earlier run would make the copy
    // fail.
    QFile::remove(Artifact);
    ASSERT_TRUE(QFile::copy(Made, Artifact));
    const std::optional<MasterKey::TParams> KeyParams = MasterKey::TParams::FromText(Stored(Artifact, "KeyParams"));
    ASSERT_TRUE(KeyParams);
    // Making the first vault triggers the measurement; the second finds the iterations in the
    // settings. Both must therefore carry the value that the settings hold now.
    EXPECT_EQ(KeyParams->Cost, (MasterKey::TCost{MasterKey::DefaultMemoryKiB, Params::Security.KeyIterations, 1}));
    EXPECT_EQ(KeyParams->Salt.size(), MasterKey::SaltSize);
    EXPECT_EQ(IsqlValue(Artifact, "select count(*) from PassEntries;"), "1");
    TDatabase Database;
    QString File = Artifact;
    ASSERT_TRUE(Database.Open(File, "correct horse"));
    EXPECT_EQ(Database.ReadFieldAsString("select FieldsData from PassEntries").toUtf8(), EntryFields);
  }
  EXPECT_GE(Params::Security.KeyIterations, 1u);
}

namespace
{
// The kill test depends on this number: the rewriting of the entries must still be running when
// the test has read the step's line and kills the process.
constexpr int EntryCount = 10000;

// A legacy vault under the password "old" with two rows in every table and 10,000 password
// entries, made once for the suite; each test works on a copy.
class HardeningTest : public ::testing::Test
{
protected:
  // The order matters: fill the vault, dump it while plain, then set the legacy password.
  // FTemplate is assigned last, so if anything throws before that it stays empty and SetUp fails
  // each test.
  static void SetUpTestSuite()
  {
    FTemplateDir = std::make_unique<TempDir>();
    const QString Vault = CopyOfNewVault(FTemplateDir->File("legacy.zelk"));
    {
      TDB DB;
      OpenVault(DB, Vault);
      FillEveryTable(DB);
      DB.StartTransaction(1);
      TSQL& Insert =
        DB.PrepareWriteSQL(1, "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess,Subject,FieldsData,Tags) "
                              "values(:P0,-1,-1,:P1,:P2,:P3)");
      for (int I = 0; I < EntryCount; ++I)
      {
        Insert.Params(0).SetAsInt64(CreateID(itPassEntry));
        Insert.Params(1).SetAsString(QString("entry %1").arg(I));
        // Packed fields: the password field (321) with a value of 7 bytes.
        Insert.Params(2).SetAsBytes("000003210007pw" + QByteArray::number(I).rightJustified(5, '0'));
        Insert.Params(3).SetAsString(QString("tag%1").arg(I % 7));
        Insert.ExecQuery();
      }
      DB.CommitTransaction(1);
      DB.Close();
    }
    // The fixture's own sandbox is a member and doesn't exist yet in this static function, so the
    // settings need one here.
    const SettingsSandbox Settings;
    TDatabase Database;
    QString Name = Vault;
    if (!Database.Open(Name, ""))
      throw std::runtime_error("the template vault does not open");
    // The reference for all later comparisons: a dump read with the right password must equal it,
    // whichever key form the vault has.
    FPlain = new TDump(Dump(Database));
    Database.FBackupServiceEnabled = false;
    Database.ChangePassword("old", 0, kfLegacy);
    Database.Close();
    FTemplate = Vault;
  }

  static void TearDownTestSuite()
  {
    delete FPlain;
    FPlain = nullptr;
    FTemplateDir.reset();
  }

  void SetUp() override
  {
    ASSERT_FALSE(FTemplate.isEmpty());
    FVault = FDir.File("vault.zelk");
    ASSERT_TRUE(QFile::copy(FTemplate, FVault));
    // Dumped without a password, so these are the bytes as stored under the legacy key, not the
    // readable values in FPlain.
    FLegacyRaw = DumpOf(FVault);
  }

  // Shared by the suite and kept until its end, because FTemplate is a path inside this directory
  // and each SetUp copies from it.
  static inline std::unique_ptr<TempDir> FTemplateDir;
  static inline QString FTemplate;
  static inline TDump* FPlain = nullptr;
  SettingsSandbox FSettings;
  TTestLanguage FLanguage{90, 93, 98, 99};
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FVault;
  TDump FLegacyRaw;
};
}

TEST_F(HardeningTest, HardeningALegacyVaultKeepsEveryValue)
{
  // The two extra rows come from FillEveryTable.
  ASSERT_EQ(FPlain->at("PASSENTRIES").size(), EntryCount + 2);
  ASSERT_EQ(Differing(DumpOf(FVault, "old"), *FPlain), QStringList()) << "the template is legacy under \"old\"";
  {
    TDatabase Database;
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, "old"));
    EXPECT_EQ(Database.KeyForm(), kfLegacy);
    EXPECT_EQ(Database.DefaultKeyForm(), kfLegacy) << "a legacy vault is hardened on purpose only";
    Database.FBackupServiceEnabled = false;
    // The password stays "old", so whatever changes in the file comes from the new form of the
    // key.
    Database.ChangePassword("old", 0, kfHardened);
    EXPECT_EQ(Database.KeyForm(), kfHardened);
    // The connection goes on with the new key.
    EXPECT_EQ(Differing(Dump(Database), *FPlain), QStringList());
  }
  EXPECT_EQ(Differing(DumpOf(FVault, "old"), *FPlain), QStringList());
  // Every stored value was rewritten: none keeps its legacy bytes.
  const TDump Raw = DumpOf(FVault);
  for (const auto& [Table, Rows] : FLegacyRaw)
  {
    SCOPED_TRACE(Table.toStdString());
    for (const QString& Row : Raw.at(Table))
      if (!QString(Row).remove("NULL").remove('|').isEmpty())
      {
        EXPECT_FALSE(Rows.contains(Row)) << Row.toStdString();
      }
  }
  EXPECT_NE(IsqlValue(FVault, "select coalesce(KeyParams,'<null>') from DBParams;"), "<null>");
  TDatabase Database;
  QString Name = FVault;
  ASSERT_TRUE(Database.Open(Name, "old"));
  EXPECT_EQ(FPrompt.PasswordPrompts, 0);
}

TEST_F(HardeningTest, AKillDuringTheHardeningLeavesTheLegacyVaultIntact)
{
  // The step at which the password entries are being rewritten: the tables before them are done.
  int PassEntriesStep = 0;
  {
    TDatabase Database;
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, "old"));
    const std::vector<TDatabase::TRecodeTable> Tables = Database.GetRecodeTables();
    const auto It = std::find_if(Tables.begin(), Tables.end(),
                                 [](const TDatabase::TRecodeTable& T) { return T.TableName == "PASSENTRIES"; });
    ASSERT_NE(It, Tables.end());
    // The position in the list of tables is the step number that the tool prints, so the test
    // keeps working when tables are added before this one.
    PassEntriesStep = static_cast<int>(It - Tables.begin());
  }
  // The change runs in a process of its own, since killing it must end the work abruptly, with no
  // destructor or rollback code run, while the test goes on.
  QProcess Change;
  Change.start(RuntimePath("zelk_change_master_password"), {FVault, "old", "old", "hardened"});
  ASSERT_TRUE(Change.waitForStarted());
  QByteArray Output;
  // The newline ends the number: without it "step 1" would also be found in "step 12".
  const QByteArray Mark = "step " + QByteArray::number(PassEntriesStep) + "\n";
  // Output is collected, since a line may arrive in pieces, and the loop also ends if the process
  // stops by itself.
  while (!Output.contains(Mark) && Change.state() == QProcess::Running)
  {
    Change.waitForReadyRead(100);
    Output += Change.readAllStandardOutput();
  }
  ASSERT_TRUE(Output.contains(Mark)) << Output.toStdString() << Change.readAllStandardError().toStdString();
  Change.kill();
  ASSERT_TRUE(Change.waitForFinished(30000));
  // A normal exit would mean that the change had finished before the kill, and the checks below
  // would then say nothing about an interrupted one.
  ASSERT_EQ(Change.exitStatus(), QProcess::CrashExit) << "the change ended before it was killed";

  EXPECT_EQ(IsqlValue(FVault, "select coalesce(KeyParams,'<null>') from DBParams;"), "<null>");
  EXPECT_EQ(IsqlValue(FVault, "select PasswordHash from DBParams;"), QString::number(Data::GetPasswordHash("old")));
  // Tables ahead of the entries had already been rewritten at the kill, so equal bytes throughout
  // require that none of that work becomes visible before the whole change is complete.
  EXPECT_EQ(Differing(DumpOf(FVault), FLegacyRaw), QStringList()) << "every stored byte as before";
  TDatabase Database;
  QString Name = FVault;
  ASSERT_TRUE(Database.Open(Name, "old"));
  EXPECT_EQ(Database.KeyForm(), kfLegacy);
  EXPECT_EQ(Differing(Dump(Database), *FPlain), QStringList());
}

/*
 * Moves password entries between the open vault and another vault file by triggering the menu
 * actions, with the choice of file, entries and password answered by hooks. The fixture opens a
 * copied vault in the main window and installs default answers, which a test replaces before it
 * triggers an action. Results are read from the messages in the order they appeared, from the
 * other file through isql or a second connection, and from the entry count of the open vault. A
 * file is read this way only after the program has let go of it.
 */
#include "app/exchange/DatabaseFileExchange.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <gtest/gtest.h>

#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/exchange/PassExchangeCommands.h"
#include "app/shell/MainForm.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

// The import and export commands of another vault file, from the main window's menus.
namespace
{
class DatabaseFileExchangeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    FOpen = ZelkTest::CopyOfNewVault(Data("Open.zelk"));
    // Copies of the same new vault start out alike. This ID differs from the 2222 other tests give
    // their second vault, and it later shows that the file was not replaced.
    ZelkTest::Isql(FOpen, "update DBParams set ID=1111; commit;");
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault", FOpen});
    // The vault named in the arguments has to be open after this call. If it is not, the assertion
    // below ends the set-up and the test body does not run.
    FForm->AppIdle();
    ASSERT_TRUE(FForm->Connected());
    // The menus as the program makes them: other programs' formats first, then other vaults.
    CreatePassExchangeCommands(*FForm);
    FExchange = new TDatabaseFileExchange(*FForm);
    // The selection dialog is the CSV export's and has tests of its own.
    FExchange->OnChooseExport = [](QStringList&, QStringList&) { return true; };
    // A new file's master password, as the user types it.
    FExchange->OnNewPassword = [](QString& password, int&) {
      password = "fixture secret";
      return true;
    };
  }
  void TearDown() override { FForm->close(); }

  QString Data(const QString& name) const { return FSandbox.Path("data/" + name); }
  // Stores the entry through a list of its own, so it is in the vault before the command under
  // test runs. The ID is read after Store.
  int64_t AddEntry(const QString& title)
  {
    TPassEntryList list(FForm->DB());
    TPassEntry* entry = list.AddNew();
    entry->SetFieldByID(PassField::Title, title);
    entry->Store(false);
    return entry->GetidItem();
  }
  // The group is stored before it gets its single member, which is passed as an ID in text form.
  int64_t AddGroup(const QString& title, int64_t member)
  {
    TPassGroupList list(FForm->DB());
    TPassGroup* group = list.AddNew();
    group->SetTitle(title);
    group->Store(false);
    group->SetPassEntries({QString::number(member)});
    return group->GetidItem();
  }
  // Counts in the open vault, so entries written to an exported file do not show here.
  int Entries() { return FForm->DB().ReadFieldAsInteger("select count(*) from PassEntryEditView"); }

  ZelkTest::SettingsSandbox FSandbox;
  ZelkTest::TTestPrompt FPrompt;
  QString FOpen;
  std::unique_ptr<TMainForm> FForm;
  TDatabaseFileExchange* FExchange = nullptr;
};

TEST_F(DatabaseFileExchangeTest, TheCommandsSitInTheImportAndExportMenus)
{
  EXPECT_TRUE(FForm->FileImpMI->actions().contains(FExchange->FileImpPassZELKMI));
  EXPECT_TRUE(FForm->FileExpMI->actions().contains(FExchange->FileExpPassZELKMI->menuAction()));
  // Comparing the whole list also fixes the order: the new file comes before the existing one.
  EXPECT_EQ(FExchange->FileExpPassZELKMI->actions(),
            (QList<QAction*>{FExchange->FileExpPassZELKNewMI, FExchange->FileExpPassZELKExistMI}));
  EXPECT_EQ(FExchange->FileExpPassZELKMI->menuAction()->text(), GetLangStr(3211));
  for (QMenu* menu : {FForm->FileImpMI, FForm->FileExpMI, FExchange->FileExpPassZELKMI})
  {
    // The menu is shown before the grab so that it has its final layout; the pictures are kept for
    // looking at and are not compared.
    menu->popup(QPoint(0, 0));
    menu->grab().save(ZelkTest::ArtifactPath("DatabaseFileExchange-" + menu->objectName() + ".png"));
    menu->hide();
  }
}

TEST_F(DatabaseFileExchangeTest, AnExportOfTwoEntriesMakesAFileWithThemAndTheirGroupsAndReportsTheCount)
{
  const int64_t mail = AddEntry("Mail");
  const int64_t bank = AddEntry("Bank");
  const int64_t shop = AddEntry("Shop");
  const int64_t personal = AddGroup("Personal", mail);
  const int64_t work = AddGroup("Work", bank);
  AddGroup("Shopping", shop);
  const QString target = Data("Export.zelk");
  ZelkTest::WriteFile(target, "left from before");  // a new file replaces what was there
  FExchange->OnChooseExport = [&](QStringList& entries, QStringList& groups) {
    entries = {QString::number(mail), QString::number(bank)};
    groups = {QString::number(personal), QString::number(work)};
    return true;
  };
  FExchange->OnChooseFile = [&](bool save) {
    EXPECT_TRUE(save);
    return target;
  };

  // No master password for the new file, and the warning that it is readable confirmed.
  FExchange->OnNewPassword = [](QString&, int&) { return false; };
  // The first answer accepts the warning, the second closes the report.
  FPrompt.MessageAnswers = {IDOK, IDOK};

  FExchange->FileExpPassZELKNewMI->trigger();
  ASSERT_EQ(FPrompt.Messages.size(), 2);
  EXPECT_EQ(FPrompt.Messages[0], GetLangStr(3383));
  EXPECT_TRUE(FPrompt.Messages[1].startsWith(GetLangStr(1705)));
  EXPECT_TRUE(FPrompt.Messages[1].contains(FormatItemCount2(2, itPassEntry)));
  // Shop and its group Shopping were not chosen and must be missing here.
  EXPECT_EQ(ZelkTest::IsqlRows(target, "select Subject from PassEntries order by Subject;"),
            QStringList({"Bank", "Mail"}));
  EXPECT_EQ(ZelkTest::IsqlRows(target, "select Subject from PassGroups order by Subject;"),
            QStringList({"Personal", "Work"}));
  // Data("") ends with a slash, so the folder is remembered with its trailing separator.
  EXPECT_EQ(Params::Files.LastExportDir, Data(""));

  // Taking the file back in finds every entry paired with its source: nothing new arrives.
  FPrompt.Messages.clear();
  FExchange->OnChooseFile = [&](bool) { return target; };
  FExchange->FileImpPassZELKMI->trigger();
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_TRUE(FPrompt.Messages[0].startsWith(GetLangStr(1704)));
  // The report names zero new entries, and the count below stays at the three made at the start.
  EXPECT_TRUE(FPrompt.Messages[0].contains(FormatText(GetLangStr(3237), {FormatItemCount2(0, itPassEntry)})));
  EXPECT_EQ(Entries(), 3);
}

TEST_F(DatabaseFileExchangeTest, ANewFileGetsAMasterPasswordBeforeAnyEntryGoesIn)
{
  // A distinctive title: if the entry were written unencrypted, these bytes could be found in the
  // file as they stand.
  const QByteArray canary = "CANARY-EXPORT-7Q";
  const int64_t entry = AddEntry(QString::fromLatin1(canary));
  const QString target = Data("Export.zelk");
  FExchange->OnChooseExport = [&](QStringList& entries, QStringList&) {
    entries = {QString::number(entry)};
    return true;
  };
  FExchange->OnChooseFile = [&](bool) { return target; };
  FExchange->OnNewPassword = [](QString& password, int& cryptoAlg) {
    // The hook passes the password and the algorithm back through its references, and returning
    // true says that the new file gets a password.
    password = "export secret";
    cryptoAlg = 0;
    return true;
  };
  FExchange->FileExpPassZELKNewMI->trigger();
  ASSERT_EQ(FPrompt.Messages.size(), 1) << FPrompt.Messages.join(" / ").toStdString();
  EXPECT_TRUE(FPrompt.Messages[0].contains(FormatItemCount2(1, itPassEntry)));
  EXPECT_FALSE(ZelkTest::ReadFile(target).contains(canary)) << "the entry's title in plain in the file";
  TDatabase other;
  QString name = target;
  // Queued for the question that Open asks, since the call itself passes no password.
  FPrompt.PasswordAnswers = {"export secret"};
  const TScopedAccessState accessState;
  ASSERT_TRUE(other.Open(name, QString()));
  // The title missing from the raw bytes is readable through the password, so it was encrypted and
  // not left out.
  EXPECT_EQ(other.ReadFieldAsString("select Subject from PassEntries"), QString::fromLatin1(canary));
}

TEST_F(DatabaseFileExchangeTest, ANewFileWithoutAMasterPasswordIsMadeOnlyWhenTheWarningIsAccepted)
{
  AddEntry("Mail");
  const QString target = Data("Export.zelk");
  FExchange->OnChooseFile = [&](bool) { return target; };
  FExchange->OnNewPassword = [](QString&, int&) { return false; };
  // Cancels the warning about a readable file, which has to come before anything is written to the
  // target.
  FPrompt.MessageAnswers = {IDCANCEL};
  FExchange->FileExpPassZELKNewMI->trigger();
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(3383)}) << "no report";
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(DatabaseFileExchangeTest, FieldsTheUserMayNotAddAreNamedBeforeTheImportReport)
{
  const QString other = ZelkTest::CopyOfNewVault(Data("Other.zelk"));
  // A different ID from the open vault's 1111 makes the copy count as another vault.
  ZelkTest::Isql(other, "update DBParams set ID=2222; commit;");
  {
    TDB file;
    ZelkTest::OpenVault(file, other);
    TPassEntryList list(file);
    // AddField returns an index, negative on failure, and not the field's ID. The value is
    // therefore set below through Items(pin)->GetidField().
    const int pin = list.GetFields().AddField("PIN", 0);
    ASSERT_GE(pin, 0);
    TPassEntry* entry = list.AddNew();
    entry->SetFieldByID(PassField::Title, "Card");
    entry->SetFieldByID(list.GetFields().Items(pin)->GetidField(), "1234");
    list.Store(false);
  }
  // Declared before the global right is changed, so that the change stays within this test.
  const TScopedAccessState rights;
  Access::NoEditContField = true;
  FExchange->OnChooseFile = [&](bool) { return other; };

  FExchange->FileImpPassZELKMI->trigger();
  ASSERT_EQ(FPrompt.Messages.size(), 2);
  // The refused field is named first, in a message of its own; the import still goes on and the
  // entry Card arrives without it.
  EXPECT_EQ(FPrompt.Messages[0], FormatText(GetLangStr(1608), {"PIN"}));
  EXPECT_TRUE(FPrompt.Messages[1].startsWith(GetLangStr(1704)));
  EXPECT_EQ(Entries(), 1);
}

TEST_F(DatabaseFileExchangeTest, AnExportOfNothingStillMakesTheNewFileAndReportsNoEntries)
{
  AddEntry("Mail");
  const QString target = Data("Empty.zelk");
  FExchange->OnChooseFile = [&](bool) { return target; };
  // The fixture's default answer accepts the export but leaves both lists empty, so Mail stays
  // behind.
  FExchange->FileExpPassZELKNewMI->trigger();
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_TRUE(FPrompt.Messages[0].contains(FormatItemCount2(0, itPassEntry)));
  EXPECT_EQ(ZelkTest::IsqlValue(target, "select count(*) from PassEntries;"), "0");
}

// The export never deletes or overwrites the open vault or a vault that is open elsewhere, and
// nothing is taken from the open vault itself.
TEST_F(DatabaseFileExchangeTest, TheOpenVaultAndVaultsInUseAreRefused)
{
  AddEntry("Mail");
  const QString busy = ZelkTest::CopyOfNewVault(Data("busy.zelk"));
  ZelkTest::Isql(busy, "update DBParams set ID=2222; commit;");
  // The link has another path but leads to the open vault, so comparing file names alone would not
  // recognise it.
  ASSERT_TRUE(QFile::link(FOpen, Data("link-to-open.zelk")));
  TDB other;
  // Stays open through the whole loop, which makes busy.zelk a vault in use.
  ZelkTest::OpenVault(other, busy);
  struct TCase
  {
    QString File;
    QAction* Command;
    QString Message;
  };
  // The first four cases reach the open vault, by its name or the link, and get the same message
  // for each command. The last one gets a message that names the busy file.
  const TCase cases[] = {
    {FOpen, FExchange->FileExpPassZELKNewMI, GetLangStr(190)},
    {Data("link-to-open.zelk"), FExchange->FileExpPassZELKNewMI, GetLangStr(190)},
    {FOpen, FExchange->FileExpPassZELKExistMI, GetLangStr(190)},
    {FOpen, FExchange->FileImpPassZELKMI, GetLangStr(190)},
    {busy, FExchange->FileExpPassZELKNewMI, FormatText(GetLangStr(3347), {busy})},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.File.toStdString() + " " + c.Command->objectName().toStdString());
    FPrompt.Messages.clear();
    FExchange->OnChooseFile = [&](bool) { return c.File; };
    c.Command->trigger();
    // Exactly one message, so neither a question nor a report follows the refusal.
    EXPECT_EQ(FPrompt.Messages, QStringList{c.Message});
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(Entries(), 1);
  }
  // Closed before isql reads the file. The ID 2222 shows that the busy vault was not replaced by a
  // new one.
  other.Close();
  EXPECT_EQ(ZelkTest::IsqlValue(busy, "select ID from DBParams;"), "2222");
  // An export that deleted the target and wrote a new file would have left a plain file here.
  EXPECT_TRUE(QFileInfo(Data("link-to-open.zelk")).isSymLink());
  // The window releases the vault first, then isql confirms that it still has the ID given in the
  // set-up.
  FForm->close();
  EXPECT_EQ(ZelkTest::IsqlValue(FOpen, "select ID from DBParams;"), "1111");
}
}

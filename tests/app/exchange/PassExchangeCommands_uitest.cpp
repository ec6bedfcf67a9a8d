/*
 * Drives the password import and export commands through their menu actions, with a real main
 * window, a sandboxed settings folder and a copied vault. The test answers the dialogs on the way:
 * the file choice returns NextFile, messages land in Prompt, and a callback operates the selection
 * dialog. The passwords view is replaced by a stub that only logs calls, so a test can tell that
 * data was saved before an import and reloaded after it. Open() must come first in tests that need
 * a vault.
 */
#include "app/exchange/PassExchangeCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestModule.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/exchange/SelectDialog.h"
#include "app/shell/MainForm.h"
#include "foundation/db/AccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/SyncForm.h"
#include "model/items/Attachment.h"
#include "model/types/PassEntryList.h"
#include "model/views/Field.h"

using namespace ZelkTest;

namespace
{
// The passwords view as the commands see it: it saves, reloads and has no selection.
class TQuietView : public TSyncForm
{
public:
  explicit TQuietView(QWidget* parent) : TSyncForm(parent) {}
  void SaveData() override { Calls << "save"; }
  void UpdateData() override { Calls << "update"; }
  // Log of the calls in order; save without update means the view was not reloaded after the
  // command.
  QStringList Calls;
};

class PassExchangeCommandsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Form = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    Form->AppIdle();
    TTestModule::AddTo(*Form).OnCreateView = [this](QWidget* parent) { return View = new TQuietView(parent); };
    Commands = CreatePassExchangeCommands(*Form);
    // Stands in for the file dialog: notes whether a file is to be saved or opened and with which
    // filter, then returns NextFile, where an empty name means the user cancelled.
    Commands->OnChooseFile = [this](bool Save, const QString&, const QString& Filter, const QString&) {
      Chosen << QStringLiteral("%1 %2").arg(Save ? "save" : "open", Filter);
      return NextFile;
    };
  }
  // The vault opens, then the texts become the test's: the window loads its own language.
  void Open()
  {
    ASSERT_TRUE(Form->DBOpen(CopyOfNewVault(Sandbox.Path("data/vault.zelk"))));
    Language = std::make_unique<TTestLanguage>(
      std::initializer_list<int>{225, 226, 6851, 6852, 6853, 6855, 83, 1704, 1705, 1706, 1707, 2304, 1611, 1612, 1613},
      std::initializer_list<std::pair<int, const char*>>{{1608, "T1608 %s"}, {1614, "T1614 %s"}});
  }

  std::unique_ptr<TTestLanguage> Language;
  // Declared before Form, so the window is destroyed while its settings folder still exists.
  SettingsSandbox Sandbox;
  TTestPrompt Prompt;
  TScopedAccessState AccessState;
  std::unique_ptr<TMainForm> Form;
  QPointer<TQuietView> View;
  TPassExchangeCommands* Commands = nullptr;
  QString NextFile;
  QStringList Chosen;
  TempDir Dir;
};

TEST_F(PassExchangeCommandsTest, TheImportAndExportMenusHoldTheFormatsAndWorkOnlyWithAVault)
{
  QStringList Imports;
  for (QAction* Action : Form->FileImpMI->actions())
    Imports << Action->objectName();
  // Only the first three entries are fixed here; more may follow them in the menu.
  EXPECT_EQ(Imports.mid(0, 3), QStringList({"FileImpPassCSVMI", "FileImpPassRoboHTMLMI", "FileImpPassXMLMI"}));
  EXPECT_EQ(Form->FileExpMI->actions().value(0)->objectName(), "FileExpPassCSVMI");
  Form->UpdateActions();
  EXPECT_FALSE(Form->FileImpMI->isEnabled());
  EXPECT_FALSE(Form->FileExpMI->isEnabled());
  Open();
  Form->UpdateActions();
  EXPECT_TRUE(Form->FileImpMI->isEnabled());
  EXPECT_TRUE(Form->FileExpMI->isEnabled());
}

TEST_F(PassExchangeCommandsTest, AKeePassImportReportsItsCountAndTheFieldsItCouldNotAdd)
{
  Open();
  // The import may then not create fields that the vault lacks, so title and PIN are reported in a
  // message of their own, before the one with the count of 4.
  Access::NoEditContField = true;
  NextFile = FixturePath("model/exchange/fixtures/keepass2.xml");
  View->Calls.clear();
  Commands->FileImpPassXMLMI->trigger();
  EXPECT_EQ(Chosen, QStringList({"open *.xml"}));
  ASSERT_EQ(Prompt.Messages.size(), 2);
  // The values of fields the user may not add are named, not silently lost.
  EXPECT_EQ(Prompt.Messages[0], "T1608 title, PIN");
  EXPECT_TRUE(Prompt.Messages[1].startsWith("T1704\r\nT1706 4")) << Prompt.Messages[1].toStdString();
  EXPECT_EQ(View->Calls, QStringList({"save", "update"}));
  EXPECT_EQ(Params::Files.LastImportDir, QFileInfo(NextFile).absolutePath() + "/");

  // A cancelled file choice does nothing.
  NextFile.clear();
  // Still the two messages of the first import: with an empty file name the command ends silently.
  Commands->FileImpPassRoboHTMLMI->trigger();
  EXPECT_EQ(Prompt.Messages.size(), 2);
}

// A file of another kind, or a damaged one, is the user's mistake: a plain message in the
// import's words, nothing stored and the view left as it was.
TEST_F(PassExchangeCommandsTest, AFileOfAnotherKindIsRefusedInPlainWordsByEveryImport)
{
  Open();
  const QString Database = Dir.File("passwords.kdbx");
  // The length 12 is given because the bytes contain zeros, at which a plain C string would end.
  WriteFile(Database, QByteArray("\x03\xd9\xa2\x9a\x67\xfb\x4b\xb5\x00\x00\x04\x00", 12) + RandomBytes(300, 5));
  const QString Damaged = Dir.File("damaged.xml");
  // Begins as proper XML but leaves its elements open, so it gets T1614, the message with a
  // detail, and not the T1611 that the same import gives for another kind of file.
  WriteFile(Damaged, "<?xml version=\"1.0\"?><KeePassFile><Root><Group><Entry>");
  struct TCase
  {
    QAction* Action;
    QString File;
    QString Message;
  };
  const TCase Cases[] = {{Commands->FileImpPassXMLMI, Database, "T1611"},
                         {Commands->FileImpPassRoboHTMLMI, Database, "T1612"},
                         {Commands->FileImpPassCSVMI, Database, "T1613"},
                         {Commands->FileImpPassXMLMI, Damaged, "T1614 "}};
  for (const TCase& Case : Cases)
  {
    Prompt.Messages.clear();
    View->Calls.clear();
    NextFile = Case.File;
    Case.Action->trigger();
    ASSERT_EQ(Prompt.Messages.size(), 1) << Case.Message.toStdString();
    EXPECT_TRUE(Prompt.Messages[0].startsWith(Case.Message)) << Prompt.Messages[0].toStdString();
    // The view is asked to save even when the file is refused; the missing update shows that it
    // was not reloaded.
    EXPECT_EQ(View->Calls, QStringList({"save"}));
  }
  TPassEntryList Entries(Form->DB());
  Entries.LoadAll();
  EXPECT_EQ(Entries.Count(), 0);
}

TEST_F(PassExchangeCommandsTest, TheCSVItemsHaveTheirCaption)
{
  // The vault is not opened, so the window's own texts are still in force. The check for empty
  // text is needed because two empty strings would compare equal.
  for (QAction* Action : {Commands->FileImpPassCSVMI, Commands->FileExpPassCSVMI})
  {
    EXPECT_FALSE(Action->text().isEmpty()) << Action->objectName().toStdString();
    EXPECT_EQ(Action->text(), GetLangStr(3222)) << Action->objectName().toStdString();
  }
}

TEST_F(PassExchangeCommandsTest, TheCSVExportWritesTheChosenEntriesWithoutAttachmentNames)
{
  Open();
  {
    TPassEntryList Entries(Form->DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(801, "Mail");
    TAttachment* Attachment = Entry->GetAttachments().AddNew();
    Attachment->SetFileName("secret-name.txt");
    QByteArray Content("content");
    QBuffer Buffer(&Content);
    Buffer.open(QIODevice::ReadOnly);
    Attachment->LoadDataFromStream(Buffer);
    Entries.Store(false);
  }
  // Has no extension; the export adds .csv, as the file read below shows.
  NextFile = Dir.File("out");
  // The selection dialog offers the columns; the attachment names are chosen there too.
  WhenShown<TSelectDialog>([](TSelectDialog* Dialog) {
    EXPECT_FALSE(Dialog->FieldsBtn->isHidden());
    EXPECT_TRUE(Dialog->AllRB->isChecked());
    // Even with every column made visible, the attachment names must stay out of the file.
    for (int I = 0; I < Dialog->Fields->Count(); ++I)
      Dialog->Fields->Get(I)->SetVisible(true);
    Dialog->OKBtn->click();
  });
  Commands->FileExpPassCSVMI->trigger();
  const QByteArray Bytes = ReadFile(Dir.File("out.csv"));
  // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
  EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(Bytes.contains("Mail"));
  EXPECT_FALSE(Bytes.contains("T2304"));
  EXPECT_FALSE(Bytes.contains("secret-name"));
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_TRUE(Prompt.Messages[0].startsWith("T1705\r\nT1707 1")) << Prompt.Messages[0].toStdString();

  // Cancel in the selection dialog writes nothing.
  NextFile = Dir.File("cancelled.csv");
  // Registered before the trigger, which does not return until the dialog is closed.
  WhenShown<TSelectDialog>([](TSelectDialog* Dialog) { Dialog->CancelBtn->click(); });
  Commands->FileExpPassCSVMI->trigger();
  EXPECT_FALSE(QFile::exists(Dir.File("cancelled.csv")));
}
}

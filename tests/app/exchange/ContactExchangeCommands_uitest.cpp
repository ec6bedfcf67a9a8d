#include "app/exchange/ContactExchangeCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestModule.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/exchange/ImportCSVDialog.h"
#include "app/exchange/SelectDialog.h"
#include "app/shell/MainForm.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/SyncForm.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/Field.h"

using namespace ZelkTest;

namespace
{
// The contacts view as the commands see it: it saves, reloads and has the selection it is given.
class TContactsStandIn : public TSyncForm
{
public:
  explicit TContactsStandIn(QWidget* parent) : TSyncForm(parent) {}
  void SaveData() override { Calls << "save"; }
  void UpdateData() override { Calls << "update"; }
  QString GetSelection(bool) override { return Selection; }
  // Keeps the order of the calls, since an import has to save the view's pending edits before it
  // reloads the view.
  QStringList Calls;
  QString Selection;
};

// The rows Python's csv module reads from a file of the program's.
QList<QStringList> RowsReadByPython(const QString& FileName)
{
  // An independent reader shows that the file is valid CSV and not merely readable by the
  // program's own import. The utf-8-sig codec drops the byte order mark, which would otherwise
  // stick to the first caption, and newline='' leaves line ends inside quoted values to the csv
  // module. JSON brings the rows back without a second round of quoting.
  QProcess Python;
  Python.start("/usr/bin/python3", {"-c",
                                    "import csv, json, sys\n"
                                    "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                    "    print(json.dumps(list(csv.reader(f, delimiter=','))))\n",
                                    FileName});
  // ASSERT cannot be used in a function that returns a value. After a failure here the caller gets
  // an empty list and stops at its own check of the row count.
  EXPECT_TRUE(Python.waitForFinished(30000)) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  QList<QStringList> Rows;
  for (const QJsonValue Row : QJsonDocument::fromJson(Python.readAllStandardOutput()).array())
  {
    QStringList Values;
    for (const QJsonValue Value : Row.toArray())
      Values << Value.toString();
    Rows << Values;
  }
  return Rows;
}

class ContactExchangeCommandsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    // Set before the window is built, so that the form starts with contacts enabled.
    Params::Options.EnabledModules[Params::mContacts] = true;
    Form = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    Form->AppIdle();
    TTestModule::AddTo(*Form);
    // The view exists only after the form has asked for it. A test that uses View therefore
    // switches to the contacts mode first and checks the pointer.
    TTestModule::AddTo(*Form, Params::mContacts).OnCreateView = [this](QWidget* parent) {
      return View = new TContactsStandIn(parent);
    };
    Commands = CreateContactExchangeCommands(*Form);
    // Stands in for the file dialog and logs the direction and the filter, for example "save
    // *.vcf". NextFile is read when the command runs, so a test can change it between two
    // commands.
    Commands->OnChooseFile = [this](bool Save, const QString&, const QString& Filter, const QString&) {
      Chosen << QStringLiteral("%1 %2").arg(Save ? "save" : "open", Filter);
      return NextFile;
    };
    ASSERT_TRUE(Form->DBOpen(CopyOfNewVault(Sandbox.Path("data/vault.zelk"))));
    Language = std::make_unique<TTestLanguage>(
      // The stock fields 1 to 3 are named by texts 251 to 253.
      std::initializer_list<int>{83, 1704, 1705, 1706, 1707, 251, 252, 253},
      std::initializer_list<std::pair<int, const char*>>{{1616, "T1616 %s"}, {1619, "T1619 %s"}, {1609, "T1609 %s"}});
  }
  // The contact exists only in the list until the caller stores it.
  TContact* NewContact(TContactList& List, const QString& First)
  {
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, First);
    return Contact;
  }
  // Loads a fresh list from the vault, so contacts that were never stored do not count.
  int StoredCount()
  {
    TContactList List(Form->DB());
    List.LoadAll();
    return List.Count();
  }

  // Members are destroyed in reverse order, so Form goes before AccessState, Prompt, Sandbox and
  // Language, and all four still exist while the window is torn down.
  std::unique_ptr<TTestLanguage> Language;
  SettingsSandbox Sandbox;
  TTestPrompt Prompt;
  TScopedAccessState AccessState;
  std::unique_ptr<TMainForm> Form;
  // Turns null by itself when the form deletes the view.
  QPointer<TContactsStandIn> View;
  TContactExchangeCommands* Commands = nullptr;
  QString NextFile;
  QStringList Chosen;
  TempDir Dir;
};

TEST_F(ContactExchangeCommandsTest, TheItemsShowOnlyWhileTheContactsViewIsOnScreen)
{
  for (QMenu* Menu : {Form->FileImpMI, Form->FileExpMI})
  {
    // The visibility is brought up to date when a menu is about to open, so the signal is emitted
    // after each change of mode. Either menu must refresh both commands.
    Form->SetViewMode(Params::mPasswords);
    emit Menu->aboutToShow();
    EXPECT_FALSE(Commands->FileImpContVCardMI->isVisible());
    EXPECT_FALSE(Commands->FileExpContVCardMI->isVisible());
    Form->SetViewMode(Params::mContacts);
    emit Menu->aboutToShow();
    EXPECT_TRUE(Commands->FileImpContVCardMI->isVisible());
    EXPECT_TRUE(Commands->FileExpContVCardMI->isVisible());
  }
  EXPECT_TRUE(Form->FileImpMI->actions().contains(Commands->FileImpContVCardMI));
  EXPECT_TRUE(Form->FileExpMI->actions().contains(Commands->FileExpContVCardMI));
  for (QAction* Action : {Commands->FileImpContVCardMI, Commands->FileExpContVCardMI})
    EXPECT_FALSE(Action->text().isEmpty()) << Action->objectName().toStdString();
}

TEST_F(ContactExchangeCommandsTest, TheSelectedContactsGoOutAndComeBackWithTheDuplicatesQuestion)
{
  Form->SetViewMode(Params::mContacts);
  ASSERT_TRUE(View);
  {
    TContactList List(Form->DB());
    NewContact(List, "Anna");
    NewContact(List, "Bo");
    List.Store(false);
    // Read after Store, when the contact has its ID. Index 1 is Bo, the second contact added.
    View->Selection = QString::number(List.Items(1)->GetidItem());
  }
  // The selection is offered first; Bo alone goes out.
  NextFile = Dir.File("bo");
  WhenShown<TSelectDialog>([](TSelectDialog* Dialog) {
    EXPECT_TRUE(Dialog->SelectedRB->isChecked());
    Dialog->OKBtn->click();
  });
  Commands->FileExpContVCardMI->trigger();
  // The chosen name was "bo" without an extension; the command added ".vcf".
  const QByteArray Bytes = ReadFile(Dir.File("bo.vcf"));
  EXPECT_EQ(Bytes.count("BEGIN:VCARD"), 1);
  EXPECT_TRUE(Bytes.contains("FN:Bo"));
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_TRUE(Prompt.Messages[0].startsWith("T1705\r\nT1707 1")) << Prompt.Messages[0].toStdString();

  // Bo is in the vault already: skipped when the user says so, the report tells it.
  WriteFile(Dir.File("bo.vcf"), Bytes + "BEGIN:VCARD\r\nFN:Cut\r\n");
  // The file now holds Bo's complete card and a second one that breaks off without its END line.
  NextFile = Dir.File("bo.vcf");
  int Asked = 0;
  Commands->OnAskDuplicates = [&Asked](int Pairs, TDuplicateChoice& Choice) {
    Asked = Pairs;
    Choice = TDuplicateChoice::Skip;
    return true;
  };
  View->Calls.clear();
  Commands->FileImpContVCardMI->trigger();
  // Bo is the only pair; the broken card does not take part in the question.
  EXPECT_EQ(Asked, 1);
  ASSERT_EQ(Prompt.Messages.size(), 2);
  EXPECT_TRUE(Prompt.Messages[1].startsWith("T1704\r\nT1706 0")) << Prompt.Messages[1].toStdString();
  // The skipped duplicate and the broken card each add one line with the count 1.
  EXPECT_TRUE(Prompt.Messages[1].endsWith("\r\nT1619 1\r\nT1616 1")) << Prompt.Messages[1].toStdString();
  EXPECT_EQ(View->Calls, QStringList({"save", "update"}));
  EXPECT_EQ(StoredCount(), 2);
  EXPECT_EQ(Chosen, QStringList({"save *.vcf", "open *.vcf"}));

  // Cancel at the question stores nothing and reports nothing.
  Commands->OnAskDuplicates = [](int, TDuplicateChoice&) { return false; };
  Commands->FileImpContVCardMI->trigger();
  // Still the two reports from before, so the cancelled import added none.
  EXPECT_EQ(Prompt.Messages.size(), 2);
  EXPECT_EQ(StoredCount(), 2);
}

TEST_F(ContactExchangeCommandsTest, TheCSVExportReadsInPythonAndComesBackThroughTheImportDialog)
{
  Form->SetViewMode(Params::mContacts);
  {
    TContactList List(Form->DB());
    // The quotes and the comma here and the semicolon below are what a CSV writer has to protect:
    // the phone must be written as "+1 ""555"", 0100" to come back as one value.
    NewContact(List, "Anna")->SetFieldByID(3, "+1 \"555\", 0100");
    NewContact(List, "Bo")->SetFieldByID(2, "Lund; Berg");
    List.Store(false);
  }
  // All contacts, the first name, last name and mobile phone as columns.
  NextFile = Dir.File("contacts");
  WhenShown<TSelectDialog>([](TSelectDialog* Dialog) {
    EXPECT_FALSE(Dialog->FieldsBtn->isHidden());
    Dialog->AllRB->setChecked(true);
    for (int I = 0; I < Dialog->Fields->Count(); ++I)
      Dialog->Fields->Get(I)->SetVisible(Dialog->Fields->Get(I)->FidField <= 3);
    Dialog->OKBtn->click();
  });
  Commands->FileExpContCSVMI->trigger();
  const QString File = Dir.File("contacts.csv");
  EXPECT_TRUE(ReadFile(File).startsWith("\xEF\xBB\xBF"));
  const QList<QStringList> Rows = RowsReadByPython(File);
  // The caption line and two contacts.
  ASSERT_EQ(Rows.size(), 3);
  EXPECT_EQ(Rows[1].mid(0, 3), QStringList({"Anna", "", "+1 \"555\", 0100"}));
  EXPECT_EQ(Rows[2].mid(0, 3), QStringList({"Bo", "Lund; Berg", ""}));
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_TRUE(Prompt.Messages[0].startsWith("T1705\r\nT1707 2")) << Prompt.Messages[0].toStdString();

  // Back through the import dialog, its first line taken as captions, every contact anew.
  NextFile = File;
  Commands->OnAskDuplicates = [](int Pairs, TDuplicateChoice& Choice) {
    // Both contacts match those already stored, yet the answer All brings them in again, so the
    // vault ends with four.
    EXPECT_EQ(Pairs, 2);
    Choice = TDuplicateChoice::All;
    return true;
  };
  WhenShown<TImportCSVDialog>([](TImportCSVDialog* Dialog) {
    // Taking the first line as captions leaves two of the three lines as records.
    Dialog->CaptionsCB->click();
    EXPECT_EQ(Dialog->Table().RecordCount(), 2);
    EXPECT_EQ(Dialog->Table().UncaptionedCount(), 0) << Dialog->Table().Captions().join(u'|').toStdString();
    Dialog->OKBtn->click();
  });
  Commands->FileImpContCSVMI->trigger();
  ASSERT_EQ(Prompt.Messages.size(), 2);
  EXPECT_TRUE(Prompt.Messages[1].startsWith("T1704\r\nT1706 2")) << Prompt.Messages[1].toStdString();
  TContactList All(Form->DB());
  All.LoadAll();
  ASSERT_EQ(All.Count(), 4);
  // The imported copies follow the originals: item 2 is compared with item 0 and item 3 with item
  // 1, field by field.
  for (int I = 0; I < 2; ++I)
    for (const int32_t ID : {1, 2, 3})
      EXPECT_EQ(All.Items(I + 2)->GetFieldByID(ID), All.Items(I)->GetFieldByID(ID)) << I << " " << ID;
}
}

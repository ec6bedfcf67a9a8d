#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/ContactList.h"

#include <QFile>

// Contacts leaving the vault as a vCard file and coming back, by the keys alone: a contact typed
// in the contacts view after Insert, found, exported through File > Export, deleted and imported
// again through File > Import; then a CSV file whose delimiter and column fields are chosen by the
// keys; last another contact from Insert pressed in the new-contact row, found afterwards.
namespace
{
class ContactsExchangeOnDesktop : public TVaultDesktop
{
protected:
  int Shown(int Module) const { return VaultLog().count(QStringLiteral("SetViewMode %1").arg(Module)); }
  // Waits for a window other than the main window to take the keyboard: a dialog or editor.
  TWindow Opened(const char* What)
  {
    const TWindow Window = WaitForActiveWindowOtherThan(MainWindow());
    EXPECT_FALSE(Window.isEmpty()) << What << " did not open; " << VaultState().toStdString();
    Pause(700);
    return Window;
  }
  // Waits until the main window has the keyboard again.
  void BackToMain(const char* After)
  {
    EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); }))
      << "after " << After << " the window " << WindowName(ActiveWindow()).toStdString() << " stays";
    Pause(700);
  }
  // A file dialog: the path typed into its name box, which has the keyboard, and Enter.
  void ChooseFileByKeys(const QString& Path, const char* Step)
  {
    Opened("the file dialog");
    Keys("ctrl+a");
    Type(Path);
    Pause(300);
    Shot(Step);
    Keys("Return");
  }
};
}

TEST_F(ContactsExchangeOnDesktop, AContactTypedIsExportedDeletedAndImportedBackByKeys)
{
  ASSERT_NO_FATAL_FAILURE(StartWithModules("46"));
  Keys("ctrl+4");
  ASSERT_TRUE(WaitWhileWorking([&] { return Shown(4) > 0; })) << VaultLog().toStdString();
  Pause(1000);
  Shot("contacts");

  // A new contact with Insert: the first name has the keyboard; the phone and the e-mail follow
  // the names.
  Keys("Insert");
  const TWindow Editor = Opened("the contact editor");
  ASSERT_FALSE(Editor.isEmpty());
  Type("Grace");
  Keys("Tab");
  Type("Hopper");
  Keys("Tab Tab Tab");
  Type("+1 555 0199");
  Keys("Tab Tab");
  Type("grace@example.org");
  Shot("typed");
  Keys("ctrl+Return");
  BackToMain("saving the contact");
  Shot("saved");

  // Found by part of its name, opened with Enter and closed with Esc.
  Keys("ctrl+f");
  Pause(300);
  Type("Hopp");
  Pause(1000);
  Shot("found");
  Keys("Return");
  Opened("the found contact");
  Shot("opened");
  Keys("Escape");
  BackToMain("Esc in the contact");

  // File > Export > Contacts (vCard): all contacts, into a file named by typing.
  const QString File = Home() + "/grace.vcf";
  Keys("alt+f e");
  Pause(500);
  Shot("export-menu");
  Keys("v");
  Opened("the export choice");
  Shot("export-choice");
  Keys("Return");
  ChooseFileByKeys(File, "export-file");
  Opened("the export's message");
  Shot("exported");
  Keys("Return");
  BackToMain("the export's message");
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(File); })) << "no file written";

  // Deleted with Del and Yes.
  Keys("Delete");
  Opened("the delete question");
  Shot("delete-question");
  Keys("Return");
  BackToMain("deleting");
  Shot("deleted");

  // File > Import > Contacts (vCard) brings it back.
  Keys("alt+f i");
  Pause(500);
  Shot("import-menu");
  Keys("v");
  ChooseFileByKeys(File, "import-file");
  // On a busy machine the import's progress window, whose Cancel has the keyboard, comes first:
  // the key goes to the message only.
  EXPECT_FALSE(WaitForActiveWindowNamed("Information").isEmpty())
    << "the import's message did not open; " << VaultState().toStdString();
  Pause(700);
  Shot("imported");
  Keys("Return");
  BackToMain("the import's message");
  Pause(1000);
  Shot("back");

  // File > Import > Contacts (CSV) of a file without captions whose delimiter no guess finds: the
  // table has the keyboard; the delimiter is typed, then each column, chosen with the arrows, gets
  // its field typed into the field box, and OK imports.
  const QString CSV = Home() + "/people.csv";
  {
    QFile Out(CSV);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write("Linus#Torvalds\nMargaret#Hamilton\n");
  }
  Keys("alt+f i");
  Pause(500);
  Keys("s");
  ChooseFileByKeys(CSV, "csv-file");
  Opened("the CSV dialog");
  Shot("csv-dialog");
  Keys("Tab ctrl+a");
  Type("#");
  Pause(500);
  Shot("csv-delimiter");
  Keys("Tab Tab Tab ctrl+a");
  Type("First name");
  Pause(300);
  Keys("shift+Tab shift+Tab shift+Tab shift+Tab Right");
  Pause(300);
  Keys("Tab Tab Tab Tab ctrl+a");
  Type("Last name");
  Pause(300);
  Shot("csv-captions");
  Keys("Tab Return");
  Opened("the CSV import's message");
  Shot("csv-imported");
  Keys("Return");
  BackToMain("the CSV import's message");
  Pause(1000);
  Shot("csv-back");

  // Another view and back.
  Keys("ctrl+6");
  Pause(800);
  Keys("ctrl+4");
  Pause(1000);
  Shot("contacts-again");

  // Insert while the new-contact row's cell has the keyboard (Up from the first contact, found
  // and opened first so that the list has the keyboard): the row is left, and once the editor
  // closes Ctrl+F reaches the find box again.
  Keys("ctrl+f");
  Pause(300);
  Type("Grace");
  Pause(1000);
  Keys("Return");
  Opened("Grace's editor");
  Keys("Escape");
  BackToMain("Esc in Grace's editor");
  Keys("Up");
  Pause(800);
  Shot("new-contact-row");
  Keys("Insert");
  Opened("the second contact's editor");
  Type("Ada");
  Keys("Tab");
  Type("Lovelace");
  Keys("ctrl+Return");
  BackToMain("saving the second contact");
  Keys("ctrl+f");
  Pause(300);
  Type("Lovel");
  Pause(1000);
  Shot("second-found");
  Keys("Return");
  Opened("the second contact found");
  Shot("second-opened");
  Keys("Escape");
  BackToMain("Esc in the second contact");
  Xdotool({"windowsize", MainWindow(), "800", "600"});
  Pause(1500);
  Shot("800x600");

  ASSERT_TRUE(EndVault());
  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Contacts(DB);
  Contacts.LoadAll();
  ASSERT_EQ(Contacts.Count(), 4);
  QStringList Names;
  for (int I = 0; I < Contacts.Count(); ++I)
  {
    TContact& Contact = *Contacts.Items(I);
    Names << Contact.GetFieldByID(1) + ' ' + Contact.GetFieldByID(2);
    if (Contact.GetFieldByID(1) != "Grace")
      continue;
    EXPECT_EQ(Contact.GetFieldByID(2), "Hopper");
    EXPECT_EQ(Contact.GetFieldByID(3), "+1 555 0199");
    EXPECT_EQ(Contact.GetFieldByID(5), "grace@example.org");
  }
  Names.sort();
  EXPECT_EQ(Names, QStringList({"Ada Lovelace", "Grace Hopper", "Linus Torvalds", "Margaret Hamilton"}));
}

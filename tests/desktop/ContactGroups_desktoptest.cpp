#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/ContactList.h"

#include <QFile>
#include <QStringList>

// The contact-group editor as a user meets it once the settings offer contacts: opened from
// File > New by the menu's keys, the name typed, the members chosen in the contact picker by
// typing in its find box and working its lists and arrow buttons with the keyboard, both windows
// resized, and the group stored with Ctrl+Enter.
namespace
{
class ContactGroupsOnDesktop : public TVaultDesktop
{
protected:
  // The test vault with contacts offered and two contacts in it.
  // Options: further settings of the Options section.
  void StartWithContacts(std::initializer_list<std::pair<QString, QString>> Options = {})
  {
    StartWithTestVault();
    if (HasFatalFailure())
      return;
    EXPECT_TRUE(EndVault());
    {
      TDatabase DB;
      ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
      TContactList Contacts(DB);
      for (const char* Name : {"Ann", "Bob", "Cid"})
      {
        TContact* Contact = Contacts.AddNew();
        Contact->SetFieldByID(1, Name);
        Contact->Store(false);
      }
      DB.Close();
    }
    SetSetting("Options", "EnabledModules", "46");
    for (const auto& [Key, Value] : Options)
      SetSetting("Options", Key, Value);
    StartWithTestVault();
  }
  // Finds a contact by typing part of its name and moves it to the chosen ones with the arrow
  // button: the find box, Tab to the found contacts, Space on the first one, Tab to the arrow,
  // Space.
  void ChooseByTyping(const QString& Text)
  {
    Keys("alt+f ctrl+a");
    Type(Text);
    Pause(300);
    Keys("Tab space Tab space");
    Pause(300);
  }
};
}

TEST_F(ContactGroupsOnDesktop, ANewGroupIsTypedWithItsMembersChosenInThePicker)
{
  ASSERT_NO_FATAL_FAILURE(StartWithContacts());
  Keys("alt+f n g");
  const TWindow Editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Editor.isEmpty()) << "no group editor; " << VaultState().toStdString();
  Pause(800);
  // The name's row has the keyboard.
  Type("Team");
  Pause(300);
  Shot("fields");
  Xdotool({"windowsize", "--sync", Editor, "900", "640"});
  Pause(800);
  Shot("fields-wide");

  // The members page by its button's key, and the picker by its Select button's.
  Keys("alt+m");
  Pause(500);
  Shot("members-empty");
  Keys("alt+s");
  const TWindow Picker = WaitForActiveWindowOtherThan(Editor);
  ASSERT_FALSE(Picker.isEmpty()) << "no contact picker; " << VaultState().toStdString();
  Pause(800);
  ChooseByTyping("An");
  ChooseByTyping("Cid");
  Shot("picker");
  Xdotool({"windowsize", "--sync", Picker, "760", "560"});
  Pause(800);
  Shot("picker-wide");
  // The chosen list by its label's key, then Tab to OK.
  Keys("alt+h Tab space");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Editor; })) << "the picker stays open";
  Pause(500);
  Shot("members");
  Xdotool({"windowsize", "--sync", Editor, "200", "150"});
  Pause(800);
  Shot("members-smallest");
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  EXPECT_NEAR(Client(Editor).width(), 420 * Scale, 2);
  EXPECT_NEAR(Client(Editor).height(), 400 * Scale, 2);

  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the editor stays open";
  ASSERT_TRUE(EndVault());
  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  const int64_t Group = DB.ReadFieldAsInt64("select idContact from GroupEditView where Subject='Team'");
  ASSERT_GT(Group, 0);
  QStringList Members;
  TSQL& SQL = DB.ExecReadSQL(QStringLiteral("select C.Subject from Assignees A join ContactEditView C on "
                                            "C.idContact=A.idContact where A.idTask=%1 order by C.Subject")
                               .arg(Group));
  for (; !SQL.Eof(); SQL.Next())
    Members << SQL.Fields(0).AsString();
  SQL.Close();
  EXPECT_EQ(Members, (QStringList{"Ann", "Cid"}));
}

// A file attached by keys to a new group: a click on the strip under the notes gives it the
// keyboard, Insert asks for the file, whose path is typed, Enter attaches it; Ctrl+Enter stores
// the group and its file with it.
TEST_F(ContactGroupsOnDesktop, AFileAttachedByKeysIsKeptWithTheGroup)
{
  // This user keeps copies of files in the vault: the question offers that first.
  ASSERT_NO_FATAL_FAILURE(StartWithContacts({{"AddAttachmentByDefault", "1"}}));
  const QString Plan = Home() + "/plan.txt";
  {
    QFile File(Plan);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("Week 1: the engine\n");
  }
  Keys("alt+f n g");
  const TWindow Editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Editor.isEmpty()) << "no group editor; " << VaultState().toStdString();
  Pause(800);
  Type("Engine");
  Pause(300);
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  // The strip's empty part, above the buttons at the foot of the window.
  ASSERT_NO_FATAL_FAILURE(
    AttachByKeys(Editor, Client(Editor).bottomRight() - QPoint(int(150 * Scale), int(62 * Scale)), Plan));
  Shot("attached");
  Xdotool({"windowsize", "--sync", Editor, QString::number(int(420 * Scale)), QString::number(int(400 * Scale))});
  Pause(800);
  Shot("attached-small");

  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the editor stays open";
  ASSERT_TRUE(EndVault());
  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  const int64_t Group = DB.ReadFieldAsInt64("select idContact from GroupEditView where Subject='Engine'");
  ASSERT_GT(Group, 0);
  EXPECT_EQ(DB.ReadFieldAsUTF8String("select list(FileName) from AttachmentNameView where idParent=:P0", Group),
            "plan.txt");
}

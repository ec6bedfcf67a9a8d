#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"

#include <memory>

// The contact editor as a user meets it once the settings offer contacts: opened from
// File > New by the menu's keys, typed field after field with Tab, saved with Ctrl+Enter, and
// resized down to its smallest and up to the whole screen.
namespace
{
class ContactsOnDesktop : public TVaultDesktop
{
protected:
  // The test vault with contacts offered, and the editor of a new contact opened from
  // File > New by the menu's keys.
  TWindow OpenNewContact()
  {
    StartWithTestVault();
    if (HasFatalFailure())
      return {};
    EXPECT_TRUE(EndVault());
    SetSetting("Options", "EnabledModules", "46");
    StartWithTestVault();
    if (HasFatalFailure())
      return {};
    Keys("alt+f n c");
    const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
    Pause(800);
    return editor;
  }

  // Saves the contact with Ctrl+Enter, ends the program and reads the contact the vault stored
  // last through DB.
  std::unique_ptr<TContactList> SaveAndReadBack(TDatabase& DB)
  {
    Keys("ctrl+Return");
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 5000)) << "the editor stays open";
    EXPECT_TRUE(EndVault());
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    auto Contacts = std::make_unique<TContactList>(DB);
    Contacts->Load(QString::number(DB.ReadFieldAsInt64("select max(idContact) from ContactEditView")));
    return Contacts;
  }
};
}

TEST_F(ContactsOnDesktop, ANewContactIsTypedWithoutTheMouseAndKeptInTheVault)
{
  TWindow editor;
  ASSERT_NO_FATAL_FAILURE(editor = OpenNewContact());
  ASSERT_FALSE(editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  Shot("editor");
  // The first name has the focus; the middle name and the company come before the phone.
  Type("Ada");
  Keys("Tab");
  Type("Lovelace");
  Keys("Tab Tab Tab");
  Type("+44 20 7946 0000");
  // The editor's layout starts as the contact list's: the mobile phone follows the phone.
  Keys("Tab Tab");
  Type("ada@example.org");
  // The street of the first address, on through its other four parts to the birthday, then its
  // reminder: the calendar button, the box (ticked with the space bar) and the days before.
  Keys("Tab");
  Type("Main St 5");
  Keys("Tab Tab Tab Tab Tab");
  const QString Birthday = FormatContactDate(TDateTime::FromQDate(QDate(1990, 5, 10)));
  Type(Birthday);
  Keys("Tab Tab space Tab");
  Type("3");
  Pause(300);
  Shot("typed");

  // Smallest and largest, every section stays within reach of the scroll bars.
  // Asked for less, the window stops at its minimum of 460 x 400 (in the program's pixels).
  Xdotool({"windowsize", "--sync", editor, "200", "150"});
  Pause(800);
  Shot("smallest");
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  EXPECT_NEAR(Client(editor).width(), 460 * Scale, 2);
  EXPECT_NEAR(Client(editor).height(), 400 * Scale, 2);
  // A double click on the title bar maximises.
  const QRect frame = Frame(editor);
  const QPoint title(frame.center().x(), (frame.top() + Client(editor).top()) / 2);
  Xdotool({"mousemove", "--sync", QString::number(title.x()), QString::number(title.y()), "click", "--repeat", "2",
           "--delay", "80", "1"});
  ASSERT_TRUE(WaitUntil([&] { return Frame(editor).width() == Screen().width(); }, 5000)) << Frame(editor).width();
  Pause(800);
  Shot("maximised");
  EXPECT_TRUE(Screen().contains(Frame(editor)));

  TDatabase DB;
  const std::unique_ptr<TContactList> Saved = SaveAndReadBack(DB);
  TContactList& Contacts = *Saved;
  ASSERT_EQ(Contacts.Count(), 1);
  TContact* Contact = Contacts.Items(0);
  EXPECT_EQ(Contact->GetFieldByID(1), "Ada");
  EXPECT_EQ(Contact->GetFieldByID(2), "Lovelace");
  EXPECT_EQ(Contact->GetFieldByID(3), "+44 20 7946 0000");
  EXPECT_EQ(Contact->GetFieldByID(5), "ada@example.org");
  EXPECT_EQ(Contact->GetFieldByID(6), "Main St 5");
  EXPECT_EQ(Contact->GetFieldByID(15), Birthday);
  // The yearly reminder, 3 days before each birthday.
  EXPECT_EQ(DB.ReadFieldAsInteger("select count(*) from ReminderEditView where idField=15 and idTask=:P0",
                                  Contact->GetidItem()),
            20);
  const QDate First = DB.ReadFieldAsDateTime("select min(ShowTime) from ReminderEditView where idField=15 and idTask=:P0",
                                             Contact->GetidItem())
                        .ToQDate();
  EXPECT_EQ(First.addDays(3).month(), 5);
  EXPECT_EQ(First.addDays(3).day(), 10);
}

// A user whose regional formats are German types dates as German dates: the program reads them
// in the formats of the locale it was started in.
TEST_F(ContactsOnDesktop, UnderGermanRegionalFormatsADateIsTypedAsAGermanDate)
{
  SetEnvironment("LANG", "de_DE.UTF-8");
  TWindow editor;
  ASSERT_NO_FATAL_FAILURE(editor = OpenNewContact());
  ASSERT_FALSE(editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  Type("Ada");
  // On to the birthday, as in the scenario above: day, month and year as Germans write them,
  // which the C formats read as a day without its year.
  Keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab");
  Type("10.05.1990");
  Keys("Tab");
  Pause(300);
  Shot("typed");
  TDatabase DB;
  const std::unique_ptr<TContactList> Saved = SaveAndReadBack(DB);
  TContactList& Contacts = *Saved;
  ASSERT_EQ(Contacts.Count(), 1);
  EXPECT_EQ(Contacts.Items(0)->GetFieldByID(1), "Ada");
  EXPECT_EQ(StrToContactDate(Contacts.Items(0)->GetFieldByID(15)).ToQDate().toString(Qt::ISODate), "1990-05-10")
    << Contacts.Items(0)->GetFieldByID(15).toStdString();
}

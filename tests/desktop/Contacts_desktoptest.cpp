#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"

// The contact editor as a user meets it once the settings offer contacts: opened from
// File > New by the menu's keys, typed field after field with Tab, saved with Ctrl+Enter, and
// resized down to its smallest and up to the whole screen.
namespace
{
class ContactsOnDesktop : public TVaultDesktop
{
};
}

TEST_F(ContactsOnDesktop, ANewContactIsTypedWithoutTheMouseAndKeptInTheVault)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "46");
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());

  Keys("alt+f n c");
  const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  Pause(800);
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

  Keys("ctrl+Return");
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 5000)) << "the editor stays open";
  ASSERT_TRUE(EndVault());

  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Contacts(DB);
  Contacts.Load(QString::number(DB.ReadFieldAsInt64("select max(idContact) from ContactEditView")));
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

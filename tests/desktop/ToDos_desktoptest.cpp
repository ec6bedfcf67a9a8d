#include "FirebirdTools.h"
#include "VaultDesktop.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/TaskField.h"
#include "model/types/ToDoList.h"

// The to-do editor as a user meets it once the settings offer to-dos: made from an entry's
// related items by the keys of the Create list, its title and dates typed, a date's calendar
// opened with Space, the due time cleared with its button, a parent chosen in the parent
// picker, a participant and a location typed, resized down and up, and saved with Enter; the
// entry it was made from links it.
namespace
{
class ToDosOnDesktop : public TVaultDesktop
{
};

TEST_F(ToDosOnDesktop, ANewToDoIsTypedFromAnEntrysRelatedItemsUnderAParent)
{
  // Passwords (6), the calendar (1) and to-dos (2).
  ASSERT_NO_FATAL_FAILURE(StartWithModules("126"));

  // A first to-do, saved with Enter from its title: the parent of the next.
  TWindow entry, editor;
  ASSERT_NO_FATAL_FAILURE(std::tie(entry, editor) = NewItemFromNewEntry("t"));
  ASSERT_FALSE(editor.isEmpty());
  Shot("first");
  Type("Move house");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == entry; })) << "the first to-do stays open";
  Pause(500);

  ASSERT_NO_FATAL_FAILURE(std::tie(entry, editor) = NewItemFromNewEntry("t", entry));
  ASSERT_FALSE(editor.isEmpty());
  Type("Pack boxes");
  // Tab reaches the empty start, which shows its text for none; Space opens its calendar and
  // the start gets a date; Escape closes the calendar.
  Keys("Tab");
  Pause(300);
  Shot("start-none");
  Keys("space");
  Pause(500);
  Shot("start-calendar");
  Keys("Escape");
  Pause(300);
  // On past the start's clear button, its time and the time's clear button to the due: a typed
  // digit gives it a date.
  Keys("Tab Tab Tab Tab");
  Type("2");
  Pause(300);
  Shot("due-typed");
  // The due's clear button, its time and the time's clear button, pressed with Space.
  Keys("Tab Tab Tab space");
  Pause(300);
  Shot("due-time-cleared");

  // More options by its key, which gives the list the focus; Tab goes on to the parent
  // button, whose picker lists the first to-do under "(None)".
  Keys("alt+m");
  Pause(300);
  Shot("more-options");
  Keys("Tab space");
  const TWindow picker = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(picker.isEmpty()) << "no parent picker; " << VaultState().toStdString();
  Pause(500);
  Shot("parent-picker");
  Keys("Down Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the parent picker stays open";
  Pause(500);
  Shot("parent-chosen");

  // Back up the left pane to the participant field: an address typed and Enter make it a
  // participant; the first of the run tells that no account can send the invitation.
  Keys("shift+Tab shift+Tab shift+Tab shift+Tab");
  Type("ann@example.org");
  Keys("Return");
  const TWindow warning = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(warning.isEmpty()) << "no warning; " << VaultState().toStdString();
  Pause(400);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the warning stays open";
  // Alt and the location label's letter reach the location.
  Keys("alt+l");
  Type("Office");
  Pause(400);
  Shot("participant-and-location");

  // Small: the left pane scrolls; then the whole screen.
  ASSERT_NO_FATAL_FAILURE(ShrinkThenMaximise(editor));

  // Ctrl+Enter saves from anywhere; then the entry, which links both to-dos.
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == entry; })) << "the to-do editor stays open";
  Pause(300);
  Shot("entry-links");
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the entry editor stays open";
  Pause(300);
  ASSERT_TRUE(EndVault());
  const QString vault = DataFolder() + "test.zelk";
  EXPECT_EQ(ZelkTest::IsqlRows(vault, "select count(*) from Links;"), QStringList{"2"});
  EXPECT_EQ(ZelkTest::IsqlRows(vault, "select count(*) from ToDos where Location='Office';"), QStringList{"1"});
  EXPECT_EQ(ZelkTest::IsqlRows(vault, "select count(*) from Participants where Email='ann@example.org';"),
            QStringList{"1"});
  const QStringList rows = ZelkTest::IsqlRows(
    vault,
    "select count(*) from ToDos c join ToDos p on c.idParent=p.idToDo where c.StartTime is not null and "
    "c.EndTime is not null and extract(hour from c.EndTime)=0 and extract(minute from c.EndTime)=0;");
  EXPECT_EQ(rows, QStringList{"1"}) << "a sub-to-do with a start and a whole-day due";
}

// The custom fields of a to-do typed without the mouse: Shift+Tab from the title reaches the
// custom page's button, Space shows the page with the caret in its first field, Tab goes on to
// the next field; the window resized, switched to an event and back, and Ctrl+Enter saves the
// values with the to-do.
TEST_F(ToDosOnDesktop, CustomFieldsAreTypedOnTheirPageReachedByTheKeys)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  {
    TDatabase db;
    ZelkTest::OpenVault(db, DataFolder() + "test.zelk");
    TTaskFieldList fields(db, itToDo);
    for (const char* name : {"Room", "Floor"})
    {
      TBaseField& field = *fields.Items(fields.AddNewField(name));
      field.SetIndex(fields.IndexOfField(field.GetidField()));
      field.FUserDataModified = true;
    }
    fields.Store(false);
    db.Close();
  }
  SetSetting("Options", "EnabledModules", "126");
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());

  TWindow entry, editor;
  ASSERT_NO_FATAL_FAILURE(std::tie(entry, editor) = NewItemFromNewEntry("t"));
  ASSERT_FALSE(editor.isEmpty());
  Type("Call the plumber");
  Keys("shift+Tab");
  Pause(300);
  Shot("custom-button");
  Keys("space");
  Pause(500);
  Type("Kitchen");
  Keys("Tab");
  Pause(300);
  Type("3");
  Pause(300);
  Shot("custom-typed");

  ASSERT_NO_FATAL_FAILURE(ShrinkThenMaximise(editor));
  Shot("custom-maximised");

  // The kind box at the window's top, taken with the pointer: the to-do becomes an event shown
  // in the same window, and comes back with its fields as they were.
  const double scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const QPoint kind = Client(editor).topLeft() + QPoint(int(30 * scale), int(18 * scale));
  Click(kind);
  Pause(500);
  Keys("Up Return");
  Pause(800);
  Shot("switched-to-event");
  Click(kind);
  Pause(500);
  Keys("Down Return");
  Pause(800);
  Shot("switched-back");
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == entry; })) << "the to-do editor stays open";
  Pause(300);
  Shot("entry-links");
  // The entry lists the to-do on its Links page; saved, it links it in the vault.
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the entry editor stays open";
  Pause(300);
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(DataFolder() + "test.zelk", "select count(*) from Links;"), QStringList{"1"});
  TDatabase db;
  ZelkTest::OpenVault(db, DataFolder() + "test.zelk");
  TToDoList toDos(db);
  toDos.Load(QString::number(db.ReadFieldAsInt64("select max(idToDo) from ToDos where Title='Call the plumber'")));
  ASSERT_EQ(toDos.Count(), 1);
  TTaskFieldList& fields = toDos.GetFields();
  EXPECT_EQ(toDos.Items(0)->GetFieldByID(fields.Items(fields.IndexOfFieldByName("Room"))->GetidField()), "Kitchen");
  EXPECT_EQ(toDos.Items(0)->GetFieldByID(fields.Items(fields.IndexOfFieldByName("Floor"))->GetidField()), "3");
  db.Close();
  const QStringList rows =
    ZelkTest::IsqlRows(DataFolder() + "test.zelk", "select count(*) from ToDos where FieldsData is not null;");
  EXPECT_EQ(rows, QStringList{"1"}) << "the values are packed into the to-do's row";
}
}  // namespace

#include "FirebirdTools.h"
#include "VaultDesktop.h"

// The event editor as a user meets it once the settings offer the calendar: made from an
// entry's related items by the keys of the Create list, typed field after field, its repeat
// rule shaped in the rule dialog, five reminders added, resized down and up, and dropped with
// No to the question before closing; searched in its notes and stored with a tag.
namespace
{
class EventsOnDesktop : public TVaultDesktop
{
};

TEST_F(EventsOnDesktop, ANewEventIsTypedFromAnEntrysRelatedItemsAndDroppedWithNo)
{
  // Passwords (6) and the calendar (1).
  ASSERT_NO_FATAL_FAILURE(StartWithModules("16"));

  TWindow entry, editor;
  ASSERT_NO_FATAL_FAILURE(std::tie(entry, editor) = NewEventFromNewEntry());
  ASSERT_FALSE(editor.isEmpty());
  Shot("editor");

  // The title has the focus; Tab goes on to the notes, to OK and Cancel (the links panel waits
  // for its editor, which has no Save and new) and round to the start's day (the 16th, a
  // Wednesday) and time; the end follows.
  Type("Dentist");
  Keys("Tab Tab Tab Tab");
  Type("16");
  Keys("Tab");
  Type("1430");
  Keys("Tab");
  Pause(300);
  Shot("times-typed");

  // On past the end's day and time, the keep-duration toggle, the length, all day, the calendar,
  // the category, the location and the completion to Repeat, ticked with Space; to the kind, set
  // to weeks; to the rule button, opened with Enter.
  Keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab");
  Keys("space");
  Pause(300);
  Keys("Tab Tab Down Tab");
  Pause(300);
  Shot("repeat-weekly");
  Keys("Return");
  const TWindow rule = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(rule.isEmpty()) << "no rule dialog; " << VaultState().toStdString();
  Pause(800);
  Shot("rule-dialog");
  // The weekly page's boxes: Monday on, Wednesday (the start's day) off, Friday on.
  Keys("alt+w Tab Tab space Tab Tab space Tab Tab space");
  Pause(300);
  Shot("rule-chosen");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the rule dialog stays open";
  Pause(500);
  Shot("rule-shown");

  // Four more reminders: five rows, and the add button gone.
  Keys("alt+a alt+a alt+a alt+a");
  Pause(500);
  Shot("five-reminders");

  // Small: the left pane scrolls; then the whole screen.
  ASSERT_NO_FATAL_FAILURE(ShrinkThenMaximise(editor));

  // Esc asks whether to keep the changes; No drops them.
  Keys("Escape");
  const TWindow question = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(question.isEmpty()) << "no question; " << VaultState().toStdString();
  Pause(500);
  Shot("question");
  // Yes has the focus; No is the next button.
  Keys("Tab space");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == entry; })) << "the event editor stays open";
  Pause(300);
  // The entry the scenario started from holds a typed title: dropped, as a user would.
  ASSERT_TRUE(DropChanges(entry, MainWindow()));
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(DataFolder() + "test.zelk", "select count(*) from Tasks;"), QStringList{"0"});
}

// The notes searched with Ctrl+F from the find window typed into; a tag typed into the title
// shows as a chip; the more options show the template bar; Ctrl+Enter stores the event with
// its tag.
TEST_F(EventsOnDesktop, TheNotesAreSearchedWithCtrlFAndATypedTagIsStoredWithTheEvent)
{
  ASSERT_NO_FATAL_FAILURE(StartWithModules("16"));

  TWindow entry, editor;
  ASSERT_NO_FATAL_FAILURE(std::tie(entry, editor) = NewEventFromNewEntry());
  ASSERT_FALSE(editor.isEmpty());
  Type("Review #budget ");
  Keys("Tab");
  Type("Bring the agenda and the minutes.");
  Pause(300);
  Shot("typed");

  Keys("ctrl+f");
  const TWindow find = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(find.isEmpty()) << "no find window; " << VaultState().toStdString();
  Type("agenda");
  Keys("Return");
  Pause(500);
  Shot("found");
  Keys("Escape");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the find window stays open";

  Keys("alt+m");
  Pause(500);
  Shot("more-options-with-templates");
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == entry; })) << "the editor stays open";
  // The entry the scenario started from holds a typed title: dropped, as a user would.
  ASSERT_TRUE(DropChanges(entry, MainWindow()));
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(DataFolder() + "test.zelk", "select count(*) from Tasks where Tags containing 'budget';"),
            QStringList{"1"});
}
}  // namespace

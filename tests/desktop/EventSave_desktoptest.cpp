#include "FirebirdTools.h"
#include "LoopbackHttpServer.h"
#include "VaultDesktop.h"

using ZelkTest::LoopbackHttpServer;

// The event editor saving what was typed into it: a place picked from the suggestions of a
// place service on loopback, a category and the busy flag reached by their keys, saved with
// Ctrl+Enter in the notes and read back from the vault; a second event in the same hour refused
// with its message, the editor staying open.
namespace
{
const QByteArray Suggestions = R"({"predictions":[
  {"description":"Dom Square, Old Town, Testville","place_id":"a"},
  {"description":"Dom Hotel, Testville","place_id":"b"}]})";

class EventSaveOnDesktop : public TVaultDesktop
{
};

TEST_F(EventSaveOnDesktop, AnEventTypedFromTheKeyboardIsSavedAndABusyClashIsRefused)
{
  std::atomic<int> lookups{0};
  LoopbackHttpServer places([&](const QByteArray& path, int connection, const std::atomic<bool>&) {
    if (path.contains("/place/autocomplete/") && path.contains("key=desktop-key"))
      ++lookups;
    LoopbackHttpServer::Send(connection, LoopbackHttpServer::Response("200 OK", Suggestions));
  });
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  // Passwords (6) and the calendar (1); the place service on loopback.
  SetSetting("Options", "EnabledModules", "16");
  SetSetting("Places", "Host", places.Url(QString()));
  SetSetting("Places", "Key", "desktop-key");
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());

  TWindow entry, editor;
  ASSERT_NO_FATAL_FAILURE(std::tie(entry, editor) = NewEventFromNewEntry());
  ASSERT_FALSE(editor.isEmpty());
  Type("Board meeting");

  // Alt and the location's letter; the suggestions open once the service answered, Down and
  // Enter take the first.
  Keys("alt+l");
  Type("Dom");
  ASSERT_TRUE(WaitUntil([&] { return lookups > 0; }, 5000)) << "no place lookup; " << VaultState().toStdString();
  Pause(800);
  Shot("suggestions");
  Keys("Down Return");
  Pause(500);
  Shot("place-chosen");

  // Alt and the category's letter, the next category; the more options opened by theirs, and
  // Alt and the priority's letter on to busy, ticked.
  Keys("alt+n Down");
  Pause(300);
  Keys("alt+m");
  Pause(500);
  Shot("more-options-open");
  Keys("alt+r Tab space");
  Pause(300);
  // On through sharing and the read-only box to the title and the notes; Ctrl+Enter saves.
  Keys("Tab Tab Tab Tab");
  Type("Agenda");
  Shot("typed");
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == entry; })) << "the editor stays open";
  Pause(500);

  // A second event in the same hour from the entry's Create list: refused with its message, the
  // editor staying open.
  Pause(1000);
  Keys("Down");
  Pause(800);
  Shot("create-list-again");
  Keys("e");
  const TWindow second = WaitForActiveWindowOtherThan(entry);
  ASSERT_FALSE(second.isEmpty()) << "no second editor; " << VaultState().toStdString();
  Pause(1000);
  Type("Clash");
  Keys("Tab");
  Type("Overlaps");
  Keys("ctrl+Return");
  const TWindow message = WaitForActiveWindowOtherThan(second);
  ASSERT_FALSE(message.isEmpty()) << "no message; " << VaultState().toStdString();
  Pause(500);
  Shot("busy-message");
  Keys("Escape");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == second; })) << "the editor did not stay";
  Pause(300);
  Shot("still-open");
  // Closed without saving: Esc, and No to the question.
  Keys("Escape");
  const TWindow question = WaitForActiveWindowOtherThan(second);
  ASSERT_FALSE(question.isEmpty()) << "no question; " << VaultState().toStdString();
  Pause(300);
  Keys("Tab space");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == entry; }));
  // The entry the scenario started from holds a typed title: dropped, as a user would.
  ASSERT_TRUE(DropChanges(entry, MainWindow()));
  ASSERT_TRUE(EndVault());

  const QStringList rows =
    ZelkTest::IsqlRows(DataFolder() + "test.zelk",
                       "select Title || '|' || Location || '|' || Exclusive || '|' || coalesce(Category, 0) || "
                       "'|' || (select count(*) from Tasks) from Tasks;");
  ASSERT_EQ(rows.size(), 1) << rows.join('\n').toStdString();
  const QStringList values = rows[0].split('|');
  ASSERT_EQ(values.size(), 5) << rows[0].toStdString();
  EXPECT_EQ(values[0], "Board meeting");
  EXPECT_EQ(values[1], "Dom Square, Old Town, Testville");
  EXPECT_EQ(values[2], "1");
  EXPECT_NE(values[3], "0") << "a category was chosen";
  EXPECT_EQ(values[4], "1");
}
}  // namespace

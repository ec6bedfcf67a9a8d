#include "FirebirdTools.h"
#include "VaultDesktop.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/ContactList.h"
#include "model/types/Participant.h"
#include "model/types/TaskList.h"

// The event editor's participants as a user meets them: a contact found by typing the first
// letters of its name and chosen with the keys, a bare address typed, a contact found and chosen
// in the picker, a chip removed with the pointer, and the chip list scrolling once the window is
// small.
namespace
{
class ParticipantsOnDesktop : public TVaultDesktop
{
};

// The centre of the topmost remove cross (drawn in #7a838c) inside the area of the screen's
// picture: the top chip's remove button, as no other control of the left pane has that colour.
QPoint TopCrossIn(const QImage& shot, const QRect& area)
{
  const QColor cross(0x7a, 0x83, 0x8c);
  for (int y = area.top(); y <= area.bottom() && y < shot.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < shot.width(); ++x)
    {
      const QColor at = shot.pixelColor(x, y);
      if (std::abs(at.red() - cross.red()) + std::abs(at.green() - cross.green()) + std::abs(at.blue() - cross.blue()) <
          12)
        return {x + 1, y + 4};
    }
  return {};
}

TEST_F(ParticipantsOnDesktop, ParticipantsAreTypedChosenFromSuggestionsAndRemoved)
{
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  {
    TDatabase DB;
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    TContactList Contacts(DB);
    TContact* John = Contacts.AddNew();
    John->SetFullName("John Major");
    John->SetFieldByID(5, "j@x.org");
    John->Store(false);
    TContact* Mary = Contacts.AddNew();
    Mary->SetFullName("Mary Lee");
    Mary->SetFieldByID(5, "m@x.org");
    Mary->Store(false);
  }
  // Passwords (6) and the calendar (1).
  SetSetting("Options", "EnabledModules", "16");
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());

  TWindow entry, editor;
  ASSERT_NO_FATAL_FAILURE(std::tie(entry, editor) = NewEventFromNewEntry());
  ASSERT_FALSE(editor.isEmpty());
  Type("Planning");

  // Shift+Tab from the title reaches the more-options button, the left pane's last control, then
  // the picker button and the participant field while there are no chips; "jo" suggests the
  // contact, Down and Enter take it.
  Keys("shift+Tab shift+Tab shift+Tab");
  Type("jo");
  Pause(600);
  Shot("suggestions");
  Keys("Down Return");
  // The first participant of the run tells that no account can send the invitations.
  const TWindow warning = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(warning.isEmpty()) << "no warning; " << VaultState().toStdString();
  Pause(400);
  Shot("no-sending-account");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; }));
  Pause(300);
  // A bare address, then one more, each on top.
  Type("ann@y.org");
  Keys("Return");
  Type("carl@z.org");
  Keys("Return");
  Pause(400);
  Shot("chips");

  // The picker button follows the field: Space opens the picker with its find box focused;
  // "mary" leaves her row, Home in the rows chooses it, Enter adds it, and Enter on OK takes it
  // as a chip on top.
  Keys("Tab space");
  const TWindow picker = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(picker.isEmpty()) << "no picker; " << VaultState().toStdString();
  Pause(400);
  Type("mary");
  Keys("Tab Tab Home Return");
  Pause(400);
  Shot("picker");
  // Wider, and as high as the screen of 768 pixels leaves room for at 150 %.
  Xdotool({"windowsize", "--sync", picker, QString::number(int(760 * Scale)),
           QString::number(std::min(int(600 * Scale), 700))});
  Pause(600);
  Shot("picker-resized");
  Keys("Tab Tab Tab Tab Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the picker stays open";
  Pause(400);
  Shot("chips-from-picker");
  Keys("shift+Tab");

  // Four more: eight chips are more than the list's 150 pixels, so it scrolls.
  for (const char* address : {"dora@z.org", "emil@z.org", "fay@z.org", "gus@z.org"})
  {
    Type(address);
    Keys("Return");
  }
  Pause(400);
  Shot("chips-scroll");

  // The top chip's remove button, found in the picture of the window's left half, taken with
  // the pointer.
  const QRect client = Client(editor);
  QPoint cross;
  ShotOnceShown("before-remove", [&](const QImage& Screen) {
    return !(cross = TopCrossIn(Screen, QRect(client.topLeft(), QSize(client.width() / 2, client.height())))).isNull();
  });
  ASSERT_FALSE(cross.isNull()) << "no remove button seen";
  Click(cross);
  Pause(400);
  Shot("removed");

  // Small: the chip list keeps its height and scrolls, the left pane too; then larger again.
  Xdotool({"windowsize", "--sync", editor, QString::number(int(700 * Scale)), QString::number(int(500 * Scale))});
  Pause(800);
  Shot("small");
  Xdotool({"windowsize", "--sync", editor, QString::number(int(900 * Scale)), QString::number(int(760 * Scale))});
  Pause(800);
  Shot("large");

  Keys("Escape");
  const TWindow question = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(question.isEmpty()) << "no question; " << VaultState().toStdString();
  Keys("Tab space");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == entry; })) << "the event editor stays open";
  // The entry the scenario started from holds a typed title: dropped, as a user would.
  ASSERT_TRUE(DropChanges(entry, MainWindow()));
  ASSERT_TRUE(EndVault());
}
}  // namespace

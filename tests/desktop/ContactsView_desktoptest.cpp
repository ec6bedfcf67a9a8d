#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/ContactList.h"

#include <QImage>

// The contacts view as a user meets it once the settings offer contacts: a vault of 300
// contacts in three groups reached with Ctrl+4, the groups walked with the arrow keys, a find
// typed after Ctrl+F, the three layouts from the View menu's keys, the window small and
// maximised, and the dark theme.
namespace
{
class ContactsViewOnDesktop : public TVaultDesktop
{
protected:
  // 300 contacts, a third of them in each of three groups; one name in ten holds "ber".
  void FillVault()
  {
    TDatabase DB;
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    const QStringList First{"Albert", "Anna", "Boris", "Clara", "Dmitri", "Eva", "Felix", "Greta", "Hugo", "Ines"};
    const QStringList Last{"Adams", "Baker", "Cole",  "Dunn", "Ellis", "Ford",  "Grant", "Hale",  "Irwin", "Jones",
                           "Kent",  "Lowe",  "Moss",  "Nash", "Owen",  "Price", "Quinn", "Reed",  "Shaw",  "Todd",
                           "Vance", "Webb",  "Young", "Zane", "Amber", "Bloom", "Crane", "Drake", "Evans", "Frost"};
    TContactList Contacts(DB);
    for (int I = 0; I < 300; ++I)
    {
      TContact* Contact = Contacts.AddNew();
      Contact->SetFieldByID(1, First[I % First.size()]);
      Contact->SetFieldByID(2, Last[I / First.size()]);
      Contact->SetFieldByID(5, QStringLiteral("%1.%2@example.test").arg(First[I % First.size()].toLower()).arg(I));
    }
    Contacts.Store(false);
    TContactList Groups(DB, 0, false, true);
    for (int G = 0; G < 3; ++G)
    {
      auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
      Group->SetFieldByID(80, QStringList{"Family", "Friends", "Work"}[G]);
      Group->Store(false);
      QStringList Members;
      for (int I = G * 100; I < (G + 1) * 100; ++I)
        Members << QString::number(Contacts.Items(I)->GetidItem());
      Group->SetContacts(Members);
    }
  }
  int Shown(int module) const { return VaultLog().count(QStringLiteral("SetViewMode %1").arg(module)); }
  // The test vault filled, the contacts offered, the program started and Ctrl+4 pressed.
  void StartOnContacts(bool dark)
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(EndVault());
    FillVault();
    SetSetting("Options", "EnabledModules", "46");
    if (dark)
      SetSetting("Options", "Theme", "1");
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    Keys("ctrl+4");
    ASSERT_TRUE(WaitUntil([&] { return Shown(4) > 0; })) << VaultLog().toStdString();
    Pause(1000);
  }
  // The names of the list's rows: right of the groups tree, under the bars.
  QImage ListArea(const QImage& shot) const
  {
    const QRect client = Client(MainWindow());
    return shot.copy(QRect(client.left() + client.width() / 5, client.top() + client.height() / 5, client.width() / 4,
                           client.height() / 4));
  }
};
}

TEST_F(ContactsViewOnDesktop, GroupsAreWalkedWithArrowsAFindIsTypedAndEveryLayoutShows)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false));
  const QImage all = Shot("contacts");
  // The groups tree has the keyboard after a click on its top row (the first account).
  const QRect client = Client(MainWindow());
  Click(QPoint(client.left() + client.width() / 12, client.top() + client.height() / 6));
  Pause(500);
  QImage before = Shot("account");
  for (const char* group : {"family", "friends", "work"})
  {
    Keys("Down");
    Pause(800);
    const QImage after = Shot(group);
    EXPECT_NE(ListArea(after), ListArea(before)) << group << ": the list did not change";
    before = after;
  }
  Keys("Home");
  Pause(800);
  Keys("ctrl+f");
  Pause(300);
  Type("ber");
  Pause(1000);
  const QImage found = Shot("found-ber");
  EXPECT_NE(ListArea(found), ListArea(all)) << "the find left the list as it was";

  // The three layouts: list over the preview, side by side, cards.
  for (const auto& [keys, step] : {std::pair{"ctrl+shift+2", "side-by-side"}, std::pair{"ctrl+shift+3", "cards"},
                                   std::pair{"ctrl+shift+1", "below"}})
  {
    Keys(keys);
    Pause(1000);
    Shot(step);
  }
  Keys("alt+v");
  Pause(500);
  Shot("view-menu");
  Keys("Escape");
  Pause(300);
  Xdotool({"windowsize", MainWindow(), "800", "600"});
  Pause(1500);
  Shot("800x600");
  Keys("ctrl+shift+3");
  Pause(1000);
  Shot("800x600-cards");
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(1500);
  Shot("maximised-cards");
  ASSERT_TRUE(EndVault());
}

TEST_F(ContactsViewOnDesktop, TheDarkThemeShowsTheListAndTheCards)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(true));
  Shot("dark-list");
  Keys("ctrl+shift+3");
  Pause(1000);
  Shot("dark-cards");
  Keys("ctrl+shift+2");
  Pause(1000);
  Shot("dark-side-by-side");
  ASSERT_TRUE(EndVault());
}

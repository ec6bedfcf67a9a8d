#include "FirebirdTools.h"
#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/core/Picture.h"
#include "foundation/db/Database.h"
#include "model/items/ItemAccess.h"
#include "model/items/Template.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "model/views/Field.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <map>
#include <unistd.h>

// The contacts view as a user meets it once the settings offer contacts: a vault of 300
// contacts in three groups reached with Ctrl+4, the groups walked with the arrow keys, a find
// typed after Ctrl+F, the three layouts from the View menu's keys, the window small and
// maximised, and the dark theme; the groups tree's counts from its menu, a group renamed by
// typing, contacts dragged onto groups with the pointer (once with Ctrl held), the find box's
// field chosen from its menu by the keys, and the tree hidden and shown from the View menu; a
// group's tag from the tree's menu, the preview's tab buttons and a photo loaded from its avatar;
// the letter index, the quick filters (also narrowed to their pictures), a card's tag added and
// deleted by its buttons, e-mail through the desktop's mail handler, and the list's own menu
// opened and used by the keys, converting contacts to other items.
namespace
{
class ContactsViewOnDesktop : public TVaultDesktop
{
protected:
  // 300 contacts, a third of them in each of three groups; one name in ten holds "ber". With
  // Phones each has a phone number too; with Private every seventh is private, the list shows
  // the status column and a saved view "Names" is kept.
  void FillVault(bool Phones = false, bool Private = false)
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
      if (Phones)
        Contact->SetFieldByID(3, QStringLiteral("555 %1").arg(1000 + I));
      if (Private && I % 7 == 0)
        Contact->SetStatus(isPrivate);
      // A new contact's avatar colour is drawn at random and may be nearly grey; the scenarios
      // find the avatar on their screenshots by a plain, saturated colour.
      Contact->FAvaColor = 0x3060C0;
    }
    Contacts.Store(false);
    if (Private)
    {
      // The first account's columns, the status column first.
      TContactView View(DB);
      View.Load(0);
      if (View.FindFieldColumn(TContactView::StatusField) < 0)
      {
        TField* Status = View.GetFields().AddNew();
        Status->FidField = TContactView::StatusField;
        Status->SetWidth(60);
        Status->SetIndex(-1);
      }
      View.SetColumnVisible(View.FindFieldColumn(TContactView::StatusField), true);
      View.SetidParent(0);
      View.Store();
      TTemplateList Templates(DB);
      TTemplate* Saved = Templates.AddNew();
      Saved->SetType(ttContactsView);
      Saved->SetName("Names");
      Saved->FText.SetText("HidePrivate=1\nFields=1=120,2=120");
      Saved->Store(false);
    }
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
  static double DesktopScale() { return qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble(); }
  static bool IsInk(QRgb P) { return qGray(P) < 200; }
  // The list's left frame beside the letter index: the first line drawn over the whole middle
  // band, walking left from the middle of the window; -1 when none is.
  static int ListFrameX(const QImage& Shot, const QRect& Client)
  {
    const int Mid = Client.top() + Client.height() / 2;
    for (int X = Client.left() + Client.width() / 2; X > Client.left() + int(40 * DesktopScale()); --X)
    {
      int Drawn = 0;
      for (int Y = Mid - int(40 * DesktopScale()); Y < Mid + int(40 * DesktopScale()); ++Y)
        Drawn += qGray(Shot.pixel(X, Y)) < 245 ? 1 : 0;
      if (Drawn >= int(76 * DesktopScale()))
        return X;
    }
    return -1;
  }
  // The captions of the index's column of buttons centred at StripX, top to bottom, from "123"
  // on: the buttons stand a row of 22 pixels apart, and the first of three so spaced is "123"
  // (the menu, the tool bar and the list's header or the quick-filter bar are above it). Empty
  // when no such column is there.
  static QList<int> IndexCaptionsAt(const QImage& Image, const QRect& Client, int StripX)
  {
    QList<int> Inked;
    for (int Y = Client.top() + int(10 * DesktopScale()), Gap = 99; Y < Client.bottom(); ++Y)
    {
      bool Ink = false;
      for (int X = StripX - int(9 * DesktopScale()); X <= StripX + int(9 * DesktopScale()) && !Ink; ++X)
        Ink = IsInk(Image.pixel(X, Y));
      if (Ink && Gap >= int(3 * DesktopScale()))
        Inked << Y;
      Gap = Ink ? 0 : Gap + 1;
    }
    const auto Row = [&Inked](int I) {
      const int Step = Inked[I + 1] - Inked[I];
      return Step >= int(20 * DesktopScale()) && Step <= int(24 * DesktopScale());
    };
    for (int I = 0; I + 3 < Inked.size(); ++I)
      if (Row(I) && Row(I + 1) && Row(I + 2))
        return Inked.mid(I);
    return QList<int>();
  }
  // The test vault filled, the contacts offered, the program started and Ctrl+4 pressed.
  // Program: another copy of the program for the second start (the first one, with the built
  // program's single language, chose the interface language already).
  void StartOnContacts(bool dark, bool Phones = false, bool Private = false, bool HidePrivate = false,
                       const std::map<QString, QString>& ContactsSettings = {}, const QString& Modules = "46",
                       const QString& Program = {})
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(EndVault());
    if (!Program.isEmpty())
      UseProgram(Program);
    FillVault(Phones, Private);
    SetSetting("Options", "EnabledModules", Modules);
    for (const auto& [Key, Value] : ContactsSettings)
      SetSetting("Contacts", Key, Value);
    if (dark)
      SetSetting("Options", "Theme", "1");
    if (HidePrivate)
      SetSetting("Options", "HidePrivate", "4");
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    Keys("ctrl+4");
    ASSERT_TRUE(WaitWhileWorking([&] { return Shown(4) > 0; })) << VaultLog().toStdString();
    Pause(1000);
  }
  // The vertical centres of the rows lit as selected between Top and Bottom: bands at least
  // Least pixels high in which the pixels at every x of Xs differ from that column's most
  // common colour (the rows' ground), so that text drawn at one of them does not count.
  static QList<int> LitRows(const QImage& shot, const QList<int>& xs, int top, int bottom, int least)
  {
    QList<QRgb> grounds;
    for (const int x : xs)
    {
      std::map<QRgb, int> counts;
      for (int y = top; y < bottom; ++y)
        ++counts[shot.pixel(x, y)];
      grounds << std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                   return a.second < b.second;
                 })->first;
    }
    const auto lit = [&](int y) {
      for (int i = 0; i < xs.size(); ++i)
      {
        const QColor pixel(shot.pixel(xs[i], y));
        const QColor ground(grounds[i]);
        if (std::abs(pixel.red() - ground.red()) + std::abs(pixel.green() - ground.green()) +
              std::abs(pixel.blue() - ground.blue()) < 60)
          return false;
      }
      return true;
    };
    QList<int> rows;
    for (int y = top; y < bottom; ++y)
    {
      int end = y;
      while (end < bottom && lit(end))
        ++end;
      if (end - y >= least)
        rows << (y + end) / 2;
      y = end;
    }
    return rows;
  }
  // A drag with the X pointer from one point to another in small steps, Ctrl held at the drop
  // when asked.
  void Drag(QPoint from, QPoint to, bool ctrl) const
  {
    const auto moveTo = [&](QPoint at, const QStringList& then) {
      Xdotool(QStringList{"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())} + then);
    };
    moveTo(from, {"mousedown", "1"});
    for (int step = 1; step <= 8; ++step)
    {
      moveTo(from + (to - from) * step / 8, {});
      Pause(60);
    }
    if (ctrl)
    {
      Xdotool({"keydown", "ctrl"});
      moveTo(to + QPoint(0, 1), {});
      Pause(200);
    }
    Pause(300);
    moveTo(to, {"mouseup", "1"});
    if (ctrl)
      Xdotool({"keyup", "ctrl"});
    Pause(800);
  }
  // The groups tree's top row, the first account's, under the tool bar at the scale the program
  // runs at. Not lower: the add-group row follows the three groups closely and a click there
  // opens its menu, which then takes the keys.
  QPoint FirstAccountRow() const
  {
    const double scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
    return Client(MainWindow()).topLeft() + QPoint(int(std::lround(60 * scale)), int(std::lround(65 * scale)));
  }
  // The names of the list's rows: right of the groups tree, under the bars.
  QRect ListRect() const
  {
    const QRect client = Client(MainWindow());
    return {client.left() + client.width() / 5, client.top() + client.height() / 5, client.width() / 4,
            client.height() / 4};
  }
  QImage ListArea(const QImage& shot) const { return shot.copy(ListRect()); }
  // The screen once the list shows another picture than in Before and has been painted to its
  // end (two looks alike), looked at again as long as the program works.
  QImage ListOnceChanged(const QString& step, const QImage& before) { return ShotOnceSettled(step, ListRect(), before); }
};
}

TEST_F(ContactsViewOnDesktop, GroupsAreWalkedWithArrowsAFindIsTypedAndEveryLayoutShows)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false));
  const QImage all = ShotOnceSettled("contacts", ListRect());
  // The groups tree has the keyboard after a click on its top row (the first account).
  Click(FirstAccountRow());
  Pause(500);
  QImage before = ShotOnceSettled("account", ListRect());
  for (const char* group : {"family", "friends", "work"})
  {
    Keys("Down");
    const QImage after = ListOnceChanged(group, before);
    EXPECT_NE(ListArea(after), ListArea(before)) << group << ": the list did not change";
    before = after;
  }
  Keys("Home");
  Pause(800);
  Keys("ctrl+f");
  Pause(300);
  Type("ber");
  const QImage found = ListOnceChanged("found-ber", all);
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

// The dark theme, the cards with their quick-filter bar among them.
TEST_F(ContactsViewOnDesktop, TheDarkThemeShowsTheListAndTheCards)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(true, false, true, false, {{"QuickFilterBar", "1"}}));
  Shot("dark-list");
  Keys("ctrl+shift+3");
  Pause(1000);
  Shot("dark-cards");
  Keys("ctrl+shift+2");
  Pause(1000);
  Shot("dark-side-by-side");
  ASSERT_TRUE(EndVault());
}

TEST_F(ContactsViewOnDesktop, HiddenPrivateContactsShowTheCustomisedViewBarWithItsSavedViews)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false, false, true, true));
  Shot("private-hidden-bar");
  Xdotool({"windowsize", MainWindow(), "800", "600"});
  Pause(1500);
  Shot("private-hidden-bar-800x600");
  ASSERT_TRUE(EndVault());
}

TEST_F(ContactsViewOnDesktop, GroupsAreRenamedByTypingAndTakeContactsDraggedOntoThem)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false));
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const QRect client = Client(MainWindow());
  const auto At = [&](double x, double y) {
    return client.topLeft() + QPoint(int(std::lround(x * Scale)), int(std::lround(y * Scale)));
  };
  // The tree's rows are lit at their right, past the names and counts.
  const QList<int> TreeXs{At(150, 0).x(), At(170, 0).x(), At(185, 0).x()};
  const int TreeTop = At(0, 30).y();
  const int TreeBottom = client.bottom() - 20;
  // The first account's row, under the tool bar; the pointer then leaves the tree, whose row
  // under it would be lit too.
  Click(FirstAccountRow());
  Pause(500);
  Xdotool({"mousemove", QString::number(client.center().x()), QString::number(client.bottom() - 5)});

  // The counts, from the tree's menu by its keys.
  Keys("Menu");
  Pause(500);
  Shot("group-menu");
  Keys("c");
  Pause(800);
  Shot("counts");

  // The third group renamed: F2, the name typed, Enter.
  Keys("Down Down Down");
  Pause(800);
  const QList<int> WorkRow = LitRows(Shot("work"), TreeXs, TreeTop, TreeBottom, int(10 * Scale));
  ASSERT_EQ(WorkRow.size(), 1) << "the focused group's row is lit";
  Keys("F2");
  Pause(500);
  Keys("ctrl+a");
  Type("Office");
  Pause(300);
  Shot("renaming");
  Keys("Return");
  Pause(800);
  Shot("renamed");

  // Two contacts of the first group dragged onto the second; then one more with Ctrl held onto
  // the renamed group.
  Keys("Up Up");
  Pause(1000);
  const QList<int> FamilyRow = LitRows(Shot("family"), TreeXs, TreeTop, TreeBottom, int(10 * Scale));
  ASSERT_EQ(FamilyRow.size(), 1);
  const int RowHeight = (WorkRow[0] - FamilyRow[0]) / 2;
  ASSERT_GT(RowHeight, 10);
  // A click on a row of the list (not the new-contact row over its top), then the next row too.
  const QPoint InList(client.left() + client.width() / 2, client.top() + client.height() / 3);
  Click(InList);
  Pause(300);
  Keys("shift+Down");
  Pause(500);
  const QList<int> ListXs{client.left() + client.width() / 2 - int(80 * Scale), client.left() + client.width() * 3 / 5,
                          client.left() + client.width() * 7 / 10};
  const QImage Picked = Shot("two-picked");
  const QList<int> Contacts = LitRows(Picked, ListXs, At(0, 40).y(), client.bottom() - int(220 * Scale), 4);
  ASSERT_FALSE(Contacts.isEmpty()) << "the chosen contacts are lit";
  Drag(InList, QPoint(TreeXs[0] - int(60 * Scale), FamilyRow[0] + RowHeight), false);
  Shot("dropped");
  Click(InList);
  Pause(500);
  Shot("third");
  Drag(InList, QPoint(TreeXs[0] - int(60 * Scale), WorkRow[0]), true);
  Shot("copied");

  // The find box's menu by its keys: the first column chosen, a text found there.
  Keys("ctrl+f");
  Pause(300);
  // Every address holds "example", no first name does.
  Type("example");
  const QImage AllFields = ShotOnceSettled("found-in-all-fields", ListRect());
  Keys("alt+Down");
  Pause(500);
  Shot("find-menu");
  Keys("Down Down Down Return");
  const QImage OneField = ListOnceChanged("found-in-one-column", AllFields);
  EXPECT_NE(ListArea(OneField), ListArea(AllFields)) << "the column chosen found what all fields found";

  // View > hide groups and back.
  Keys("alt+v");
  Pause(400);
  Shot("view-menu");
  Keys("h");
  const QRect TreeArea(At(10, 40), At(190, 160));
  const QImage Hidden = ShotOnceSettled("groups-hidden", TreeArea, OneField);
  EXPECT_NE(Hidden.copy(TreeArea), OneField.copy(TreeArea)) << "the groups still show";
  Keys("alt+v");
  Pause(400);
  Keys("h");
  const QImage Back = ShotOnceShown("groups-back", [&](const QImage& Screen) {
    return Screen.copy(TreeArea) == OneField.copy(TreeArea);
  });
  EXPECT_EQ(Back.copy(TreeArea), OneField.copy(TreeArea)) << "the groups are back as they were";
  ASSERT_TRUE(EndVault());

  // What the vault keeps.
  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Groups(DB, 0, false, true);
  Groups.LoadAll();
  std::map<QString, int> Members;
  for (int I = 0; I < Groups.Count(); ++I)
  {
    auto* Group = static_cast<TContactGroup*>(Groups.Items(I));
    Members[Group->GetFieldByID(80)] = static_cast<int>(Group->GetLoadedContacts().size());
  }
  EXPECT_EQ(Members, (std::map<QString, int>{{"Family", 98}, {"Friends", 102}, {"Office", 101}}));
}

TEST_F(ContactsViewOnDesktop, TwoContactsDraggedUpWithinAGroupPutItInTheOrderTheUserMade)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false));
  const QRect client = Client(MainWindow());
  // The first group chosen by its key, two of its contacts by a click and Shift+Down.
  Click(FirstAccountRow());
  Pause(500);
  Keys("Down");
  Pause(1000);
  const QPoint InList(client.left() + client.width() / 2, client.top() + client.height() / 3);
  Click(InList);
  Pause(300);
  Keys("shift+Down");
  const QImage Picked = ShotOnceSettled("order-picked", ListRect());
  // Dragged up two rows and a half, at the scale the program runs at.
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  Drag(InList, InList - QPoint(0, int(std::lround(55 * Scale))), false);
  const QImage Dropped = ListOnceChanged("order-dropped", Picked);
  EXPECT_NE(ListArea(Dropped), ListArea(Picked)) << "the list did not change";
  ASSERT_TRUE(EndVault());

  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Groups(DB, 0, false, true);
  Groups.LoadAll();
  std::map<QString, int64_t> GroupIDs;
  for (int I = 0; I < Groups.Count(); ++I)
    GroupIDs[Groups.Items(I)->GetFieldByID(80)] = Groups.Items(I)->GetidItem();
  const auto SortKeys = [&DB](int64_t Parent) {
    TContactView View(DB);
    View.Load(Parent);
    return View.GetSortFields();
  };
  EXPECT_EQ(SortKeys(GroupIDs["Family"]), QStringList({"0"}));
  EXPECT_NE(SortKeys(GroupIDs["Friends"]), QStringList({"0"}));
  // Every member's place is stored for the group: the places 0 to 99, once each.
  EXPECT_EQ(DB.ReadFieldAsInteger(QStringLiteral("select count(distinct ItemIndex) from IndexView where idParent=:P0 "
                                                 "and ItemIndex between 0 and 99"),
                                  GroupIDs["Family"]),
            100);
}

TEST_F(ContactsViewOnDesktop, TheFocusedContactShowsInThePreviewAndNotesTypedThereAreKept)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false));
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const QRect client = Client(MainWindow());
  // A row of the list, below the new-contact row, then the next one by its key.
  const QPoint InList(client.left() + client.width() / 2, client.top() + client.height() / 3);
  Click(InList);
  Pause(500);
  const QImage First = Shot("first-contact");
  Keys("Down");
  Pause(800);
  const QImage Second = Shot("second-contact");
  const QRect Preview(client.left() + int(10 * Scale), client.bottom() - int(200 * Scale), client.width() / 2,
                      int(60 * Scale));
  EXPECT_NE(Second.copy(Preview), First.copy(Preview)) << "the preview did not follow the list";

  // The notes take the lower half of the preview: typed there, kept when the list is clicked.
  Click(QPoint(client.left() + client.width() / 2, client.bottom() - int(40 * Scale)));
  Pause(500);
  Type("met at the fair");
  Pause(300);
  Shot("notes-typed");
  Click(InList);
  Pause(800);
  Shot("notes-left");
  ASSERT_TRUE(EndVault());

  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Contacts(DB);
  Contacts.LoadAll();
  int WithNotes = 0;
  for (int I = 0; I < Contacts.Count(); ++I)
    WithNotes += Contacts.Items(I)->GetFieldByID(99).contains("met at the fair") ? 1 : 0;
  EXPECT_EQ(WithNotes, 1);
}

TEST_F(ContactsViewOnDesktop, ACardIsEditedWithTheKeysAndWhatIsTypedInItIsKept)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false, true));
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const auto At = [Scale](int Pixels) { return int(std::lround(Pixels * Scale)); };
  Keys("ctrl+shift+3");
  Pause(1000);
  const QRect client = Client(MainWindow());
  // A card of the list, right of the groups tree: the card beside it shows its contact.
  Click(QPoint(client.left() + At(320), client.top() + client.height() / 3));
  Pause(800);
  const QImage Card = Shot("card");
  // Its first name, then Tab along the values to the phone, which is typed over and left by Tab.
  Click(QPoint(client.left() + At(800), client.top() + At(200)));
  Pause(400);
  Keys("Tab");
  Pause(200);
  Keys("Tab");
  Pause(200);
  Keys("ctrl+a");
  Type("555 7777");
  Pause(300);
  Shot("phone-typed");
  Keys("Tab");
  Pause(600);
  Shot("phone-left");
  // The card laid out again small and maximised: one column, then two.
  Xdotool({"windowsize", MainWindow(), "800", "600"});
  Pause(1500);
  Shot("card-800x600");
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(1500);
  Shot("card-maximised");
  ASSERT_TRUE(EndVault());

  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Contacts(DB);
  Contacts.LoadAll();
  QStringList Typed;
  for (int I = 0; I < Contacts.Count(); ++I)
    if (Contacts.Items(I)->GetFieldByID(3) == "555 7777")
      Typed << Contacts.Items(I)->GetFieldByID(1);
  EXPECT_EQ(Typed, QStringList{"Albert"});
}

// A group's tag typed from the tree's menu by its keys; the preview's tab buttons over the
// related items and back; a photo loaded from the preview's avatar through the open dialog, its
// path typed, and the crop dialog; the window small and maximised.
TEST_F(ContactsViewOnDesktop, AGroupsTagIsTypedFromItsMenuAndAPhotoIsLoadedFromThePreviewsAvatar)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false));
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const auto Px = [Scale](int Pixels) { return int(std::lround(Pixels * Scale)); };
  const QRect client = Client(MainWindow());
  const QString Face = DataFolder() + "face.png";
  // Wider than high, so that the crop dialog asks which square to take.
  QImage Picture(240, 120, QImage::Format_RGB32);
  Picture.fill(QColor(200, 60, 60));
  ASSERT_TRUE(Picture.save(Face));

  // The first group's menu: its tags, a new one typed.
  Click(FirstAccountRow());
  Pause(500);
  Xdotool({"mousemove", QString::number(client.center().x()), QString::number(client.bottom() - 5)});
  Keys("Down");
  Pause(800);
  Keys("Menu");
  Pause(500);
  Keys("Down Down Down Down");
  Pause(300);
  Keys("Right");
  Pause(500);
  Shot("group-tags-menu");
  Keys("Return");
  Pause(1000);
  Type("vip");
  Pause(300);
  Shot("new-tag");
  Keys("Return");
  Pause(800);

  // A contact of the list, shown in the preview under it with its tab buttons.
  Click(QPoint(client.left() + client.width() / 2, client.top() + client.height() / 3));
  Pause(1000);
  const QImage Preview = Shot("preview");
  // The avatar is the coloured disc at the preview's left; the tab buttons stand above it.
  const int AvatarX = client.left() + Px(40);
  int AvatarTop = -1;
  for (int Y = client.top() + client.height() / 2; Y < client.bottom() && AvatarTop < 0; ++Y)
    if (const QColor Pixel(Preview.pixel(AvatarX, Y)); Pixel.saturation() > 80 && Pixel.value() < 240)
      AvatarTop = Y;
  ASSERT_GT(AvatarTop, 0) << "no avatar in the preview";
  const int TabsY = AvatarTop - Px(27);
  const QRect PaneArea(client.left() + Px(100), AvatarTop, client.width() / 2, Px(60));
  Click(QPoint(client.left() + Px(110), TabsY));
  Pause(1000);
  const QImage Related = Shot("related");
  EXPECT_NE(Related.copy(PaneArea), Preview.copy(PaneArea)) << "the related items did not show";
  Click(QPoint(client.left() + Px(40), TabsY));
  Pause(1000);
  EXPECT_EQ(Shot("contact-again").copy(PaneArea), Preview.copy(PaneArea)) << "the grid did not come back";

  // The avatar clicked: no photo yet, so the open dialog; the path typed, then the crop.
  Click(QPoint(AvatarX, AvatarTop + Px(30)));
  Pause(1500);
  Shot("open-dialog");
  Type(Face);
  Pause(300);
  Keys("Return");
  Pause(1500);
  Shot("crop");
  Keys("Return");
  Pause(1000);
  const QImage Loaded = Shot("photo");
  const QColor Avatar(Loaded.pixel(AvatarX, AvatarTop + Px(30)));
  EXPECT_GT(Avatar.red(), Avatar.green() + 40) << "the avatar does not show the red photo";
  Xdotool({"windowsize", MainWindow(), "800", "600"});
  Pause(1500);
  Shot("800x600");
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(1500);
  Shot("maximised");
  ASSERT_TRUE(EndVault());

  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Groups(DB, 0, false, true);
  Groups.LoadAll();
  QStringList Tagged;
  for (int I = 0; I < Groups.Count(); ++I)
    if (Groups.Items(I)->GetTags().contains("vip"))
      Tagged << Groups.Items(I)->GetFieldByID(80);
  EXPECT_EQ(Tagged, QStringList{"Family"});
  TContactList Contacts(DB);
  Contacts.LoadAll();
  int WithPhoto = 0;
  for (int I = 0; I < Contacts.Count(); ++I)
    WithPhoto += Contacts.Items(I)->HasPicture() ? 1 : 0;
  EXPECT_EQ(WithPhoto, 1);
}

// The list's commands by their keys: Insert opens a new contact's editor, whose name is typed and
// saved with Ctrl+Enter; Del asks and Yes removes the new row, which the save left selected; Ctrl+C
// offers the contact's own type beside the text, Ctrl+V twice pastes two numbered copies and
// Ctrl+Z takes the second back. Then a column's filter pop-up opened on its header glyph with the
// pointer, a value unticked and OK, which leaves the customised-view bar; Ctrl+P's preview.
TEST_F(ContactsViewOnDesktop, TheListsCommandsWorkByTheirKeysAndAColumnIsFilteredFromItsHeader)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false));
  const QRect client = Client(MainWindow());
  const QPoint InList(client.left() + client.width() / 2, client.top() + client.height() / 3);
  Click(InList);
  Pause(500);

  Keys("Insert");
  const TWindow Editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Editor.isEmpty()) << "Insert opened no editor; " << VaultState().toStdString();
  Pause(800);
  Type("Zoe");
  Keys("Tab");
  Type("Quill");
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the editor stays open";
  Pause(1000);
  Shot("added-selected");
  Keys("Delete");
  const TWindow Question = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Question.isEmpty()) << "Del asked nothing";
  Shot("delete-question");
  // Yes has the focus.
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); }));
  Pause(800);

  Click(InList);
  Pause(500);
  Keys("ctrl+c");
  Pause(500);
  const QString Targets = Clipboard("TARGETS");
  EXPECT_TRUE(Targets.contains("application/x-zelk-contact")) << Targets.toStdString();
  const QString Text = Clipboard();
  EXPECT_FALSE(Text.trimmed().isEmpty());
  Keys("ctrl+v");
  Pause(1200);
  Keys("ctrl+v");
  Pause(1200);
  Shot("pasted-twice");
  Keys("ctrl+z");
  Pause(1200);
  Shot("second-paste-undone");

  // Filtering on from the Actions menu (its third command; the menu opens on the first): each
  // header gets its glyph, found as what changed in the header's band below the tool bar.
  const QImage Plain = Shot("before-filter");
  Keys("alt+a");
  Pause(500);
  Shot("actions-menu");
  Keys("Down Down Return");
  Pause(1000);
  const QImage Filtering = Shot("filter-on");
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  // The glyphs' columns left to right (the groups tree beside them does not change): the two
  // narrow picture columns', then the first name's, whose values are the names.
  QList<int> Glyphs;
  int GlyphY = 0;
  for (int X = client.left() + int(150 * Scale); X < client.right(); ++X)
    for (int Y = client.top() + int(62 * Scale); Y < client.top() + int(84 * Scale); ++Y)
      if (Plain.pixel(X, Y) != Filtering.pixel(X, Y))
      {
        if (Glyphs.isEmpty() || X - Glyphs.last() > int(6 * Scale))
          Glyphs << X;
        else
          Glyphs.last() = X;
        GlyphY = Y;
        break;
      }
  ASSERT_GE(Glyphs.size(), 3) << "the header glyphs did not appear";
  const QPoint Glyph(Glyphs[2] - int(4 * Scale), GlyphY);
  Click(Glyph);
  Pause(1000);
  Shot("filter-popup");
  // OK has the keyboard: back to the values, past "(All)" to the first value, unticked with the
  // space bar, then forward to OK.
  Keys("shift+Tab");
  Pause(200);
  Keys("Down Down space");
  Pause(300);
  Shot("filter-value-unticked");
  Keys("Tab Return");
  Pause(1500);
  Shot("filtered-bar");

  Keys("ctrl+p");
  const TWindow Preview = WaitForActiveWindowOtherThan(MainWindow());
  EXPECT_FALSE(Preview.isEmpty()) << "Ctrl+P showed no preview";
  Pause(1500);
  Shot("print-preview");
  Keys("Escape");
  Pause(800);
  ASSERT_TRUE(EndVault());

  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Contacts(DB);
  Contacts.LoadAll();
  int Copies = 0, Zoes = 0;
  for (int I = 0; I < Contacts.Count(); ++I)
  {
    Copies += Contacts.Items(I)->GetFieldByID(1).contains(" 1)") ? 1 : 0;
    Zoes += Contacts.Items(I)->GetFieldByID(1) == "Zoe" ? 1 : 0;
  }
  EXPECT_EQ(Zoes, 0) << "the new contact was not the one deleted";
  EXPECT_EQ(Contacts.Count(), 301);
  EXPECT_EQ(Copies, 1);
  TTemplateList Filters(DB);
  Filters.Load(ttContactsFilter);
  ASSERT_EQ(Filters.Count(), 1);
  EXPECT_TRUE(Filters[0]->FText.Text().contains('=')) << Filters[0]->FText.Text().toStdString();
}

// The letter index, the quick filters, tag buttons and mail by the desktop's own handler: a
// letter button clicked with the pointer selects a contact further down; in card mode the tags
// filter clicked on empties the list and clicked off fills it again; a tag added through the
// card's add-tag button, its name typed, and removed with its delete button; Actions > Send
// e-mail, chosen by the keys,
// hands the selected contact's address to the mailto handler registered in the test's own
// desktop settings.
TEST_F(ContactsViewOnDesktop, ALetterJumpsTheQuickFiltersNarrowTheCardsAndMailReachesTheDesktopsMailHandler)
{
  // The desktop's mail handler: a script that writes down the link it is handed.
  const QString Recorded = Home() + "/mailto.txt";
  const QString Script = Home() + "/record-mailto.sh";
  ZelkTest::WriteFile(Script, QStringLiteral("#!/bin/sh\necho \"$@\" >>\"%1\"\n").arg(Recorded).toUtf8());
  QFile::setPermissions(Script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QDir().mkpath(Home() + "/data/applications");
  ZelkTest::WriteFile(Home() + "/data/applications/zelk-test-mail.desktop",
                      QStringLiteral("[Desktop Entry]\nType=Application\nName=Test mail\nExec=%1 %u\n"
                                     "MimeType=x-scheme-handler/mailto;\nNoDisplay=true\n")
                        .arg(Script)
                        .toUtf8());
  QDir().mkpath(Home() + "/config");
  ZelkTest::WriteFile(Home() + "/config/mimeapps.list",
                      "[Default Applications]\nx-scheme-handler/mailto=zelk-test-mail.desktop\n");
  ASSERT_NO_FATAL_FAILURE(
    StartOnContacts(false, false, false, false, {{"ShowLetters", "1"}, {"QuickFilterBar", "1"}}));
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const QRect client = Client(MainWindow());
  const QImage Letters = Shot("letters");

  const auto Dark = [](QRgb P) { return IsInk(P); };
  const int ListFrame = ListFrameX(Letters, client);
  ASSERT_GT(ListFrame, 0) << "no list frame found";
  const int StripX = ListFrame - int(16 * Scale);
  const int ListX = ListFrame + int(60 * Scale);
  const auto IndexCaptions = [&](const QImage& Image) { return IndexCaptionsAt(Image, client, StripX); };
  const QList<int> Captions = IndexCaptions(Letters);
  ASSERT_GE(Captions.size(), 3) << "the index shows no letters";
  // The first ink after the run of letter rows is the language button's arrow: under the pointer
  // the highlight fills the button around it.
  int ArrowY = -1;
  for (int I = 0; I + 1 < Captions.size() && ArrowY < 0; ++I)
    if (Captions[I + 1] - Captions[I] > int(24 * Scale))
      ArrowY = Captions[I + 1] + 1;
  ASSERT_GT(ArrowY, 0) << "no arrow on the language button";
  EXPECT_LT(qGray(Letters.pixel(StripX, ArrowY)), 150) << "the arrow is not drawn";
  Xdotool({"mousemove", "--sync", QString::number(StripX), QString::number(ArrowY)});
  Pause(500);
  const QColor Hovered(Shot("language-button-hover").pixel(StripX - int(7 * Scale), ArrowY));
  EXPECT_TRUE(Hovered.blue() > 180 && Hovered.red() < 120) << Hovered.name().toStdString() << " at " << StripX << "," << ArrowY;
  Click(QPoint(ListX, client.top() + int(140 * Scale)));
  Pause(500);
  const QImage Before = Shot("first-row-selected");
  // The third caption: the letters after "a" (and "b").
  Click(QPoint(StripX, Captions[2] + int(4 * Scale)));
  Pause(1000);
  const QImage After = Shot("letter-clicked");
  int Changed = 0;
  for (int Y = client.top() + int(100 * Scale); Y < client.bottom(); Y += 2)
    Changed += Before.pixel(ListX, Y) != After.pixel(ListX, Y) ? 1 : 0;
  EXPECT_GT(Changed, 20) << "the list did not move to the letter";

  // Card mode: the quick-filter bar above the cards; its tags button is the second of its
  // texts. No contact has a tag, so the list empties, and comes back with the button off.
  Keys("ctrl+shift+3");
  Pause(1500);
  const QImage Cards = Shot("cards-quick-filters");
  // The bar's row is above the index's "123"; its words left to right: the pin, tags, …
  const QList<int> CardCaptions = IndexCaptions(Cards);
  ASSERT_FALSE(CardCaptions.isEmpty()) << "no index beside the cards";
  const int DigitsY = CardCaptions.first();
  const int BarY = DigitsY - int(24 * Scale);
  QList<int> Words;
  for (int X = StripX - int(12 * Scale), Gap = 99; X < client.left() + client.width() / 2; ++X)
  {
    bool Ink = false;
    for (int Y = BarY - int(8 * Scale); Y <= BarY + int(8 * Scale) && !Ink; ++Y)
      Ink = Dark(Cards.pixel(X, Y));
    if (Ink && Gap >= int(8 * Scale))
      Words << X;
    Gap = Ink ? 0 : Gap + 1;
  }
  ASSERT_GE(Words.size(), 3) << "no quick-filter bar over the cards";
  // The tags filter's button clicked on and off: no contact has a tag, so the cards go and come
  // back. The cards' names and addresses are counted as ink over Width pixels of the list, down
  // to Bottom.
  const auto TagsFilterEmptiesTheCards = [&](QPoint Button, int Width, int Bottom, const QString& Step) {
    const auto CardInk = [&](const QImage& Image) {
      int Ink = 0;
      for (int Y = DigitsY + int(50 * Scale); Y < Bottom; Y += 2)
        for (int X = ListFrame + int(50 * Scale); X < ListFrame + Width; X += 2)
          Ink += Dark(Image.pixel(X, Y)) ? 1 : 0;
      return Ink;
    };
    const int AllCards = CardInk(Shot(Step + "-cards"));
    ASSERT_GT(AllCards, 100);
    Click(Button);
    Pause(1200);
    EXPECT_LT(CardInk(Shot(Step + "-filter-on")), AllCards / 10) << "contacts without tags still listed";
    Click(Button);
    Pause(1200);
    EXPECT_GT(CardInk(Shot(Step + "-filter-off")), AllCards / 2) << "the contacts did not come back";
  };
  TagsFilterEmptiesTheCards(QPoint(Words[1] + int(8 * Scale), BarY), int(200 * Scale),
                            client.bottom() - int(20 * Scale), "tags");

  // A tag through the card's add-tag button (the "#" at the right end of the name line): the
  // tag picker's add button, the name typed, Enter twice; then its button's delete button.
  const QImage Untagged = Shot("card-untagged");
  const int NameTop = DigitsY - int(30 * Scale), NameBottom = DigitsY + int(40 * Scale);
  QRect Hash;
  for (int Y = NameTop; Y < NameBottom; ++Y)
    for (int X = client.right() - int(40 * Scale); X < client.right() - int(2 * Scale); ++X)
      if (Dark(Untagged.pixel(X, Y)))
        Hash |= QRect(X, Y, 1, 1);
  ASSERT_FALSE(Hash.isEmpty()) << "no add-tag button beside the name line";
  Click(Hash.center());
  const TWindow Picker = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Picker.isEmpty()) << "the add-tag button opened no tag picker";
  Pause(800);
  const QRect PickerClient = Client(Picker);
  Click(PickerClient.topLeft() + QPoint(int(22 * Scale), int(22 * Scale)));
  const TWindow NewTag = WaitForActiveWindowOtherThan(Picker);
  ASSERT_FALSE(NewTag.isEmpty()) << "the picker's add button opened nothing";
  Pause(600);
  Type("deskvip");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Picker; }));
  Pause(600);
  Shot("tag-picked");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); }));
  Pause(1200);
  const QImage Tagged = Shot("card-tagged");
  // The tag's button stands left of the "#": the changed band between the name and it.
  QRect TagButton;
  for (int Y = NameTop; Y < NameBottom; ++Y)
    for (int X = client.left() + client.width() / 2; X < Hash.left() - int(3 * Scale); ++X)
      if (Untagged.pixel(X, Y) != Tagged.pixel(X, Y))
        TagButton |= QRect(X, Y, 1, 1);
  ASSERT_FALSE(TagButton.isEmpty()) << "no tag button appeared";
  // Its delete button is its right end.
  Click(QPoint(TagButton.right() - int(8 * Scale), TagButton.center().y()));
  Pause(1200);
  const QImage Untagged2 = Shot("card-tag-deleted");
  int Left = 0;
  for (int Y = TagButton.top(); Y <= TagButton.bottom(); ++Y)
    for (int X = TagButton.left(); X <= TagButton.right(); ++X)
      Left += Untagged2.pixel(X, Y) != Untagged.pixel(X, Y) ? 1 : 0;
  EXPECT_LT(Left, TagButton.width() * TagButton.height() / 20) << "the tag button stayed";

  Xdotool({"windowsize", MainWindow(), "900", "650"});
  Pause(1200);
  Shot("cards-900x650");
  // Narrower still, the quick filters show their pictures alone; the tags picture still filters.
  Xdotool({"windowsize", MainWindow(), QString::number(int(640 * Scale)), QString::number(int(650 * Scale))});
  Pause(1500);
  const QImage Narrow = Shot("quick-filters-narrow");
  // The bar's row from the pin on: six pictures, each no wider than a picture, with the buttons'
  // gaps between them.
  QList<QPair<int, int>> Pictures;
  for (int X = StripX - int(12 * Scale), Gap = 99; X < Client(MainWindow()).right() && Pictures.size() < 6; ++X)
  {
    bool Ink = false;
    for (int Y = BarY - int(8 * Scale); Y <= BarY + int(8 * Scale) && !Ink; ++Y)
      Ink = Dark(Narrow.pixel(X, Y));
    if (Ink && Gap >= int(6 * Scale))
      Pictures << qMakePair(X, X);
    else if (Ink && !Pictures.isEmpty())
      Pictures.last().second = X;
    Gap = Ink ? 0 : Gap + 1;
  }
  ASSERT_EQ(Pictures.size(), 6) << "the narrow bar does not show the six pictures";
  for (const auto& [Left, Right] : Pictures)
    EXPECT_LE(Right - Left, int(18 * Scale)) << "a caption still shown at " << Left;
  TagsFilterEmptiesTheCards(QPoint((Pictures[1].first + Pictures[1].second) / 2, BarY), int(150 * Scale),
                            Client(MainWindow()).bottom() - int(20 * Scale), "narrow-tags");
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(1200);

  // Back to the list: Actions > Send e-mail, the fourth item (after add, add group and filter).
  Keys("ctrl+shift+1");
  Pause(1500);
  Click(QPoint(ListX, client.top() + int(140 * Scale)));
  Pause(800);
  Keys("alt+a");
  Pause(500);
  Keys("Down Down Down");
  Pause(300);
  Shot("send-email-item");
  Keys("Return");
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Recorded); }, 10000)) << "no mail handler was started";
  Pause(300);
  const QString Link = QString::fromUtf8(ZelkTest::ReadFile(Recorded)).trimmed();
  EXPECT_TRUE(Link.startsWith("mailto:")) << Link.toStdString();
  EXPECT_TRUE(Link.contains("example.test")) << Link.toStdString();
  Shot("after-send");
  ASSERT_TRUE(EndVault());

  // The tag was stored with the contact and taken away again; it stays a known tag.
  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Contacts(DB);
  Contacts.LoadAll();
  for (int I = 0; I < Contacts.Count(); ++I)
    EXPECT_FALSE(Contacts.Items(I)->GetTags().contains("deskvip")) << Contacts.Items(I)->FSubject.toStdString();
}

// The letter index with two languages: the program runs from a folder of its own that holds,
// beside the English language file, a German one made for this test (its letters end in the
// umlauts). Both columns show; the language button's menu lists both, and unticking German by the
// keys leaves the English column alone.
TEST_F(ContactsViewOnDesktop, TheLetterIndexShowsAColumnForEachChosenLanguage)
{
  const QString Folder = ZelkTest::ArtifactPath("desktop/" + TestName() + "-program");
  QDir(Folder).removeRecursively();
  // Gone afterwards, so that the artifacts hold no copy of the program.
  const auto Remove = qScopeGuard([Folder] { QDir(Folder).removeRecursively(); });
  ASSERT_TRUE(QDir().mkpath(Folder + "/Languages"));
  // Linked where the file system allows, as the program is large; the program finds these beside
  // itself.
  for (const char* Name : {"zelkvault", "zelk-vault-check", "NewVault.template"})
  {
    const QString From = ZelkTest::RuntimePath(Name), To = Folder + "/" + Name;
    ASSERT_TRUE(::link(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0 ||
                QFile::copy(From, To))
      << Name;
  }
  ASSERT_TRUE(QFile::copy(ZelkTest::RuntimePath("Languages/English.lng"), Folder + "/Languages/English.lng"));
  ZelkTest::WriteFile(Folder + "/Languages/GermanTest.lng",
                      "[Info]\nLanguageName=Deutsch (Test)\nLanguageID=0407\n"
                      "Letters=abcdefghijklmnopqrstuvwxyz\xc3\xa4\xc3\xb6\xc3\xbc\n[Texts]\n");
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(
    false, false, false, false, {{"ShowLetters", "1"}, {"LettersLangs", "9,1031"}}, "46", Folder + "/zelkvault"));
  const double Scale = DesktopScale();
  const QRect client = Client(MainWindow());
  const QImage Two = Shot("letters-two-languages");
  const int ListFrame = ListFrameX(Two, client);
  ASSERT_GT(ListFrame, 0) << "no list frame found";
  // English stands next to the list, German left of it, a column (22 pixels and a gap of 3) apart.
  const int EnglishX = ListFrame - int(16 * Scale), GermanX = EnglishX - int(25 * Scale);
  // The English captions from "123" down to the last letter; the next ink below is the language
  // button's arrow.
  QList<int> English = IndexCaptionsAt(Two, client, EnglishX);
  int ArrowY = -1;
  for (qsizetype I = 0; I + 1 < English.size() && ArrowY < 0; ++I)
    if (English[I + 1] - English[I] > int(24 * Scale))
    {
      ArrowY = English[I + 1];
      English = English.mid(0, I + 1);
    }
  ASSERT_GE(English.size(), 10) << "no English column";
  ASSERT_GT(ArrowY, 0) << "no language button";
  // The German column's captions over the same rows (it has no "123" of its own).
  const auto Captions = [&](const QImage& Image) {
    QList<int> Inked;
    for (int Y = English[1] - int(6 * Scale), Gap = 99; Y < English.last() + int(10 * Scale); ++Y)
    {
      bool Ink = false;
      for (int X = GermanX - int(9 * Scale); X <= GermanX + int(9 * Scale) && !Ink; ++X)
        Ink = IsInk(Image.pixel(X, Y));
      if (Ink && Gap >= int(3 * Scale))
        Inked << Y;
      Gap = Ink ? 0 : Gap + 1;
    }
    return Inked.size();
  };
  EXPECT_GE(Captions(Two), 10) << "no German column beside the English one";

  // The language button at the bar's bottom right: its menu, German unticked by the keys.
  Click(QPoint(EnglishX, ArrowY + int(2 * Scale)));
  Pause(800);
  Shot("language-menu");
  Keys("Down Down Return");
  Pause(1200);
  const QImage One = Shot("letters-one-language");
  // The index is a column narrower, and English still stands next to the list.
  const int OneFrame = ListFrameX(One, client);
  ASSERT_GT(OneFrame, 0);
  EXPECT_LE(std::abs(OneFrame + int(25 * Scale) - ListFrame), int(3 * Scale)) << "the index kept its width";
  EXPECT_GE(IndexCaptionsAt(One, client, OneFrame - int(16 * Scale)).size(), 10) << "the English column went too";
}

// The list's own menu from the keyboard: a contact clicked, the Menu key opens the menu at its
// row, Tags > New tag chosen by the arrow keys and the tag's name typed; opened again, Escape
// closes it. The tag is stored with that one contact.
TEST_F(ContactsViewOnDesktop, TheContactMenuOpensFromTheKeysAndTagsTheClickedContact)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false, true));
  const QRect client = Client(MainWindow());
  Click(QPoint(client.left() + client.width() / 2, client.top() + client.height() / 3));
  Pause(800);
  const QImage Before = Shot("contact-menu-before");
  Keys("Menu");
  Pause(600);
  EXPECT_NE(Shot("contact-menu"), Before) << "no menu opened";
  // Edit, cut, copy, delete (paste is disabled: nothing to paste), sharing, tags.
  Keys("Down Down Down Down Down Down");
  Pause(300);
  Keys("Right");
  Pause(500);
  Shot("contact-tags-menu");
  Keys("Return");
  Pause(1000);
  Type("deskmenu");
  Pause(300);
  Shot("contact-new-tag");
  Keys("Return");
  Pause(1000);
  Keys("Menu");
  Pause(600);
  Shot("contact-menu-again");
  Keys("Escape");
  Pause(500);
  ASSERT_TRUE(EndVault());

  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Contacts(DB);
  Contacts.LoadAll();
  QStringList Tagged;
  for (int I = 0; I < Contacts.Count(); ++I)
    if (Contacts.Items(I)->GetTags().contains("deskmenu"))
      Tagged << Contacts.Items(I)->FSubject;
  EXPECT_EQ(Tagged.size(), 1) << Tagged.join(", ").toStdString();
}

// Contacts made into a to-do, an event and notes from the list's menu, opened with Shift+F10 and
// walked by its underlined letters: one contact opens the new item's editor, saved with
// Ctrl+Enter; two selected are stored at once and counted in a message.
TEST_F(ContactsViewOnDesktop, ContactsAreConvertedFromTheMenuShiftF10OpensByTheKeys)
{
  ASSERT_NO_FATAL_FAILURE(StartOnContacts(false, false, false, false, {}, "012346"));
  const auto Opened = [this](const char* What) {
    const TWindow Window = WaitForActiveWindowOtherThan(MainWindow());
    EXPECT_FALSE(Window.isEmpty()) << What << " did not open; " << VaultState().toStdString();
    Pause(800);
    return !Window.isEmpty();
  };
  const auto BackToMain = [this](const char* After) {
    EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); }))
      << "after " << After << " the window " << WindowName(ActiveWindow()).toStdString() << " stays";
    Pause(800);
  };
  // The Adamses found; Enter opens the first, Albert, and Esc leaves the list the keyboard.
  Keys("ctrl+f");
  Pause(300);
  Type("Adams");
  Pause(1200);
  Keys("Return");
  ASSERT_TRUE(Opened("Albert's editor"));
  Keys("Escape");
  BackToMain("Esc in Albert's editor");
  const QImage Before = Shot("convert-before");
  Keys("shift+F10");
  Pause(600);
  EXPECT_NE(Shot("convert-menu"), Before) << "Shift+F10 opened no menu";
  Keys("v");
  Pause(500);
  Shot("convert-submenu");
  Keys("t");
  ASSERT_TRUE(Opened("the to-do editor"));
  Shot("converted-todo");
  Keys("ctrl+Return");
  BackToMain("saving the to-do");
  Keys("shift+F10");
  Pause(600);
  Keys("v e");
  ASSERT_TRUE(Opened("the event editor"));
  Shot("converted-event");
  Keys("ctrl+Return");
  BackToMain("saving the event");
  // Albert and Anna: both stored as notes without a window, then counted.
  Keys("shift+Down");
  Pause(500);
  Keys("shift+F10");
  Pause(600);
  Keys("v n");
  ASSERT_TRUE(Opened("the count of notes made"));
  Shot("converted-notes");
  Keys("Return");
  BackToMain("the count's message");
  ASSERT_TRUE(EndVault());

  const QString Vault = DataFolder() + "test.zelk";
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select count(*) from ToDos where Title like '%Albert Adams%';"),
            QStringList{"1"});
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select count(*) from Tasks where Title like '%Albert Adams%';"),
            QStringList{"1"});
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select count(*) from Notes where Title like '%Albert Adams%' or Title like "
                                      "'%Anna Adams%';"),
            QStringList{"2"});
}

// Contacts another program put on the clipboard from a vault of its own are pasted into the open
// view with Ctrl+V, with their fields and their photo.
TEST_F(ContactsViewOnDesktop, ContactsAnotherProgramCopiedFromItsVaultArePastedWithTheirPhoto)
{
  ASSERT_NO_FATAL_FAILURE(StartWithModules("46"));
  Keys("ctrl+4");
  ASSERT_TRUE(WaitWhileWorking([&] { return Shown(4) > 0; })) << VaultLog().toStdString();
  Pause(1000);
  // The other program's vault: a new one of its own, which only that program opens.
  const QString Other = Home() + "/other.zelk";
  ASSERT_TRUE(QFile::copy(ZelkTest::RuntimePath("NewVault.template"), Other));
  QFile::setPermissions(Other, QFile::ReadOwner | QFile::WriteOwner);
  QProcess Source;
  Source.start(ZelkTest::RuntimePath("zelk_contacts_clipboard_source"),
               {Other, "Ada:+44 20 7946 0001", "Alan:+44 20 7946 0002"});
  for (int Tries = 0; Tries < 40 && !Source.canReadLine() && Source.state() != QProcess::NotRunning; ++Tries)
    Source.waitForReadyRead(500);
  ASSERT_EQ(Source.readLine().trimmed(), "copied") << Source.readAllStandardError().toStdString();
  const QString Targets = Clipboard("TARGETS");
  EXPECT_TRUE(Targets.contains("application/x-zelk-contact")) << Targets.toStdString();

  // The list takes the keyboard from a click on it, then Ctrl+V.
  const QRect client = Client(MainWindow());
  Click(QPoint(client.left() + client.width() / 2, client.top() + client.height() / 3));
  Pause(500);
  Keys("ctrl+v");
  Pause(1500);
  Shot("pasted-from-another-program");
  Source.kill();
  Source.waitForFinished();
  ASSERT_TRUE(EndVault());

  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Contacts(DB);
  Contacts.LoadAll();
  QStringList Pasted;
  for (int I = 0; I < Contacts.Count(); ++I)
  {
    TContact& Contact = *Contacts.Items(I);
    Pasted << Contact.GetFieldByID(1) + ' ' + Contact.GetFieldByID(3);
    if (Contact.GetFieldByID(1) == "Ada")
    {
      ASSERT_TRUE(Contact.HasPicture()) << "the photo did not come along";
      const QImage Photo = Contact.GetPicture().Image();
      EXPECT_EQ(Photo.size(), QSize(8, 8));
      EXPECT_EQ(Photo.pixelColor(4, 4), QColor(Qt::darkGreen));
    }
  }
  Pasted.sort();
  EXPECT_EQ(Pasted, QStringList({"Ada +44 20 7946 0001", "Alan +44 20 7946 0002"}));
}

/*
 * Fills pop-up menus through the Update...Menu functions and compares what they show with short
 * strings. Most tests build a menu on the fixture's FMenu, read it back with Items(), trigger some
 * entries and check the tags that Recorder() collected in FClicked. Several call the same function
 * again on the same menu, because a rebuild must replace its own entries and leave neither
 * duplicates nor a second handler behind. Drawing a to-do category entry is checked by pixels, and
 * the date and time formats have a test of their own at the end.
 */
#include "foundation/ui/PickMenus.h"

#include "foundation/db/ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QDateEdit>
#include <QMenu>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace
{
// The visible items of a menu: caption, "*" when checked, "-" when disabled; "|" a separator.
QStringList Items(const QMenu& menu)
{
  QStringList items;
  for (const QAction* item : menu.actions())
  {
    // Hidden entries are skipped here but still counted by actions(), so an index into actions()
    // matches this list only when nothing hidden stands before it.
    if (!item->isVisible())
      continue;
    if (item->isSeparator())
    {
      items << "|";
      continue;
    }
    // The marks come in a fixed order: an entry both checked and disabled reads "p6*-".
    items << item->text() + (item->isChecked() ? "*" : "") + (item->isEnabled() ? "" : "-");
  }
  return items;
}

// GoogleTest builds a new fixture for each test, so FMenu and FClicked start out empty every time.
// SetUp runs after all members are constructed, hence after FSettings.
class PickMenus : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::Tags.TagNames = QStringList{"home", "Work"};
    // Only "Work" gets a colour, stored as decimal text ("255"). The tag filter test relies on it
    // when it expects an icon on that entry.
    Params::Tags.TagColors.SetValue("Work", QString::number(0x0000FF));
  }

  // The handler keeps a pointer to the fixture and appends the tag of each triggered entry.
  // FClicked is not emptied between steps, so an expectation covers all recorded clicks of the
  // test so far.
  TMenuClickHandler Recorder()
  {
    return [this](QAction* item) { FClicked << ActionTag(item); };
  }

  ZelkTest::SettingsSandbox FSettings;
  // The plain numbers become texts such as "T3203", which the expected lists below use. The pairs
  // give a number its own text, whose parts between the bars are the captions: p0 to p6 for the
  // priorities, or "none" for the first entry of the category menu.
  ZelkTest::TTestLanguage FLanguage{{1161, 3203, 3464, 3714, 3715, 1437},
                                    {{865, "p0|p1|p2|p3|p4|p5|p6"}, {875, "none|a|b"}, {239, "public|private|shared"}}};
  TScopedAccessState FAccess;
  QMenu FMenu;
  QList<int> FClicked;
};

TEST_F(PickMenus, PrioritiesAreMadeOnceAndCheckTheItemsPriority)
{
  // Tags run downwards from 3 as the index goes up: priority 2 is index 1 (3 - 1), priority -3 is
  // index 6 and priority 0 is index 3, the entry triggered below.
  UpdatePriorityMenu(&FMenu, true, 2, Recorder());
  EXPECT_EQ(Items(FMenu), (QStringList{"p0", "p1*", "p2", "p3", "p4", "p5", "p6"}));
  const QList<QAction*> first = FMenu.actions();

  // Rebuilt: the same items, one handler each, another one checked.
  UpdatePriorityMenu(&FMenu, false, -3, Recorder());
  EXPECT_EQ(FMenu.actions(), first);
  EXPECT_EQ(Items(FMenu), (QStringList{"p0-", "p1-", "p2-", "p3-", "p4-", "p5-", "p6*-"}));
  // QAction::trigger() does nothing on a disabled action, and the rebuild disabled them all. The
  // single 0 in FClicked then shows that the second call did not add its handler to the first one.
  FMenu.actions()[3]->setEnabled(true);
  FMenu.actions()[3]->trigger();
  EXPECT_EQ(FClicked, QList<int>{0});
}

TEST_F(PickMenus, CategoriesCheckTheCurrentOneOrNone)
{
  const QList<TPickCategory> categories{{7, "Business", 0x00FF00}, {120, "Mine", clNone}};
  bool edited = false;
  // With an edit callback the menu ends in a separator and the entry T3203. That entry calls the
  // callback and not the click handler, so FClicked holds just the 7 of "Business" afterwards.
  UpdateCategoryMenu(
    &FMenu, categories, 120, [&] { edited = true; }, true, Recorder());
  EXPECT_EQ(Items(FMenu), (QStringList{"none", "Business", "Mine*", "|", "T3203"}));
  EXPECT_FALSE(FMenu.actions()[1]->icon().isNull());
  EXPECT_TRUE(FMenu.actions()[2]->icon().isNull());

  FMenu.actions()[1]->trigger();
  FMenu.actions()[4]->trigger();
  EXPECT_EQ(FClicked, QList<int>{7});
  EXPECT_TRUE(edited);

  // An id that is gone checks "none"; without the right to edit there is no edit item.
  Access::NoEditCategory = true;
  UpdateCategoryMenu(
    &FMenu, categories, 99, [] {}, false, Recorder());
  EXPECT_EQ(Items(FMenu), (QStringList{"none*-", "Business-", "Mine-"}));
  // Id 0 stands for no category and checks the first entry, as the unknown id 99 did above.
  UpdateCategoryMenu(&FMenu, categories, 0, nullptr, true, Recorder());
  EXPECT_EQ(Items(FMenu), (QStringList{"none*", "Business", "Mine"}));
}

// Calendars under their accounts' headings: a calendar an item cannot be moved into (read-only,
// a subscription's or a shared one) only when it is the item's, and no heading over nothing.
TEST_F(PickMenus, CalendarsComeUnderTheirAccountsWithOnlyTheWritableOnesOffered)
{
  TPickCalendar home{1, "Home", 1, "Local", 0x00C000};
  // This id needs more than 32 bits: 0x100000002 keeps 2 in its low half, the tag expected from
  // the click below. Another calendar with id 2 would yield the same tag.
  TPickCalendar work{0x100000002, "Work", 1, "Local", clNone};
  // Holidays is closed to new items by its sixth field, Team by ReadOnly. Both belong to the
  // account "Server", so that heading depends on which of them is current.
  TPickCalendar holidays{3, "Holidays", 2, "Server", clNone, 1};
  TPickCalendar team{4, "Team", 2, "Server", clNone};
  team.ReadOnly = true;
  const QList<TPickCalendar> calendars{home, work, holidays, team};
  struct Case
  {
    const char* what;
    int64_t current;
    QStringList items;
  };
  // Headings are disabled entries and calendars are indented by three spaces. With calendar 1
  // current nothing under "Server" is offered and its heading goes too; with 3 current the heading
  // returns for Holidays, while Team stays out.
  const Case cases[] = {
    {"an ordinary one current", 1, {"Local-", "   Home*", "   Work"}},
    {"the subscription current", 3, {"Local-", "   Home", "   Work", "Server-", "   Holidays*"}},
    {"the read-only one current", 4, {"Local-", "   Home", "   Work", "Server-", "   Team*"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    UpdateCalendarMenu(&FMenu, calendars, c.current, true, Recorder());
    EXPECT_EQ(Items(FMenu), c.items);
  }
  // The menu is still as the last case left it: index 0 is the heading "Local", 1 is Home and 2 is
  // Work.
  EXPECT_FALSE(FMenu.actions()[1]->icon().isNull()) << "a coloured calendar shows its colour";
  EXPECT_TRUE(FMenu.actions()[2]->icon().isNull());
  FMenu.actions()[2]->trigger();
  EXPECT_EQ(FClicked, QList<int>{2}) << "the tag is the id's low 32 bits";

  UpdateCalendarMenu(&FMenu, calendars, 1, false, Recorder());
  EXPECT_EQ(Items(FMenu), (QStringList{"Local-", "   Home*-", "   Work-"}));
  UpdateCalendarMenu(&FMenu, {home, TPickCalendar{5, "Blue", 1, "Local", 0xFF0000}}, 5, true, Recorder());
  FMenu.adjustSize();
  EXPECT_TRUE(FMenu.grab().save(ZelkTest::ArtifactPath("calendar-menu.png")));
}

// A to-do category's entry: its chip where the category has a colour, the highlight when checked
// and a frame when selected.
TEST_F(PickMenus, AToDoCategoryEntryShowsItsChipAndItsState)
{
  const QPalette palette = QApplication::palette();
  const QRect rect(0, 0, 160, 22);
  struct Case
  {
    const char* what;
    int tag;
    TColor color;
    bool checked;
    bool selected;
    QColor chip;       // the middle of the chip's place
    QColor back;       // the right end's middle
    QColor topLeft;    // the frame's corner
  };
  const QColor base = palette.color(QPalette::Base), highlight = palette.color(QPalette::Highlight);
  // A TColor holds red in its lowest byte, so 0x0000FF is expected as Qt::red. Tag 0 gets no chip
  // even though a colour is passed. Checked fills the whole entry with the highlight, which
  // reaches the corner as well; selected changes the corner alone.
  const Case cases[] = {
    {"a coloured category", 7, 0x0000FF, false, false, Qt::red, base, base},
    {"no category", 0, 0x0000FF, false, false, base, base, base},
    {"a category without colour", 9, clNone, false, false, base, base, base},
    {"checked", 7, 0x00FF00, true, false, Qt::green, highlight, highlight},
    {"selected", 7, 0x0000FF, false, true, Qt::red, base, highlight},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    QImage image(rect.size(), QImage::Format_RGB32);
    // Magenta stands out from the expected colours, so a sampled spot that the function leaves
    // unpainted shows up as a failure.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    CategoryToDoDrawItem(painter, rect, "Errands", c.tag, c.color, c.checked, c.selected);
    // The painter has to be finished before the pixels of its image are read.
    painter.end();
    // The chip is expected 10 scaled pixels from the left and 6 wide: at 96 dpi the sample is x =
    // 10 + 3 = 13, y = 11.
    EXPECT_EQ(image.pixelColor(SPix(10) + SPix(6) / 2, rect.height() / 2), c.chip);
    // rect.right() is 159, so this reads x = 157, far enough inside that the frame of a selected
    // entry is not hit.
    EXPECT_EQ(image.pixelColor(rect.right() - 2, rect.height() / 2), c.back);
    EXPECT_EQ(image.pixelColor(0, 0), c.topLeft);
    if (c.checked)
      image.save(ZelkTest::ArtifactPath("todo-category-item.png"));
  }
}

TEST_F(PickMenus, TheTagFilterChecksTheFilteredTagsOrAll)
{
  // These two entries belong to the caller. The function must keep them in front and replace only
  // what it added after them, which the repeated calls in the loop check.
  FMenu.addAction("all");
  FMenu.addAction("clear");
  struct Case
  {
    QStringList Filter;
    QStringList Shown;
  };
  // An empty filter checks every tag and the untagged entry T1161. Names match without regard to
  // case, as "work" and "HOME" show, and UntaggedFilterKey checks T1161.
  const Case cases[] = {
    {{}, {"all", "clear", "|", "T1161*", "home*", "Work*"}},
    {{"work"}, {"all", "clear", "|", "T1161", "home", "Work*"}},
    {{UntaggedFilterKey, "HOME"}, {"all", "clear", "|", "T1161*", "home*", "Work"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Filter.join(',').toStdString());
    UpdateTagsFilterMenu(&FMenu, c.Filter, Recorder());
    EXPECT_EQ(Items(FMenu), c.Shown);
  }
  // Index 3 is the untagged entry, after "all", "clear" and the separator; index 5 is "Work", the
  // tag with a colour.
  FMenu.actions()[3]->trigger();
  EXPECT_EQ(FClicked, QList<int>{UntaggedTag});
  EXPECT_FALSE(FMenu.actions()[5]->icon().isNull());
}

TEST_F(PickMenus, ATagIsCheckedWhenEverySelectedItemCarriesIt)
{
  // The first five entries are left alone by UpdateTagsMenu, so the tags start at index 5.
  for (int i = 0; i < 5; ++i)
    FMenu.addAction(QString::number(i));
  // One inner list per selected item. "home" is missing from the second and stays unchecked, while
  // "work" and "Work" count as the same tag and are in both.
  UpdateTagsMenu(&FMenu, {{"home", "work"}, {"Work"}}, Recorder());
  EXPECT_EQ(Items(FMenu).mid(5), (QStringList{"home", "Work*"}));
  // With no item selected, no item lacks a tag, so all tags are checked.
  UpdateTagsMenu(&FMenu, {}, Recorder());
  EXPECT_EQ(Items(FMenu), (QStringList{"0", "1", "2", "3", "4", "home*", "Work*"}));
}

TEST_F(PickMenus, TheColourMenuOffersTheDefaultAPaletteAndMore)
{
  TColor picked = 0;
  const TMenuClickHandler handler = [&](QAction* item) { picked = ActionColor(item); };
  struct Case
  {
    TColor Color;
    TColor Default;
    QString Caption;
    QString First;
  };
  // The first entry reads T3715 when the default is clNone and T3714 when it is a real colour,
  // unless the caller gives a caption. It is checked when the current colour equals the default.
  const Case cases[] = {
    {clNone, clNone, "", "T3715*"},
    {0x00FF00, clNone, "", "T3715"},
    {0x00FF00, 0x00FF00, "", "T3714*"},
    {0x123456, 0x00FF00, "Own", "Own"},
  };
  for (const Case& c : cases)
  {
    UpdateColorMenu(&FMenu, c.Color, c.Default, c.Caption, handler);
    // The triggers below index entries 0 to 2, so a wrong count must end the test here.
    ASSERT_EQ(FMenu.actions().size(), 3);
    EXPECT_EQ(Items(FMenu).first(), c.First);
    EXPECT_EQ(Items(FMenu).last(), "T1437");
    FMenu.actions()[0]->trigger();
    EXPECT_EQ(picked, c.Default);
    FMenu.actions()[2]->trigger();
    EXPECT_EQ(picked, MoreColors);
    // Triggered without a choice in the palette, the middle entry reports the colour the menu was
    // opened with.
    FMenu.actions()[1]->trigger();
    EXPECT_EQ(picked, c.Color);
  }
}

TEST_F(PickMenus, TheSharedStatusAndAccessRightsShowWhereTheyApply)
{
  struct Case
  {
    const char* Name;
    bool Networked;
    bool MultiUser;
    int64_t DefRead;
    TStatusPick Item;
    QStringList Shown;
  };
  // In these cases "shared" needs several users and a DefReadAccess of 6, not -1 or 0, but an item
  // already shared (status 2) keeps the entry even without a network. T3464 needs a network and is
  // missing for the read-only and the new item.
  const Case cases[] = {
    {"local", false, false, -1, {true, false, 0}, {"public*", "private"}},
    {"local, shared item", false, false, -1, {true, false, 2}, {"public", "private", "shared*"}},
    {"shared by default", true, true, 6, {true, false, 1}, {"public", "private*", "shared", "T3464"}},
    {"all read by default", true, true, -1, {true, false, 1}, {"public", "private*", "T3464"}},
    {"one user", true, false, 6, {true, false, 0}, {"public*", "private", "T3464"}},
    {"read-only item", true, true, 6, {true, true, 0}, {"public*", "private", "shared"}},
    {"new item", true, true, 0, {false, false, 0}, {"public*", "private"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Name);
    Access::IsNetworked = c.Networked;
    Access::MultiUser = c.MultiUser;
    Access::DefReadAccess = c.DefRead;
    UpdateStatusMenu(&FMenu, c.Item, true, Recorder());
    EXPECT_EQ(Items(FMenu), c.Shown);
  }
  UpdateStatusMenu(&FMenu, {true, false, 1}, false, Recorder());
  EXPECT_FALSE(FMenu.actions()[0]->isEnabled());
}

TEST_F(PickMenus, TheLastVisibleColumnCannotBeHidden)
{
  FMenu.addAction("old");
  FMenu.addSeparator();
  FMenu.addAction("reset");
  // Everything before the separator is taken for columns and replaced, so "old" disappears;
  // "reset" behind it stays.
  UpdateFieldsMenu(&FMenu, {{"Title", true}, {"User", false}, {"URL", true}}, Recorder());
  EXPECT_EQ(Items(FMenu), (QStringList{"Title*", "User", "URL*", "|", "reset"}));
  // User is the only column left visible, so its entry is checked and disabled. The hidden Title
  // can still be clicked and reports its index, 0.
  UpdateFieldsMenu(&FMenu, {{"Title", false}, {"User", true}}, Recorder());
  EXPECT_EQ(Items(FMenu), (QStringList{"Title", "User*-", "|", "reset"}));
  FMenu.actions()[0]->trigger();
  EXPECT_EQ(FClicked, QList<int>{0});

  // A menu without a separator is all columns.
  QMenu plain;
  UpdateFieldsMenu(&plain, {{"Title", true}}, Recorder());
  UpdateFieldsMenu(&plain, {{"Title", true}, {"User", true}}, Recorder());
  EXPECT_EQ(Items(plain), (QStringList{"Title*", "User*"}));
}

TEST_F(PickMenus, ItemsRebuiltManyTimesCallTheirHandlerOnce)
{
  for (int i = 0; i < 3; ++i)
    UpdateStatusMenu(&FMenu, {true, false, 0}, true, Recorder());
  // A handler added at each rebuild would record {1, 1, 1}.
  FMenu.actions()[1]->trigger();
  EXPECT_EQ(FClicked, QList<int>{1});
}

TEST_F(PickMenus, CategoryAndColourMenusAreSavedForLooking)
{
  UpdateCategoryMenu(
    &FMenu, {{7, "Business", 0x00C000}, {8, "Travel", 0x0080FF}, {120, "Mine", 0xFF8000}}, 8, [] {}, true, Recorder());
  // The menu is never shown, so it needs its size set before it is grabbed. Only the saving is
  // checked; the look is left to whoever opens the picture.
  FMenu.adjustSize();
  EXPECT_TRUE(FMenu.grab().save(ZelkTest::ArtifactPath("category-menu.png")));
  QMenu colours;
  UpdateColorMenu(&colours, 0x0000FF, clNone, QString(), [](QAction*) {});
  colours.adjustSize();
  EXPECT_TRUE(colours.grab().save(ZelkTest::ArtifactPath("colour-menu.png")));
}

TEST(DTPFormat, DateAndTimeBoxesTakeTheLocalesShortForms)
{
  QWidget form;
  auto* date = new QDateEdit(&form);
  auto* time = new QTimeEdit(&form);
  // Both boxes start with a format the function should not leave in place, so doing nothing would
  // fail. The time box is only checked for a change, not for an exact format.
  date->setDisplayFormat("yyyy");
  time->setDisplayFormat("HH");
  UpdateDTPFormat(&form);
  EXPECT_EQ(date->displayFormat(), QLocale().dateFormat(QLocale::ShortFormat));
  EXPECT_NE(time->displayFormat(), "HH");
}
}

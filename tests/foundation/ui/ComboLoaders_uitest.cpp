/*
 * Checks the functions that fill combo boxes with colours, reminder times, categories, mail
 * folders, accounts, modules, to-do lists and note trees. The tests hand a loader plain data and
 * read the combo box back: texts, item data and the selected index. The item data carries the
 * value an entry stands for, so it is compared along with the position. Loaders differ in whether
 * they keep items already there and in what they select when the wanted value is not offered.
 */
#include "foundation/ui/ComboLoaders.h"

#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace
{
QList<TColor> Values(const QComboBox& combo)
{
  QList<TColor> values;
  for (int i = 0; i < combo.count(); ++i)
    values << combo.itemData(i).value<uint32_t>();
  return values;
}

TEST(ComboLoaders, ColoursSelectTheirOwnOrTheCustomItem)
{
  QComboBox combo;
  LoadColorsComboBox(&combo, {clRed, clGreen, clBlue}, false, clGreen);
  // The fourth entry is the custom item; it holds 0 as long as the wanted colour is one of the
  // table's.
  EXPECT_EQ(Values(combo), (QList<TColor>{clRed, clGreen, clBlue, 0}));
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_TRUE(combo.itemText(1).isEmpty());

  // A colour that is not in the table becomes the custom item's.
  LoadColorsComboBox(&combo, {clRed, clGreen, clBlue}, false, 0x123456);
  EXPECT_EQ(Values(combo), (QList<TColor>{clRed, clGreen, clBlue, 0x123456}));
  EXPECT_EQ(combo.currentIndex(), 3);

  // Keeping adds behind what is there.
  combo.clear();
  combo.addItem("none", QVariant::fromValue<uint32_t>(clNone));
  LoadColorsComboBox(&combo, {clRed}, true, clRed);
  EXPECT_EQ(Values(combo), (QList<TColor>{clNone, clRed, 0}));
  EXPECT_EQ(combo.currentIndex(), 1);

  // A kept item is chosen for its colour, and no custom colour is taken.
  combo.clear();
  combo.addItem("none", QVariant::fromValue<uint32_t>(clNone));
  LoadColorsComboBox(&combo, {clRed}, true, clNone);
  EXPECT_EQ(Values(combo), (QList<TColor>{clNone, clRed, 0}));
  EXPECT_EQ(combo.currentIndex(), 0);
}

class ReminderTimes : public ::testing::Test
{
protected:
  ZelkTest::TTestLanguage FLanguage{899, 1437, 900, 901, 959};
  QComboBox FCombo;

  // Leaves out the first and the last entry, "no reminder" and "other", so position n here is
  // combo index n + 1.
  QList<qint64> Seconds() const
  {
    QList<qint64> seconds;
    for (int i = 1; i < FCombo.count() - 1; ++i)
      seconds << FCombo.itemData(i).toLongLong();
    return seconds;
  }
};

TEST_F(ReminderTimes, TimedEventsOfferTheUsualOffsetsBetweenNoneAndOther)
{
  // Without a moment, offset 0 selects the first entry; the call below passes the same 0 with a
  // moment and gets index 1.
  UpdateReminderTimes(&FCombo, false, 0, TDateTime());
  // 24 offsets plus the two fixed entries. Seconds().at(6) is therefore the entry at index 7, one
  // hour, and the text at index 8 is two hours, given to FormatDuration as 2/24 of a day.
  ASSERT_EQ(FCombo.count(), 26);
  EXPECT_EQ(FCombo.itemText(0), "T899");
  EXPECT_EQ(FCombo.itemText(25), "T1437");
  EXPECT_EQ(FCombo.currentIndex(), 0);
  EXPECT_EQ(Seconds().first(), 0);
  EXPECT_EQ(Seconds().at(6), 3600);
  EXPECT_EQ(Seconds().last(), 14 * 86400);
  EXPECT_EQ(FCombo.itemText(8), FormatDuration(2.0 / 24, false));

  // A reminder at the start itself is the "0" entry, not "no reminder".
  UpdateReminderTimes(&FCombo, false, 0, TDateTime(45000.5));
  EXPECT_EQ(FCombo.count(), 26);
  EXPECT_EQ(FCombo.currentIndex(), 1);

  UpdateReminderTimes(&FCombo, false, 3600, TDateTime(45000.5));
  EXPECT_EQ(FCombo.count(), 26);
  EXPECT_EQ(FCombo.currentIndex(), 7);
}

TEST_F(ReminderTimes, AnOffsetOutsideTheListIsAddedAndSelected)
{
  UpdateReminderTimes(&FCombo, false, 90 * 60, TDateTime(45000.5));
  // 90 minutes are 5400 seconds, which the 24 offsets lack. The extra entry goes in at 25, behind
  // the 14 days at 24, and pushes "other" to 26.
  ASSERT_EQ(FCombo.count(), 27);
  EXPECT_EQ(FCombo.currentIndex(), 25);
  EXPECT_EQ(FCombo.itemText(25), FormatDuration(90.0 / 1440, false));
  EXPECT_EQ(FCombo.itemData(25).toLongLong(), 5400);
  EXPECT_EQ(FCombo.itemText(26), "T1437");
}

TEST_F(ReminderTimes, AFixedMomentShowsItsDateAndTime)
{
  // 12:34:51 on the day: seconds ending in 1 mark a reminder set to an exact moment.
  const TDateTime moment = TDateTime::FromQDate(QDate(2024, 3, 5), QTime(12, 34, 51));
  UpdateReminderTimes(&FCombo, false, 3600 + 9, moment);
  ASSERT_EQ(FCombo.count(), 27);
  EXPECT_EQ(FCombo.currentIndex(), 25);
  const QString text = FCombo.itemText(25);
  // The marking second is not shown: 12:34:51 reads as 12:34:50.
  EXPECT_TRUE(text.contains("12:34:50")) << text.toStdString();
  EXPECT_TRUE(text.contains("2024") || text.contains("24")) << text.toStdString();
}

TEST_F(ReminderTimes, AllDayEventsCountFromMidnight)
{
  // -600 minutes are -36000 seconds, the second offset and so combo index 2;
  // FormatAllDayReminderTime takes the same span as a fraction of a day, -600/1440.
  UpdateReminderTimes(&FCombo, true, -600 * 60, TDateTime(45000.4));
  ASSERT_EQ(FCombo.count(), 9);
  EXPECT_EQ(Seconds(), (QList<qint64>{0, -36000, 50400, 21600, 136800, 223200, 568800}));
  EXPECT_EQ(FCombo.currentIndex(), 2);
  EXPECT_EQ(FCombo.itemText(2), FormatAllDayReminderTime(-600.0 / 1440));
}

// The entries of a combo box as "text=value" ("text" alone without a value), the selected one
// marked with "*".
QStringList Entries(const QComboBox& combo)
{
  QStringList entries;
  for (int i = 0; i < combo.count(); ++i)
  {
    QString entry = combo.itemText(i);
    if (combo.itemData(i).isValid())
      entry += '=' + QString::number(combo.itemData(i).toLongLong());
    entries << entry + (i == combo.currentIndex() ? "*" : "");
  }
  return entries;
}

TEST(CategoryList, NoneComesFirstAndTheSelectedCategoryIsSelected)
{
  // The ampersand in the text for 877 shows whether KeepAmpersand is obeyed: false gives "(None)",
  // true "(&None)".
  const ZelkTest::TTestLanguage language{{}, {{877, "(&None)"}}};
  const QList<TComboCategory> categories{{3, "Business"}, {150, "Mine"}};
  QComboBox combo;
  combo.addItem("stale");
  struct Case
  {
    int32_t Selected;
    bool KeepAmpersand;
    QStringList Shown;
  };
  const Case cases[] = {
    {150, false, {"(None)=0", "Business=3", "Mine=150*"}},
    {0, false, {"(None)=0*", "Business=3", "Mine=150"}},
    {77, true, {"(&None)=0*", "Business=3", "Mine=150"}},  // a category that is gone
  };
  // One combo box serves all the rounds, so "stale" and the entries of the round before must be
  // gone each time.
  for (const Case& c : cases)
  {
    LoadCategories(categories, &combo, c.Selected, c.KeepAmpersand);
    EXPECT_EQ(Entries(combo), c.Shown);
  }
  EXPECT_EQ(combo.maxVisibleItems(), 15);
}

TEST(MailFolderList, AccountsWithOwnFoldersListTheirFoldersIndented)
{
  // Only folders 20, 21, 22 and 30 may appear: the account flagged true is left out with its
  // inbox, as are folder 23 with its -1 and folder 24 with its last flag set. Names are indented
  // by three blanks per level below the account, so depth 2 gives nine.
  const QList<TComboMailAccount> accounts{
    {1, "Global", true, {{10, "Inbox"}}},
    {2,
     "Home",
     false,
     {{20, "Inbox"}, {21, "Lists", 1}, {22, "Deep", 2}, {23, "Skipped", 0, -1}, {24, "Label", 0, 0, true}}},
    {3, "Work", false, {{30, "Inbox"}}},
  };
  QComboBox combo;
  // This item has the same value as folder 21, yet the folder at index 3 has to be selected, not
  // this one at 0.
  combo.addItem("first", QVariant::fromValue<qint64>(21));
  LoadMailFolders(&combo, accounts, 21);
  EXPECT_EQ(Entries(combo), (QStringList{"first=21", "Home", "   Inbox=20", "      Lists=21*", "         Deep=22",
                                         "Work", "   Inbox=30"}));
  // A folder that is not listed leaves the selection alone.
  LoadMailFolders(&combo, {}, 99);
  EXPECT_EQ(combo.currentIndex(), 3);
}

TEST(AccountList, AccountsAreOfferedOnlyWithADefaultAccount)
{
  const QList<TComboMailAccount> accounts{{1, "Global"}, {2, "Home"}, {3, "Work"}};
  QComboBox combo;
  // The third argument is the default account, the fourth the wanted one. Default 0 offers
  // nothing; wanted account 1 is not offered, so the last call falls back to default 3.
  LoadAccounts(&combo, accounts, 0, 2);
  EXPECT_EQ(combo.count(), 0);
  LoadAccounts(&combo, accounts, 3, 2);
  EXPECT_EQ(Entries(combo), (QStringList{"Home=2*", "Work=3"}));
  combo.clear();
  LoadAccounts(&combo, accounts, 3, 1);
  EXPECT_EQ(Entries(combo), (QStringList{"Home=2", "Work=3*"}));
}

TEST(ModuleList, EnabledModulesFollowAllModulesAndKeepTheSelection)
{
  const ZelkTest::TTestLanguage language{{582, 121, 122, 123, 124, 127, 128}};
  Params::TModuleFlags enabled{};
  enabled[Params::mNotes] = enabled[Params::mPasswords] = enabled[Params::mTrash] = true;
  QComboBox combo;
  LoadModules(&combo, enabled);
  EXPECT_EQ(Entries(combo), (QStringList{"T582=0*", "T123=3", "T128=6"}));
  // Index 2 holds value 6. The selection follows the value, so it moves to index 3 when the
  // calendar comes in before it, and returns to 0 once the module behind it is switched off.
  combo.setCurrentIndex(2);
  enabled[Params::mCalendar] = true;
  LoadModules(&combo, enabled);
  EXPECT_EQ(Entries(combo), (QStringList{"T582=0", "T121=1", "T123=3", "T128=6*"}));
  enabled[Params::mPasswords] = false;
  LoadModules(&combo, enabled);
  EXPECT_EQ(combo.currentIndex(), 0);
}
}

TEST(ComboLoaders, ToDoListsComeByAccountWithHeadersOnlyWhenThereAreSeveral)
{
  struct Case
  {
    const char* what;
    QList<TComboToDoList> lists;
    int32_t selected;
    QStringList shown;
    QList<int> values;  // 0: a header
    int current;
  };
  const QList<TComboToDoList> one{{10, "Home", 1, "Local", 0x0000ff}, {11, "Work", 1, "Local", 0x00ff00}};
  // Account 1's lists are split by one of account 2, so grouping has to bring 10 and 11 together
  // under one header.
  const QList<TComboToDoList> two{
    {10, "Home", 1, "Local", 0}, {20, "Team", 2, "Server", 0}, {11, "Work", 1, "Local", 0}};
  const Case cases[] = {
    {"one account", one, 11, {"Home", "Work"}, {10, 11}, 1},
    {"a list that is gone selects the first", one, 99, {"Home", "Work"}, {10, 11}, 0},
    {"two accounts, lists grouped under them",
     two,
     20,
     {"Local", "Home", "Work", "Server", "Team"},
     {0, 10, 11, 0, 20},
     4},
    {"two accounts, none selected: the first list, not a header",
     two,
     0,
     {"Local", "Home", "Work", "Server", "Team"},
     {0, 10, 11, 0, 20},
     1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    QComboBox combo;
    LoadToDoLists(&combo, c.lists, c.selected);
    QStringList shown;
    QList<int> values;
    for (int i = 0; i < combo.count(); ++i)
    {
      shown << combo.itemText(i);
      values << combo.itemData(i).toInt();
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(combo.currentIndex(), c.current);
  }
  QComboBox combo;
  LoadToDoLists(&combo, one, 10);
  EXPECT_EQ(combo.itemData(0, ToDoListColorRole).toULongLong(), 0x0000ffu) << "a list carries its colour";
}

// A note may move only into a tree it can be written to, and a private tree shows only where
// the notes show private items; the note's own tree is always there, so OK never moves it.
TEST(ComboLoaders, NoteTreesOfferOnlyTreesANoteCanMoveInto)
{
  TComboToDoList home{10, "Home", 1, "Local", 0};
  TComboToDoList locked{11, "Archive", 1, "Local", 0};
  locked.ReadOnly = true;
  TComboToDoList secret{12, "Diary", 1, "Local", 0};
  secret.Private = true;
  const QList<TComboToDoList> trees{home, locked, secret};
  struct Case
  {
    const char* what;
    bool hidePrivate;
    int32_t current;
    QList<int> values;
  };
  // Tree 10 passes in all the cases, 11 only as the note's own since it is read-only, and 12 when
  // private items are shown or it is the note's own.
  const Case cases[] = {
    {"private items shown", false, 10, {10, 12}},
    {"private items hidden", true, 10, {10}},
    {"the note's read-only tree", true, 11, {10, 11}},
    {"the note's private tree while private items are hidden", true, 12, {10, 12}},
  };
  // The options are global, so the flags are put back at the end; otherwise later tests would run
  // with private notes hidden.
  const Params::TModuleFlags saved = Params::Options.HidePrivate;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Params::Options.HidePrivate[Params::mNotes] = c.hidePrivate;
    QComboBox combo;
    EXPECT_TRUE(LoadNoteTrees(&combo, trees, c.current));
    QList<int> values;
    for (int i = 0; i < combo.count(); ++i)
      values << combo.itemData(i).toInt();
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(combo.currentData().toInt(), c.current);
  }
  Params::Options.HidePrivate[Params::mNotes] = true;
  QComboBox combo;
  EXPECT_FALSE(LoadNoteTrees(&combo, {locked, secret}, 0)) << "nothing to move a new note into";
  Params::Options.HidePrivate = saved;
}

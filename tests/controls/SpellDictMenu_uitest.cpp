/*
 * Checks the spelling menu against a folder of exactly two dictionaries: its ticks, the setting
 * and the speller must agree after each click. SpellCheckSMIPopup brings the items up to date as
 * opening the menu does, so the helpers call it before they read them. The owner's two hooks write
 * into FCalls, which shows that a command's work is done between them.
 */
#include "controls/SpellDictMenu.h"

#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"

#include "SpellSandbox.h"
#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// The sandbox's folder with two dictionaries, English and German (hunspell-en-us and
// hunspell-de-de), and no system folder beside it.
class SpellDictMenuTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FSavedSystem = Spell().SystemDictionaryFolders();
    // Dictionaries installed on the machine would add items, and the exact lists compared below
    // would fail.
    Spell().SetSystemDictionaryFolders({});
    for (const char* extension : {".aff", ".dic"})
      ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/hunspell/de_DE") + extension,
                              FSandbox.Folder() + "de_DE" + extension));
    FMenu.BeforeChange = [this] { FCalls << "before"; };
    FMenu.AfterChange = [this] { FCalls << "after"; };
  }
  // Spell() is shared beyond this fixture, so the saved folders are put back for the tests that
  // follow.
  void TearDown() override { Spell().SetSystemDictionaryFolders(FSavedSystem); }

  // Each dictionary item's caption and tick, as the menu shows them when opened.
  QStringList Items()
  {
    FMenu.SpellCheckSMIPopup();
    QStringList items;
    for (const QAction* item : FMenu.DictionaryItems())
      items << item->text() + (item->isChecked() ? " [x]" : " [ ]");
    return items;
  }
  QAction* Item(const QString& language)
  {
    FMenu.SpellCheckSMIPopup();
    for (QAction* item : FMenu.DictionaryItems())
      if (item->data().toString() == language)
        return item;
    return nullptr;
  }

  TSpellSandbox FSandbox;
  QStringList FSavedSystem;
  TSpellDictMenu FMenu{nullptr};
  QStringList FCalls;
};
}

TEST_F(SpellDictMenuTest, EveryDictionaryIsAnItemAndAllOnIsTickedAndOffWhileAllAreOn)
{
  EXPECT_EQ(Items(), (QStringList{DecodeDictName("de_DE") + " [x]", DecodeDictName("en_US") + " [x]"}));
  EXPECT_TRUE(FMenu.AllActiveDictMI->isChecked());
  EXPECT_FALSE(FMenu.AllActiveDictMI->isEnabled());
}

TEST_F(SpellDictMenuTest, SwitchingDictionariesKeepsTheSettingInStepBetweenTheOwnersHooks)
{
  FMenu.DictMIClick(Item("en_US"));
  EXPECT_EQ(Items(), (QStringList{DecodeDictName("de_DE") + " [x]", DecodeDictName("en_US") + " [ ]"}));
  // The setting lists the dictionaries switched off, not those in use; with both off it reads
  // de_DE,en_US.
  EXPECT_EQ(Params::Options.SpellNotActiveDict, "en_US");
  EXPECT_FALSE(FMenu.AllActiveDictMI->isChecked());
  EXPECT_TRUE(FMenu.AllActiveDictMI->isEnabled());
  EXPECT_EQ(FCalls, (QStringList{"before", "after"}));

  // The only ticked one unticked: none is left on, and "all" brings every one back.
  FMenu.DictMIClick(Item("de_DE"));
  EXPECT_EQ(Items(), (QStringList{DecodeDictName("de_DE") + " [ ]", DecodeDictName("en_US") + " [ ]"}));
  EXPECT_EQ(Params::Options.SpellNotActiveDict, "de_DE,en_US");
  EXPECT_TRUE(FMenu.AllActiveDictMI->isEnabled());
  EXPECT_TRUE(Spell().Spell("xqzwv")) << "no dictionary on marks nothing";

  FMenu.AllActiveDictMIClick();
  EXPECT_EQ(Items(), (QStringList{DecodeDictName("de_DE") + " [x]", DecodeDictName("en_US") + " [x]"}));
  EXPECT_EQ(Params::Options.SpellNotActiveDict, "");
  EXPECT_FALSE(Spell().Spell("xqzwv"));
  // Three commands so far, each with one call of both hooks.
  EXPECT_EQ(FCalls.size(), 6);
}

TEST_F(SpellDictMenuTest, TheSettingsItemOpensTheSpellingOptionsBetweenTheHooks)
{
  // A made-up address that is compared, never dereferenced. FMenu is built with nullptr, so the
  // window passed may itself be null, and a null start value could not show whether the hook ran.
  QWidget* owner = reinterpret_cast<QWidget*>(1);
  TSpellDictMenu::ShowSpellingOptions = [&](QWidget* window) {
    owner = window;
    FCalls << "options";
  };
  FMenu.SpellSettMIClick();
  // The hook refers to locals of this test and must be gone before they are.
  TSpellDictMenu::ShowSpellingOptions = nullptr;
  EXPECT_EQ(FCalls, (QStringList{"before", "options", "after"}));
  EXPECT_EQ(owner, FMenu.window());
}

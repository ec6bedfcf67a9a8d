/*
 * Checks the dictionary table in two respects: finding a row by its file name, and the state a row
 * ends in after boxes are clicked. ResetStates must come before SetChecked, because the same click
 * plans a download or changes nothing depending on what is installed.
 */
#include "app/options/DictTable.h"

#include "foundation/text/Spell.h"

#include <gtest/gtest.h>

TEST(DictTableTest, RowsAreFoundByTheirFileName)
{
  const TDictTable table;
  ASSERT_EQ(table.Count(), 67);
  // Letter case does not matter to the lookup, but the whole name does: the bare "en" below gives
  // -1.
  const int us = table.IndexOfFile("EN_us");
  ASSERT_GE(us, 0);
  EXPECT_EQ(table.Row(us).DownloadCode, "us");
  EXPECT_EQ(table.DisplayName(us), "English (United States)");
  const int latin = table.IndexOfFile("Srpski (Latinica)");
  ASSERT_GE(latin, 0);
  EXPECT_EQ(table.Row(latin).DownloadCode, "sr");
  EXPECT_EQ(table.DisplayName(latin), "Serbian (Latinica)");  // no code: shown as it stands
  EXPECT_EQ(table.IndexOfFile("en"), -1);
}

// Checking and unchecking plans a download or a removal and undoes a planned one.
TEST(DictTableTest, CheckingPlansAndUndoesChanges)
{
  struct TCase
  {
    bool Installed;
    std::vector<bool> Clicks;
    TDictTable::TState State;
  };
  const TCase cases[] = {
    {false, {true}, TDictTable::dsDownload}, {false, {true, false}, TDictTable::dsNotInstalled},
    {true, {false}, TDictTable::dsRemove},   {true, {false, true}, TDictTable::dsInstalled},
    {true, {true}, TDictTable::dsInstalled}, {false, {false}, TDictTable::dsNotInstalled},
  };
  for (const TCase& c : cases)
  {
    TDictionaries installed;
    if (c.Installed)
      installed.Add(std::make_unique<TDictionary>("de-AT"));
    TDictTable table;
    table.ResetStates(installed);
    const int row = table.IndexOfFile("de-AT");
    for (const bool checked : c.Clicks)
      table.SetChecked(row, checked);
    EXPECT_EQ(table.Row(row).State, c.State) << c.Installed << " " << c.Clicks.size();
    // Only the two planned states count as changes, so an installed row clicked off and on again
    // ends as dsInstalled with nothing to apply.
    EXPECT_EQ(table.HasChanges(), c.State == TDictTable::dsDownload || c.State == TDictTable::dsRemove);
  }
}

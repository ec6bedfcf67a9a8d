#include "app/options/ShortCutList.h"

#include "SettingsSandbox.h"
#include "foundation/settings/Params.h"

#include <gtest/gtest.h>

namespace
{
int IndexOf(const TShortCutList& list, int32_t id)
{
  for (int i = 0; i < list.Count(); ++i)
    if (list.Row(i).Id == id)
      return i;
  return -1;
}
}

// Two commands clash on one shortcut when both are in force at once: in the same group, or
// when either is a hot key of the whole desktop.
TEST(ShortCutListTest, ConflictsAreThoseInForceTogether)
{
  ZelkTest::SettingsSandbox sandbox;
  Params::InitParam();
  TShortCutList list;
  struct TCase
  {
    int32_t Command;  // gets the shortcut
    int32_t Holder;   // has it already
    bool Conflict;
  };
  const TCase cases[] = {
    {900, 901, true},   // both main-window commands
    {199, 198, true},   // same group
    {900, 100, true},   // the other is a desktop hot key
    {100, 900, true},   // this one is
    {900, 199, false},  // different groups, neither global
    {900, 900, false},  // its own shortcut is no conflict
    {600, 601, true},   // both contacts-view commands
    {600, 900, false},  // the contacts view and the passwords view are never shown together
  };
  const uint16_t ctrlG = 0x4047;
  for (const TCase& c : cases)
  {
    list.ClearAll();
    list.Set(IndexOf(list, c.Holder), ctrlG);
    const int conflict = list.FindConflict(IndexOf(list, c.Command), ctrlG);
    EXPECT_EQ(conflict, c.Conflict ? IndexOf(list, c.Holder) : -1) << c.Command << " / " << c.Holder;
  }
  // A modifier alone clashes with nothing, not even with the same modifiers alone.
  list.ClearAll();
  list.Set(IndexOf(list, 901), 0x4000);
  EXPECT_EQ(list.FindConflict(IndexOf(list, 900), 0x4000), -1);
}

TEST(ShortCutListTest, ResetStoreAndTexts)
{
  ZelkTest::SettingsSandbox sandbox;
  Params::InitParam();
  TShortCutList list;
  list.ClearAll();
  list.Store();
  EXPECT_EQ(Params::GetShortCut(903, false), 0);
  list.ResetAll();
  list.Store();
  for (const Params::TShortCutRow& row : Params::ShortCutTable)
    if (row.Id != 0)
    {
      EXPECT_EQ(Params::GetShortCut(row.Id, false), row.Default) << row.Id;
    }
  EXPECT_EQ(TShortCutList::ShortCutText(0x6000), "Ctrl+Shift+");
  EXPECT_EQ(TShortCutList::ShortCutText(0), "");
}

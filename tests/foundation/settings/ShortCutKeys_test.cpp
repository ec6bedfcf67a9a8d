/*
 * Checks the two-way mapping between 16-bit shortcut codes and Qt key combinations. A table of
 * pairs goes through ShortCutToKey and KeyToShortCut, the defaults of the command table make the
 * round trip, and the last checks cover codes and keys without a counterpart.
 */
#include "foundation/settings/ShortCutKeys.h"

#include "foundation/settings/Params.h"

#include <gtest/gtest.h>

TEST(ShortCutKeys, StoredCodesAndKeys)
{
  struct Case
  {
    // The high byte holds the modifiers, 0x20 for Shift, 0x40 for Ctrl and 0x80 for Alt: 0xC050 is
    // Ctrl+Alt over 0x50, P.
    uint16_t Code;
    QKeyCombination Key;
  };
  const Case cases[] = {
    {0x6053, Qt::CTRL | Qt::SHIFT | Qt::Key_S},
    {0x6050, Qt::CTRL | Qt::SHIFT | Qt::Key_P},
    {0x4051, Qt::CTRL | Qt::Key_Q},
    {0x4020, Qt::CTRL | Qt::Key_Space},
    {0x2020, Qt::SHIFT | Qt::Key_Space},
    {0x0072, QKeyCombination(Qt::Key_F3)},
    {0x002D, QKeyCombination(Qt::Key_Insert)},
    {0xC050, Qt::CTRL | Qt::ALT | Qt::Key_P},
    {0x4031, Qt::CTRL | Qt::Key_1},
    {0x0065, Qt::KeypadModifier | Qt::Key_5},
    {0x006B, Qt::KeypadModifier | Qt::Key_Plus},
    {0x00BD, QKeyCombination(Qt::Key_Minus)},
    {0x006D, Qt::KeypadModifier | Qt::Key_Minus},
    {0x0087, QKeyCombination(Qt::Key_F24)},
    {0x80DE, Qt::ALT | Qt::Key_Apostrophe},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(ShortCutToKey(c.Code), c.Key) << std::hex << c.Code;
    EXPECT_EQ(KeyToShortCut(c.Key), c.Code) << std::hex << c.Code;
  }
  // Every default of the command table has a key.
  for (const Params::TShortCutRow& row : Params::ShortCutTable)
  {
    // Zero stands for no shortcut and gives Key_unknown.
    if (row.Default == 0)
      continue;
    EXPECT_EQ(KeyToShortCut(ShortCutToKey(row.Default)), row.Default) << row.Id;
  }

  EXPECT_EQ(ShortCutToKey(0).key(), Qt::Key_unknown);
  EXPECT_EQ(ShortCutToKey(0x40FF).key(), Qt::Key_unknown);
  EXPECT_EQ(KeyToShortCut(Qt::CTRL | Qt::Key_Launch0), 0);
  EXPECT_TRUE(ShortCutToKeySequence(0).isEmpty());
  EXPECT_EQ(ShortCutToKeySequence(0x6053), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
}

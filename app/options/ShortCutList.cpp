/*
 * Holds a working copy of the shortcuts for editing: the constructor fills it from Params, changes
 * stay in the rows, and Store writes them back.
 */
#include "app/options/ShortCutList.h"

#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"

#include <QKeySequence>

namespace
{
// The low byte is the key and the high bits are the modifiers: 0x4041 is Ctrl with key 0x41.
constexpr uint16_t KeyMask = 0x00FF;
constexpr uint16_t ShiftBit = 0x2000, CtrlBit = 0x4000, AltBit = 0x8000;
}

TShortCutList::TShortCutList()
{
  int group = -1;
  for (const Params::TShortCutRow& row : Params::ShortCutTable)
  {
    // A row with Id 0 is a heading and opens the next group; the first one gets group 0.
    if (row.Id == 0)
      ++group;
    const uint16_t current = row.Id == 0 ? 0 : Params::GetShortCut(row.Id, false);
    FRows.push_back({row.Id, row.TextId, row.Default, current, group});
  }
}

int TShortCutList::FindConflict(int index, uint16_t shortCut) const
{
  // Modifiers without a key, or no shortcut, cannot clash.
  if ((shortCut & KeyMask) == 0)
    return -1;
  const TRow& self = Row(index);
  for (int i = 0; i < Count(); ++i)
  {
    const TRow& other = Row(i);
    if (i == index || other.Id == 0 || other.ShortCut != shortCut)
      continue;
    // The same keys may serve in two groups, unless one of the two shortcuts is global.
    if (other.Group == self.Group || IsGlobal(other.Id) || IsGlobal(self.Id))
      return i;
  }
  return -1;
}

void TShortCutList::ClearAll()
{
  for (TRow& row : FRows)
    row.ShortCut = 0;
}

void TShortCutList::ResetAll()
{
  for (TRow& row : FRows)
    row.ShortCut = row.Default;
}

void TShortCutList::Store() const
{
  for (const TRow& row : FRows)
    if (row.Id != 0)
      Params::SetShortCut(row.Id, row.ShortCut);
}

QString TShortCutList::Caption(const TRow& row)
{
  QString name = GetLangStr(row.TextId);
  if (const int amp = name.indexOf('&'); amp >= 0)
    name.remove(amp, 1);
  if (row.Id == 0)
    return name;
  return name + ":  " + ShortCutText(row.ShortCut);
}

QString TShortCutList::ShortCutText(uint16_t shortCut)
{
  if (shortCut == 0)
    return {};
  if ((shortCut & KeyMask) != 0)
    return ShortCutToKeySequence(shortCut).toString(QKeySequence::NativeText);
  // Only modifiers are set: 0x6000 gives "Ctrl+Shift+".
  QString text;
  if (shortCut & CtrlBit)
    text += "Ctrl+";
  if (shortCut & AltBit)
    text += "Alt+";
  if (shortCut & ShiftBit)
    text += "Shift+";
  return text;
}

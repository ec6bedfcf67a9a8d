#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The command shortcuts as the options dialog edits them: the rows of Params::ShortCutTable
// (group headings included) with the shortcut each command has while the dialog is open.
class TShortCutList
{
public:
  struct TRow
  {
    int32_t Id = 0;  // 0 for a group heading
    int32_t TextId = 0;
    uint16_t Default = 0;
    uint16_t ShortCut = 0;
    int Group = 0;  // the heading the row belongs to, counted from 0
  };

  // The rows with the stored shortcuts.
  TShortCutList();

  int Count() const { return int(FRows.size()); }
  const TRow& Row(int index) const { return FRows[size_t(index)]; }
  void Set(int index, uint16_t shortCut) { FRows[size_t(index)].ShortCut = shortCut; }
  // The other command that has the shortcut where both are in force (the same group, or either
  // one a system-wide hot key), -1 when none. A shortcut without a key conflicts with nothing.
  int FindConflict(int index, uint16_t shortCut) const;
  void ClearAll();
  void ResetAll();
  // Writes every command's shortcut into the settings.
  void Store() const;

  // The command's name and its shortcut as the list shows them.
  static QString Caption(const TRow& row);
  // A shortcut's text, also of one that holds modifiers alone ("Ctrl+Shift+"); empty for 0.
  static QString ShortCutText(uint16_t shortCut);
  // The command is a hot key of the whole desktop, in force whatever window has the focus.
  static bool IsGlobal(int32_t id) { return id == 100 || id == 106; }

private:
  std::vector<TRow> FRows;
};
